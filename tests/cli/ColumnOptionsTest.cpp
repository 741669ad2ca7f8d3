// quorvel-cli divide with --column FIELD=TITLE and --total-from-scores: a roster whose titles are not
// the template's divides exactly as the renamed roster; missing columns are named first; a choice the
// roster cannot meet stops before anything is touched.

#include <gtest/gtest.h>

#include "cli/CliSupport.h"
#include "core/Paths.h"

namespace quorvel::batch {
namespace {

using namespace testing;

// Writes the same twenty students under different title rows and compares what divide makes of
// them. The roster with the template's titles sets the expected result; the one with subject
// titles or without a total must reach it once the matching options are given. Where an option
// can't be met, the run must stop with one exact message and leave no data directory. The purely
// syntactic mistakes are checked through parseArguments alone, without any roster or folder.
const std::vector<std::string> kSubjectTitles = {"学号", "姓名", "性别", "语文", "数学", "总分"};
const std::vector<std::string> kNoTotalTitles = {"学号", "姓名", "性别", "指标分数一", "指标分数二"};

// Twenty students of both genders with scores of every kind a sheet holds: halves, equal totals.
std::vector<Student> students() {
    std::vector<Student> out;
    // Traced for i = 1: first is 50 + 37 = 87, second is 40 + 53 + 0.5 = 93.5 and the total 180.5.
    // For i = 2 they are 74, 86 and 160. Multiples of three are girls, which gives 6 girls and 14
    // boys. Nothing is random, so two calls return equal rosters.
    for (int i = 1; i <= 20; ++i) {
        const int first = 50 + (i * 37) % 50;
        const double second = 40 + (i * 53) % 60 + (i % 2 ? 0.5 : 0);
        // The half is appended as text because std::to_string of a double would give six decimals,
        // "93.500000" instead of "93.5".
        out.push_back(
            {std::to_string(1000 + i), "生" + std::to_string(i), i % 3 ? "男" : "女", std::to_string(first),
             i % 2 ? std::to_string(static_cast<int>(second)) + ".5" : std::to_string(static_cast<int>(second)), ""});
        char total[32];
        // %g drops trailing zeros, so a whole total is written "160" and a half "180.5", in the
        // same form as the scores.
        std::snprintf(total, sizeof total, "%g", first + second);
        out.back().total = total;
    }
    return out;
}

// Owns the temporary folder for one test. Runs on one object share its data directory, so each new
// run works over the tables of the one before, and all of them divide into three classes.
class Office {
public:
    CliRun divide(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), {"divide", "--data-dir", data().string(), "--overrides",
                                             noRulesFile(m_dir.path()), "--classes", "3"});
        return runCli(arguments, m_dir.path() / "program");
    }
    fs::path data() const { return m_dir.path() / "data"; }
    fs::path file(const std::string& name) const { return m_dir.path() / name; }

private:
    TempDir m_dir;
};

TEST(ColumnOptions, subjectTitlesWithoutAMappingNameBothMissingColumnsFirst) {
    Office office;
    const auto roster = writeRoster(office.file("subjects.xlsx"), students(), "Sheet1", kSubjectTitles);
    const CliRun run = office.divide({roster.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto err = lines(withoutFingerprintLines(run.err));
    // Guards the three indexes below; the later check for exactly three lines then shows that
    // nothing else is reported, 总分 included, since this roster has that column.
    ASSERT_GE(err.size(), 3u) << run.err;
    EXPECT_EQ(err[0], "导入成功！共导入记录：20条。");
    EXPECT_EQ(err[1], "缺少列：指标分数一，该项全部按0分计");
    EXPECT_EQ(err[2], "缺少列：指标分数二，该项全部按0分计");
    EXPECT_EQ(err.size(), 3u) << run.err;

    // The same roster again: --strict turns the missing columns from a notice into a failure with
    // nothing printed.
    const CliRun strict = office.divide({roster.string(), "--strict"});
    EXPECT_EQ(strict.status, 1);
    EXPECT_EQ(strict.out, "");
    EXPECT_NE(strict.err.find("缺少列：指标分数一"), std::string::npos) << strict.err;
    EXPECT_NE(strict.err.find("--strict"), std::string::npos) << strict.err;
}

TEST(ColumnOptions, mappedSubjectColumnsDivideByteForByteAsTheRenamedRoster) {
    Office office;
    const auto renamed = writeRoster(office.file("renamed.xls"), students());
    const auto subjects = writeRoster(office.file("subjects.xls"), students(), "Sheet1", kSubjectTitles);
    // The two runs export to differently named files, so the equal output below also means that no
    // export name is printed.
    const CliRun expected = office.divide({renamed.string(), "--view", "2", "--export", office.file("a.xls").string()});
    ASSERT_EQ(expected.status, 0) << expected.err;
    // --strict is given only here; success shows that the mapping leaves no column counted as
    // missing.
    const CliRun run = office.divide({subjects.string(), "--column", "指标分数一=语文", "--column", "指标分数二=数学",
                                      "--view", "2", "--export", office.file("b.xls").string(), "--strict"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, expected.out);
    // Compared with the fingerprint lines left in, so the mapped roster must have the same
    // fingerprints as the renamed one.
    EXPECT_EQ(run.err, expected.err);
    EXPECT_EQ(fileBytes(office.file("b.xls")), fileBytes(office.file("a.xls")));
}

TEST(ColumnOptions, totalFromScoresEqualsTheRosterWithItsTotalColumn) {
    Office office;
    const auto withTotal = writeRoster(office.file("total.xlsx"), students());
    // With five titles writeRoster stops after the second score, so the file has no total column
    // at all.
    const auto withoutTotal = writeRoster(office.file("no-total.xlsx"), students(), "Sheet1", kNoTotalTitles);
    const CliRun expected = office.divide({withTotal.string()});
    ASSERT_EQ(expected.status, 0) << expected.err;

    const CliRun missing = office.divide({withoutTotal.string()});
    ASSERT_EQ(missing.status, 0) << missing.err;
    EXPECT_NE(missing.err.find("缺少列：总分，该项全部按0分计"), std::string::npos) << missing.err;
    // With the totals all counted as 0 the division comes out differently. Without this check the
    // equality below could hold even if the option did nothing.
    EXPECT_NE(missing.out, expected.out);

    const CliRun summed = office.divide({withoutTotal.string(), "--total-from-scores", "--strict"});
    ASSERT_EQ(summed.status, 0) << summed.err;
    EXPECT_EQ(summed.out, expected.out);
    EXPECT_EQ(summed.err, expected.err);
}

// The options follow the roster's path on the command line; message is the complete text after the
// "quorvel-cli: " prefix, without the line end.
struct RefusedCase {
    const char* name;
    std::vector<std::string> options;
    const char* message;
};

class RefusedColumns : public ::testing::TestWithParam<RefusedCase> {};

// Checked against the roster's titles before the data directory is even made.
TEST_P(RefusedColumns, failWithOneLineAndTouchNothing) {
    Office office;
    std::vector<std::string> arguments = {
        writeRoster(office.file("subjects.xlsx"), students(), "Sheet1", kSubjectTitles).string()};
    arguments.insert(arguments.end(), GetParam().options.begin(), GetParam().options.end());
    const CliRun run = office.divide(arguments);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    // Compares the whole of standard error, so an import message or a second line would fail here.
    EXPECT_EQ(run.err, std::string("quorvel-cli: ") + GetParam().message + "\n");
    EXPECT_FALSE(fs::exists(office.data()));
}

// The roster has the subject titles 语文 and 数学. The sum is therefore refused for the first score
// column it lacks, while in fieldTwice both titles exist and only the repetition can be the
// reason.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedColumns,
    ::testing::Values(RefusedCase{"titleNotInTheRoster",
                                  {"--column", "指标分数一=英语"},
                                  "the roster has no column titled '英语' (for 指标分数一)"},
                      RefusedCase{"sumWithoutTheScores",
                                  {"--total-from-scores"},
                                  "总分 cannot be the sum of the scores: the roster has no column for 指标分数一"},
                      RefusedCase{"fieldTwice",
                                  {"--column", "指标分数一=语文", "--column", "指标分数一=数学"},
                                  "指标分数一 is given a column twice"}),
    [](const auto& row) { return std::string(row.param.name); });

struct UsageCase {
    const char* name;
    std::vector<std::string> arguments;
};

// An empty fixture that gives the parameterised test its parameter type.
class ColumnUsage : public ::testing::TestWithParam<UsageCase> {};

TEST_P(ColumnUsage, isAUsageError) {
    const ParsedArguments parsed = parseArguments(GetParam().arguments);
    EXPECT_NE(parsed.error, "");
    // The parser's message must stay on one line.
    EXPECT_EQ(parsed.error.find('\n'), std::string::npos);
}

// The byte 0xFF can't occur in UTF-8. The "=" after it isn't a hexadecimal digit, so the escape
// ends there.
INSTANTIATE_TEST_SUITE_P(Cases, ColumnUsage,
                         ::testing::Values(UsageCase{"noValue", {"divide", "--column"}},
                                           UsageCase{"noEqualsSign", {"divide", "--column", "指标分数一"}},
                                           UsageCase{"notAField", {"divide", "--column", "班级=语文"}},
                                           UsageCase{"fieldNotUtf8", {"divide", "--column", "\xFF=语文"}}),
                         [](const auto& row) { return std::string(row.param.name); });

// Only the first "=" separates field from title: "指标分数一=语=文" gives the title "语=文". An empty
// title, as in "总分=", is accepted by the parser and kept as an empty string. Both halves are
// converted from the command line's UTF-8 to GBK.
TEST(ColumnOptions, repeatedColumnsAreKeptInOrderAsGbk) {
    const ParsedArguments parsed =
        parseArguments({"divide", "r.xls", "--column", "指标分数一=语=文", "--column", "总分=", "--total-from-scores"});
    ASSERT_EQ(parsed.error, "");
    const auto& columns = parsed.divide.columns.columns;
    ASSERT_EQ(columns.size(), 2u);
    EXPECT_EQ(columns[0], std::make_pair(text::gbk("指标分数一"), text::gbk("语=文")));
    EXPECT_EQ(columns[1], std::make_pair(text::gbk("总分"), std::string()));
    EXPECT_TRUE(parsed.divide.columns.totalFromScores);
}

}  // namespace
}  // namespace quorvel::batch
