/*
 * Divides the roster into classes and reports the rules left unmet. The constraints are built
 * first; given a starting division of matching length, a rebalance from it is tried and, if it
 * succeeds, returned at once. Otherwise a first placement, fitted to the set sizes if there are
 * usable ones, is improved by the search, and an evening pass follows where it is needed.
 */
#include "division/balanced/Division.h"

#include <algorithm>

#include "division/balanced/Bands.h"
#include "division/balanced/Constraints.h"
#include "division/balanced/Evening.h"
#include "division/balanced/Placement.h"
#include "division/balanced/Proposals.h"
#include "division/balanced/Report.h"
#include "division/balanced/Search.h"
#include "division/balanced/Sizes.h"
#include "division/balanced/State.h"

namespace quorvel::division {

BalancedResult balanceClasses(const std::vector<BalancedStudent>& students, std::int32_t classCount, LockSource& locks,
                              const GroupRules& groups, const BalanceOptions& options) {
    using namespace balanced;
    BalancedResult result;
    if (students.empty()) {
        return result;
    }
    const auto progress = [&] {
        if (options.progress) {
            options.progress();
        }
    };
    // A count of 0 or less becomes 1 before anything is built from it.
    classCount = std::max<std::int32_t>(classCount, 1);
    const Constraints rules = buildConstraints(students, classCount, locks, groups, options.progress, options.pinned);
    progress();
    // Sizes count only if at least one is positive and sizesUsable accepts them; otherwise the
    // division and its report go on as if none were given.
    const bool sizesSet =
        std::any_of(options.classSizes.begin(), options.classSizes.end(), [](std::int32_t size) { return size > 0; }) &&
        sizesUsable(students, classCount, rules, options.classSizes);
    if (options.startFrom.size() == students.size()) {
        const std::vector<std::int32_t>& asMade = options.asMade.size() == students.size() ? options.asMade : options.startFrom;
        // The spreads of the division as made set the tolerance; when asMade does not match the
        // roster's length, startFrom is measured instead. If the rebalance gives no result, the
        // full division below runs.
        const BalanceSpreads tolerance = rebalanceTolerance(balanceSpreads(students, asMade, classCount, sizesSet));
        if (auto mended = leastMovingRebalance(students, options.startFrom, classCount, rules, sizesSet, tolerance,
                                               options.progress)) {
            result.classes = std::move(*mended);
            result.issues = unmetRules(students, classCount, rules, groups, result.classes, false,
                                       sizesSet ? options.classSizes : std::vector<std::int32_t>{});
            return result;
        }
    }
    std::vector<Gender> genders;
    std::vector<std::int64_t> totals;
    for (const BalancedStudent& student : students) {
        genders.push_back(student.gender);
        totals.push_back(student.scores[kTotalScore]);
    }
    // Classes beyond the number of students would stay empty: the search works on as many as can be filled.
    // With set sizes every class is worked on, an empty one included.
    const auto workedClasses = sizesSet ? static_cast<std::size_t>(classCount)
                                        : std::min<std::size_t>(static_cast<std::size_t>(classCount), students.size());
    std::vector<ClassNumber> placement = firstPlacement(students, rules, classCount, workedClasses, options.drawNumber);
    if (sizesSet) {
        fitToSizes(students, rules, options.classSizes, placement);
    }
    WorkingDivision division(students, rules, std::move(placement), scoreBands(genders, totals), workedClasses);
    if (sizesSet) {
        division.setSizes(options.classSizes);
    }
    progress();
    Search search(division, rules, options.progress);
    search.run();
    result.searchSteps = search.steps();
    result.classes.resize(students.size());
    // Immobile students take the class the rules fixed, which may lie outside the worked classes,
    // so the search's answer is not used for them.
    for (StudentIndex student = 0; student < students.size(); ++student) {
        result.classes[student] = rules.immobile[student] ? rules.fixedClass[student] : search.classes()[student];
    }
    if (eveningNeeded(students, result.classes, workedClasses, sizesSet)) {
        evenTheRest(students, rules, workedClasses, result.classes, options.progress, options.drawNumber);
    }
    // Checked after the evening pass, on the classes actually returned, and against the full class
    // count, not just the worked classes.
    result.issues = unmetRules(students, classCount, rules, groups, result.classes, search.cut(),
                               sizesSet ? options.classSizes : std::vector<std::int32_t>{});
    return result;
}

}  // namespace quorvel::division
