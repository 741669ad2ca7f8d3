// The columns beyond the six fields: their kinds as the import window finds them and the person
// switches them, the extra table the import writes in the staged order (or removes), the three tables
// untouched by them, a full disk at the extra table, and the roster check's word on a subject's text.

#include <gtest/gtest.h>

#include <functional>

#include "core/Paths.h"
#include "division/PlainDivision.h"
#include "import/ImportWindow.h"
#include "import/RosterCheck.h"
#include "import/Staging.h"
#include "support/RosterImport.h"
#include "support/TestSession.h"
#include "workbook/write/WorkbookWriter.h"

namespace quorvel::import {
namespace {

namespace fs = std::filesystem;
using testing::fileBytes;
using testing::TestSession;
using testing::utf8;
using workbook::OutCell;
using Kind = tables::ExtraColumn::Kind;

// Builds workbooks of four students, runs them through the import window or the whole import
// command, and checks the files, lists and messages left behind. writeRoster puts extra cells
// after the six fields, so extra columns start at index 6; importRoster sends the workbook through
// the command, with an optional adjustment in the person's place; extrasOf reads the written table
// back. Workbook rows run 001 to 004 while the extra table runs 001, 003, 004, 002, so expected
// cells are permuted against the input. A TestSession holds the folder, tables and messages, so a
// second import in one session meets what the first left.
OutCell num(double value) { return OutCell::ofNumber(value); }
OutCell txt(const char* text) { return OutCell::ofText(text); }
// A cell with no value at all, as distinct from txt(" "), which is a text of spaces; the kinds
// test uses both.
const OutCell kBlank{};

// Six titles, so the first extra column has index 6 in the window's columnList; the indexes in the
// tests below rest on this count.
const std::vector<OutCell> kFieldTitles = {txt("学号"),       txt("姓名"),       txt("性别"),
                                           txt("指标分数一"), txt("指标分数二"), txt("总分")};

// The six fields of four students: boys 001 (170) and 003 (130), girls 004 (185) and 002 (170).
const std::vector<std::vector<OutCell>> kFieldRows = {
    {txt("001"), txt("甲"), txt("男"), num(90), num(80), num(170)},
    {txt("002"), txt("乙"), txt("女"), num(85), num(85), num(170)},
    {txt("003"), txt("丙"), txt("男"), num(70), num(60), num(130)},
    {txt("004"), txt("丁"), txt("女"), num(95), num(90), num(185)},
};

// The four students with extra columns after the six: their titles, then each student's cells.
fs::path writeRoster(const fs::path& path, const std::vector<OutCell>& extraTitles,
                     const std::vector<std::vector<OutCell>>& extraRows) {
    workbook::OutSheet sheet{"Sheet1", {kFieldTitles}};
    // Row 0 is the title row, so the student at index r of kFieldRows ends up in sheet row r + 1.
    sheet.rows[0].insert(sheet.rows[0].end(), extraTitles.begin(), extraTitles.end());
    for (std::size_t row = 0; row < kFieldRows.size(); ++row) {
        sheet.rows.push_back(kFieldRows[row]);
        // extraRows may be shorter than the four students: those without an entry keep six cells.
        // With no entries at all, as writeSixFields passes, the sheet is the plain roster. Entries
        // past the fourth are not written.
        if (row < extraRows.size()) {
            sheet.rows.back().insert(sheet.rows.back().end(), extraRows[row].begin(), extraRows[row].end());
        }
    }
    workbook::OutWorkbook book;
    book.sheets = {sheet};
    // EXPECT and not ASSERT, because a fatal assertion can't be used in a function that returns a
    // value; the path is returned even when the save failed.
    EXPECT_TRUE(workbook::saveWorkbook(book, path).ok());
    return path;
}

fs::path writeSixFields(const fs::path& path) { return writeRoster(path, {}, {}); }

// Runs one import of the given workbook in the session. The adjustment is applied once the columns
// are listed, so it can read the kinds found and then change kinds or check marks; left empty, the
// columns are imported as found.
core::Outcome importRoster(TestSession& session, const fs::path& roster,
                           std::function<void(ImportWindow&)> adjust = {}) {
    testing::ChoosingWindow window(roster, std::move(adjust));
    // Set anew on each call, so a second import in the same session reads its own workbook and not
    // the earlier one.
    session.context.importWindow = &window;
    return core::runCommand(session.context, &runImportCommand);
}

tables::ExtraTable extrasOf(TestSession& session) {
    std::string error;
    auto table = tables::readExtraTable(session.context.paths, error);
    EXPECT_TRUE(table) << "an extra table: " << error;
    // A table that could not be read has already failed the test above; the empty table lets the
    // caller go on to its own checks without reading an empty result.
    return table.value_or(tables::ExtraTable{});
}

// The kinds the window finds for one extra column of the four students' cells.
struct KindCase {
    // Becomes the end of the test's name, so it must be unique and made of letters, digits or
    // underscores.
    const char* name;
    // One cell per student in workbook order. writeRoster takes at most four, so a fifth would
    // silently go untested.
    std::vector<OutCell> cells;
    Kind kind;
};

class DetectedKind : public ::testing::TestWithParam<KindCase> {};

// No import runs here: reading the column titles is already enough to settle the kind, so the
// window is used directly, without importRoster.
TEST_P(DetectedKind, ofAColumnByItsCells) {
    TestSession session;
    std::vector<std::vector<OutCell>> rows;
    for (const OutCell& cell : GetParam().cells) {
        // writeRoster wants cells by student, so the column is turned into rows of a single cell.
        rows.push_back({cell});
    }
    const fs::path roster = writeRoster(session.dir.path() / "roster.xlsx", {txt("体育")}, rows);
    ImportWindow window(session.context);
    // The box holds GBK text, like the window's other texts, so the path is converted first.
    window.workbookPathBox.setText(core::gbkFromPath(roster));
    window.readColumnTitles();
    // Six fields and the one extra; fatal, because index 6 is read next.
    ASSERT_EQ(window.columnList.size(), 7u);
    EXPECT_TRUE(window.isExtraColumn(6));
    EXPECT_EQ(window.columnList[6].kind, GetParam().kind);
}

// The rule these cases pin: a column is a Subject when it has at least one number and its other
// cells are numbers or blank. Spaces around a number and a plus sign are accepted, and zero and
// negatives count. One text such as 缺考 makes the column a Category, and so does 85分, which merely
// starts with a number. A column of blanks has no number to go by and is a Category.
INSTANTIATE_TEST_SUITE_P(
    Columns, DetectedKind,
    ::testing::Values(KindCase{"allNumbers", {num(85), num(92.5), num(0), num(-3)}, Kind::Subject},
                      KindCase{"numbersWrittenAsText", {txt(" 85 "), txt("92.5"), txt("+7"), num(60)}, Kind::Subject},
                      KindCase{"blanksAmongNumbers", {num(85), kBlank, txt("  "), num(70)}, Kind::Subject},
                      KindCase{"oneTextAmongNumbers", {num(85), num(90), txt("缺考"), num(70)}, Kind::Category},
                      KindCase{"aNumberFollowedByText", {txt("85分"), num(90), num(80), num(70)}, Kind::Category},
                      KindCase{"allTexts", {txt("是"), txt("否"), txt("是"), txt("否")}, Kind::Category},
                      KindCase{"allBlank", {kBlank, txt(" "), kBlank, kBlank}, Kind::Category}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(ExtraColumns, onlyTitledColumnsThatFeedNoFieldAreExtra) {
    TestSession session;
    // The first extra column has numbers but no title: it is still listed, which makes eight
    // columns, yet it must not count as extra.
    const fs::path roster = writeRoster(session.dir.path() / "roster.xlsx", {kBlank, txt("语文")},
                                        {{num(1), num(90)}, {num(2), num(80)}, {num(3), num(70)}, {num(4), num(60)}});
    ImportWindow window(session.context);
    window.workbookPathBox.setText(core::gbkFromPath(roster));
    window.readColumnTitles();
    ASSERT_EQ(window.columnList.size(), 8u);
    for (int field = 0; field < 6; ++field) {
        EXPECT_FALSE(window.isExtraColumn(field)) << field;
    }
    EXPECT_FALSE(window.isExtraColumn(6)) << "no title to keep it under";
    EXPECT_TRUE(window.isExtraColumn(7));
    EXPECT_FALSE(window.isExtraColumn(8)) << "past the list";
    // The answer follows the mapping at the moment of asking: column 7 was extra a line ago and
    // stops being so once a field reads from it, with no new reading of the titles.
    window.columnMapping.sources[kFirstScoreField] = FieldSource::fromColumn(7);
    EXPECT_FALSE(window.isExtraColumn(7)) << "read into 指标分数一, so not kept twice";
}

TEST(ExtraColumns, theImportWritesThemInTheStagedOrderWithEach学号) {
    TestSession session;
    // 体育 mixes numbers, a blank and the text "78", so it is found as a Subject; 住校 has words and a
    // blank, so it is a Category.
    const fs::path roster =
        writeRoster(session.dir.path() / "roster.xlsx", {txt("体育"), txt("住校")},
                    {{num(85), txt("是")}, {num(92.5), kBlank}, {kBlank, txt("否")}, {txt("78"), txt("是")}});
    ASSERT_TRUE(importRoster(session, roster).isDone());

    const tables::ExtraTable extras = extrasOf(session);
    ASSERT_EQ(extras.columns.size(), 2u);
    EXPECT_EQ(extras.columns[0], (tables::ExtraColumn{text::gbk("体育"), Kind::Subject}));
    EXPECT_EQ(extras.columns[1], (tables::ExtraColumn{text::gbk("住校"), Kind::Category}));
    // Boys 001 and 003, then girls 004 and 002: the staged roster table's order.
    EXPECT_EQ(extras.numbers, (std::vector<std::string>{"001", "003", "004", "002"}));
    // The list on screen must agree with the table, row for row, not just with the order written
    // out above.
    EXPECT_EQ(extras.numbers, testing::column(session.window.stagingList, 0));
    // A blank is stored by kind: 003 has no 体育, a Subject, and keeps an empty text, while 002 has
    // no 住校, a Category, and gets （空）, a value that can be grouped like the others. The text "78"
    // and the number 85 are stored alike, as digits.
    const std::vector<std::vector<std::string>> cells = {
        {"85", text::gbk("是")}, {"", text::gbk("否")}, {"78", text::gbk("是")}, {"92.5", text::gbk("（空）")}};
    EXPECT_EQ(extras.cells, cells);
    // Column 1 reads 是, 否, 是, （空） down the staged rows; the values are expected once each, in the
    // order they first appear.
    EXPECT_EQ(tables::distinctValues(extras, 1),
              (std::vector<std::string>{text::gbk("是"), text::gbk("否"), text::gbk("（空）")}));
}

TEST(ExtraColumns, theThreeTablesAndTheDivisionAreTheSameWithOrWithoutThem) {
    // Imports and divides in a session of its own, so neither run sees the other's tables, then
    // returns what must be equal. The last entry, whether an extra table exists, is the one meant
    // to differ.
    const auto tablesAfterImportAndDivision = [](const std::vector<OutCell>& titles,
                                                 const std::vector<std::vector<OutCell>>& rows) {
        TestSession session;
        EXPECT_TRUE(importRoster(session, writeRoster(session.dir.path() / "roster.xlsx", titles, rows)).isDone());
        // The answer to the division's question for the number of classes; it has to be waiting
        // before the command runs.
        session.desktop.inputAnswers = {"2"};
        EXPECT_TRUE(division::runDivisionCommand(session.context).isDone());
        return std::vector<std::string>{fileBytes(session.context.paths.roster()),
                                        fileBytes(session.context.paths.staged()),
                                        fileBytes(session.context.paths.division()), session.window.summaryBox.text(),
                                        fs::exists(session.context.paths.extras()) ? "extra table" : "none"};
    };
    const auto plain = tablesAfterImportAndDivision({}, {});
    EXPECT_EQ(plain.back(), "none") << "a roster of the six fields has no extra table";
    auto extras = tablesAfterImportAndDivision(
        {txt("体育"), txt("住校")},
        {{num(85), txt("是")}, {num(92.5), kBlank}, {kBlank, txt("否")}, {num(78), txt("是")}});
    EXPECT_EQ(extras.back(), "extra table");
    // With the one expected difference levelled, a single comparison covers the three tables'
    // bytes and the summary.
    extras.back() = "none";
    EXPECT_EQ(extras, plain);
}

TEST(ExtraColumns, anUncheckedColumnIsNotKeptAndASwitchedKindIsKeptAsSwitched) {
    TestSession session;
    const fs::path roster = writeRoster(session.dir.path() / "roster.xlsx", {txt("体育"), txt("住校"), txt("班号")},
                                        {{num(85), txt("是"), num(1)},
                                         {txt("缺考"), kBlank, num(2)},
                                         {kBlank, txt("否"), num(1)},
                                         {num(78), txt("是"), num(3)}});
    ASSERT_TRUE(importRoster(session, roster, [](ImportWindow& window) {
                    EXPECT_EQ(window.columnList[6].kind, Kind::Category) << "缺考 is no number";
                    EXPECT_EQ(window.columnList[8].kind, Kind::Subject);
                    // Both directions are switched: 体育 from Category to Subject despite its text,
                    // 班号 from Subject to Category although it is all numbers.
                    window.setColumnKind(6, Kind::Subject);
                    window.setColumnKind(8, Kind::Category);
                    // Switched and then unchecked: a column that is not kept must not appear among
                    // the recorded switches either.
                    window.setColumnKind(7, Kind::Subject);
                    window.columnList[7].checked = false;
                }).isDone());
    // What the record names: the kept columns whose kind is not the one found.
    EXPECT_EQ(session.context.window.importedKindSwitches,
              (std::vector<std::pair<std::string, Kind>>{{text::gbk("体育"), Kind::Subject},
                                                         {text::gbk("班号"), Kind::Category}}));

    const tables::ExtraTable extras = extrasOf(session);
    EXPECT_EQ(extras.columns, (std::vector<tables::ExtraColumn>{{text::gbk("体育"), Kind::Subject},
                                                                {text::gbk("班号"), Kind::Category}}));
    // 001, 003, 004, 002: the text stays, and counts as missing.
    const std::vector<std::vector<std::string>> cells = {{"85", "1"}, {"", "1"}, {"78", "3"}, {text::gbk("缺考"), "2"}};
    // Switching a kind leaves the cells' text alone: 班号 keeps its digits as category values, and
    // 缺考 stays readable in a Subject.
    EXPECT_EQ(extras.cells, cells);
    EXPECT_EQ(tables::subjectHundredths(extras.cells[3][0]), tables::kMissingHundredths);
    EXPECT_EQ(tables::subjectHundredths(extras.cells[1][0]), tables::kMissingHundredths);
    // Scores are compared in hundredths, so "85" gives 85 × 100 = 8500. The text 缺考 and the empty
    // cell above both give the missing value and not 0, which would be a real score.
    EXPECT_EQ(tables::subjectHundredths(extras.cells[0][0]), 8500);
}

TEST(ExtraColumns, theRosterCheckNamesTheStudentsAndTheColumnOfASubjectsText) {
    TestSession session;
    const fs::path roster =
        writeRoster(session.dir.path() / "roster.xlsx", {txt("体育"), txt("美术")},
                    {{num(85), txt("缺考")}, {txt("免考"), num(80)}, {kBlank, num(70)}, {num(78), txt("请假")}});
    // Each column holds a text and would be found as a Category; switched to Subject, those texts
    // become the scores the check has to name.
    ASSERT_TRUE(importRoster(session, roster, [](ImportWindow& window) {
                    window.setColumnKind(6, Kind::Subject);
                    window.setColumnKind(7, Kind::Subject);
                }).isDone());

    const RosterFindings findings = checkRoster(session.store, session.context.paths);
    ASSERT_TRUE(findings.checked) << findings.error;
    // Three of the four: 003 has a blank and 70. Fatal, because the findings are read by index
    // below.
    ASSERT_EQ(findings.findingCount(FindingKind::SubjectNotANumber), 3) << "a blank cell says nothing";
    // In roster order, each with its columns' texts.
    const auto& first = findings.findings[0];
    EXPECT_EQ(first.record, 1);
    EXPECT_EQ(first.number, "001");
    EXPECT_EQ(first.cells, (std::vector<FindingCell>{{text::gbk("美术"), text::gbk("缺考")}}));
    // Records count from 1 in the roster table, not in staged order: 002 comes before 004 here,
    // though it is staged after it.
    EXPECT_EQ(findings.findings[1].record, 2);
    EXPECT_EQ(findings.findings[2].record, 4);

    ASSERT_EQ(session.desktop.messages.size(), 2u) << "the success, then the roster check";
    EXPECT_EQ(utf8(session.desktop.messages[1].title), "提示");
    // None of the four is left out of the classes: a text in a subject costs the student that
    // score, not the place.
    EXPECT_EQ(utf8(session.desktop.messages[1].text),
              "名册共4名学生，其中0名不会分到任何班级。\n"
              "\n以下3名学生的学科成绩不是数字，按缺少成绩计算：\n"
              "学号 001  姓名 甲  美术「缺考」\n"
              "学号 002  姓名 乙  体育「免考」\n"
              "学号 004  姓名 丁  美术「请假」");
    // The same finding as a single line carries its kind in front, since it has no heading above
    // it as in the message.
    EXPECT_EQ(utf8(rosterFindingLines(findings)[1]), "学科成绩不是数字：学号 002  姓名 乙  体育「免考」");
}

TEST(ExtraColumns, aLaterImportWithoutThemRemovesTheExtraTable) {
    TestSession session;
    ASSERT_TRUE(importRoster(session, writeRoster(session.dir.path() / "extras.xlsx", {txt("体育")},
                                                  {{num(85)}, {num(90)}, {num(80)}, {num(70)}}))
                    .isDone());
    // Without this, the absence checked after the next import would prove nothing.
    ASSERT_TRUE(fs::exists(session.context.paths.extras()));
    ASSERT_TRUE(importRoster(session, writeSixFields(session.dir.path() / "plain.xlsx")).isDone());
    EXPECT_FALSE(fs::exists(session.context.paths.extras()));

    // Unchecking every extra column is a roster without them too.
    ASSERT_TRUE(importRoster(session, writeRoster(session.dir.path() / "extras.xlsx", {txt("体育")},
                                                  {{num(85)}, {num(90)}, {num(80)}, {num(70)}}))
                    .isDone());
    // The same workbook again, now with its one extra column unchecked; the import just before put
    // the table back, so there is something to remove.
    ASSERT_TRUE(importRoster(session, session.dir.path() / "extras.xlsx", [](ImportWindow& window) {
                    window.columnList[6].checked = false;
                }).isDone());
    EXPECT_FALSE(fs::exists(session.context.paths.extras()));
}

TEST(ExtraColumns, anExtraTableThatCannotBeRemovedFailsTheImportNamingIt) {
    TestSession session;
    // A folder under the table's name makes the removal fail. The roster has no extra columns, so
    // the import comes to this path just to clear it.
    fs::create_directories(session.context.paths.extras());
    const core::Outcome outcome = importRoster(session, writeSixFields(session.dir.path() / "plain.xlsx"));
    ASSERT_TRUE(outcome.isFailed());
    EXPECT_EQ(outcome.failure().file.filename(), "fujia.edb");
    EXPECT_NE(utf8(session.desktop.messages.back().text).find("fujia.edb"), std::string::npos);
    // Unlike a failed write of the extra table, which leaves the staging list empty, a failed
    // removal leaves the four new students staged and listed.
    EXPECT_EQ(session.window.stagingList.rowCount(), 4) << "the staging itself was written";
}

// A full disk at the extra table: the import fails naming it, the earlier staged table stays whole with
// its own extra table (no list shows them); with one byte more the extra table is written.
TEST(ExtraColumns, aFullDiskAtTheExtraTableKeepsTheEarlierStagingAndExtraTable) {
    // Differs from the earlier roster in both columns and values, so the two extra tables can't
    // have equal bytes by chance.
    const auto laterRoster = [](const fs::path& folder) {
        return writeRoster(folder / "later.xlsx", {txt("体育"), txt("住校")},
                           {{num(60), txt("否")}, {num(61), txt("否")}, {num(62), txt("否")}, {num(63), txt("否")}});
    };
    // What the later import writes on a disk without limit.
    std::uintmax_t needed = 0;
    {
        TestSession reference;
        // Taken before the import, while the roster table is still empty: the import first writes
        // the table emptied, then filled, and both writes use up space.
        needed += fs::file_size(reference.context.paths.roster());  // emptied
        ASSERT_TRUE(importRoster(reference, laterRoster(reference.dir.path())).isDone());
        // The budget is emptied roster + filled roster + extra table. The staged table is left out
        // on purpose, so the limit falls exactly at the end of the extra table.
        needed += fs::file_size(reference.context.paths.roster()) + fs::file_size(reference.context.paths.extras());
    }
    for (const bool oneByteShort : {true, false}) {
        SCOPED_TRACE(oneByteShort ? "one byte short" : "just enough for the extra table");
        TestSession session;
        ASSERT_TRUE(importRoster(session, writeRoster(session.dir.path() / "earlier.xlsx", {txt("体育")},
                                                      {{num(85)}, {num(90)}, {num(80)}, {num(70)}}))
                        .isDone());
        const std::string staged = fileBytes(session.context.paths.staged());
        const std::string extras = fileBytes(session.context.paths.extras());
        session.desktop.messages.clear();
        // Set after the earlier import, so that its writes don't count against the budget. With
        // one byte less the extra table fails; with the exact sum it fits and the staged table,
        // next in order, finds no room.
        session.store.setDiskSpace(needed - (oneByteShort ? 1 : 0));

        const core::Outcome outcome = importRoster(session, laterRoster(session.dir.path()));
        if (!oneByteShort) {
            // The staged roster table does not fit after it: the extra table was written, the staging not.
            ASSERT_TRUE(outcome.isFailed());
            EXPECT_EQ(outcome.failure().file.filename(), "banji.edb");
            // The bytes changed, which shows the failure came after the extra table was written
            // and not at it.
            EXPECT_NE(fileBytes(session.context.paths.extras()), extras);
            continue;
        }
        ASSERT_TRUE(outcome.isFailed());
        EXPECT_EQ(outcome.failure().file.filename(), "fujia.edb");
        // One message in all: the failure, with no success text and no roster check beside it.
        ASSERT_EQ(session.desktop.messages.size(), 1u);
        EXPECT_EQ(utf8(session.desktop.messages[0].text),
                  "无法写入附加列表“fujia.edb”，因为磁盘已满。\n"
                  "学生已导入名册，但没有写入附加列表和分班名册，各列表已清空。");
        EXPECT_EQ(fileBytes(session.context.paths.staged()), staged);
        EXPECT_EQ(fileBytes(session.context.paths.extras()), extras);
        // The roster table already holds the later students while the staged table on disk is
        // still the earlier one; showing it would pair two different rosters.
        EXPECT_EQ(session.window.stagingList.rowCount(), 0) << "the staged table is not the roster's";
    }
}

}  // namespace
}  // namespace quorvel::import
