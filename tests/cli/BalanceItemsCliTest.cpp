// quorvel-cli divide --method balanced with a roster that has extra columns: the summary's item lines
// and spreads recomputed here from the printed class of every student and the roster's own cells (not
// from our figures; a blank 语文 cell left out), before and after a move; --balance, --spread and --size as asked, and refused
// with one line when they name what the roster or the division does not have.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <regex>
#include <sstream>

#include "cli/CliSupport.h"
#include "workbook/read/WorkbookReader.h"

namespace quorvel::batch {
namespace {

using namespace testing;

// Runs the balanced division through the command line and checks its figures against ones worked
// out independently from a roster generated in the code. Office writes that roster and an
// overrides file into a temporary directory and runs the program with fixed base arguments plus
// those of the test. recomputed then joins the printed class of each student with the generated
// rows, and the tests compare the summary, the exported workbook, the suggested swaps and the
// rebalanced division with the result. Because roster() returns the same rows at each call, the
// written file and the expected values agree without being shared.
struct Row {
    std::string number, gender;
    int total = 0;
    std::string chinese;  // 语文: a number, or blank: missing, left out of the class's average
    std::string boarder;  // 住校
};

// Forty students, S100 to S139, by fixed arithmetic and without chance, since recomputed calls
// this again and relies on equal rows. Totals lie from 120 to 199 and are all different, because
// 53 and 80 share no factor. The first three of every ten board, which makes twelve in all.
std::vector<Row> roster() {
    std::vector<Row> rows;
    for (int i = 0; i < 40; ++i) {
        // Student 7 (S107) has the blank cell. Every third mark ends in .5: i = 0 gives "55.5", i
        // = 1 gives 55 + 37 = "92". The halves keep the averages from resting on whole numbers
        // alone, and are exact in binary.
        const std::string chinese = i == 7 ? "" : std::to_string(55 + (i * 37) % 45) + (i % 3 ? "" : ".5");
        rows.push_back({"S" + std::to_string(100 + i), i % 2 ? "女" : "男", 120 + (i * 53) % 80, chinese,
                        i % 10 < 3 ? "是" : "否"});
    }
    return rows;
}

// Cells are written without quoting, which holds as long as no generated value contains a comma or
// a line break. The cell order must follow the title line.
fs::path writeRoster(const fs::path& path, const std::vector<Row>& rows) {
    std::string csv = "学号,姓名,性别,指标分数一,指标分数二,总分,语文,住校\r\n";
    for (const Row& r : rows) {
        csv += r.number + ",学生," + r.gender + ",60,60," + std::to_string(r.total) + "," + r.chinese + "," + r.boarder +
               "\r\n";
    }
    writeFile(path, csv);
    return path;
}

// The member order matters: rules and csv are built from dir.path(), so dir has to come first. The
// directory lives as long as the object, and repeated divide calls share the roster and the data
// directory.
struct Office {
    TempDir dir;
    fs::path rules = dir.path() / "none.ini";
    fs::path csv = writeRoster(dir.path() / "r.csv", roster());
    Office() { writeFile(rules, "; nobody\n"); }
    // The extra arguments go after the base ones. Each call is a complete run that divides anew,
    // so moves from one call reach the next just when they are passed again.
    CliRun divide(std::vector<std::string> more) {
        std::vector<std::string> arguments = {"divide", csv.string(), "--data-dir", (dir.path() / "d").string(),
                                              "--overrides", rules.string(), "--method", "balanced", "--classes", "4"};
        arguments.insert(arguments.end(), more.begin(), more.end());
        return runCli(arguments, dir.path());
    }
};

// Per class from the printed division: 语文 average over its number cells, 住校 counts.
struct ClassItems {
    double chineseSum = 0;
    // The divisor of the average: counts students with a mark, not all students of the class.
    int chineseCells = 0;
    // A value nobody in the class has is missing from the map, so readers must treat a missing key
    // as 0.
    std::map<std::string, int> boarders;
};

// Reads the division block from index 1, since index 0 is the title line; field 0 is the student
// number and field 6 the class. A number that is not in the roster makes at() throw and so fails
// the test.
std::map<int, ClassItems> recomputed(const Blocks& out) {
    std::map<std::string, Row> byNumber;
    for (const Row& r : roster()) {
        byNumber[r.number] = r;
    }
    std::map<int, ClassItems> classes;
    for (std::size_t i = 1; i < out.division.size(); ++i) {
        const auto cells = fields(out.division[i]);
        const Row& r = byNumber.at(cells[0]);
        ClassItems& c = classes[std::stoi(cells[6])];
        if (!r.chinese.empty()) {
            c.chineseSum += std::stod(r.chinese);
            ++c.chineseCells;
        }
        ++c.boarders[r.boarder];
    }
    return classes;
}

// Checks the item line of each class and then the spreads on the balance line. The lowest and
// highest averages are gathered from the recomputed values, not the printed ones, so a wrong class
// line cannot make a wrong spread look right.
void expectItemLinesAsRecomputed(const Blocks& out) {
    const std::map<int, ClassItems> classes = recomputed(out);
    static const std::regex line("(\\d+)班    语文平均成绩为([\\d.]+)分    住校：否(\\d+)人 是(\\d+)人");
    int seen = 0;
    double low = 1e9, high = -1e9;
    for (const std::string& text : out.summary) {
        std::smatch m;
        // Lines of another form are skipped. A class line whose wording changed would be skipped
        // as well, which is why the count of matches is checked after the loop.
        if (!std::regex_match(text, m, line)) {
            continue;
        }
        ++seen;
        const ClassItems& c = classes.at(std::stoi(m[1]));
        const double average = c.chineseSum / c.chineseCells;
        // Half a unit of the second decimal, for a figure rounded to two places; the tiny addition
        // covers floating-point error when the average falls right on the edge, as 76.125 would.
        EXPECT_NEAR(std::stod(m[2]), average, 0.005 + 1e-9) << text;
        EXPECT_EQ(std::stoi(m[3]), c.boarders.count("否") ? c.boarders.at("否") : 0) << text;
        EXPECT_EQ(std::stoi(m[4]), c.boarders.count("是") ? c.boarders.at("是") : 0) << text;
        low = std::min(low, average);
        high = std::max(high, average);
    }
    EXPECT_EQ(seen, 4) << "a line per class";
    std::smatch spread;
    // The balance line is the fifth summary line, index 4; with a number of classes other than
    // four this index would have to change.
    const std::string balance = out.summary.at(4);
    ASSERT_TRUE(std::regex_search(balance, spread, std::regex("  语文极差([\\d.]+)  住校人数差(\\d+)$"))) << balance;
    // Twice the tolerance of one average, as a spread is the difference of two.
    EXPECT_NEAR(std::stod(spread[1]), high - low, 0.01 + 1e-9) << balance;
}

TEST(BalanceItemsCli, theSummaryShowsEachItemAsTheClassListsGiveIt) {
    Office office;
    const CliRun run = office.divide({"--draw", "5"});
    ASSERT_EQ(run.status, 0) << run.err;
    expectItemLinesAsRecomputed(blocks(run.out));

    // A move by hand: the lines are worked out again, not kept from the division.
    const CliRun moved = office.divide({"--draw", "5", "--move", "S100=4", "--move", "S101=4"});
    ASSERT_EQ(moved.status, 0) << moved.err;
    expectItemLinesAsRecomputed(blocks(moved.out));
}

// The per-class workbook's 统计 sheet: a column per subject average and per category value, and each
// item's spread beside the balance figures, as recomputed from the printed classes.
TEST(BalanceItemsCli, theStatisticsSheetHasAColumnPerItem) {
    Office office;
    const fs::path target = office.dir.path() / "classes.xlsx";
    const CliRun run = office.divide({"--export-classes", target.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::map<int, ClassItems> classes = recomputed(blocks(run.out));
    const workbook::ReadResult read = workbook::readWorkbook(target);
    ASSERT_TRUE(read.ok()) << read.message;
    const workbook::Sheet& statistics = read.workbook.sheets.back();
    ASSERT_EQ(statistics.name(), "统计");
    // Columns are found by title, so the test does not depend on their order.
    std::map<std::string, int> column;
    for (int c = 0; c < 12; ++c) {
        column[std::string(statistics.cell(0, c).text)] = c;
    }
    // Asserted before the lookups below: operator[] would add a missing title with column 0 and
    // the comparison would read the wrong column.
    ASSERT_EQ(column.count("语文平均分"), 1u);
    ASSERT_EQ(column.count("住校：是"), 1u);
    ASSERT_EQ(column.count("住校：否"), 1u);
    for (const auto& [classNumber, items] : classes) {
        // Row 0 holds the titles, so the class number is also the row index.
        EXPECT_NEAR(statistics.cell(classNumber, column["语文平均分"]).number, items.chineseSum / items.chineseCells,
                    0.005 + 1e-9);
        EXPECT_EQ(statistics.cell(classNumber, column["住校：是"]).number,
                  items.boarders.count("是") ? items.boarders.at("是") : 0);
    }
    bool spreadShown = false;
    // Rows 1 to 4 belong to the classes; the spread is looked for below them.
    for (int row = 5; row < statistics.rowCount(); ++row) {
        for (int c = 0; c < 12; ++c) {
            spreadShown = spreadShown || statistics.cell(row, c).text == "语文极差";
        }
    }
    EXPECT_TRUE(spreadShown);
}

// A category of many values (原小学, twelve schools) is shown per class too: on the summary in short
// (each school with its count), and on the 统计 sheet a column per school; recomputed from the classes.
TEST(BalanceItemsCli, aCategoryOfManyValuesIsShownPerClassOnTheSummaryAndTheStatisticsSheet) {
    // Does not use Office, because the roster here needs a 原小学 column in place of 语文 and 住校.
    TempDir dir;
    const fs::path rules = dir.path() / "none.ini";
    writeFile(rules, "; nobody\n");
    std::string csv = "学号,姓名,性别,指标分数一,指标分数二,总分,原小学\r\n";
    std::map<std::string, std::string> schoolOf;
    for (int i = 0; i < 96; ++i) {
        const std::string number = "P" + std::to_string(100 + i);
        static const char* const kSchools[] = {"甲校", "乙校", "丙校", "丁校", "戊校", "己校",
                                               "庚校", "辛校", "壬校", "癸校", "东校", "西校"};
        // 7 and 12 share no factor, so the schools come round evenly: 96 students make eight per
        // school. i = 0 gives 甲校, i = 1 gives index 7, 辛校.
        schoolOf[number] = kSchools[(i * 7) % 12];
        csv += number + ",学生," + (i % 2 ? "女" : "男") + ",60,60," + std::to_string(120 + (i * 53) % 80) + "," +
               schoolOf[number] + "\r\n";
    }
    writeFile(dir.path() / "r.csv", csv);
    const fs::path target = dir.path() / "classes.xlsx";
    const CliRun run = runCli({"divide", (dir.path() / "r.csv").string(), "--data-dir", (dir.path() / "d").string(),
                               "--overrides", rules.string(), "--method", "balanced", "--classes", "4",
                               "--export-classes", target.string()},
                              dir.path());
    ASSERT_EQ(run.status, 0) << run.err;
    const Blocks out = blocks(run.out);
    std::map<int, std::map<std::string, int>> counts;
    for (std::size_t i = 1; i < out.division.size(); ++i) {
        const auto cells = fields(out.division[i]);
        ++counts[std::stoi(cells[6])][schoolOf.at(cells[0])];
    }
    ASSERT_EQ(counts.size(), 4u);
    int lines = 0;
    for (const std::string& text : out.summary) {
        const std::size_t at = text.find("原小学：");
        if (at == std::string::npos || text.find("班") == std::string::npos) {
            continue;
        }
        ++lines;
        // stoi stops at the first character that is no digit, so a line that begins with "3班"
        // gives 3.
        const int classNumber = std::stoi(text);
        std::istringstream shown(text.substr(at + std::string("原小学：").size()));
        std::map<std::string, int> seen;
        // Reads everything after the label, split at blanks, so any entry not ending in 人 stops
        // the test.
        for (std::string entry; shown >> entry;) {
            ASSERT_TRUE(entry.ends_with("人")) << entry;
            entry.resize(entry.size() - std::string("人").size());
            // After 人 is cut off, "甲校2" is split behind its last character that is no digit, into
            // 甲校 and 2.
            const std::size_t digits = entry.find_last_not_of("0123456789") + 1;
            seen[entry.substr(0, digits)] = std::stoi(entry.substr(digits));
        }
        // All twelve schools must be listed, including one the class has no student from.
        EXPECT_EQ(seen.size(), 12u) << text;
        for (const auto& [school, count] : counts.at(classNumber)) {
            EXPECT_EQ(seen[school], count) << school << " in " << text;
        }
    }
    EXPECT_EQ(lines, 4) << "a line per class";

    const workbook::ReadResult read = workbook::readWorkbook(target);
    ASSERT_TRUE(read.ok()) << read.message;
    const workbook::Sheet& statistics = read.workbook.sheets.back();
    std::map<std::string, int> column;
    // Runs over the used columns, since twelve schools need more than the twelve columns the other
    // statistics test reads.
    for (int c = 0; c < statistics.usedColumnCount(); ++c) {
        column[std::string(statistics.cell(0, c).text)] = c;
    }
    for (const char* school : {"甲校", "乙校", "丙校", "丁校", "戊校", "己校", "庚校", "辛校", "壬校", "癸校", "东校", "西校"}) {
        const std::string title = std::string("原小学：") + school;
        ASSERT_EQ(column.count(title), 1u) << title;
        for (const auto& [classNumber, perSchool] : counts) {
            const auto found = perSchool.find(school);
            // A school missing from the recomputed class is expected as 0 on the sheet.
            EXPECT_EQ(statistics.cell(classNumber, column[title]).number, found == perSchool.end() ? 0 : found->second)
                << title << " class " << classNumber;
        }
    }
}

// Every class sheet carries the roster's 语文 and 住校 of each of its students, after a move as well:
// 语文 a number (blank where the roster has none), 住校 a text.
TEST(BalanceItemsCli, theClassSheetsCarryEachStudentsOwnExtraCells) {
    Office office;
    const fs::path target = office.dir.path() / "classes.xlsx";
    // S107 is the student with the blank 语文 cell, so the moved row is also the one whose cell must
    // stay empty.
    const CliRun run = office.divide({"--move", "S107=1", "--export-classes", target.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    std::map<std::string, Row> byNumber;
    for (const Row& r : roster()) {
        byNumber[r.number] = r;
    }
    const workbook::ReadResult read = workbook::readWorkbook(target);
    ASSERT_TRUE(read.ok()) << read.message;
    std::map<std::string, std::string> sheetOf;
    // The first four sheets are the class sheets, and the two extra columns follow seven others,
    // at 7 and 8.
    for (int c = 0; c < 4; ++c) {
        const workbook::Sheet& sheet = read.workbook.sheets[static_cast<std::size_t>(c)];
        ASSERT_EQ(sheet.cell(0, 7).text, "语文");
        ASSERT_EQ(sheet.cell(0, 8).text, "住校");
        for (int row = 1; row < sheet.rowCount(); ++row) {
            const std::string number(sheet.cell(row, 0).text);
            sheetOf[number] = sheet.name();
            const Row& r = byNumber.at(number);
            const workbook::Cell chinese = sheet.cell(row, 7);
            // The type is checked because an empty cell must not turn into the number 0.
            if (r.chinese.empty()) {
                EXPECT_EQ(chinese.type, workbook::Cell::Type::Empty) << number;
            } else {
                EXPECT_EQ(chinese.type, workbook::Cell::Type::Number) << number;
                // Exact equality works here: the marks are whole numbers or halves, which a double
                // holds without rounding.
                EXPECT_EQ(chinese.number, std::stod(r.chinese)) << number;
            }
            EXPECT_EQ(sheet.cell(row, 8).text, r.boarder) << number;
        }
    }
    // Forty different numbers over the four sheets: no student was lost in the export.
    EXPECT_EQ(sheetOf.size(), byNumber.size());
    EXPECT_EQ(sheetOf["S107"], "1班");
}

TEST(BalanceItemsCli, chosenItemsOnlyAndClassSizesAsAsked) {
    Office office;
    // An empty --spread chooses no category, so 住校 must not appear anywhere in the output, while
    // 语文 is still balanced because --balance was not given.
    const CliRun subjectOnly = office.divide({"--spread", ""});
    ASSERT_EQ(subjectOnly.status, 0) << subjectOnly.err;
    EXPECT_EQ(subjectOnly.out.find("住校"), std::string::npos);
    EXPECT_NE(subjectOnly.out.find("语文极差"), std::string::npos);

    const CliRun sized = office.divide({"--size", "3=4"});
    ASSERT_EQ(sized.status, 0) << sized.err;
    int inThree = 0;
    for (const std::string& line : blocks(sized.out).division) {
        // Compared as text, so the title line needs no special treatment. The class is the last
        // field of a division line.
        inThree += fields(line).back() == "3" ? 1 : 0;
    }
    EXPECT_EQ(inThree, 4);
    // With a class of set size the counts are compared in proportion, and the balance line says so.
    EXPECT_NE(sized.out.find("住校人数差（按班级人数折算）"), std::string::npos) << sized.out;
    EXPECT_EQ(subjectOnly.out.find("按班级人数折算"), std::string::npos);
}

// The figures of a balance line ("均衡度：总分极差0.1  …  住校人数差1") or of a proposal line (from its
// sixth field), in order.
std::vector<std::string> balanceNumbers(const std::string& line) {
    // The figures stay strings, with a leading "<" if there is one, so that two lines are compared
    // exactly as printed.
    std::vector<std::string> numbers;
    static const std::regex number("[<\\d.]+");
    std::size_t figures = 0;
    // A balance line starts with its label and is read from the beginning. For other lines each of
    // the five rounds steps past one tab, which leaves the position at the sixth field.
    for (int field = 0; field < 5 && line.rfind("均衡度：", 0) != 0; ++field) {
        figures = line.find('\t', figures) + 1;
    }
    const std::string from = line.substr(figures);
    for (auto it = std::sregex_iterator(from.begin(), from.end(), number); it != std::sregex_iterator(); ++it) {
        numbers.push_back(it->str());
    }
    return numbers;
}

// --suggest: each proposed swap, made with two --move options (four with a second swap), gives the
// balance line the proposal promised; "当前" is the balance line as it is.
TEST(BalanceItemsCli, eachSuggestedSwapLeavesTheBalanceItPromised) {
    Office office;
    // The same draw number is passed in every run of this test; the swaps are promised for this
    // one division and would mean nothing in another.
    const Blocks divided = blocks(office.divide({"--draw", "5"}).out);
    int from = 0;
    for (const std::string& row : divided.division) {
        // The tab belongs to the comparison, so just the whole number S105 matches. If no row
        // does, from stays 0 and the assertion below stops the test.
        if (row.rfind("S105\t", 0) == 0) {
            from = std::stoi(fields(row)[6]);
        }
    }
    ASSERT_GE(from, 1);
    // The next class, going round: 1 gives 2 and 4 gives 1, so the target differs from the present
    // class.
    const std::string target = std::to_string(from % 4 + 1);
    const CliRun run = office.divide({"--draw", "5", "--suggest", "S105=" + target});
    ASSERT_EQ(run.status, 0) << run.err;
    const Blocks out = blocks(run.out);
    // The title line, the 当前 line and at least one proposal; with fewer the loop below would check
    // nothing.
    ASSERT_GE(out.classList.size(), 3u) << run.out;
    EXPECT_EQ(fields(out.classList[0]).back(), "住校人数差");
    ASSERT_EQ(out.classList[1].rfind("当前\t", 0), 0u);
    EXPECT_EQ(balanceNumbers(out.classList[1]), balanceNumbers(out.summary.at(4)));
    for (std::size_t rank = 2; rank < out.classList.size(); ++rank) {
        const auto proposal = fields(out.classList[rank]);
        EXPECT_EQ(proposal[0], std::to_string(rank - 1));
        // A swap is two moves: S105 goes to the target class and the partner in field 1 comes back
        // to the class S105 left.
        std::vector<std::string> moves = {"--draw", "5", "--move", "S105=" + target,
                                          "--move", proposal[1] + "=" + std::to_string(from)};
        // Field 3 is filled when the proposal has a second swap: that student goes to the target
        // class and the one in field 4 comes the other way. What follows the number in full-width
        // brackets is cut off.
        if (!proposal[3].empty()) {
            const auto numberOf = [](const std::string& cell) { return cell.substr(0, cell.find("（")); };
            moves.insert(moves.end(), {"--move", numberOf(proposal[3]) + "=" + target, "--move",
                                       numberOf(proposal[4]) + "=" + std::to_string(from)});
        }
        const CliRun swapped = office.divide(moves);
        ASSERT_EQ(swapped.status, 0) << swapped.err;
        EXPECT_EQ(balanceNumbers(out.classList[rank]), balanceNumbers(blocks(swapped.out).summary.at(4)))
            << out.classList[rank];
    }
}

// --rebalance after moves by hand: every moved student stays where it was put, and the balance line
// is no worse than the moved division's (the sum of its spreads); standard error says what changed.
TEST(BalanceItemsCli, rebalanceKeepsTheMovedStudentsAndMendsTheBalance) {
    Office office;
    const std::vector<std::string> moves = {"--draw", "5", "--move", "S100=1", "--move", "S101=1", "--move", "S102=1",
                                            "--move", "S103=2"};
    const CliRun moved = office.divide(moves);
    ASSERT_EQ(moved.status, 0) << moved.err;
    // The same draw and moves as the first run, with --rebalance as the sole difference, so the
    // two balance lines can be compared.
    std::vector<std::string> asked = moves;
    asked.push_back("--rebalance");
    const CliRun run = office.divide(asked);
    ASSERT_EQ(run.status, 0) << run.err;
    const Blocks out = blocks(run.out);
    const std::map<std::string, std::string> wanted = {{"S100", "1"}, {"S101", "1"}, {"S102", "1"}, {"S103", "2"}};
    for (const std::string& row : out.division) {
        const auto cells = fields(row);
        // Passes over the title line and every student not moved by hand; those may change class.
        if (wanted.count(cells[0])) {
            EXPECT_EQ(cells[6], wanted.at(cells[0])) << row;
        }
    }
    const auto spreadSum = [](const std::string& line) {
        double sum = 0;
        for (const std::string& number : balanceNumbers(line)) {
            sum += std::stod(number);
        }
        return sum;
    };
    // Equal is allowed, as the moved division may have nothing left to gain with the four students
    // held.
    EXPECT_LE(spreadSum(out.summary.at(4)), spreadSum(blocks(moved.out).summary.at(4)));
    EXPECT_NE(run.err.find("--rebalance: 4 student(s) held where they were put, "), std::string::npos) << run.err;
}

struct RefusedCase {
    const char* name;
    std::vector<std::string> arguments;
    // A part of the message expected on standard error, not necessarily the whole of it.
    const char* said;
};

class BalanceItemsRefused : public ::testing::TestWithParam<RefusedCase> {};

// The status is 1, not the 2 of a usage error: these arguments are well formed and fail against
// the roster or the number of classes. Standard output must stay empty.
TEST_P(BalanceItemsRefused, isOneLineAndNothingDivided) {
    Office office;
    const CliRun run = office.divide(GetParam().arguments);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find(GetParam().said), std::string::npos) << run.err;
}

// The limits come from Office: four classes, so class 5 is refused, and forty students, so a size
// of 41 is too many. Numbers end at S139, so S999 is unknown. 住校 is a column of the roster but a
// category, which --balance does not take.
INSTANTIATE_TEST_SUITE_P(
    Cases, BalanceItemsRefused,
    ::testing::Values(RefusedCase{"noSuchSubject", {"--balance", "物理"}, "名册中没有名为“物理”的学科列，没有分班。"},
                      RefusedCase{"aCategoryIsNoSubject", {"--balance", "住校"}, "名册中没有名为“住校”的学科列"},
                      RefusedCase{"noSuchClass", {"--size", "5=10"}, "只分4个班，没有第5班，没有分班。"},
                      RefusedCase{"sizesBeyondTheRoster", {"--size", "1=41"}, "没有分班"},
                      RefusedCase{"suggestForNoStudent", {"--suggest", "S999=2"}, "名册中没有学号为S999的学生。"},
                      RefusedCase{"suggestBeyondTheClasses", {"--suggest", "S100=5"}, "您输入的班级数字超出了分班范围！"}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace quorvel::batch
