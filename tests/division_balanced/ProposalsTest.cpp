// The placement helper's proposals: checked against every student of the target class, each swap
// made here and its figures worked out afresh (ItemFigures for the items and tenths, the score spreads
// and head-counts counted here), then ranked by the same cost; never a fixed or grouped student, never
// a keep-apart group brought together; and the requests that cannot be served, each with its reason.

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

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
    const ItemFigures items = itemFigures(students, classes, count, sizesSet);
    BalanceSpreads out;
    out.subjectSpreads = items.subjectSpreads;
    out.categorySpreads = items.categorySpreads;
    out.wholeBandDifference = items.wholeTenthDifference;
    out.bandDifference = items.genderTenthDifference;
    std::vector<std::int64_t> sizes(static_cast<std::size_t>(count), 0), boys(sizes), girls(sizes);
    std::vector<std::array<std::int64_t, 3>> sums(static_cast<std::size_t>(count), {0, 0, 0});
    for (std::size_t i = 0; i < students.size(); ++i) {
        if (classes[i] < 1 || classes[i] > count) {
            continue;
        }
        const auto c = static_cast<std::size_t>(classes[i] - 1);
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
        const auto sum = [&](std::size_t c) { return sizes[c] ? sums[c][k] : 0; };
        const auto size = [&](std::size_t c) { return sizes[c] ? sizes[c] : 1; };
        for (std::size_t c = 1; c < sizes.size(); ++c) {
            high = sum(c) * size(high) > sum(high) * size(c) ? c : high;
            low = sum(c) * size(low) < sum(low) * size(c) ? c : low;
        }
        const std::int64_t numerator = 100 * (sum(high) * size(low) - sum(low) * size(high));
        const std::int64_t denominator = size(high) * size(low);
        out.scoreSpreads[k] = (2 * numerator + denominator) / (2 * denominator);
    }
    const auto difference = [](const std::vector<std::int64_t>& v) {
        return *std::max_element(v.begin(), v.end()) - *std::min_element(v.begin(), v.end());
    };
    std::vector<std::int64_t> heads(sizes.size());
    std::transform(boys.begin(), boys.end(), girls.begin(), heads.begin(), std::plus<>());
    out.headCountDifference = difference(heads);
    out.boysDifference = difference(boys);
    return out;
}

struct Division {
    std::vector<BalancedStudent> students;
    std::vector<std::int32_t> classes;
    balanced::Constraints rules;
    int count = 0;
};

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
        for (std::size_t student = 0; student < d.students.size(); student += 3) {
            if (d.rules.immobile[student] || inUnit[student] || d.classes[student] < 1 || d.classes[student] > c.classes) {
                continue;
            }
            const std::int32_t target = d.classes[student] % c.classes + 1;
            const Proposals got = proposeSwaps(d.students, d.classes, c.classes, d.rules, false, student, target);
            EXPECT_EQ(got.now, freshSpreads(d.students, d.classes, c.classes, false));

            // Every partner the rules allow, swapped here and reckoned afresh.
            std::vector<std::pair<BalanceCost, std::size_t>> all;
            std::vector<BalanceSpreads> after(d.students.size());
            for (std::size_t partner = 0; partner < d.students.size(); ++partner) {
                if (d.classes[partner] != target || d.rules.immobile[partner] || inUnit[partner]) {
                    continue;
                }
                std::vector<std::int32_t> swapped = d.classes;
                std::swap(swapped[student], swapped[partner]);
                if (bringsApartTogether(d, swapped) && !bringsApartTogether(d, d.classes)) {
                    continue;
                }
                after[partner] = freshSpreads(d.students, swapped, c.classes, false);
                all.emplace_back(costOf(after[partner]), partner);
            }
            std::stable_sort(all.begin(), all.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
            all.resize(std::min<std::size_t>(all.size(), 5));
            ASSERT_EQ(got.proposals.size(), all.size()) << "student " << student;
            for (std::size_t k = 0; k < all.size(); ++k) {
                EXPECT_EQ(got.proposals[k].partner, all[k].second) << "student " << student << " rank " << k;
                EXPECT_EQ(got.proposals[k].after, after[got.proposals[k].partner]) << "student " << student;
                EXPECT_FALSE(d.rules.immobile[got.proposals[k].partner]);
                EXPECT_FALSE(inUnit[got.proposals[k].partner]);
            }
        }
    }
}

TEST(Proposals, requestsThatCannotBeServedSayWhy) {
    Division d = divided(40, 4, 5, kSchoolShape, {3, 2, 0});
    const std::vector<char> inUnit = balanced::unitMembers(d.rules);
    const auto find = [&](auto&& wanted) {
        for (std::size_t s = 0; s < d.students.size(); ++s) {
            if (wanted(s)) {
                return s;
            }
        }
        return d.students.size();
    };
    const std::size_t free = find([&](std::size_t s) { return !d.rules.immobile[s] && !inUnit[s]; });
    const std::size_t fixed = find([&](std::size_t s) { return d.rules.immobile[s] && !inUnit[s]; });
    const std::size_t grouped = find([&](std::size_t s) { return inUnit[s] && !d.rules.immobile[s]; });
    ASSERT_LT(fixed, d.students.size());
    ASSERT_LT(grouped, d.students.size());
    const auto other = [&](std::size_t s) { return d.classes[s] % 4 + 1; };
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
    options.pinned.assign(students.size(), 0);
    options.pinned[3] = 4;  // locked to 1 by the rules file, put into 4 by hand
    options.pinned[10] = 2;
    for (std::size_t s = 20; s < 30; ++s) {
        options.pinned[s] = static_cast<std::int32_t>(s % 4) + 1;
    }
    const BalancedResult result = balanceClasses(students, 4, locks, groups, options);
    for (std::size_t s = 0; s < students.size(); ++s) {
        if (options.pinned[s] != 0) {
            EXPECT_EQ(result.classes[s], options.pinned[s]) << "student " << s;
        }
    }
    EXPECT_EQ(result.classes[11], 2) << "the keep-together partner follows the pinned student";
}

}  // namespace
}  // namespace quorvel::division
