// The six-column roster (no subjects, no categories, no set sizes) divides into the very classes it
// did before subjects and categories were balanced (a fingerprint of every student's class, recorded
// from that engine, per roster, rules and draw number), except where that engine left a tenth of the
// whole roster or of one gender more than 2 apart: there the tenths are mended, and the fingerprint
// is that of the mended classes.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "TestRosters.h"
#include "division/balanced/Division.h"

namespace quorvel::division {
namespace {

// FNV-1a over the class numbers.
std::uint64_t fingerprint(const std::vector<std::int32_t>& classes) {
    std::uint64_t hash = 14695981039346656037ULL;
    for (const std::int32_t classNumber : classes) {
        hash = (hash ^ static_cast<std::uint32_t>(classNumber)) * 1099511628211ULL;
    }
    return hash;
}

TEST(BalancedUnchanged, sixColumnRostersGetTheClassesTheyGotBefore) {
    const struct {
        const char* name;
        std::uint32_t seed;
        int students;
        int classes;
        RuleCounts rules;
        std::optional<std::uint64_t> draw;
        std::uint64_t before;  // the classes the engine gave before
        std::uint64_t mended;  // the classes with the tenths mended, 0 where nothing needed mending
    } cases[] = {
        {"template200in4", 1, 200, 4, {}, {}, 646079240931162087ULL, 11684242188175879145ULL},
        {"odd203in4draw7", 2, 203, 4, {}, 7, 15401196653273738433ULL, 0},
        {"small37in5", 3, 37, 5, {}, {}, 9874451069223366921ULL, 0},
        {"rules400in8", 6, 400, 8, {10, 5, 5}, {}, 7849786921556075193ULL, 10015122394135031203ULL},
        {"rules400in8draw777", 6, 400, 8, {10, 5, 5}, 777, 15049784886763125539ULL, 9264557081372901751ULL},
        {"rules400in8draw12345", 6, 400, 8, {10, 5, 5}, 12345, 8009203699640877631ULL, 12156915958157780691ULL},
        {"everything600in12draw3", 8, 600, 12, {22, 25, 25}, 3, 163611418848502629ULL, 7964946829059541127ULL},
        {"wide1000in20draw1", 11, 1000, 20, {5, 5, 5}, 1, 30328111131367ULL, 2137012832534480851ULL},
        {"crowded30in12", 9, 30, 12, {10, 8, 8}, {}, 2810282142554485891ULL, 0},
    };
    for (const auto& c : cases) {
        const auto students = roster(c.students, c.seed);
        MapLocks locks;
        const GroupRules groups = randomRules(students, c.seed, c.classes, c.rules, locks);
        BalanceOptions options;
        options.drawNumber = c.draw;
        const BalancedResult result = balanceClasses(students, c.classes, locks, groups, options);
        EXPECT_EQ(fingerprint(result.classes), c.mended != 0 ? c.mended : c.before) << c.name;
        if (c.mended != 0) {
            EXPECT_LE(tenthCountDifference(students, result.classes, c.classes, false), 2) << c.name;
            EXPECT_LE(tenthCountDifference(students, result.classes, c.classes, true), 2) << c.name;
        }
    }
}

}  // namespace
}  // namespace quorvel::division
