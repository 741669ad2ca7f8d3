/*
 * Works out a starting class for the students in steps that build on one another. Immobile
 * students are recorded first, then whole units are put in, and from the resulting counts
 * waterfill derives how many more of each gender every class should take. That room is used up
 * first by members of keep-apart groups and then by a deal in score order. The steps share
 * m_classOf, where 0 means not placed, and each reads the counts or classes left by the one
 * before, so their order matters. A draw number changes who goes where in the deal, not the counts
 * per class.
 */
#include "division/balanced/Placement.h"

#include <algorithm>
#include <array>
#include <limits>
#include <numeric>
#include <optional>
#include <tuple>

#include "division/balanced/Draw.h"

namespace quorvel::division::balanced {
namespace {

using GenderCounts = std::array<std::int64_t, kGenders>;

// Per class and gender, the counts that spread each gender's free students as evenly as the fixed
// ones allow: every class is raised to a common level, and the remainder goes one each to the
// classes at that level that are smallest so far (lowest class first), so that sizes stay even too.
std::vector<GenderCounts> waterfill(const std::vector<GenderCounts>& fixed, const GenderCounts& free) {
    // Example for one gender: fixed counts 5, 2, 3 and 4 free students. Level 4 takes 0 + 2 + 1 =
    // 3 students and level 5 would take 5, so the level is 4 with one student over. The targets
    // become 5, 4, 4, and the last student goes to the smaller of the second and third classes.
    const std::size_t classes = fixed.size();
    std::vector<std::int64_t> size(classes, 0);
    for (ClassIndex classIndex = 0; classIndex < classes; ++classIndex) {
        size[classIndex] = fixed[classIndex][0] + fixed[classIndex][1] + fixed[classIndex][2];
    }
    auto targets = fixed;
    for (std::size_t gender = 0; gender < kGenders; ++gender) {
        const std::int64_t count = free[gender];
        // A gender without free students keeps its fixed counts as targets. With no classes,
        // reading fixed[0] below would be out of range.
        if (count <= 0 || classes == 0) {
            continue;
        }
        // Students needed to lift every class to `level`. Classes already above it add 0 rather
        // than a negative number, because fixed students cannot be taken out to pay for others.
        // The total never falls as the level rises, which the binary search relies on.
        const auto need = [&](std::int64_t level) {
            std::int64_t total = 0;
            for (ClassIndex classIndex = 0; classIndex < classes; ++classIndex) {
                total += std::max<std::int64_t>(0, level - fixed[classIndex][gender]);
            }
            return total;
        };
        std::int64_t low = fixed[0][gender];
        for (ClassIndex classIndex = 1; classIndex < classes; ++classIndex) {
            low = std::min(low, fixed[classIndex][gender]);
        }
        std::int64_t high = low + count;  // need(high) >= count
        while (low < high) {
            // Rounded up, because the search keeps `low = middle`: with low 4 and high 5, rounding
            // down would give 4 again and the loop would not end.
            const std::int64_t middle = low + (high - low + 1) / 2;
            if (need(middle) <= count) {
                low = middle;
            } else {
                high = middle - 1;
            }
        }
        const std::int64_t level = low;
        // Smaller than the number of classes at the level: one level more would cost one student
        // for each of them, and that was too much. So handing out one each uses up the rest.
        std::int64_t rest = count - need(level);
        std::vector<std::size_t> atLevel;
        for (ClassIndex classIndex = 0; classIndex < classes; ++classIndex) {
            targets[classIndex][gender] = std::max(fixed[classIndex][gender], level);
            if (targets[classIndex][gender] == level) {
                atLevel.push_back(classIndex);
            }
        }
        // The size counts this gender and those handled before it at their targets, and the later
        // ones at their fixed counts only.
        const auto sizeWithTarget = [&](ClassIndex classIndex) {
            return size[classIndex] + targets[classIndex][gender] - fixed[classIndex][gender];
        };
        std::stable_sort(atLevel.begin(), atLevel.end(),
                         [&](std::size_t a, std::size_t b) { return sizeWithTarget(a) < sizeWithTarget(b); });
        for (std::size_t at = 0; at < atLevel.size() && rest > 0; ++at, --rest) {
            ++targets[atLevel[at]][gender];
        }
        // Carried into the next gender, so that its spare students go first to classes that came
        // out smaller here.
        for (ClassIndex classIndex = 0; classIndex < classes; ++classIndex) {
            size[classIndex] += targets[classIndex][gender] - fixed[classIndex][gender];
        }
    }
    return targets;
}

// Good for a single run, since run() moves the result out. It keeps references to the students and
// the rules, so both must outlive it.
class Placement {
public:
    Placement(const std::vector<BalancedStudent>& students, const Constraints& rules, std::int32_t classCount,
              std::size_t workedClasses, std::optional<std::uint64_t> drawNumber)
        : m_students(students),
          m_rules(rules),
          m_classes(workedClasses),
          m_classOf(students.size(), 0),
          m_fixed(workedClasses, {0, 0, 0}),
          m_inUnit(students.size(), 0) {
        if (drawNumber) {
            m_draw.emplace(*drawNumber);
        }
        // Fills m_fixed and m_free, which placeUnits needs as its starting point.
        placeImmobile(classCount);
        for (const auto& members : rules.units) {
            // The flag makes the later steps pass over unit members, so that a unit is only ever
            // placed as a whole.
            for (const StudentIndex member : members) {
                m_inUnit[member] = 1;
            }
        }
    }

    std::vector<ClassNumber> run() {
        placeUnits();
        // Worked out afresh, since placing the units changed both counts. For a gender with free
        // students the targets exceed the fixed counts by exactly m_free in total, so the room
        // below matches the students still to be placed.
        const auto targets = waterfill(m_fixed, m_free);
        m_room.assign(m_classes, {});
        for (ClassIndex classIndex = 0; classIndex < m_classes; ++classIndex) {
            for (std::size_t gender = 0; gender < kGenders; ++gender) {
                m_room[classIndex][gender] = targets[classIndex][gender] - m_fixed[classIndex][gender];
            }
        }
        placeApartMembers();
        for (std::size_t gender = 0; gender < kGenders; ++gender) {
            dealSerpentine(gender);
        }
        return std::move(m_classOf);
    }

private:
    std::size_t genderOf(StudentIndex student) const { return genderIndex(m_students[student].gender); }
    bool isFreeSingle(StudentIndex student) const { return !m_rules.immobile[student] && !m_inUnit[student]; }

    // Example with 3 worked classes out of 5: a student fixed in class 4 keeps class 4 but is not
    // counted in m_fixed, which covers only the worked classes; one fixed in class 7 gets 0.
    // Mobile students, unit members included, are counted in m_free.
    void placeImmobile(std::int32_t classCount) {
        for (StudentIndex student = 0; student < m_students.size(); ++student) {
            const ClassNumber classNumber = m_rules.fixedClass[student];
            if (!m_rules.immobile[student]) {
                ++m_free[genderOf(student)];
                continue;
            }
            if (classNumber >= 1 && static_cast<std::size_t>(classNumber) <= m_classes) {
                ++m_fixed[static_cast<std::size_t>(classNumber - 1)][genderOf(student)];
            }
            m_classOf[student] = classNumber >= 1 && classNumber <= classCount ? classNumber : 0;
        }
    }

    // Keep-apart partners of the student already in the class.
    std::int64_t apartConflictsIn(StudentIndex student, ClassIndex classIndex) const {
        // Students not placed yet have class 0 and match no class. A partner who shares two groups
        // with the student counts twice.
        std::int64_t conflicts = 0;
        for (const GroupIndex group : m_rules.apartGroupsOf[student]) {
            for (const StudentIndex other : m_rules.apartGroups[group]) {
                if (other != student && m_classOf[other] == classNumberOf(classIndex)) {
                    ++conflicts;
                }
            }
        }
        return conflicts;
    }

    // Units first, largest first: each where it fits the even counts best, away from keep-apart
    // partners, with the most room left.
    void placeUnits() {
        // Positions are sorted instead of the units, which belong to the rules. Units of equal
        // size keep their order in the list.
        std::vector<std::size_t> unitOrder(m_rules.units.size());
        std::iota(unitOrder.begin(), unitOrder.end(), std::size_t{0});
        std::stable_sort(unitOrder.begin(), unitOrder.end(), [&](std::size_t a, std::size_t b) {
            return m_rules.units[a].size() > m_rules.units[b].size();
        });
        for (const std::size_t unit : unitOrder) {
            const auto& members = m_rules.units[unit];
            GenderCounts need{0, 0, 0};
            for (const StudentIndex member : members) {
                ++need[genderOf(member)];
            }
            // Recomputed for each unit, because the one placed before it has moved students from
            // m_free to m_fixed and may have pushed a class over its target.
            const auto targets = waterfill(m_fixed, m_free);
            std::size_t best = 0;
            std::tuple<std::int64_t, std::int64_t, std::int64_t> bestScore{std::numeric_limits<int>::max(), 0, 0};
            for (ClassIndex classIndex = 0; classIndex < m_classes; ++classIndex) {
                std::int64_t misfit = 0;
                std::int64_t room = 0;
                for (std::size_t gender = 0; gender < kGenders; ++gender) {
                    const auto& fixed = m_fixed[classIndex];
                    // Counts the genders that would overshoot, not by how many students: 3 fixed
                    // boys and 2 in the unit against a target of 4 gives 1. A gender the unit
                    // lacks adds nothing, as targets are not below the fixed counts.
                    misfit += fixed[gender] + need[gender] > targets[classIndex][gender] ? 1 : 0;
                    room += targets[classIndex][gender] - fixed[gender];
                }
                std::int64_t conflicts = 0;
                for (const StudentIndex member : members) {
                    conflicts += apartConflictsIn(member, classIndex);
                }
                // Compared from left to right: fewer overshooting genders win, then fewer
                // conflicts, then more room, negated so that smaller is better. The strict
                // comparison leaves a tie with the lowest class. No score rules a class out, so a
                // unit is placed even where it fits badly.
                const std::tuple<std::int64_t, std::int64_t, std::int64_t> score{misfit, conflicts, -room};
                if (score < bestScore) {
                    bestScore = score;
                    best = classIndex;
                }
            }
            // Both counts change together, so that fixed plus free stays the same total for the
            // next waterfill.
            for (std::size_t gender = 0; gender < kGenders; ++gender) {
                m_fixed[best][gender] += need[gender];
                m_free[gender] -= need[gender];
            }
            for (const StudentIndex member : members) {
                m_classOf[member] = classNumberOf(best);
            }
        }
    }

    // Only the room goes down. m_fixed and m_free are left alone, as nothing reads them once run()
    // has derived the room.
    void place(StudentIndex student, ClassIndex classIndex) {
        --m_room[classIndex][genderOf(student)];
        m_classOf[student] = classNumberOf(classIndex);
    }

    // Members of keep-apart groups next, each into the roomiest class that holds none of its partners.
    void placeApartMembers() {
        for (const auto& group : m_rules.apartGroups) {
            for (const StudentIndex member : group) {
                // A student may belong to several groups and may already have been placed through
                // an earlier one.
                if (!isFreeSingle(member) || m_classOf[member] != 0) {
                    continue;
                }
                const std::size_t gender = genderOf(member);
                std::optional<std::size_t> best;
                std::pair<std::int64_t, std::int64_t> bestScore{0, 0};
                for (ClassIndex classIndex = 0; classIndex < m_classes; ++classIndex) {
                    if (m_room[classIndex][gender] <= 0) {
                        continue;
                    }
                    // Conflicts weigh before room: a class with no partner and 1 place, (0, -1),
                    // beats one with a partner and 5 places, (1, -5). If every class with room
                    // holds a partner, the one with the fewest is taken.
                    const std::pair<std::int64_t, std::int64_t> score{apartConflictsIn(member, classIndex),
                                                                      -m_room[classIndex][gender]};
                    if (!best || score < bestScore) {
                        best = classIndex;
                        bestScore = score;
                    }
                }
                // Without room anywhere for this gender the student stays at 0 and is picked up by
                // the deal.
                if (best) {
                    place(member, *best);
                }
            }
        }
    }

    // Everyone else of one gender: from the highest total down, dealt out in a serpentine 1…N, N…1,
    // a class without room passed over.
    void dealSerpentine(std::size_t gender) {
        std::vector<StudentIndex> order;
        for (StudentIndex student = 0; student < m_students.size(); ++student) {
            if (isFreeSingle(student) && m_classOf[student] == 0 && genderOf(student) == gender) {
                order.push_back(student);
            }
        }
        // Must come before the sort: the stable sort keeps the drawn order only among students
        // with equal scores.
        if (m_draw) {
            drawOrder(order);
        }
        std::stable_sort(order.begin(), order.end(),
                         [&](StudentIndex a, StudentIndex b) { return m_students[a].scores > m_students[b].scores; });
        // Shared by all students of the gender, so each one carries on where the last was placed.
        // With 3 classes the positions 0 to 5 visit 0, 1, 2, 2, 1, 0.
        std::size_t cursor = 0;
        const std::size_t period = 2 * m_classes;
        std::vector<ClassIndex> visits(m_classes);
        std::iota(visits.begin(), visits.end(), ClassIndex{0});
        for (const StudentIndex student : order) {
            // From any position, this many tries include a full pass over the classes, so a class
            // with room is found if there is one; otherwise the student stays at 0.
            for (std::size_t tried = 0; tried <= period; ++tried) {
                // Redrawn at positions 0 and N, the start of each pass. Within a pass the order
                // stays put, so every class is still visited once.
                if (m_draw && cursor % m_classes == 0) {
                    drawOrder(visits);
                }
                const ClassIndex classIndex = visits[cursor < m_classes ? cursor : period - 1 - cursor];
                cursor = (cursor + 1) % period;
                if (m_room[classIndex][gender] > 0) {
                    place(student, classIndex);
                    break;
                }
            }
        }
    }

    // Fisher–Yates with the draw's sequence.
    template <typename Value>
    void drawOrder(std::vector<Value>& values) {
        // Uses one draw per step, so below(left) must give an index under `left`. Every shuffle
        // advances the same sequence.
        for (std::size_t left = values.size(); left > 1; --left) {
            std::swap(values[left - 1], values[m_draw->below(left)]);
        }
    }

    const std::vector<BalancedStudent>& m_students;
    const Constraints& m_rules;
    // One sequence for the whole run: adding, dropping or reordering a shuffle changes the results
    // for a given draw number.
    std::optional<DrawSequence> m_draw;
    const std::size_t m_classes;
    std::vector<ClassNumber> m_classOf;
    std::vector<GenderCounts> m_fixed;  // per class, the students placed so far that stay
    GenderCounts m_free{0, 0, 0};       // mobile students not yet counted in m_fixed
    std::vector<GenderCounts> m_room;   // per class, how many more of each gender it takes
    std::vector<char> m_inUnit;
};

}  // namespace

std::vector<ClassNumber> firstPlacement(const std::vector<BalancedStudent>& students, const Constraints& rules,
                                        std::int32_t classCount, std::size_t workedClasses,
                                        std::optional<std::uint64_t> drawNumber) {
    return Placement(students, rules, classCount, workedClasses, drawNumber).run();
}

}  // namespace quorvel::division::balanced
