#include "division/balanced/Division.h"

#include <algorithm>

#include "division/balanced/Bands.h"
#include "division/balanced/Constraints.h"
#include "division/balanced/Placement.h"
#include "division/balanced/Report.h"
#include "division/balanced/Search.h"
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
    classCount = std::max<std::int32_t>(classCount, 1);
    const Constraints rules = buildConstraints(students, classCount, locks, groups, options.progress);
    progress();
    std::vector<Gender> genders;
    std::vector<std::int64_t> totals;
    for (const BalancedStudent& student : students) {
        genders.push_back(student.gender);
        totals.push_back(student.scores[kTotalScore]);
    }
    // Classes beyond the number of students would stay empty: the search works on as many as can be filled.
    const auto workedClasses = std::min<std::size_t>(static_cast<std::size_t>(classCount), students.size());
    WorkingDivision division(students, rules,
                             firstPlacement(students, rules, classCount, workedClasses, options.drawNumber),
                             scoreBands(genders, totals), workedClasses);
    progress();
    Search search(division, rules, options.progress);
    search.run();
    result.searchSteps = search.steps();
    result.classes.resize(students.size());
    for (StudentIndex student = 0; student < students.size(); ++student) {
        result.classes[student] = rules.immobile[student] ? rules.fixedClass[student] : search.classes()[student];
    }
    result.issues = unmetRules(students, classCount, rules, groups, result.classes, search.cut());
    return result;
}

}  // namespace quorvel::division
