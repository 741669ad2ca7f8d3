/*
 * Checks a finished division against its rules and its balance, and returns one RuleIssue for each
 * thing found unmet. The entry point builds a short-lived Report over the caller's data and calls
 * issues() once. That runs the checks one after another, and they share a single list to which
 * each appends only what it finds, so the order of the calls is the order of the result. The
 * inputs are only read: nothing here moves a student. Students, groups and classes are joined by
 * position, so the lists passed in must belong to the same roster and the same rules.
 */
#include "division/balanced/Report.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <map>

#include "text/Convert.h"
#include "text/Gb18030.h"

namespace quorvel::division::balanced {
namespace {

// Sets the kind alone; each check then fills the fields that its kind uses, and the others keep
// their defaults.
RuleIssue issueOf(RuleIssueKind kind) {
    RuleIssue issue;
    issue.kind = kind;
    return issue;
}

// Holds references to all the lists it is given, so these must outlive it. One object serves one
// division.
class Report {
public:
    Report(const std::vector<BalancedStudent>& students, std::int32_t classCount, const Constraints& rules,
           const GroupRules& groups, const std::vector<ClassNumber>& classes, bool searchCut,
           const std::vector<std::int32_t>& classSizes)
        : m_students(students),
          m_classCount(classCount),
          m_rules(rules),
          m_groups(groups),
          m_classes(classes),
          m_searchCut(searchCut),
          m_classSizes(classSizes) {}

    // Starts from the issues already noted in the rules (unknown numbers, small groups), copied so
    // that the rules stay as they are, then adds what the classes themselves show. Moving a call
    // moves its lines in the result.
    std::vector<RuleIssue> issues() {
        m_issues = m_rules.unknownNumbers;
        m_issues.insert(m_issues.end(), m_rules.smallGroups.begin(), m_rules.smallGroups.end());
        locksOutsideClasses();
        togetherGroupsInConflict();
        togetherGroupsSplit();
        apartGroupsShared();
        // Without set sizes, the classes are compared directly with each other; with them, equal
        // counts would be the wrong measure, so genders are judged against each class's size.
        if (m_classSizes.empty()) {
            countsUneven();
        } else {
            countsUnevenInProportion();
        }
        namesakesShared();
        if (m_rules.crowdedNamesakes > 0) {
            RuleIssue issue = issueOf(RuleIssueKind::NamesakesTooMany);
            issue.amount = m_rules.crowdedNamesakes;
            issue.examples.push_back(m_rules.crowdedExample);
            m_issues.push_back(std::move(issue));
        }
        if (m_searchCut) {
            m_issues.push_back(issueOf(RuleIssueKind::SearchCut));
        }
        // A member is not moved by a plain return, so without std::move the whole list would be
        // copied.
        return std::move(m_issues);
    }

private:
    // Class 0 and numbers above the class count both mean no class. The other checks rely on this
    // before they use a class number as an index.
    bool inClass(StudentIndex student) const { return m_classes[student] >= 1 && m_classes[student] <= m_classCount; }
    // Testing a alone is enough, because b must then have the same number. Two students who are
    // both in class 0 do not share a class.
    bool shareAClass(StudentIndex a, StudentIndex b) const { return inClass(a) && m_classes[a] == m_classes[b]; }

    void locksOutsideClasses() {
        for (StudentIndex student = 0; student < m_students.size(); ++student) {
            const auto& lock = m_rules.lockedClass[student];
            // The amount carries the class asked for: with 8 classes, a lock to 9 is reported with
            // amount 9.
            if (lock && (*lock < 1 || *lock > m_classCount)) {
                RuleIssue issue = issueOf(RuleIssueKind::LockOutsideClasses);
                issue.number = m_students[student].number;
                issue.amount = *lock;
                m_issues.push_back(std::move(issue));
            }
        }
    }

    // The locked classes (within 1…N) of a keep-together group's members, ascending, each once.
    std::vector<ClassNumber> lockedClassesOf(GroupIndex group) const {
        std::vector<ClassNumber> classes;
        for (const StudentIndex member : m_rules.togetherGroups[group]) {
            const auto& lock = m_rules.lockedClass[member];
            // Locks outside 1…N are left out here, since locksOutsideClasses gives each of them a
            // line of its own.
            if (lock && *lock >= 1 && *lock <= m_classCount) {
                classes.push_back(*lock);
            }
        }
        // std::unique drops only neighbouring duplicates, so the sort must come first. The
        // ascending order is also what the comparison and std::set_union in
        // togetherGroupsInConflict need.
        std::sort(classes.begin(), classes.end());
        classes.erase(std::unique(classes.begin(), classes.end()), classes.end());
        return classes;
    }

    // A student in two keep-together groups that the locks send to different classes: it can follow
    // only one of them. One line per student, for the first such pair of groups in the file.
    void togetherGroupsInConflict() {
        // The groups turned round: for each student, the groups it belongs to, in ascending order,
        // which makes the first pair found the first in the file. A group of fewer than two
        // members binds nobody and is left out.
        std::vector<std::vector<GroupIndex>> groupsOf(m_students.size());
        for (GroupIndex group = 0; group < m_rules.togetherGroups.size(); ++group) {
            if (m_rules.togetherGroups[group].size() >= 2) {
                for (const StudentIndex member : m_rules.togetherGroups[group]) {
                    groupsOf[member].push_back(group);
                }
            }
        }
        for (StudentIndex student = 0; student < m_students.size(); ++student) {
            const auto& groups = groupsOf[student];
            bool reported = false;
            for (std::size_t first = 0; first < groups.size() && !reported; ++first) {
                const std::vector<ClassNumber> firstLocks = lockedClassesOf(groups[first]);
                // A first group without locks goes with any other group, so its pairs are passed
                // over at once.
                for (std::size_t second = first + 1; second < groups.size() && !reported && !firstLocks.empty();
                     ++second) {
                    const std::vector<ClassNumber> secondLocks = lockedClassesOf(groups[second]);
                    // Two groups agree when the second has no locks or both are locked to the same
                    // single class. Locks {3} and {3} agree; {3} and {5} do not; {3,5} and {3,5}
                    // do not either, because the first group is already pulled two ways.
                    const bool agree = secondLocks.empty() || (firstLocks.size() == 1 && secondLocks == firstLocks);
                    if (agree) {
                        continue;
                    }
                    RuleIssue issue = issueOf(RuleIssueKind::TogetherConflict);
                    issue.number = m_students[student].number;
                    issue.group = m_groups.together[groups[first]].key;
                    issue.otherGroup = m_groups.together[groups[second]].key;
                    std::set_union(firstLocks.begin(), firstLocks.end(), secondLocks.begin(), secondLocks.end(),
                                   std::back_inserter(issue.classes));
                    m_issues.push_back(std::move(issue));
                    reported = true;
                }
            }
        }
    }

    // Class 0 is not filtered out: a group with one member in no class and the rest in class 4
    // counts as split and lists 0 and 4. A group wholly in one class, or wholly in none, gives no
    // line.
    void togetherGroupsSplit() {
        for (GroupIndex group = 0; group < m_rules.togetherGroups.size(); ++group) {
            std::vector<ClassNumber> classes;
            for (const StudentIndex member : m_rules.togetherGroups[group]) {
                classes.push_back(m_classes[member]);
            }
            std::sort(classes.begin(), classes.end());
            classes.erase(std::unique(classes.begin(), classes.end()), classes.end());
            if (classes.size() > 1) {
                RuleIssue issue = issueOf(RuleIssueKind::TogetherSplit);
                issue.group = m_groups.together[group].key;
                issue.classes = std::move(classes);
                m_issues.push_back(std::move(issue));
            }
        }
    }

    void apartGroupsShared() {
        for (GroupIndex group = 0; group < m_rules.apartGroups.size(); ++group) {
            // Counts pairs, not students: three members in one class make 3 pairs, while two in
            // one class and two in another make 2.
            std::int64_t pairs = 0;
            const auto& members = m_rules.apartGroups[group];
            for (std::size_t one = 0; one < members.size(); ++one) {
                for (std::size_t other = one + 1; other < members.size(); ++other) {
                    pairs += shareAClass(members[one], members[other]) ? 1 : 0;
                }
            }
            if (pairs > 0) {
                RuleIssue issue = issueOf(RuleIssueKind::ApartShared);
                issue.group = m_groups.apart[group].key;
                issue.amount = pairs;
                m_issues.push_back(std::move(issue));
            }
        }
    }

    // Sizes over every class 1…N: classes above the ones worked on hold only locked students.
    void countsUneven() {
        std::map<ClassNumber, std::array<std::int64_t, 4>> counts;  // size, boys, girls, others
        for (StudentIndex student = 0; student < m_students.size(); ++student) {
            if (inClass(student)) {
                auto& count = counts[m_classes[student]];
                ++count[0];
                // Slot 0 is the size, so genders start at slot 1. The order of genderIndex must
                // match that of the kinds below, or a difference would be reported under the wrong
                // gender.
                ++count[1 + genderIndex(m_students[student].gender)];
            }
        }
        // The map has entries only for classes that hold a student, so fewer entries than classes
        // means that some class is empty.
        const bool someEmpty = static_cast<std::int64_t>(counts.size()) < m_classCount;
        const bool anyOther = std::any_of(m_students.begin(), m_students.end(), [](const BalancedStudent& student) {
            return student.gender == Gender::Other;
        });
        const RuleIssueKind kinds[4] = {RuleIssueKind::SizesUneven, RuleIssueKind::BoysUneven,
                                        RuleIssueKind::GirlsUneven, RuleIssueKind::OthersUneven};
        for (std::size_t figure = 0; figure < 4; ++figure) {
            if (kinds[figure] == RuleIssueKind::OthersUneven && !anyOther) {
                continue;
            }
            std::int64_t high = 0;
            // An empty class has no entry to pull the minimum down, so it is counted here: boys of
            // 12 and 11 in two of three classes give a difference of 12, not 1.
            std::int64_t low = someEmpty ? 0 : std::numeric_limits<std::int64_t>::max();
            for (const auto& [classNumber, count] : counts) {
                high = std::max(high, count[figure]);
                low = std::min(low, count[figure]);
            }
            // Matters when the class count is 0: no class counts as empty then, and low would keep
            // its starting maximum.
            if (counts.empty()) {
                low = 0;
            }
            // A difference of one is allowed, since it can be unavoidable: 40 students in 3
            // classes make 14, 13 and 13.
            if (high - low > 1) {
                RuleIssue issue = issueOf(kinds[figure]);
                issue.amount = high - low;
                m_issues.push_back(std::move(issue));
            }
        }
    }

    // With set sizes: a set class off its size, free classes more than one apart, or a gender whose
    // counts less their shares of the classes (size × the gender's part of the roster) differ by two
    // students or more.
    void countsUnevenInProportion() {
        const std::size_t classes = m_classSizes.size();
        // One entry per set size, indexed by class number less one, so m_classSizes must reach up
        // to the class count.
        std::vector<std::array<std::int64_t, 4>> counts(classes, {0, 0, 0, 0});
        std::int64_t placed = 0;
        std::array<std::int64_t, 4> totals{0, 0, 0, 0};
        for (StudentIndex student = 0; student < m_students.size(); ++student) {
            if (inClass(student)) {
                auto& count = counts[static_cast<std::size_t>(m_classes[student] - 1)];
                const std::size_t gender = 1 + genderIndex(m_students[student].gender);
                ++count[0];
                ++count[gender];
                ++totals[gender];
                ++placed;
            }
        }
        // A set class off its size, or free classes more than one apart.
        std::int64_t sizeOff = 0;
        std::int64_t freeHigh = 0;
        // If no class is free, freeHigh stays 0 and freeLow stays at the maximum, so their
        // difference is negative and the test below fails.
        std::int64_t freeLow = std::numeric_limits<std::int64_t>::max();
        for (std::size_t classIndex = 0; classIndex < classes; ++classIndex) {
            const std::int64_t size = counts[classIndex][0];
            // A size above 0 is set; any other value marks a free class. The amount reported is
            // the worst single deviation, not a sum: set classes off by 1 and free classes of 40
            // and 43 give 3.
            if (m_classSizes[classIndex] > 0) {
                sizeOff = std::max(sizeOff, std::abs(size - m_classSizes[classIndex]));
            } else {
                freeHigh = std::max(freeHigh, size);
                freeLow = std::min(freeLow, size);
            }
        }
        if (freeHigh - freeLow > 1) {
            sizeOff = std::max(sizeOff, freeHigh - freeLow);
        }
        if (sizeOff > 0) {
            RuleIssue issue = issueOf(RuleIssueKind::SizesUneven);
            issue.amount = sizeOff;
            m_issues.push_back(std::move(issue));
        }
        const RuleIssueKind kinds[3] = {RuleIssueKind::BoysUneven, RuleIssueKind::GirlsUneven,
                                        RuleIssueKind::OthersUneven};
        // With nobody placed there are no shares to compare, and the division by placed below
        // would be by zero.
        for (std::size_t gender = 1; gender < 4 && placed > 0; ++gender) {
            std::int64_t high = std::numeric_limits<std::int64_t>::min();
            std::int64_t low = std::numeric_limits<std::int64_t>::max();
            for (const auto& count : counts) {
                // The class's count less its fair share, multiplied by placed to stay in whole
                // numbers. With 60 placed, 30 of them boys, a class of 20 with 12 boys gives 12×60
                // − 20×30 = 120, two boys over; a class of 40 with 18 gives −120, two under.
                const std::int64_t share = count[gender] * placed - count[0] * totals[gender];
                high = std::max(high, share);
                low = std::min(low, share);
            }
            // Back to students, rounded down: 240/60 is 4 in that example, while 119/60 is 1 and
            // is not reported.
            const std::int64_t difference = (high - low) / placed;
            if (difference > 1) {
                RuleIssue issue = issueOf(kinds[gender - 1]);
                issue.amount = difference;
                m_issues.push_back(std::move(issue));
            }
        }
    }

    void namesakesShared() {
        std::int64_t shared = 0;
        std::vector<std::string> examples;
        for (const auto& [first, second] : m_rules.namesakePairs) {
            if (shareAClass(first, second)) {
                ++shared;
                // Only the examples are capped; shared goes on counting, so the amount covers
                // every pair that shares a class.
                if (examples.size() < kListedNamePairs) {
                    examples.push_back(m_students[first].name + "/" + m_students[second].name + text::gbk("（") +
                                       text::fromInteger(m_classes[first]) + text::gbk("班）"));
                }
            }
        }
        if (shared > 0) {
            RuleIssue issue = issueOf(RuleIssueKind::SameNamesShared);
            issue.amount = shared;
            issue.examples = std::move(examples);
            m_issues.push_back(std::move(issue));
        }
    }

    const std::vector<BalancedStudent>& m_students;
    const std::int32_t m_classCount;
    const Constraints& m_rules;
    const GroupRules& m_groups;
    const std::vector<ClassNumber>& m_classes;
    const bool m_searchCut;
    const std::vector<std::int32_t>& m_classSizes;
    std::vector<RuleIssue> m_issues;
};

}  // namespace

// The temporary Report lives until the end of the statement, by which time the issues have been
// moved out, so none of its references outlast the call.
std::vector<RuleIssue> unmetRules(const std::vector<BalancedStudent>& students, std::int32_t classCount,
                                  const Constraints& rules, const GroupRules& groups,
                                  const std::vector<ClassNumber>& classes, bool searchCut,
                                  const std::vector<std::int32_t>& classSizes) {
    return Report(students, classCount, rules, groups, classes, searchCut, classSizes).issues();
}

}  // namespace quorvel::division::balanced
