/*
 * Turns the student list, the rules file's locks and the group rules into the tables of
 * Constraints, all by position in the list. Locks are read student by student and pins overwrite
 * them; groups of 学号 become lists of positions; keep-together groups are merged into units that
 * follow their locked members or move as one; names are paired by reading. Each step writes into
 * one Constraints object, and the units need the final locks and the resolved groups, so the order
 * matters. Groups that cannot be fully resolved are recorded as issues and the building goes on.
 */
#include "division/balanced/Constraints.h"

#include <algorithm>
#include <numeric>
#include <string>
#include <unordered_map>

#include "division/balanced/Progress.h"
#include "platform/pinyin/Pinyin.h"

namespace quorvel::division::balanced {
namespace {

// Calls progress every 40 ms or so of a loop's steps; the clock is read every 1024 steps only.
class SteppedTicker {
public:
    explicit SteppedTicker(const std::function<void()>& progress) : m_ticker(progress) {}
    void tick() {
        if (++m_steps % 1024 == 0) {
            m_ticker.tick();
        }
    }

private:
    ProgressTicker m_ticker;
    std::uint64_t m_steps = 0;
};

// Tells whether classForRow took its class from the rules file: it reads a class key (a1…v1)
// only for the key that matched.
class LockSpy : public LockSource {
public:
    explicit LockSpy(LockSource& inner) : m_inner(inner) {}
    std::string read(std::string_view key) override {
        // A key such as a1 sets the flag, which stays set until reset() whatever is read
        // afterwards.
        if (!key.empty() && key.back() == '1') {
            m_matched = true;
        }
        return m_inner.read(key);
    }
    void reset() { m_matched = false; }
    bool matched() const { return m_matched; }

private:
    LockSource& m_inner;
    bool m_matched = false;
};

std::vector<std::optional<ClassNumber>> readLocks(const std::vector<BalancedStudent>& students, std::int32_t classCount,
                                                  LockSource& locks, SteppedTicker& ticker) {
    LockSpy spy(locks);
    std::vector<std::optional<ClassNumber>> lockedClass(students.size(), std::nullopt);
    for (StudentIndex student = 0; student < students.size(); ++student) {
        ticker.tick();
        locks.refresh();
        // Without this, one student's match would carry over and every later student would count
        // as locked.
        spy.reset();
        const ClassNumber classNumber =
            classForRow(students[student].number, static_cast<std::int64_t>(student), classCount, spy);
        // The returned class is kept only when a class key was read. It is stored even if outside
        // 1…N; formUnits decides which locks may lead a unit.
        if (spy.matched()) {
            lockedClass[student] = classNumber;
        }
    }
    return lockedClass;
}

// The students of each group, ascending; a 学号 nobody has becomes an UnknownNumber issue.
class GroupResolver {
public:
    explicit GroupResolver(const std::vector<BalancedStudent>& students) {
        for (StudentIndex student = 0; student < students.size(); ++student) {
            const std::string& number = students[student].number;
            // Students without a 学号 stay out of the map, so no group reaches them through an empty
            // one. Students who share a 学号 are all kept under it and join a group together.
            if (!number.empty()) {
                m_studentsByNumber[number].push_back(student);
            }
        }
    }

    std::vector<StudentIndex> members(const StudentGroup& group, bool together, Constraints& rules) const {
        std::vector<StudentIndex> members;
        for (const std::string& number : group.numbers) {
            const auto found = m_studentsByNumber.find(number);
            if (found == m_studentsByNumber.end()) {
                RuleIssue issue;
                issue.kind = RuleIssueKind::UnknownNumber;
                issue.togetherGroup = together;
                issue.group = group.key;
                issue.number = number;
                rules.unknownNumbers.push_back(std::move(issue));
                continue;
            }
            members.insert(members.end(), found->second.begin(), found->second.end());
        }
        // unique removes only neighbours, hence the sort. A 学号 listed twice would otherwise let
        // one student pass as a pair: "5", "5" with one holder gives one member and a
        // GroupTooSmall issue with amount 1. Such a group is still returned, so the group lists
        // keep the positions of the rules.
        std::sort(members.begin(), members.end());
        members.erase(std::unique(members.begin(), members.end()), members.end());
        if (members.size() < 2) {
            RuleIssue issue;
            issue.kind = RuleIssueKind::GroupTooSmall;
            issue.togetherGroup = together;
            issue.group = group.key;
            issue.amount = static_cast<std::int64_t>(members.size());
            rules.smallGroups.push_back(std::move(issue));
        }
        return members;
    }

private:
    std::unordered_map<std::string, std::vector<StudentIndex>> m_studentsByNumber;
};

void resolveGroups(const std::vector<BalancedStudent>& students, const GroupRules& groups, Constraints& rules) {
    const GroupResolver resolver(students);
    for (const StudentGroup& group : groups.together) {
        rules.togetherGroups.push_back(resolver.members(group, true, rules));
    }
    rules.apartGroupsOf.assign(students.size(), {});
    for (const StudentGroup& group : groups.apart) {
        rules.apartGroups.push_back(resolver.members(group, false, rules));
        for (const StudentIndex member : rules.apartGroups.back()) {
            rules.apartGroupsOf[member].push_back(rules.apartGroups.size() - 1);
        }
    }
}

// Students joined by keep-together groups that share a student, each list ascending, ordered by
// their smallest member.
std::vector<std::vector<StudentIndex>> togetherComponents(std::size_t studentCount,
                                                          const std::vector<std::vector<StudentIndex>>& groups) {
    std::vector<StudentIndex> parent(studentCount);
    std::iota(parent.begin(), parent.end(), StudentIndex{0});
    const auto root = [&](StudentIndex student) {
        while (parent[student] != student) {
            parent[student] = parent[parent[student]];
            student = parent[student];
        }
        return student;
    };
    for (const auto& members : groups) {
        for (std::size_t at = 1; at < members.size(); ++at) {
            const StudentIndex first = root(members[0]);
            const StudentIndex other = root(members[at]);
            if (first != other) {
                // The smaller root stays the root, so a component's root is its smallest member.
                // With groups {2, 5} and {5, 7}, 5 is hung under 2, then 7 under 2, and list 2
                // becomes {2, 5, 7}.
                parent[std::max(first, other)] = std::min(first, other);
            }
        }
    }
    // One list per student, indexed by root: lists of students who are not roots stay empty and a
    // student joined to nobody is alone in its own, so the caller has to skip lists shorter than
    // two.
    std::vector<std::vector<StudentIndex>> components(studentCount);
    for (StudentIndex student = 0; student < studentCount; ++student) {
        components[root(student)].push_back(student);
    }
    return components;
}

// The class most of the locks name (the lowest of equally many); the locks within 1…N.
ClassNumber commonestClass(std::vector<ClassNumber> locks) {
    std::sort(locks.begin(), locks.end());
    ClassNumber chosen = locks[0];
    std::size_t most = 0;
    for (std::size_t at = 0; at < locks.size();) {
        std::size_t end = at;
        while (end < locks.size() && locks[end] == locks[at]) {
            ++end;
        }
        // Runs come in ascending class order and a tie does not replace the choice: 3, 1, 3, 1
        // sorts to 1, 1, 3, 3 and gives 1.
        if (end - at > most) {
            most = end - at;
            chosen = locks[at];
        }
        at = end;
    }
    return chosen;
}

// Keep-together groups that share a student are one unit. A unit with locked members goes where the
// locks say; its unlocked members follow the class most of its locked members have.
void formUnits(std::int32_t classCount, Constraints& rules) {
    const std::size_t studentCount = rules.lockedClass.size();
    rules.fixedClass.assign(studentCount, 0);
    rules.immobile.assign(studentCount, 0);
    // Locked students are fixed in their own class before the units are looked at, so disagreeing
    // locks in one unit all stand.
    for (StudentIndex student = 0; student < studentCount; ++student) {
        if (const auto& lock = rules.lockedClass[student]) {
            rules.fixedClass[student] = *lock;
            rules.immobile[student] = 1;
        }
    }
    for (const auto& component : togetherComponents(studentCount, rules.togetherGroups)) {
        if (component.size() < 2) {
            continue;
        }
        std::vector<ClassNumber> locks;
        std::vector<StudentIndex> unlocked;
        for (const StudentIndex member : component) {
            const auto& lock = rules.lockedClass[member];
            if (!lock) {
                unlocked.push_back(member);
            } else if (*lock >= 1 && *lock <= classCount) {
                // A lock outside 1…N holds its own student but has no vote on where the others go.
                locks.push_back(*lock);
            }
        }
        // Locks 2, 2 and 5 send the unlocked members to 2, while the member locked in 5 stays
        // there. With no lock in range, two or more unlocked members form a moving unit and a
        // single one stays free.
        if (!locks.empty()) {
            const ClassNumber chosen = commonestClass(std::move(locks));
            for (const StudentIndex member : unlocked) {
                rules.fixedClass[member] = chosen;
                rules.immobile[member] = 1;
            }
        } else if (unlocked.size() >= 2) {
            rules.units.push_back(unlocked);
        }
    }
}

// Every reading of the whole name as a key (characters without a reading stand for themselves),
// sorted, each once. Beyond kMaxNameKeys combinations a character counts with its first reading only.
std::vector<std::string> readingKeys(const std::string& name) {
    std::vector<std::string> partial{std::string()};
    for (const auto& character : pinyin::textReadings(name)) {
        std::vector<std::string> next;
        if (character.readings.empty()) {
            for (const auto& prefix : partial) {
                // The differing lead bytes keep a raw character from matching a spelling, and the
                // closing byte marks where each character ends, so "xi" followed by "an" is a
                // different key from "xian".
                next.push_back(prefix + '\x01' + std::string(character.bytes) + '\x03');
            }
        } else {
            // The product is checked before it grows: 32 keys with two readings make 64 and are
            // all taken; with three they would make 96, so the first reading alone is used. The
            // list thus stays within kMaxNameKeys.
            const std::size_t taken =
                partial.size() * character.readings.size() > kMaxNameKeys ? 1 : character.readings.size();
            for (const auto& prefix : partial) {
                for (std::size_t reading = 0; reading < taken; ++reading) {
                    next.push_back(prefix + '\x02' + std::string(character.readings[reading].spelling) + '\x03');
                }
            }
        }
        partial = std::move(next);
    }
    // Equal keys left in would put a student into one bucket twice and pair it with itself.
    std::sort(partial.begin(), partial.end());
    partial.erase(std::unique(partial.begin(), partial.end()), partial.end());
    return partial;
}

// The largest bucket of one reading whose pairs are worked on: at most kMaxNameBucket, and smaller
// where the pairs of all buckets up to that size would pass kNamesakePairsPerStudent per student, so
// that namesakes cost what the roster's size allows however the names repeat.
std::size_t largestWorkedBucket(const std::vector<std::pair<std::string, StudentIndex>>& sortedKeys,
                                std::size_t studentCount) {
    std::vector<std::size_t> sizes;
    for (std::size_t bucket = 0; bucket < sortedKeys.size();) {
        std::size_t end = bucket;
        while (end < sortedKeys.size() && sortedKeys[end].first == sortedKeys[bucket].first) {
            ++end;
        }
        if (end - bucket >= 2 && end - bucket <= kMaxNameBucket) {
            sizes.push_back(end - bucket);
        }
        bucket = end;
    }
    std::sort(sizes.begin(), sizes.end());
    const std::size_t allowed = kNamesakePairsPerStudent * studentCount + kNamesakePairsBesides;
    std::size_t pairs = 0;
    std::size_t largest = 1;
    for (std::size_t at = 0; at < sizes.size();) {
        std::size_t end = at;
        std::size_t morePairs = 0;
        // Buckets of one size are accepted or refused together, because the result is a single
        // size limit. For 1000 students the allowance is 120,000 pairs and a bucket of 256 has
        // 32,640: three such buckets alone would fit, but four make 130,560 and none of them is
        // worked on.
        while (end < sizes.size() && sizes[end] == sizes[at]) {
            morePairs += sizes[end] * (sizes[end] - 1) / 2;
            ++end;
        }
        if (pairs + morePairs > allowed) {
            break;
        }
        pairs += morePairs;
        largest = sizes[at];
        at = end;
    }
    // With no bucket counted the limit stays kMaxNameBucket, so larger ones are still marked
    // crowded. If even the smallest size passes the allowance, 1 is returned and every shared
    // reading counts as crowded.
    return sizes.empty() ? kMaxNameBucket : largest;
}

// Pairs of students whose names read the same: bucketed by every reading of the whole name, then
// confirmed with pinyin::readsSame.
void findNamesakes(const std::vector<BalancedStudent>& students, Constraints& rules, SteppedTicker& ticker) {
    rules.namesakesOf.assign(students.size(), {});
    std::vector<std::pair<std::string, StudentIndex>> keys;
    for (StudentIndex student = 0; student < students.size(); ++student) {
        ticker.tick();
        if (students[student].name.empty()) {
            continue;  // nameless students are not namesakes of each other
        }
        for (auto& key : readingKeys(students[student].name)) {
            keys.emplace_back(std::move(key), student);
        }
    }
    // Equal keys become neighbours, and within a key the students ascend, which gives candidate
    // pairs their first < second order.
    std::sort(keys.begin(), keys.end());
    const std::size_t largestBucket = largestWorkedBucket(keys, students.size());
    std::vector<std::pair<StudentIndex, StudentIndex>> candidates;
    std::vector<char> crowded(students.size(), 0);
    for (std::size_t bucket = 0; bucket < keys.size();) {
        std::size_t end = bucket;
        while (end < keys.size() && keys[end].first == keys[bucket].first) {
            ++end;
        }
        if (end - bucket > largestBucket) {
            // Students are flagged here and counted later, since one student may be in several
            // crowded buckets. It can still be paired through another, smaller bucket.
            for (std::size_t at = bucket; at < end; ++at) {
                crowded[keys[at].second] = 1;
            }
            if (rules.crowdedExample.empty()) {
                rules.crowdedExample = students[keys[bucket].second].name;
            }
        } else if (end - bucket >= 2) {
            for (std::size_t first = bucket; first < end; ++first) {
                for (std::size_t second = first + 1; second < end; ++second) {
                    candidates.emplace_back(keys[first].second, keys[second].second);
                }
            }
        }
        bucket = end;
    }
    rules.crowdedNamesakes = std::count(crowded.begin(), crowded.end(), 1);
    // Two students who share two readings meet in two buckets; this leaves one candidate, so the
    // pair is recorded once.
    std::sort(candidates.begin(), candidates.end());
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
    for (const auto& [first, second] : candidates) {
        ticker.tick();
        // A shared key only makes a candidate; this comparison decides. Because the candidates are
        // sorted, each student's list in namesakesOf comes out ascending.
        if (pinyin::readsSame(students[first].name, students[second].name)) {
            rules.namesakePairs.emplace_back(first, second);
            rules.namesakesOf[first].push_back(second);
            rules.namesakesOf[second].push_back(first);
        }
    }
}

}  // namespace

Constraints buildConstraints(const std::vector<BalancedStudent>& students, std::int32_t classCount, LockSource& locks,
                             const GroupRules& groups, const std::function<void()>& progress,
                             const std::vector<std::int32_t>& pinned) {
    SteppedTicker ticker(progress);
    Constraints rules;
    rules.lockedClass = readLocks(students, classCount, locks, ticker);
    // Pins go in after the locks and before the units: a non-zero pin replaces what the rules file
    // gave, and unlocked keep-together partners then follow it like a lock. 0 leaves the lock as
    // read.
    for (StudentIndex student = 0; student < pinned.size() && student < students.size(); ++student) {
        if (pinned[student] != 0) {
            rules.lockedClass[student] = pinned[student];
        }
    }
    resolveGroups(students, groups, rules);
    formUnits(classCount, rules);
    findNamesakes(students, rules, ticker);
    return rules;
}

}  // namespace quorvel::division::balanced
