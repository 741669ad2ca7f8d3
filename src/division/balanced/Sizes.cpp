/*
 * Checks the class sizes that were set and moves students between classes until an existing
 * division meets them. A size of 0 leaves a class free: it takes a share of the students left over
 * by the set sizes. The full check and its yes-or-no form run the same tests, so they differ only
 * in whether the message is kept. Fitting counts the division as it stands, turns the sizes into
 * targets, then shifts one student at a time from a class above its target to one below. It does
 * not test the sizes itself, so they must have passed the check first.
 */
#include "division/balanced/Sizes.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "division/balanced/Bands.h"
#include "text/Convert.h"
#include "text/Gb18030.h"

namespace quorvel::division {
namespace balanced {
namespace {

std::string number(std::int64_t value) { return text::fromInteger(value); }

// The first problem of the sizes, if any (see classSizesProblem).
std::optional<std::string> problemOf(const std::vector<BalancedStudent>& students, std::int32_t classCount,
                                     const Constraints& rules, const std::vector<std::int32_t>& classSizes) {
    if (classSizes.empty()) {
        return std::nullopt;
    }
    // Comes before the tests that pair an entry with a class number, since from here on entry i
    // stands for class i + 1.
    if (static_cast<std::int64_t>(classSizes.size()) != classCount) {
        return text::gbk("设定了") + number(static_cast<std::int64_t>(classSizes.size())) +
               text::gbk("个班的人数，但要分") + number(classCount) + text::gbk("个班，没有分班。");
    }
    std::int64_t setSum = 0;
    bool anyFree = false;
    for (std::size_t classIndex = 0; classIndex < classSizes.size(); ++classIndex) {
        if (classSizes[classIndex] < 0) {
            return text::gbk("第") + number(static_cast<std::int64_t>(classIndex) + 1) + text::gbk("班的人数（") +
                   number(classSizes[classIndex]) + text::gbk("）不能小于0，没有分班。");
        }
        setSum += classSizes[classIndex];
        anyFree = anyFree || classSizes[classIndex] == 0;
    }
    const std::int64_t placed = studentsToPlace(rules, classCount);
    // With 100 students to place, {40, 0, 0} passes and leaves 60 to the free classes, and {60,
    // 40, 0} passes with the free class at 0. {60, 50, 0} fails, being over 100, and {40, 50}
    // fails because no free class can take the other 10.
    if (setSum > placed || (!anyFree && setSum != placed)) {
        return text::gbk("各班设定的人数之和（") + number(setSum) + text::gbk("）与要分班的学生人数（") +
               number(placed) + text::gbk("）不符，没有分班。");
    }
    // Immobile students cannot be moved out, so a set size below their number in that class could
    // not be met. Free classes are not held to this test.
    std::vector<std::int64_t> fixed(classSizes.size(), 0);
    for (StudentIndex student = 0; student < students.size(); ++student) {
        const ClassNumber classNumber = rules.fixedClass[student];
        if (rules.immobile[student] && classNumber >= 1 && classNumber <= classCount) {
            ++fixed[static_cast<std::size_t>(classNumber - 1)];
        }
    }
    for (std::size_t classIndex = 0; classIndex < classSizes.size(); ++classIndex) {
        if (classSizes[classIndex] > 0 && fixed[classIndex] > classSizes[classIndex]) {
            return text::gbk("固定在第") + number(static_cast<std::int64_t>(classIndex) + 1) + text::gbk("班的学生有") +
                   number(fixed[classIndex]) + text::gbk("人，超过该班设定的") + number(classSizes[classIndex]) +
                   text::gbk("人，没有分班。");
        }
    }
    return std::nullopt;
}

}  // namespace

// Counts every student who can be moved, and an immobile one only when fixed in a class from 1 to
// classCount. An immobile student fixed outside that range takes no seat, so the set sizes need
// not cover them.
std::int64_t studentsToPlace(const Constraints& rules, std::int32_t classCount) {
    std::int64_t placed = 0;
    for (StudentIndex student = 0; student < rules.immobile.size(); ++student) {
        const ClassNumber classNumber = rules.fixedClass[student];
        placed += !rules.immobile[student] || (classNumber >= 1 && classNumber <= classCount) ? 1 : 0;
    }
    return placed;
}

bool sizesUsable(const std::vector<BalancedStudent>& students, std::int32_t classCount, const Constraints& rules,
                 const std::vector<std::int32_t>& classSizes) {
    return !problemOf(students, classCount, rules, classSizes).has_value();
}

// Needs one entry in classSizes for each entry of sizesNow, and set sizes that do not exceed
// placed together; otherwise rest would go negative.
std::vector<std::int64_t> sizeTargets(const std::vector<std::int32_t>& classSizes,
                                      const std::vector<std::int64_t>& sizesNow, std::int64_t placed) {
    const std::size_t classCount = sizesNow.size();
    std::vector<std::int64_t> targets(classCount, 0);
    std::int64_t rest = placed;
    std::vector<std::size_t> free;
    for (std::size_t classIndex = 0; classIndex < classCount; ++classIndex) {
        rest -= classSizes[classIndex];
        targets[classIndex] = classSizes[classIndex];
        if (classSizes[classIndex] == 0) {
            free.push_back(classIndex);
        }
    }
    if (free.empty()) {
        return targets;
    }
    // The larger free classes come first and so get the remainder, which keeps down the number of
    // moves. If 61 are left for two free classes now holding 34 and 36, the class of 36 gets 31
    // and the other 30. The stable sort leaves equal classes in class order.
    std::stable_sort(free.begin(), free.end(), [&](std::size_t a, std::size_t b) { return sizesNow[a] > sizesNow[b]; });
    const auto freeCount = static_cast<std::int64_t>(free.size());
    for (std::size_t at = 0; at < free.size(); ++at) {
        targets[free[at]] = rest / freeCount + (static_cast<std::int64_t>(at) < rest % freeCount ? 1 : 0);
    }
    return targets;
}

void fitToSizes(const std::vector<BalancedStudent>& students, const Constraints& rules,
                const std::vector<std::int32_t>& classSizes, std::vector<ClassNumber>& classOf) {
    const std::size_t classes = classSizes.size();
    const std::vector<std::int32_t> bands = scoreBandsOf(students);
    // Gender and score band packed into one index, gender first, so dividing by kBands gives the
    // gender back.
    const auto kind = [&](StudentIndex student) {
        return genderIndex(students[student].gender) * static_cast<std::size_t>(kBands) +
               static_cast<std::size_t>(bands[student]);
    };
    constexpr std::size_t kKinds = kGenders * static_cast<std::size_t>(kBands);
    const std::vector<char> inUnit = unitMembers(rules);
    std::vector<std::int64_t> sizes(classes, 0);
    std::vector<std::array<std::int64_t, kKinds>> kinds(classes, std::array<std::int64_t, kKinds>{});
    std::vector<std::array<std::vector<StudentIndex>, kKinds>> movable(classes);
    std::array<std::int64_t, kGenders> genderTotals{};
    std::int64_t placed = 0;
    for (StudentIndex student = 0; student < students.size(); ++student) {
        const ClassNumber classNumber = classOf[student];
        // Students in no valid class are left as they are and count towards neither the sizes nor
        // the targets.
        if (classNumber < 1 || static_cast<std::size_t>(classNumber) > classes) {
            continue;
        }
        const auto classIndex = static_cast<std::size_t>(classNumber - 1);
        ++sizes[classIndex];
        ++kinds[classIndex][kind(student)];
        ++genderTotals[genderIndex(students[student].gender)];
        ++placed;
        // Immobile students and unit members still count in the sizes and kinds above, but are
        // never offered for a move.
        if (!rules.immobile[student] && !inUnit[student]) {
            movable[classIndex][kind(student)].push_back(student);
        }
    }
    const std::vector<std::int64_t> targets = sizeTargets(classSizes, sizes, placed);
    const auto genderCount = [&](std::size_t classIndex, std::size_t gender) {
        std::int64_t count = 0;
        for (std::size_t band = 0; band < static_cast<std::size_t>(kBands); ++band) {
            count += kinds[classIndex][gender * static_cast<std::size_t>(kBands) + band];
        }
        return count;
    };
    // A gender's surplus in a class, in proportion to its size: count·placed − target·gender total.
    const auto surplus = [&](std::size_t classIndex, std::size_t gender) {
        // With 100 placed, 60 of them of this gender, a class with target 50 that holds 33 of them
        // gives 33·100 − 50·60 = 300: three too many, times placed. Staying in integers avoids
        // rounding.
        return genderCount(classIndex, gender) * placed - targets[classIndex] * genderTotals[gender];
    };
    // A mark is never lifted: only classes below their target receive students, so a class above
    // its target cannot gain one to give.
    std::vector<char> stuck(classes, 0);
    // Each round either moves one student, which brings two classes nearer their targets, or marks
    // a class stuck, so the loop ends. A receiving class stops at its target and never becomes a
    // giver, so nobody moves twice.
    for (;;) {
        std::optional<std::size_t> from;
        for (std::size_t classIndex = 0; classIndex < classes; ++classIndex) {
            const std::int64_t over = sizes[classIndex] - targets[classIndex];
            // The class furthest above its target gives first; on a tie, the lowest class number.
            if (over > 0 && !stuck[classIndex] && (!from || over > sizes[*from] - targets[*from])) {
                from = classIndex;
            }
        }
        // Also reached when the only classes still too large are stuck, so the targets may remain
        // unmet.
        if (!from) {
            return;
        }
        // The class below its size and the kind of student that even the genders best (scaled far
        // above any band difference), then the bands.
        std::optional<std::pair<std::size_t, std::size_t>> chosen;  // (class, kind)
        std::int64_t chosenGap = 0;
        for (std::size_t to = 0; to < classes; ++to) {
            if (sizes[to] >= targets[to]) {
                continue;
            }
            for (std::size_t candidate = 0; candidate < kKinds; ++candidate) {
                if (movable[*from][candidate].empty()) {
                    continue;
                }
                const std::size_t gender = candidate / static_cast<std::size_t>(kBands);
                // The second part compares the kind's share of both targets by cross-multiplying:
                // 6 in a target of 30 against 4 in a target of 40 gives 6·40 − 4·30 = 120, so the
                // giver has relatively more.
                const std::int64_t gap =
                    (surplus(*from, gender) - surplus(to, gender)) * 4 * placed +
                    (kinds[*from][candidate] * targets[to] - kinds[to][candidate] * targets[*from]);
                // The first candidate is taken even with a negative gap, because reaching the size
                // comes before balance. On equal gaps the earlier class, then the earlier kind,
                // stays chosen.
                if (!chosen || gap > chosenGap) {
                    chosen = std::pair{to, candidate};
                    chosenGap = gap;
                }
            }
        }
        if (!chosen) {
            stuck[*from] = 1;
            continue;
        }
        const auto to = std::optional<std::size_t>{chosen->first};
        const std::size_t kindMoved = chosen->second;
        // The lists were filled in roster order, so this is the last such student on the roster,
        // and the same input gives the same result.
        const StudentIndex student = movable[*from][kindMoved].back();
        movable[*from][kindMoved].pop_back();
        movable[*to][kindMoved].push_back(student);
        // Sizes and kinds must change along with classOf, since the next round's surpluses are
        // worked out from them.
        --sizes[*from];
        ++sizes[*to];
        --kinds[*from][kindMoved];
        ++kinds[*to][kindMoved];
        classOf[student] = classNumberOf(*to);
    }
}

}  // namespace balanced

std::optional<std::string> classSizesProblem(const std::vector<BalancedStudent>& students, std::int32_t classCount,
                                             LockSource& locks, const GroupRules& groups,
                                             const std::vector<std::int32_t>& classSizes) {
    if (classSizes.empty()) {
        return std::nullopt;
    }
    // A class count below 1 is treated as 1, both for building the constraints and for the check.
    const auto rules = balanced::buildConstraints(students, std::max<std::int32_t>(classCount, 1), locks, groups);
    return balanced::problemOf(students, std::max<std::int32_t>(classCount, 1), rules, classSizes);
}

}  // namespace quorvel::division
