// The placement helper's proposals: checked against every student of the target class, each swap
// made here and its figures worked out afresh (ItemFigures for the items and tenths, the score spreads
// and head-counts counted here), then ranked by the same cost; never a fixed or grouped student, never
// a keep-apart group brought together; and the requests that cannot be served, each with its reason.

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <tuple>
#include <cstdlib>
#include <optional>

#include "TestRosters.h"
#include "division/balanced/Constraints.h"
#include "division/balanced/ItemFigures.h"
#include "division/balanced/Proposals.h"
#include "support/TestSession.h"

namespace quorvel::division {
namespace {

using testing::utf8;

// 100 · (highest − lowest class average) rounded half up, an empty class averaging 0; and the
// head-count and boys differences, over classes 1…count.
BalanceSpreads freshSpreads(const std::vector<BalancedStudent>& students, const std::vector<std::int32_t>& classes,
                            int count, bool sizesSet) {
    // The item spreads and tenth differences come from itemFigures; the score spreads, head-count
    // and boys difference are counted below from the roster itself, so they don't rest on the
    // running figures of the proposals under test.
    const ItemFigures items = itemFigures(students, classes, count, sizesSet);
    BalanceSpreads out;
    out.subjectSpreads = items.subjectSpreads;
    out.categorySpreads = items.categorySpreads;
    out.wholeBandDifference = items.wholeTenthDifference;
    out.bandDifference = items.genderTenthDifference;
    // boys and girls are copies of sizes, which is declared first and still holds zeros, so the
    // three vectors have one entry per class.
    std::vector<std::int64_t> sizes(static_cast<std::size_t>(count), 0), boys(sizes), girls(sizes);
    std::vector<std::array<std::int64_t, 3>> sums(static_cast<std::size_t>(count), {0, 0, 0});
    for (std::size_t i = 0; i < students.size(); ++i) {
        // A student outside classes 1…count belongs to no figure here, and its class number minus
        // one would index outside the vectors.
        if (classes[i] < 1 || classes[i] > count) {
            continue;
        }
        const auto c = static_cast<std::size_t>(classes[i] - 1);
        // sizes counts every placed student and divides the score averages, while boys and girls
        // count by gender and make up the head-counts further down.
        ++sizes[c];
        boys[c] += students[i].gender == Gender::Boy;
        girls[c] += students[i].gender == Gender::Girl;
        for (std::size_t k = 0; k < 3; ++k) {
            sums[c][k] += students[i].scores[k];
        }
    }
    for (std::size_t k = 0; k < 3; ++k) {
        // Compare a/b with c/d by cross products; sizes are small, so 64 bits hold them.
        std::size_t high = 0, low = 0;
        // An empty class stands as 0/1: its average is 0, and no size used in a product or as a
        // divisor is zero.
        const auto sum = [&](std::size_t c) { return sizes[c] ? sums[c][k] : 0; };
        const auto size = [&](std::size_t c) { return sizes[c] ? sizes[c] : 1; };
        for (std::size_t c = 1; c < sizes.size(); ++c) {
            // a/b > c/d exactly when a·d > c·b for positive sizes, so no rounding enters the
            // choice. A sum of 130 over 2 students beats 190 over 3, as 130·3 = 390 > 190·2 = 380.
            // On a tie the earlier class stays, which leaves the spread unchanged.
            high = sum(c) * size(high) > sum(high) * size(c) ? c : high;
            low = sum(c) * size(low) < sum(low) * size(c) ? c : low;
        }
        // The difference of the two averages over a common denominator, times 100. For 130/2 and
        // 190/3 this is 100·(390 − 380) = 1000 over 6. It can't be negative, since high's average
        // is at least low's.
        const std::int64_t numerator = 100 * (sum(high) * size(low) - sum(low) * size(high));
        const std::int64_t denominator = size(high) * size(low);
        // Adding half a denominator before dividing rounds half up, and doubling both parts keeps
        // that half whole. 1000 over 6 gives (2000 + 6) / 12 = 167, a spread of 1.67 points.
        out.scoreSpreads[k] = (2 * numerator + denominator) / (2 * denominator);
    }
    const auto difference = [](const std::vector<std::int64_t>& v) {
        return *std::max_element(v.begin(), v.end()) - *std::min_element(v.begin(), v.end());
    };
    // Heads are boys plus girls per class, not the sizes used for the averages, so a student of
    // neither gender value would count in the averages but not here.
    std::vector<std::int64_t> heads(sizes.size());
    std::transform(boys.begin(), boys.end(), girls.begin(), heads.begin(), std::plus<>());
    out.headCountDifference = difference(heads);
    out.boysDifference = difference(boys);
    return out;
}

// A divided roster together with the rules it was divided under. classes runs parallel to
// students, and the indices in rules point into the same order, so students must not be reordered
// once this is filled.
struct Division {
    std::vector<BalancedStudent> students;
    std::vector<std::int32_t> classes;
    balanced::Constraints rules;
    int count = 0;
};

// Builds a roster from the seed, draws its rules and divides it. randomRules is handed the empty
// locks first, so that whatever it puts there reaches both balanceClasses and buildConstraints;
// the rules a test checks against are then those the division was made under.
Division divided(int studentCount, int classCount, std::uint32_t seed, const Shape& shape, const RuleCounts& ruleCounts) {
    Division d;
    d.students = rosterOf(studentCount, seed, shape);
    d.count = classCount;
    MapLocks locks;
    const GroupRules groups = randomRules(d.students, seed, classCount, ruleCounts, locks);
    d.classes = balanceClasses(d.students, classCount, locks, groups).classes;
    d.rules = balanced::buildConstraints(d.students, classCount, locks, groups);
    return d;
}

// Tells whether two members of one keep-apart group share a class, comparing the members pair by
// pair and stopping at the first hit. Two members who are both unplaced have equal class numbers
// below 1, and the test for at least 1 keeps them from counting as together.
bool bringsApartTogether(const Division& d, const std::vector<std::int32_t>& classes) {
    for (const auto& group : d.rules.apartGroups) {
        for (std::size_t a = 0; a < group.size(); ++a) {
            for (std::size_t b = a + 1; b < group.size(); ++b) {
                if (classes[group[a]] == classes[group[b]] && classes[group[a]] >= 1) {
                    return true;
                }
            }
        }
    }
    return false;
}

// Declared ahead because the next test calls it, while its definition follows that test.
std::int64_t freshDrift(const std::vector<BalancedStudent>& students, const std::vector<std::int32_t>& classes,
                        int count, std::int32_t a, std::int32_t b);

// For a sample of movable students, lists the swaps into the next class by brute force, ranks them
// and expects the helper's list to agree in order, partner and figures. The last argument to
// proposeSwaps turns pairs of swaps off here, so single swaps are the whole field.
TEST(Proposals, areTheBestFiveOfEverySwapIntoTheClassByAFreshReckoning) {
    const struct {
        int students, classes;
        Shape shape;
        RuleCounts rules;
    } cases[] = {
        {40, 4, kSchoolShape, {4, 2, 2}},
        {36, 3, {2, 10, {30}, {2}}, {0, 0, 0}},
        {60, 5, {0, 0, {0}, {6}}, {6, 3, 3}},
    };
    for (const auto& c : cases) {
        const Division d = divided(c.students, c.classes, 11, c.shape, c.rules);
        const std::vector<char> inUnit = balanced::unitMembers(d.rules);
        // Every third student is tried, which keeps the cost down: each partner means a fresh
        // reckoning over the whole roster.
        for (std::size_t student = 0; student < d.students.size(); student += 3) {
            // Fixed and grouped students are refused by proposeSwaps and have no ranking to
            // compare; an unplaced one has no class to swap out of.
            if (d.rules.immobile[student] || inUnit[student] || d.classes[student] < 1 || d.classes[student] > c.classes) {
                continue;
            }
            // The next class, wrapping round: of 4 classes, 1 gives 2 and 4 gives 1. It stays in
            // range and differs from the student's own.
            const std::int32_t target = d.classes[student] % c.classes + 1;
            const Proposals got = proposeSwaps(d.students, d.classes, c.classes, d.rules, false, student, target, 5, false);
            EXPECT_EQ(got.now, freshSpreads(d.students, d.classes, c.classes, false));

            // Every partner the rules allow, swapped here and reckoned afresh.
            std::vector<std::tuple<BalanceCost, std::int64_t, std::size_t>> all;
            // Indexed by partner, so the figures can be looked up after the sort. Entries of
            // students who were skipped stay at their defaults.
            std::vector<BalanceSpreads> after(d.students.size());
            for (std::size_t partner = 0; partner < d.students.size(); ++partner) {
                if (d.classes[partner] != target || d.rules.immobile[partner] || inUnit[partner]) {
                    continue;
                }
                std::vector<std::int32_t> swapped = d.classes;
                std::swap(swapped[student], swapped[partner]);
                // A swap is dropped when it makes a keep-apart group meet in a division where none
                // did. If some group already shares a class, no partner is dropped on this ground.
                if (bringsApartTogether(d, swapped) && !bringsApartTogether(d, d.classes)) {
                    continue;
                }
                after[partner] = freshSpreads(d.students, swapped, c.classes, false);
                // Drift is measured on the two classes that exchange students; a swap leaves the
                // membership of the others as it was.
                all.emplace_back(costOf(after[partner]),
                                 freshDrift(d.students, swapped, c.classes, d.classes[student], target), partner);
            }
            std::sort(all.begin(), all.end());
            // The minimum matters: a plain resize to 5 would pad a shorter list with blank entries
            // that compete as if they were real swaps.
            all.resize(std::min<std::size_t>(all.size(), 5));
            // An assertion that ends the test, because the loop below indexes both lists by the
            // same rank.
            ASSERT_EQ(got.proposals.size(), all.size()) << "student " << student;
            for (std::size_t k = 0; k < all.size(); ++k) {
                EXPECT_EQ(got.proposals[k].partner, std::get<2>(all[k])) << "student " << student << " rank " << k;
                EXPECT_EQ(got.proposals[k].after, after[got.proposals[k].partner]) << "student " << student;
                EXPECT_FALSE(d.rules.immobile[got.proposals[k].partner]);
                EXPECT_FALSE(inUnit[got.proposals[k].partner]);
            }
        }
    }
}

// How far the classes of `a` and `b` average from the whole roster, as the proposals' drift counts it:
// thousandths of a point rounded down, 总分 sixteen times, then each subject.
std::int64_t freshDrift(const std::vector<BalancedStudent>& students, const std::vector<std::int32_t>& classes,
                        int count, std::int32_t a, std::int32_t b) {
    std::int64_t drift = 0;
    // Returns |class sum · roster count − roster sum · class count|, which is the gap between the
    // two averages times both counts. Staying in whole numbers leaves one division, and so one
    // rounding, to the caller.
    const auto away = [&](std::int32_t inClass, auto valueOf) {
        std::int64_t classSum = 0, classCount = 0, allSum = 0, allCount = 0;
        for (std::size_t i = 0; i < students.size(); ++i) {
            // A student without a value is left out of the sums and the counts alike; counting it
            // as 0 would pull the average down.
            const std::optional<std::int64_t> value = valueOf(students[i]);
            if (!value || classes[i] < 1 || classes[i] > count) {
                continue;
            }
            allSum += *value;
            ++allCount;
            if (classes[i] == inClass) {
                classSum += *value;
                ++classCount;
            }
        }
        return classCount == 0 ? 0 : std::abs(classSum * allCount - allSum * classCount);
    };
    for (const std::int32_t inClass : {a, b}) {
        for (std::size_t k = 0; k < 3; ++k) {
            const auto score = [k](const BalancedStudent& one) { return std::optional<std::int64_t>(one.scores[k]); };
            // size can't be zero in these tests: both classes are measured after a swap, so each
            // holds at least the student it received.
            const std::int64_t size = std::count(classes.begin(), classes.end(), inClass);
            std::int64_t placed = 0;
            for (const std::int32_t c : classes) {
                placed += c >= 1 && c <= count;
            }
            // With a class sum of 130 over 2 and a roster sum of 250 over 4, away gives |130·4 −
            // 250·2| = 20, and 20·1000 / (2·4) = 2500, or 2.5 points. The weight of 16 is applied
            // after the rounding down; multiplying first could give another figure and break the
            // exact comparison.
            drift += (k == 0 ? 16 : 1) * (away(inClass, score) * 1000 / (size * placed));
        }
        // The roster's first student sets the number of subjects, so an empty roster has to be
        // ruled out before students[0] is read.
        for (std::size_t subject = 0; !students.empty() && subject < students[0].subjects.size(); ++subject) {
            const auto cell = [subject](const BalancedStudent& one) {
                return one.subjects[subject] == kMissingSubject ? std::nullopt
                                                                : std::optional<std::int64_t>(one.subjects[subject]);
            };
            // Subjects need counts of their own, as students may lack a cell: the divisor is the
            // number of cells present, not the class size.
            std::int64_t cells = 0, allCells = 0;
            for (std::size_t i = 0; i < students.size(); ++i) {
                if (cell(students[i]) && classes[i] >= 1 && classes[i] <= count) {
                    ++allCells;
                    cells += classes[i] == inClass;
                }
            }
            // A class with no cell in this subject adds nothing, which also avoids dividing by
            // zero. The factor is 10 where the scores take 1000, so the result is in thousandths
            // of a point for subject values held in hundredths.
            drift += cells == 0 ? 0 : away(inClass, cell) * 10 / (cells * allCells);
        }
    }
    return drift;
}

// With second swaps: on classes small enough that every pair of swaps between the two classes is
// judged, the proposals are the best five of every single swap and, per partner, its best pair of
// swaps, by cost and then drift reckoned afresh; each one's figures are those of the classes after its
// swaps; no student named is fixed or grouped, and no keep-apart group meets.
TEST(Proposals, pairsOfSwapsCompeteWithSingleSwapsByAFreshReckoning) {
    const struct {
        int students, classes;
        Shape shape;
        RuleCounts rules;
    } cases[] = {
        {24, 3, kSchoolShape, {3, 2, 0}},
        {30, 3, {2, 10, {30}, {2}}, {0, 0, 0}},
        {32, 4, {0, 0, {0}, {4}}, {2, 1, 0}},
    };
    for (const auto& c : cases) {
        const Division d = divided(c.students, c.classes, 13, c.shape, c.rules);
        const std::vector<char> inUnit = balanced::unitMembers(d.rules);
        // Neither fixed nor in a keep-together unit: the condition for the student asked about,
        // the partner, and both students of a second swap.
        const auto free = [&](std::size_t one) { return !d.rules.immobile[one] && !inUnit[one]; };
        for (std::size_t student = 0; student < d.students.size(); student += 2) {
            const std::int32_t from = d.classes[student];
            if (!free(student) || from < 1 || from > c.classes) {
                continue;
            }
            const std::int32_t target = from % c.classes + 1;
            // The trailing arguments are left at their defaults, which must mean five proposals
            // with second swaps judged, as the list built below assumes both.
            const Proposals got = proposeSwaps(d.students, d.classes, c.classes, d.rules, false, student, target);

            using Rank = std::pair<BalanceCost, std::int64_t>;
            // Ranks carry no student indices, unlike the single-swap test. Different swaps may tie
            // on cost and drift, so cost and drift are compared by rank, and the students named
            // are checked by replaying their swaps.
            std::vector<Rank> all;
            const auto judged = [&](const std::vector<std::int32_t>& swapped) {
                return Rank{costOf(freshSpreads(d.students, swapped, c.classes, false)),
                            freshDrift(d.students, swapped, c.classes, from, target)};
            };
            for (std::size_t partner = 0; partner < d.students.size(); ++partner) {
                if (d.classes[partner] != target || !free(partner)) {
                    continue;
                }
                // There is no keep-apart filter here: the third rule count, which the keep-apart
                // test sets to 8, is 0 in the three cases above.
                std::vector<std::int32_t> swapped = d.classes;
                std::swap(swapped[student], swapped[partner]);
                all.push_back(judged(swapped));
                // One best pair is kept per partner, so a partner can enter the list at most
                // twice: with its single swap and with its best pair.
                std::optional<Rank> bestPair;
                for (std::size_t leaver = 0; leaver < d.students.size(); ++leaver) {
                    for (std::size_t arrival = 0; arrival < d.students.size(); ++arrival) {
                        // Membership is read from the classes before the first swap, so student
                        // and partner still show their old places and must be ruled out by index.
                        // Otherwise the second swap could move one of them again.
                        if (leaver == student || d.classes[leaver] != from || !free(leaver) || arrival == partner ||
                            d.classes[arrival] != target || !free(arrival)) {
                            continue;
                        }
                        std::vector<std::int32_t> twice = swapped;
                        std::swap(twice[leaver], twice[arrival]);
                        const Rank rank = judged(twice);
                        bestPair = bestPair ? std::min(*bestPair, rank) : rank;
                    }
                }
                // There is no pair when the student's class has no other free member, or the
                // target class no free member besides the partner.
                if (bestPair) {
                    all.push_back(*bestPair);
                }
            }
            std::sort(all.begin(), all.end());
            all.resize(std::min<std::size_t>(all.size(), 5));
            ASSERT_EQ(got.proposals.size(), all.size()) << "student " << student;
            for (std::size_t k = 0; k < all.size(); ++k) {
                const SwapProposal& proposal = got.proposals[k];
                EXPECT_EQ(proposal.cost, all[k].first) << "student " << student << " rank " << k;
                EXPECT_EQ(proposal.drift, all[k].second) << "student " << student << " rank " << k;
                // Replays the proposal from the original classes, so that the figures it reports
                // are tied to the swaps it names.
                std::vector<std::int32_t> swapped = d.classes;
                std::swap(swapped[student], swapped[proposal.partner]);
                std::vector<std::size_t> named = {proposal.partner};
                if (proposal.second) {
                    // The second swap has a direction: first leaves the student's class and second
                    // comes from the target class.
                    EXPECT_EQ(d.classes[proposal.second->first], from);
                    EXPECT_EQ(d.classes[proposal.second->second], target);
                    std::swap(swapped[proposal.second->first], swapped[proposal.second->second]);
                    named.insert(named.end(), {proposal.second->first, proposal.second->second});
                }
                EXPECT_EQ(proposal.after, freshSpreads(d.students, swapped, c.classes, false)) << "student " << student;
                for (const std::size_t one : named) {
                    EXPECT_NE(one, student);
                    EXPECT_TRUE(free(one)) << "student " << student << " names " << one;
                }
            }
        }
    }
}

// Keep-apart groups: no proposal, single or paired, brings a group's members into one class.
TEST(Proposals, neverBringAKeepApartGroupTogether) {
    const Division d = divided(60, 3, 17, kSchoolShape, {0, 0, 8});
    // The starting division must already keep the groups apart, or a failure below would not show
    // that a proposal caused it.
    ASSERT_FALSE(bringsApartTogether(d, d.classes));
    std::size_t paired = 0;
    for (std::size_t student = 0; student < d.students.size(); ++student) {
        const std::int32_t target = d.classes[student] % 3 + 1;
        // Students are not filtered here: a fixed or grouped one is refused with an empty list, so
        // the body doesn't run for it. Looping over the member of the returned temporary is sound,
        // as the reference binding keeps the whole object alive.
        for (const SwapProposal& proposal :
             proposeSwaps(d.students, d.classes, 3, d.rules, false, student, target).proposals) {
            std::vector<std::int32_t> swapped = d.classes;
            std::swap(swapped[student], swapped[proposal.partner]);
            if (proposal.second) {
                std::swap(swapped[proposal.second->first], swapped[proposal.second->second]);
                ++paired;
            }
            EXPECT_FALSE(bringsApartTogether(d, swapped)) << "student " << student;
        }
    }
    // Without this the test could pass on single swaps alone and say nothing about pairs.
    EXPECT_GT(paired, 0u) << "the pairs of swaps were judged too";
}

// Finds one student of each kind in a divided roster and matches the refusal text for each request
// that can't be served, then checks that a request for the highest class number goes through.
TEST(Proposals, requestsThatCannotBeServedSayWhy) {
    Division d = divided(40, 4, 5, kSchoolShape, {3, 2, 0});
    const std::vector<char> inUnit = balanced::unitMembers(d.rules);
    const auto find = [&](auto&& wanted) {
        for (std::size_t s = 0; s < d.students.size(); ++s) {
            if (wanted(s)) {
                return s;
            }
        }
        // The roster size stands for nobody found. Both returns must have the same type for the
        // lambda's return type to be deduced.
        return d.students.size();
    };
    const std::size_t free = find([&](std::size_t s) { return !d.rules.immobile[s] && !inUnit[s]; });
    // Fixed and grouped are sought apart from each other, so that a single reason applies to each
    // and the expected text doesn't depend on which is checked first.
    const std::size_t fixed = find([&](std::size_t s) { return d.rules.immobile[s] && !inUnit[s]; });
    const std::size_t grouped = find([&](std::size_t s) { return inUnit[s] && !d.rules.immobile[s]; });
    // These stop the test before other() and the table use the roster size as an index.
    ASSERT_LT(fixed, d.students.size());
    ASSERT_LT(grouped, d.students.size());
    const auto other = [&](std::size_t s) { return d.classes[s] % 4 + 1; };
    // Targets 0 and 5 lie just outside the four classes on either side. The fixed and grouped
    // students ask for a valid class other than their own, so that the range and same-class
    // refusals don't apply.
    const struct {
        std::size_t student;
        std::int32_t target;
        const char* said;
    } cases[] = {
        {free, 0, "您输入的班级数字超出了分班范围！"},
        {free, 5, "您输入的班级数字超出了分班范围！"},
        {free, d.classes[free], "该学生已在这个班级中。"},
        {fixed, other(fixed), "该学生已固定在本班，请先取消固定。"},
        {grouped, other(grouped), "该学生属于同班组，不能单独调换。"},
    };
    for (const auto& c : cases) {
        const Proposals got = proposeSwaps(d.students, d.classes, 4, d.rules, false, c.student, c.target);
        EXPECT_TRUE(got.proposals.empty()) << c.said;
        EXPECT_EQ(utf8(got.refusal), c.said);
    }
    // The last class is served.
    EXPECT_EQ(proposeSwaps(d.students, d.classes, 4, d.rules, false, free, d.classes[free] == 4 ? 1 : 4).refusal, "");
}

// 重新均衡: students pinned where people put them stay there, a pin outweighing the rules file's lock,
// and a keep-together partner of a pinned student follows it.
TEST(Rebalance, pinnedStudentsStayWhereTheyWerePut) {
    const auto students = rosterOf(120, 9, kSchoolShape);
    MapLocks locks;
    locks.lock('a', students[3].number, 1);
    GroupRules groups;
    groups.together.push_back({"g", {students[10].number, students[11].number}});
    BalanceOptions options;
    // One entry per student, with 0 for not pinned; the check below skips those.
    options.pinned.assign(students.size(), 0);
    options.pinned[3] = 4;  // locked to 1 by the rules file, put into 4 by hand
    options.pinned[10] = 2;
    // Spreads ten pins over the four classes: 20 goes to 1, 23 to 4, 24 to 1 again and 29 to 2.
    // The range avoids students 3, 10 and 11, so these pins don't disturb the lock and group
    // cases.
    for (std::size_t s = 20; s < 30; ++s) {
        options.pinned[s] = static_cast<std::int32_t>(s % 4) + 1;
    }
    const BalancedResult result = balanceClasses(students, 4, locks, groups, options);
    for (std::size_t s = 0; s < students.size(); ++s) {
        if (options.pinned[s] != 0) {
            EXPECT_EQ(result.classes[s], options.pinned[s]) << "student " << s;
        }
    }
    // Student 11 has no pin of its own, so the loop above passed it over; class 2 can be demanded
    // of it because it shares group g with student 10.
    EXPECT_EQ(result.classes[11], 2) << "the keep-together partner follows the pinned student";
}

// Nothing to mend: a division within its tolerance keeps every student where it is.
TEST(LeastMovingRebalance, aDivisionWithinItsToleranceStaysAsItIs) {
    const auto students = rosterOf(200, 11, kSchoolShape);
    MapLocks locks;
    const GroupRules groups{};
    // The first run makes the division that the second starts from, under the same roster, locks
    // and groups. The test relies on that result already being within tolerance.
    const std::vector<std::int32_t> classes = balanceClasses(students, 4, locks, groups).classes;
    BalanceOptions options;
    options.startFrom = classes;
    // The whole vectors are compared, so two students trading places would fail even if the
    // balance figures stayed equal.
    EXPECT_EQ(balanceClasses(students, 4, locks, groups, options).classes, classes);
}

}  // namespace
}  // namespace quorvel::division
