// Known answers: what the draw sequence, the head-teacher draw and the three fingerprints give for
// fixed inputs, written here as literals. A record is kept for years and checked by whatever version
// the office has then, so these values may never change: the writer and verify changing together
// would pass every other test while every earlier record turned 不一致. The draw sequence's values
// are splitmix64's published ones; the fingerprints are SHA-256 of canonical forms written out here
// by hand. Below them, a chi-square check that the head-teacher draw favours no class.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "division/balanced/Draw.h"
#include "record/Fingerprints.h"
#include "record/TeacherDraw.h"
#include "text/Gb18030.h"

namespace quorvel::record {
namespace {

using division::balanced::DrawSequence;

TEST(KnownAnswers, drawSequence) {
    const struct {
        std::uint64_t number;
        std::array<std::uint64_t, 3> first;
    } cases[] = {
        {0, {0xE220A8397B1DCDAFULL, 0x6E789E6AA1B965F4ULL, 0x06C45D188009454FULL}},
        {1, {0x910A2DEC89025CC1ULL, 0xBEEB8DA1658EEC67ULL, 0xF893A2EEFB32555EULL}},
        {20260901, {0x0D0C9ACBD4559C0CULL, 0x9909BEDEA44E8705ULL, 0x66B803C093AAEE7FULL}},
        {UINT64_MAX, {0xE4D971771B652C20ULL, 0xE99FF867DBF682C9ULL, 0x382FF84CB27281E9ULL}},
    };
    for (const auto& c : cases) {
        DrawSequence sequence(c.number);
        for (const std::uint64_t expected : c.first) {
            EXPECT_EQ(sequence.next(), expected) << "draw number " << c.number;
        }
    }
    DrawSequence bounded(20260901);
    EXPECT_EQ(bounded.below(6), 0x0D0C9ACBD4559C0CULL % 6);
    EXPECT_EQ(bounded.below(1000), 0x9909BEDEA44E8705ULL % 1000);
}

const std::vector<std::string> kTeachers = {"张老师", "王老师", "李老师", "赵老师", "刘老师", "陈老师"};

TEST(KnownAnswers, teacherDraw) {
    const struct {
        std::uint64_t number;
        std::vector<std::string> byClass;
    } cases[] = {
        {0, {"刘老师", "李老师", "陈老师", "赵老师", "张老师", "王老师"}},
        {42, {"刘老师", "赵老师", "张老师", "李老师", "陈老师", "王老师"}},
        {20261217, {"赵老师", "李老师", "陈老师", "刘老师", "王老师", "张老师"}},
        {UINT64_MAX, {"赵老师", "陈老师", "张老师", "王老师", "刘老师", "李老师"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> drawn;
        for (const TeacherAssignment& assignment : drawTeachers(kTeachers, c.number)) {
            EXPECT_EQ(assignment.classNumber, static_cast<std::int32_t>(drawn.size() + 1));
            drawn.push_back(assignment.teacher);
        }
        EXPECT_EQ(drawn, c.byClass) << "draw number " << c.number;
    }
    EXPECT_EQ(drawTeachers({"张老师"}, 7), (std::vector<TeacherAssignment>{{1, "张老师"}}));
}

std::string shown(const std::string& form) {
    std::string error;
    const auto fingerprint = fingerprintOf(form, error);
    EXPECT_TRUE(fingerprint) << error;
    return fingerprint.value_or("");
}

ui::ReportList stagingOf(const std::vector<std::vector<std::string>>& gbkRows) {
    ui::ReportList list(ui::stagingColumns());
    for (const auto& cells : gbkRows) {
        const int row = list.insertRow(list.rowCount());
        for (std::size_t column = 0; column < cells.size(); ++column) {
            list.setCellText(row, static_cast<int>(column), cells[column]);
        }
    }
    return list;
}

TEST(KnownAnswers, rosterFingerprints) {
    using text::gbk;
    const ui::ReportList two = stagingOf({{"2024001", gbk("张三"), gbk("男"), "90", "80", "170", ""},
                                          {"2024002", gbk("李四"), gbk("女"), "85", "95", "180", ""}});
    const std::string twoForm = "名册\t2\t7\n2024001\t张三\t男\t90\t80\t170\t\n2024002\t李四\t女\t85\t95\t180\t\n";
    EXPECT_EQ(rosterCanonicalForm(two, nullptr), twoForm);
    EXPECT_EQ(shown(rosterCanonicalForm(two, nullptr)),
              "078fa677 ec661662 f123f8b3 461796d7 6a4ba89d bc1d8ab5 bb7b004f c86f419d");

    tables::ExtraTable extras;
    extras.columns = {{gbk("住校"), tables::ExtraColumn::Kind::Category}};
    extras.numbers = {"2024001", "2024002"};
    extras.cells = {{gbk("是")}, {gbk("否")}};
    EXPECT_EQ(rosterCanonicalForm(two, &extras), twoForm + "附加列\t2\t1\n类别\t住校\n2024001\t是\n2024002\t否\n");
    EXPECT_EQ(shown(rosterCanonicalForm(two, &extras)),
              "c1f2029c aea3f4f6 6a648afa 293bb9ef 221f480b d824bc6c 92bbd2ee fd7d023c");

    // A tab and a backslash in a name are escaped; a cell that is no GB18030 goes in byte by byte.
    const ui::ReportList escaped = stagingOf({{"2024003", gbk("王\t明\\"), gbk("男"), "60", "70", "130", ""}});
    EXPECT_EQ(shown(rosterCanonicalForm(escaped, nullptr)),
              "2c4bbc47 73dc358a 66b041ca a367d77c db634197 0aabae73 3ad5fb07 8c34b265");
    const ui::ReportList bytes = stagingOf({{"2024004", "\x81\x7F", gbk("女"), "1", "2", "3", ""}});
    EXPECT_EQ(rosterCanonicalForm(bytes, nullptr), "名册\t1\t7\n2024004\t\\x81\\x7F\t女\t1\t2\t3\t\n");
    EXPECT_EQ(shown(rosterCanonicalForm(bytes, nullptr)),
              "774d5902 824fb5b5 d633dc3c 76c7c069 9b3e6029 6cfb9526 7d362b9c 53039e2e");
}

TEST(KnownAnswers, rulesAndResultFingerprints) {
    rules::DivisionRules rules;
    rules.locks.push_back({"a", "2024001", 3});
    rules.groups.together.push_back({"g1", {"2024001", "2024002"}});
    rules.groups.apart.push_back({"x", {"2024003", "2024004"}});
    const std::string form = rulesCanonicalForm(ruleLines(rules));
    EXPECT_EQ(form, "指定班级\ta\t2024001\t3\n同班\tg1\t2024001\t2024002\n分开\tx\t2024003\t2024004\n");
    EXPECT_EQ(shown(form), "4186f1df b0fdc0a9 877a0425 4e463cc8 c975705a 05bbecaf 85d34cfe 7bb7a5b3");
    EXPECT_EQ(shown(rulesCanonicalForm({})), "aba84082 b856763a 91dec110 801751c0 5fb04a9c f16bb834 7c95748f 5e7f22ec");

    const std::vector<Placement> result = {{"2024001", 1}, {"2024002", 2}, {"2024003", 2}};
    EXPECT_EQ(resultCanonicalForm(result), "结果\t3\n2024001\t1\n2024002\t2\n2024003\t2\n");
    EXPECT_EQ(shown(resultCanonicalForm(result)),
              "c08f802f ef2ec2e0 d29c01d5 a9394d86 03bf3f17 714a8aad 574cc570 1c788e33");
    EXPECT_EQ(shown(resultCanonicalForm({})),
              "57db3ae3 adaa7ece e046e571 036accb1 86a35805 ba622952 eaeaca4b 2a0e07f5");
}

// Pearson's chi-square of observed counts against equal expected ones.
double chiSquare(const std::vector<std::vector<int>>& counts, double expected) {
    double sum = 0;
    for (const auto& row : counts) {
        for (const int count : row) {
            sum += (count - expected) * (count - expected) / expected;
        }
    }
    return sum;
}

// Over 12,000 draw numbers each of six teachers heads each of six classes about as often: the table's
// chi-square, 25 degrees of freedom, stays under 60 (its chance above that for a fair draw is below
// one in five thousand; the numbers are fixed, so the figure is too). A shuffle that skips its last
// step, or starts its swaps one place off, lands far above it.
TEST(DrawStatistics, everyTeacherHeadsEveryClassAboutEquallyOften) {
    constexpr int kDraws = 12'000;
    std::vector<std::vector<int>> counts(kTeachers.size(), std::vector<int>(kTeachers.size(), 0));
    for (std::uint64_t number = 0; number < kDraws; ++number) {
        const auto drawn = drawTeachers(kTeachers, number * 0x9E3779B97F4A7C15ULL + 12345);
        for (std::size_t k = 0; k < drawn.size(); ++k) {
            const auto teacher = static_cast<std::size_t>(
                std::find(kTeachers.begin(), kTeachers.end(), drawn[k].teacher) - kTeachers.begin());
            ASSERT_LT(teacher, kTeachers.size());
            ++counts[teacher][k];
        }
    }
    const double statistic = chiSquare(counts, static_cast<double>(kDraws) / static_cast<double>(kTeachers.size()));
    EXPECT_LT(statistic, 60.0);
}

}  // namespace
}  // namespace quorvel::record
