// quorvel-cli with --kind TITLE=学科|类别: an extra column is kept as the kind named rather than the one
// its cells suggest, the balanced division evens it as such (its spread recomputed here from the printed
// classes), a subject's text cells are named by the roster check, the record names the switch so that
// verify reads the roster the same way, and every request the roster cannot meet stops before anything
// is touched.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <set>

#include "cli/CliSupport.h"
#include "record/DivisionRecord.h"

namespace quorvel::batch {
namespace {

using namespace testing;

// 48 students; 原小学 is a school's code from 1 to 12 (numbers, so found a subject), 语文 a score with two
// text cells (缺考, so found a category).
struct Row {
    std::string number, gender, school, chinese;
};

std::vector<Row> roster() {
    std::vector<Row> rows;
    for (int i = 0; i < 48; ++i) {
        const std::string chinese = i == 5 || i == 17 ? "缺考" : std::to_string(60 + (i * 7) % 40);
        rows.push_back({"S" + std::to_string(100 + i), i % 2 ? "女" : "男", std::to_string(1 + (i * 5) % 12), chinese});
    }
    return rows;
}

fs::path writeRoster(const fs::path& path) {
    std::string csv = "学号,姓名,性别,指标分数一,指标分数二,总分,原小学,语文\r\n";
    int i = 0;
    for (const Row& r : roster()) {
        csv += r.number + ",生" + std::to_string(i) + "," + r.gender + ",60," + std::to_string(50 + (i * 13) % 50) +
               "," + std::to_string(110 + (i * 13) % 50) + "," + r.school + "," + r.chinese + "\r\n";
        ++i;
    }
    writeFile(path, csv);
    return path;
}

struct Office {
    TempDir dir;
    fs::path rules = dir.path() / "none.ini";
    fs::path csv = writeRoster(dir.path() / "r.csv");
    Office() { writeFile(rules, ""); }
    fs::path data() const { return dir.path() / "d"; }
    CliRun divide(std::vector<std::string> more) {
        std::vector<std::string> arguments = {
            "divide",       csv.string(), "--data-dir", data().string(), "--overrides",
            rules.string(), "--method",   "balanced",   "--classes",     "4"};
        arguments.insert(arguments.end(), more.begin(), more.end());
        return runCli(arguments, dir.path());
    }
    CliRun run(std::vector<std::string> arguments) { return runCli(arguments, dir.path()); }
};

std::string balanceLine(const CliRun& run) {
    for (const std::string& line : blocks(run.out).summary) {
        if (line.starts_with("均衡度：")) {
            return line;
        }
    }
    ADD_FAILURE() << "no balance line:\n" << run.out;
    return {};
}

// The largest difference between two classes in the count of one school's students, from the printed
// class of every student and the roster's own cells.
int schoolCountSpread(const Blocks& out) {
    std::map<std::string, std::string> schoolOf;
    for (const Row& r : roster()) {
        schoolOf[r.number] = r.school;
    }
    std::map<std::string, std::map<std::string, int>> counts;  // school, class, students
    std::set<std::string> classes;
    for (std::size_t i = 1; i < out.division.size(); ++i) {
        const auto cells = fields(out.division[i]);
        ++counts[schoolOf.at(cells[0])][cells[6]];
        classes.insert(cells[6]);
    }
    int spread = 0;
    for (auto& [school, byClass] : counts) {
        int low = 1 << 30, high = 0;
        for (const std::string& classNumber : classes) {
            low = std::min(low, byClass[classNumber]);
            high = std::max(high, byClass[classNumber]);
        }
        spread = std::max(spread, high - low);
    }
    return spread;
}

TEST(KindOption, withoutItTheCellsDecideTheKinds) {
    Office office;
    const CliRun read = office.run({"read", office.csv.string()});
    ASSERT_EQ(read.status, 0) << read.err;
    EXPECT_EQ(lines(read.out).back(), "列类型\t字段\t字段\t字段\t字段\t字段\t字段\t学科\t类别");

    const CliRun run = office.divide({});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string balance = balanceLine(run);
    EXPECT_NE(balance.find("原小学极差"), std::string::npos) << balance;
    EXPECT_EQ(balance.find("原小学人数差"), std::string::npos) << balance;
    EXPECT_NE(balance.find("语文人数差"), std::string::npos) << balance;
    EXPECT_EQ(run.err.find("学科成绩不是数字"), std::string::npos) << "a category's text is no finding";
}

TEST(KindOption, switchesBothWaysAndTheRosterCheckNamesASubjectsTexts) {
    Office office;
    const CliRun run = office.divide({"--kind", "原小学=类别", "--kind", "语文=学科"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string balance = balanceLine(run);
    std::smatch spread;
    ASSERT_TRUE(std::regex_search(balance, spread, std::regex("原小学人数差(\\d+)"))) << balance;
    EXPECT_EQ(std::stoi(spread[1]), schoolCountSpread(blocks(run.out))) << balance;
    EXPECT_EQ(balance.find("原小学极差"), std::string::npos) << balance;
    EXPECT_NE(balance.find("语文极差"), std::string::npos) << balance;
    // As for a column found a subject with text cells: those count as missing, and each is named.
    EXPECT_NE(run.err.find("学科成绩不是数字：学号 S105  姓名 生5  语文「缺考」\n"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("学科成绩不是数字：学号 S117  姓名 生17  语文「缺考」\n"), std::string::npos) << run.err;

    const CliRun strict = office.divide({"--kind", "语文=学科", "--strict"});
    EXPECT_EQ(strict.status, 1);
    EXPECT_EQ(strict.out, "");
    EXPECT_NE(strict.err.find("--strict: the roster check found 2 problem(s)"), std::string::npos) << strict.err;
}

TEST(KindOption, theRecordNamesTheSwitchAndVerifiesOnlyWithIt) {
    Office office;
    const fs::path record = office.dir.path() / "record.txt";
    // 语文 is found a category: naming that kind switches nothing, and the record does not name it.
    const CliRun run = office.divide({"--kind", "原小学=类别", "--kind", "语文=类别", "--record", record.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string text = fileBytes(record);
    EXPECT_NE(text.find("\n列类别\t原小学\t类别\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("列类别\t语文"), std::string::npos) << text;

    const CliRun verified = office.run({"verify", record.string(), "--roster", office.csv.string()});
    EXPECT_TRUE(verified.out.ends_with("\n一致\n")) << verified.out << verified.err;
    EXPECT_EQ(verified.status, 0);

    // The fingerprint of the roster read with the switch is the record's; without it, another.
    const CliRun switched = office.run({"fingerprint", office.csv.string(), "--kind", "原小学=类别"});
    const CliRun found = office.run({"fingerprint", office.csv.string()});
    ASSERT_EQ(switched.status, 0) << switched.err;
    EXPECT_NE(text.find(lines(switched.out)[0].substr(std::string("名册指纹：").size())), std::string::npos);
    EXPECT_NE(switched.out, found.out);

    const fs::path without = office.dir.path() / "without.txt";
    // The line taken out and the record sealed again, as a careful editor would.
    record::DivisionRecord withoutLine = record::parseRecord(text).record.value_or(record::DivisionRecord{});
    ASSERT_EQ(withoutLine.columnKinds.size(), 1u);
    withoutLine.columnKinds.clear();
    std::string error;
    ASSERT_TRUE(record::sealRecord(withoutLine, error)) << error;
    writeFile(without, record::recordText(withoutLine));
    const CliRun differs = office.run({"verify", without.string(), "--roster", office.csv.string()});
    EXPECT_EQ(differs.status, 1);
    EXPECT_TRUE(lines(differs.out).back().starts_with("不一致：名册指纹不同")) << differs.out << differs.err;
}

struct RefusedCase {
    const char* name;
    std::vector<std::string> options;
    int status;
    const char* err;
};

class RefusedKinds : public ::testing::TestWithParam<RefusedCase> {};

// Checked against the roster's titles before the data directory is even made.
TEST_P(RefusedKinds, failWithOneLineAndTouchNothing) {
    Office office;
    const CliRun run = office.divide(GetParam().options);
    EXPECT_EQ(run.status, GetParam().status);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, std::string("quorvel-cli: ") + GetParam().err + "\n");
    EXPECT_FALSE(fs::exists(office.data()));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedKinds,
    ::testing::Values(
        RefusedCase{"anotherKind",
                    {"--kind", "原小学=年级"},
                    2,
                    "option --kind takes TITLE=学科 or TITLE=类别, not '原小学=年级' (see quorvel-cli --help)"},
        RefusedCase{"noKind",
                    {"--kind", "原小学"},
                    2,
                    "option --kind takes TITLE=学科 or TITLE=类别, not '原小学' (see quorvel-cli --help)"},
        RefusedCase{"titleNotInTheRoster",
                    {"--kind", "英语=学科"},
                    1,
                    "the roster has no column titled '英语' (to keep as 学科)"},
        RefusedCase{"emptyTitle", {"--kind", "=类别"}, 1, "the roster has no column titled '' (to keep as 类别)"},
        RefusedCase{"aField",
                    {"--kind", "总分=类别"},
                    1,
                    "'总分' is one of the six roster fields, not an extra column with a kind"},
        RefusedCase{"aColumnReadIntoAField",
                    {"--column", "指标分数一=语文", "--kind", "语文=学科"},
                    1,
                    "'语文' is read into 指标分数一, not kept as an extra column with a kind"},
        RefusedCase{"theSameTitleTwice",
                    {"--kind", "原小学=类别", "--kind", "原小学=学科"},
                    1,
                    "'原小学' is given a kind twice"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(KindOption, fingerprintRefusesAKindTheRosterCannotTakeAsDivideDoes) {
    Office office;
    const CliRun run = office.run({"fingerprint", office.csv.string(), "--kind", "英语=学科"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "quorvel-cli: the roster has no column titled '英语' (to keep as 学科)\n");
}

}  // namespace
}  // namespace quorvel::batch
