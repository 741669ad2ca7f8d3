// The division export and the class export: the workbook made of a report list, the save dialog's
// request, the status line, files read back by our reader and by xlrd, and failures that must name
// the file and leave what was there alone.

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

#include "core/Paths.h"
#include "division/PlainDivision.h"
#include "export/PublicList.h"
#include "export/WorkbookExport.h"
#include "import/ImportWindow.h"
#include "import/Staging.h"
#include "support/TestSession.h"
#include "text/Gb18030.h"
#include "ui/FileProposals.h"
#include "workbook/read/WorkbookReader.h"
#include "workbook/write/WorkbookWriter.h"

namespace quorvel::exporting {
namespace {

using testing::TestSession;
using testing::utf8;

// Both are UTF-8, while the status line holds GBK, so tests pass its text through utf8() before
// comparing. kExporting must already stand when the event pump first runs, and kExported only
// after a success. A failed run must leave neither of them behind.
constexpr const char* kExporting = "正在导出，请稍后.......";
constexpr const char* kExported = "导出完毕！";

// Fills a student list with rows of UTF-8 texts.
void fill(ui::ReportList& list, const std::vector<std::vector<std::string>>& rows) {
    // Clearing first makes a second call replace the rows instead of adding to them.
    list.deleteAllRows();
    for (const auto& cells : rows) {
        // Inserting at rowCount() appends, so the list keeps the order of the rows given. The
        // returned index is the row the texts then go into.
        const int row = list.insertRow(list.rowCount());
        for (std::size_t c = 0; c < cells.size(); ++c) {
            list.setCellText(row, static_cast<int>(c), text::gbk(cells[c]));
        }
    }
}

// The values are picked for what a conversion could spoil: leading zeros (001, 0002), an empty
// score, a negative number, an exponent (1e5), a text that looks like a formula (=1+1) and a
// number between blanks. As texts they must come back unchanged; in an .xlsx file only some of the
// figures become numbers.
const std::vector<std::vector<std::string>> kRows = {
    {"001", "张三", "男", "85.5", "90", "175.5", "1"},
    {"0002", "李四", "女", "", "-3", "1e5", "2"},
    {"3", "王五", "男", "=1+1", " 7 ", "80", "1"},
};

// These are the titles expected from ui::studentColumns(), in column order. Columns 0 to 2 stay
// texts in either format, and the figures begin at index 3, which readSheet1 relies on.
const std::vector<std::string> kTitles = {"学号", "姓名", "性别", "指标分数一", "指标分数二", "总分", "班级"};

// Binary mode keeps line ends as they are, so the result can be compared byte for byte. A file
// that cannot be opened gives an empty string.
std::string fileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Paths of files and folders at any depth, taken before and after a command to show that nothing
// was added or removed. It does not notice changed contents; a test that cares about those also
// compares fileBytes.
std::set<std::string> listing(const std::filesystem::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
        names.insert(core::utf8FromPath(entry.path()));
    }
    return names;
}

// Sheet1 of a saved workbook as texts, checking that every cell is a text cell; in an .xlsx file the
// figures (指标分数一 on, below the titles) are numbers wherever they hold one, shown here in their
// shortest form.
std::vector<std::vector<std::string>> readSheet1(const std::filesystem::path& path) {
    const bool figuresAsNumbers = workbook::isXlsxPath(path);
    const workbook::ReadResult read = workbook::readWorkbook(path);
    EXPECT_TRUE(read.ok()) << read.message;
    // EXPECT_TRUE does not end the function, and an ASSERT cannot be used in one that returns a
    // value. Returning no rows keeps the code below from indexing an absent sheet, and the
    // caller's comparison then fails as well.
    if (!read.ok() || read.workbook.sheets.empty()) {
        return {};
    }
    const auto& sheets = read.workbook.sheets;
    EXPECT_EQ(sheets.size(), 3u);
    EXPECT_EQ(sheets[0].name(), "Sheet1");
    // Sheet2 and Sheet3 must be there but blank, so the loop starts after the list's own sheet.
    for (std::size_t i = 1; i < sheets.size(); ++i) {
        EXPECT_TRUE(sheets[i].isBlank()) << sheets[i].name();
    }
    const auto& sheet = sheets[0];
    // The grid starts as empty strings in the sheet's full size. A cell the reader does not report
    // therefore reads as "", the same as an empty text cell, and each row has the same length for
    // the comparison.
    std::vector<std::vector<std::string>> rows(static_cast<std::size_t>(sheet.rowCount()),
                                               std::vector<std::string>(static_cast<std::size_t>(sheet.columnCount())));
    for (const auto& entry : sheet.cells()) {
        std::string& text = rows[static_cast<std::size_t>(entry.row)][static_cast<std::size_t>(entry.column)];
        // Only an .xlsx figure that really is a number takes this branch. A figure kept as text,
        // such as "=1+1", falls through to the text check below, as do the titles in row 0 and
        // columns 0 to 2.
        if (figuresAsNumbers && entry.row > 0 && entry.column >= 3 && entry.cell.type == workbook::Cell::Type::Number) {
            char shortest[32];
            // With no precision given, to_chars writes the fewest digits that read back as the
            // same double: 85.5 gives "85.5", 90 gives "90". The fixed format makes 1e5 "100000"
            // rather than an exponent. It writes no terminating zero, so the end comes from the
            // returned pointer.
            text.assign(
                shortest,
                std::to_chars(shortest, shortest + sizeof shortest, entry.cell.number, std::chars_format::fixed).ptr);
            continue;
        }
        // A number here would mean that a text was converted on the way, for instance 0002 saved
        // as 2.
        EXPECT_EQ(entry.cell.type, workbook::Cell::Type::Text) << "row " << entry.row << " column " << entry.column;
        text = entry.cell.text;
    }
    return rows;
}

// This looks at the workbook in memory, before a writer has touched it, so a failure here points
// at listWorkbook and not at a file format.
TEST(ListWorkbook, titleRowThenOneRowPerListRowAllText) {
    ui::ReportList list(ui::studentColumns());
    fill(list, kRows);
    const workbook::OutWorkbook book = listWorkbook(list);
    EXPECT_TRUE(book.cellsAsText);
    ASSERT_EQ(book.sheets.size(), 3u);
    EXPECT_EQ(book.sheets[0].name, "Sheet1");
    EXPECT_EQ(book.sheets[1].name, "Sheet2");
    EXPECT_EQ(book.sheets[2].name, "Sheet3");
    EXPECT_TRUE(book.sheets[1].rows.empty());
    EXPECT_TRUE(book.sheets[2].rows.empty());

    // The titles come first, so list row n is sheet row n + 1.
    std::vector<std::vector<std::string>> expected = {kTitles};
    expected.insert(expected.end(), kRows.begin(), kRows.end());
    std::vector<std::vector<std::string>> got;
    for (const auto& row : book.sheets[0].rows) {
        std::vector<std::string> texts;
        for (const auto& cell : row) {
            EXPECT_EQ(cell.kind, workbook::OutCell::Kind::Text);
            texts.push_back(cell.text);
        }
        got.push_back(texts);
    }
    EXPECT_EQ(got, expected);
}

// An .xls list is the all-text workbook it always was: the same bytes as the list's texts in the
// default layout (the bytes of a whole division's lists are pinned in the command line's tests).
TEST(ListWorkbook, anXlsListIsAllTextInTheDefaultLayout) {
    ui::ReportList list(ui::studentColumns());
    fill(list, kRows);
    workbook::OutWorkbook plain;
    plain.cellsAsText = true;
    plain.sheets = {{"Sheet1", {}}, {"Sheet2", {}}, {"Sheet3", {}}};
    // The title row is added before the student rows, since back() below fills whichever row was
    // added last.
    plain.sheets[0].rows.emplace_back();
    for (const std::string& title : kTitles) {
        plain.sheets[0].rows.back().push_back(workbook::OutCell::ofText(title));
    }
    for (const auto& row : kRows) {
        plain.sheets[0].rows.emplace_back();
        for (const std::string& cell : row) {
            plain.sheets[0].rows.back().push_back(workbook::OutCell::ofText(cell));
        }
    }
    workbook::WriteResult ours, expected;
    // The name only selects the layout by its extension; xlsBytes builds the image in memory and
    // no file of that name is made.
    const auto bytes = workbook::xlsBytes(listWorkbookFor(list, "全部班级.xls"), ours);
    const auto plainBytes = workbook::xlsBytes(plain, expected);
    ASSERT_TRUE(bytes && plainBytes) << workbook::describe(ours) << workbook::describe(expected);
    // The comparison is made inside EXPECT_TRUE so that a mismatch does not print both binary
    // images.
    EXPECT_TRUE(*bytes == *plainBytes);
}

// An .xlsx list counts: 学号 姓名 性别 stay texts (0002 keeps its zeros), a figure is a number where it
// holds one (not " 7 " or "=1+1"); its titles are bold and frozen above the rows and no column is too
// narrow for its cells, as openpyxl reads them.
TEST(ListWorkbook, anXlsxListCountsWithItsFiguresUnderBoldFrozenTitles) {
    // system() gives a nonzero value when the interpreter is absent or the import fails. Either
    // way the test is skipped, not failed.
    if (std::system("/usr/bin/python3 -c 'import openpyxl' >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "/usr/bin/python3 with openpyxl is not installed";
    }
    TestSession session;
    ui::ReportList list(ui::studentColumns());
    fill(list, kRows);
    const auto target = session.dir.path() / "list.xlsx";
    // exportList is called directly, without the dialog, the status line or the event pump,
    // because only the saved layout matters here.
    ASSERT_TRUE(exportList(list, target).ok());
    // The script is found through this variable, so the test fails, and is not skipped, when it is
    // unset.
    const char* source = std::getenv("QUORVEL_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    const std::string command = "/usr/bin/python3 '" + std::string(source) + "/tests/export/read_layout.py' '" +
                                core::utf8FromPath(target) + "' 4";
    std::string output;
    // The script's standard output is collected until the end of the stream. If the script cannot
    // run, the lines taken from it stay empty or differ, and the comparisons below fail.
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
            output.append(buffer, n);
        }
        pclose(pipe);
    }
    std::istringstream lines(output);
    std::string sheet, types;
    std::getline(lines, sheet);
    std::getline(lines, types);
    // Cutting at the last tab drops the final field, which is not compared. Of what is left, A2 is
    // the frozen cell, the seven ones stand for the seven bold titles, and the empty field before
    // the cut means that no column is too narrow.
    EXPECT_EQ(sheet.substr(0, sheet.rfind('\t')), "sheet\tSheet1\tA2\t1111111\t") << "frozen, bold, none too narrow";
    // One entry per column, naming the kinds of cell found below the title. 指标分数一 holds 85.5 and
    // the text "=1+1", and 指标分数二 holds 90, -3 and the text " 7 ", so both are "ns". 总分 and 班级 hold
    // numbers alone, 1e5 among them.
    EXPECT_EQ(types, "types\ts|s|s|ns|ns|n|n");
    // Row 0 holds the titles, so this is the first student's number with its zeros still in place.
    EXPECT_EQ(readSheet1(target)[1][0], "001");
}

// The three sheets are there even for an empty list, but the title row is not. The export commands
// never save such a workbook: they refuse an empty list, as
// anEmptyListIsRefusedAndNothingIsWritten checks.
TEST(ListWorkbook, aListWithoutRowsGivesAnEmptyFirstSheetWithoutTitles) {
    ui::ReportList list(ui::studentColumns());
    const workbook::OutWorkbook book = listWorkbook(list);
    ASSERT_EQ(book.sheets.size(), 3u);
    for (const auto& sheet : book.sheets) {
        EXPECT_TRUE(sheet.rows.empty()) << sheet.name;
    }
}

// One command with the text of the class number box and the list name it should propose. The name
// is expected in the first two dialog entries only; the others do not depend on the command.
struct ProposalCase {
    const char* name;
    core::Outcome (*command)(core::CommandContext&);
    const char* classNumberBox;
    const char* listName;
};

class SaveDialogRequest : public ::testing::TestWithParam<ProposalCase> {};

// Each entry of the dialog proposes its own dated name with its own extension; the list's says which
// list it is.
TEST_P(SaveDialogRequest, proposesForEachEntryADatedNameThatSaysWhatTheFileHolds) {
    TestSession session;
    session.window.classNumberBox.setText(text::gbk(GetParam().classNumberBox));
    // No file answer is scripted, so the desktop cancels the dialog but still records the request.
    // The list is empty too, which shows that the dialog comes before the check for an empty list.
    EXPECT_TRUE(GetParam().command(session.context).isRefused()) << "no file chosen";
    ASSERT_EQ(session.desktop.fileRequests.size(), 1u);
    const auto& request = session.desktop.fileRequests[0];
    EXPECT_TRUE(request.save);
    // rfind with position 0 matches at the start only, so this checks the beginning of the filter
    // and leaves the later entries open.
    EXPECT_EQ(utf8(request.filter).rfind("EXCEL文件|*.XLS", 0), 0u) << utf8(request.filter);
    EXPECT_EQ(request.defaultExtension, ".xls");
    const std::string date = todayText();
    const std::string list = GetParam().listName;
    // The order is that of the dialog's entries. For classThree the first name is "3班学生名单_", then
    // the date, then ".xls". The class lists, the public list and the record keep their own fixed
    // names.
    const std::vector<std::string> expected = {list + "_" + date + ".xls",   list + "_" + date + ".xlsx",
                                               "各班名单_" + date + ".xlsx", "各班名单_" + date + ".pdf",
                                               "公示名单_" + date + ".pdf",  "公示名单_" + date + ".xlsx",
                                               "分班记录_" + date + ".txt"};
    std::vector<std::string> proposed;
    for (std::size_t entry = 0; entry < request.entryFileNames.size(); ++entry) {
        proposed.push_back(utf8(request.entryFileNames[entry]));
        // The extension derived for an entry and the name proposed for it come from different
        // places and must agree, or choosing an entry would suggest a file of another format.
        EXPECT_TRUE(proposed.back().ends_with(ui::entryExtension(request, static_cast<int>(entry))))
            << "entry " << entry << " of " << utf8(request.filter);
    }
    EXPECT_EQ(proposed, expected);
    EXPECT_EQ(request.fileName, request.entryFileNames.front()) << "for a desktop that shows one name";
}

// The division runs with 3 in the class number box to show that its name ignores the box. The
// class export puts the number in front, and with an empty box it falls back to a name without
// one.
INSTANTIATE_TEST_SUITE_P(Commands, SaveDialogRequest,
                         ::testing::Values(ProposalCase{"division", &runDivisionExportCommand, "3", "全部学生分班名单"},
                                           ProposalCase{"classThree", &runClassExportCommand, "3", "3班学生名单"},
                                           ProposalCase{"classBoxEmpty", &runClassExportCommand, "", "班级学生名单"}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(SaveDialogRequest, opensWhereTheRosterWasImportedFromAndThenWhereTheLastExportWent) {
    TestSession session;
    fill(session.window.divisionList, kRows);
    const std::filesystem::path exports = session.dir.path() / "exports";
    // The folder has to exist, because an export into a missing folder fails and this one must
    // succeed to be remembered.
    std::filesystem::create_directories(exports);
    // Only the folder of this path matters; the roster file itself is never created.
    session.desktop.fileAnswers.push_back(session.dir.path() / "roster.xls");
    session.desktop.fileDialog(ui::FileDialogRequest{});  // as the import window asks for the roster
    session.desktop.fileAnswers.push_back(exports / "list.xls");
    EXPECT_TRUE(runDivisionExportCommand(session.context).isDone());
    // The scripted answers are used up, so this dialog is cancelled, yet its request is recorded
    // and shows the folder it would have opened in.
    EXPECT_TRUE(runDivisionExportCommand(session.context).isRefused()) << "cancelled";
    ASSERT_EQ(session.desktop.fileRequests.size(), 3u);
    // Request 0 is the roster's own dialog. Request 1 opens in the roster's folder, and request 2
    // in the folder the export between them wrote to.
    EXPECT_EQ(session.desktop.fileRequests[1].folder, session.dir.path());
    EXPECT_EQ(session.desktop.fileRequests[2].folder, exports);
}

TEST(WorkbookExport, cancellingTheDialogDoesNothing) {
    TestSession session;
    fill(session.window.divisionList, kRows);
    // A text from earlier work is put in place, so that a status line cleared or overwritten by
    // the cancelled command would show.
    session.window.statusLine.setText(text::gbk("分班完毕！"));
    const auto before = listing(session.dir.path());
    EXPECT_TRUE(runDivisionExportCommand(session.context).isRefused());  // no answer scripted: cancelled
    EXPECT_EQ(session.desktop.fileRequests.size(), 1u);
    EXPECT_EQ(utf8(session.window.statusLine.text()), "分班完毕！");
    EXPECT_TRUE(session.desktop.messages.empty());
    // No events were let through, so the command stopped before its working phase began.
    EXPECT_EQ(session.desktop.pumps, 0);
    EXPECT_EQ(listing(session.dir.path()), before);
}

class SavedWorkbook : public ::testing::TestWithParam<const char*> {};

TEST_P(SavedWorkbook, holdsTheListAndTheStatusLineTellsTheProgress) {
    TestSession session;
    fill(session.window.classList, kRows);
    session.window.classNumberBox.setText("1");
    // The Chinese file name goes through pathFromUtf8, so saving and reading back also cover a
    // path that is not plain ASCII.
    const auto target = session.dir.path() / core::pathFromUtf8(std::string("1班") + GetParam());
    session.desktop.fileAnswers = {target};
    std::vector<std::string> statusWhilePumping;
    // The status is sampled from inside the pump, the only point where the test can see it while
    // the command is still running.
    session.desktop.onPump = [&] { statusWhilePumping.push_back(utf8(session.window.statusLine.text())); };
    EXPECT_TRUE(runClassExportCommand(session.context).isDone());

    ASSERT_FALSE(statusWhilePumping.empty()) << "the export lets events through while it runs";
    // The first sample counts: the progress text has to be set before events are first let
    // through, or the user would see the old status during the work.
    EXPECT_EQ(statusWhilePumping.front(), kExporting);
    EXPECT_EQ(utf8(session.window.statusLine.text()), kExported);
    EXPECT_TRUE(session.desktop.messages.empty());
    EXPECT_EQ(workbook::isXlsxPath(target), std::string(GetParam()) == ".xlsx");

    std::vector<std::vector<std::string>> expected = {kTitles};
    expected.insert(expected.end(), kRows.begin(), kRows.end());
    if (workbook::isXlsxPath(target)) {
        // Index 2 is the second student, after the title row, and index 5 is 总分. The other figures
        // that become numbers, such as 85.5 and 90, read the same in their shortest form and need
        // no change.
        expected[2][5] = "100000";  // 1e5 is a number; " 7 " and "=1+1" are not
    }
    EXPECT_EQ(readSheet1(target), expected);
}

// Adding 1 to the pointer skips the dot, which is not allowed in a test name: ".xls" becomes
// "xls".
INSTANTIATE_TEST_SUITE_P(Extensions, SavedWorkbook, ::testing::Values(".xls", ".xlsx"),
                         [](const auto& testCase) { return std::string(testCase.param + 1); });

// An empty list would give a workbook without a single row, and "导出完毕！" over it: refused instead.
TEST(WorkbookExport, anEmptyListIsRefusedAndNothingIsWritten) {
    for (const auto command : {&runDivisionExportCommand, &runClassExportCommand}) {
        // A new session for each command keeps the messages and the status of the first run out of
        // the second.
        TestSession session;
        session.window.statusLine.setText(text::gbk("分班完毕！"));
        const auto target = session.dir.path() / "empty.xls";
        // A file is chosen, so the refusal comes from the empty list and cannot be mistaken for a
        // cancelled dialog.
        session.desktop.fileAnswers = {target};
        EXPECT_TRUE(command(session.context).isRefused());
        ASSERT_EQ(session.desktop.messages.size(), 1u);
        EXPECT_NE(utf8(session.desktop.messages[0].text).find("没有导出"), std::string::npos)
            << utf8(session.desktop.messages[0].text);
        EXPECT_EQ(utf8(session.window.statusLine.text()), "分班完毕！");
        EXPECT_FALSE(std::filesystem::exists(target));
    }
}

TEST(WorkbookExport, anExistingFileIsReplacedWithoutAQuestion) {
    TestSession session;
    fill(session.window.divisionList, kRows);
    const auto target = session.dir.path() / "all.xls";
    // The temporary stream is closed at the end of the statement, so the old content is on disk
    // before the export starts.
    std::ofstream(target, std::ios::binary) << "old content";
    session.desktop.fileAnswers = {target};
    EXPECT_TRUE(runDivisionExportCommand(session.context).isDone());
    EXPECT_EQ(utf8(session.window.statusLine.text()), kExported);
    // Three students and the title row: the file now reads as a whole workbook, with nothing of
    // the old content left.
    EXPECT_EQ(readSheet1(target).size(), kRows.size() + 1);
}

// One failing export. The two flags describe what stands at the target beforehand, and a case sets
// at most one of them.
struct FailureCase {
    const char* name;
    int rows;
    const char* target;      // UTF-8, relative to the session's folder
    bool targetIsFolder;     // a folder stands at the target
    bool targetExists;       // a file stands at the target
    const char* reasonPart;  // part of the message after the file name
};

class FailedExport : public ::testing::TestWithParam<FailureCase> {};

TEST_P(FailedExport, namesTheFileAndTheReasonAndLeavesEverythingAsItWas) {
    const auto& c = GetParam();
    TestSession session;
    std::vector<std::vector<std::string>> rows;
    for (int i = 0; i < c.rows; ++i) {
        rows.push_back({std::to_string(i), "学生", "男", "1", "2", "3", "1"});
    }
    fill(session.window.divisionList, rows);
    const auto target = session.dir.path() / core::pathFromUtf8(c.target);
    // The folder is made at the target path itself, so the save meets a folder where the file
    // should go.
    if (c.targetIsFolder) {
        std::filesystem::create_directories(target);
    }
    if (c.targetExists) {
        std::ofstream(target, std::ios::binary) << "the earlier export";
    }
    // The listing is taken after the setup, so the folder or file made above counts as part of
    // what must remain.
    const auto before = listing(session.dir.path());
    const std::string statusBefore = session.window.statusLine.text();
    session.desktop.fileAnswers = {target};
    // The command goes through core::runCommand here, not called directly as in the other tests.
    // The outcome carries the full path, and the one message on the desktop has to contain the
    // file name.
    const core::Outcome outcome = core::runCommand(session.context, &runDivisionExportCommand);
    ASSERT_TRUE(outcome.isFailed());
    EXPECT_EQ(outcome.failure().file, target);

    ASSERT_EQ(session.desktop.messages.size(), 1u);
    const std::string message = utf8(session.desktop.messages[0].text);
    EXPECT_NE(message.find(core::utf8FromPath(target.filename())), std::string::npos) << message;
    EXPECT_NE(message.find(c.reasonPart), std::string::npos) << message;
    EXPECT_EQ(utf8(session.desktop.messages[0].title), "信息：");
    EXPECT_NE(utf8(session.window.statusLine.text()), kExported);
    EXPECT_NE(utf8(session.window.statusLine.text()), kExporting);
    // The progress text was only temporary: after a failure the line holds its earlier text again,
    // compared here in GBK on both sides.
    EXPECT_EQ(session.window.statusLine.text(), statusBefore);
    EXPECT_EQ(listing(session.dir.path()), before) << "no file made, no temporary file left";
    if (c.targetExists) {
        // The listing compares names alone, so an earlier file emptied or half overwritten is only
        // caught by its bytes.
        EXPECT_EQ(fileBytes(target), "the earlier export");
    }
}

// An .xls sheet holds 65536 rows, and 70000 students with the title row need 70001. One of the two
// long cases looks for ".xlsx" in the message, the other for the limit itself. For folderMissing
// the unchanged listing also proves that the folder was not created.
INSTANTIATE_TEST_SUITE_P(
    Cases, FailedExport,
    ::testing::Values(FailureCase{"folderMissing", 3, "没有的文件夹/全部班级.xls", false, false, "不存在"},
                      FailureCase{"targetIsAFolder", 3, "全部班级.xls", true, false, "已有同名的文件夹"},
                      FailureCase{"tooManyRowsForXls", 70000, "全部班级.xls", false, false, ".xlsx"},
                      FailureCase{"tooManyRowsOverAnEarlierFile", 70000, "全部班级.xls", false, true, "65536"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(WorkbookExport, aListTooLongForXlsSavesAsTheSuggestedXlsx) {
    TestSession session;
    std::vector<std::vector<std::string>> rows;
    for (int i = 0; i < 70000; ++i) {
        // Classes run from 1 to 9. The last row has i = 69999, and 69999 % 9 is 6, so it ends in
        // class 7.
        rows.push_back({std::to_string(i), "学生", "男", "1", "2", "3", std::to_string(i % 9 + 1)});
    }
    fill(session.window.divisionList, rows);
    const auto target = session.dir.path() / "all.xlsx";
    session.desktop.fileAnswers = {target};
    EXPECT_TRUE(runDivisionExportCommand(session.context).isDone());
    EXPECT_TRUE(session.desktop.messages.empty());
    EXPECT_EQ(utf8(session.window.statusLine.text()), kExported);
    const auto sheet = readSheet1(target);
    ASSERT_EQ(sheet.size(), 70001u);
    // The last row would be the first to go if the sheet were cut short. Its figures are whole
    // numbers, so their shortest form equals the texts put in.
    EXPECT_EQ(sheet.back(), rows.back());
}

TEST(WorkbookExport, aSecondExportStartedFromTheEventPumpIsRefused) {
    TestSession session;
    fill(session.window.divisionList, kRows);
    const auto target = session.dir.path() / "first.xls";
    // The second answer is there for the inner export to take, so a missing second.xls means that
    // it was refused and not that it had no name to save under.
    session.desktop.fileAnswers = {target, session.dir.path() / "second.xls"};
    session.desktop.onPump = [&] { EXPECT_TRUE(runClassExportCommand(session.context).isRefused()); };
    EXPECT_TRUE(runDivisionExportCommand(session.context).isDone());
    // The inner export was turned away before its dialog. The count is what proves this: the class
    // list is empty, which would also lead to a refusal, but only after the dialog had been
    // requested.
    EXPECT_EQ(session.desktop.fileRequests.size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(session.dir.path() / "second.xls"));
    EXPECT_EQ(readSheet1(target).size(), kRows.size() + 1);
    EXPECT_EQ(utf8(session.window.statusLine.text()), kExported);
}

// The import window as the import command runs it, choosing `workbook` and starting the import.
struct ImportOf : core::ImportWindowHost {
    explicit ImportOf(testing::ScriptedDesktop& d, std::filesystem::path w) : desktop(d), workbook(std::move(w)) {}
    // The order matters: the window is set up, then the answer is queued, because chooseWorkbook
    // takes it from the desktop, and the import runs on the workbook chosen. The outcome is read
    // last, once the import has ended.
    core::Outcome runModal(core::CommandContext& context) override {
        import::ImportWindow window(context);
        window.created();
        desktop.fileAnswers.push_back(workbook);
        window.chooseWorkbook();
        window.runImport();
        return window.commandOutcome();
    }
    // Held by reference, so the session that owns the desktop must outlive this host.
    testing::ScriptedDesktop& desktop;
    std::filesystem::path workbook;
};

// Two digits make one byte: "e5bca0" becomes the three UTF-8 bytes of 张. An odd digit at the end
// is ignored, an empty text stays empty, and stoi throws on a pair that does not begin with a hex
// digit.
std::string fromHex(const std::string& hex) {
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return out;
}

TEST(WorkbookExport, theTemplatesDivisionReadsBackInXlrdAsTextCells) {
    if (std::system("/usr/bin/python3 -c 'import xlrd' >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "/usr/bin/python3 with xlrd is not installed";
    }
    const char* source = std::getenv("QUORVEL_SOURCE_DIR");
    ASSERT_NE(source, nullptr);

    TestSession session;
    const auto roster = session.dir.path() / "roster.xls";
    const std::string image = workbook::rosterTemplateImage();
    // The template is written out as an ordinary file, so the import reads it from disk like a
    // user's roster.
    std::ofstream(roster, std::ios::binary).write(image.data(), static_cast<std::streamsize>(image.size()));
    ImportOf importer(session.desktop, roster);
    // The context keeps a plain pointer, so the importer has to live until the import command has
    // returned.
    session.context.importWindow = &importer;
    EXPECT_TRUE(import::runImportCommand(session.context).isDone());
    // Queued before the division runs, as the command takes its input from the desktop's scripted
    // answers.
    session.desktop.inputAnswers = {"4"};
    EXPECT_TRUE(division::runDivisionCommand(session.context).isDone());
    const auto& list = session.window.divisionList;
    ASSERT_EQ(list.rowCount(), 200);

    const auto target = session.dir.path() / core::pathFromUtf8("全部班级.xls");
    session.desktop.fileAnswers = {target};
    EXPECT_TRUE(runDivisionExportCommand(session.context).isDone());
    ASSERT_EQ(utf8(session.window.statusLine.text()), kExported);

    const auto dump = session.dir.path() / "dump.txt";
    // The quotes keep blanks in the paths from splitting the arguments. The output goes to a file,
    // so system() can report the script's exit status by itself.
    const std::string command = "/usr/bin/python3 '" + std::string(source) + "/tests/export/read_sheet1.py' '" +
                                core::utf8FromPath(target) + "' > '" + core::utf8FromPath(dump) + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;

    std::istringstream lines(fileBytes(dump));
    std::string line;
    std::getline(lines, line);
    // The 200 students and the title row, by seven columns.
    EXPECT_EQ(line, "size\t201\t7");
    std::vector<std::vector<std::string>> cells(201, std::vector<std::string>(7));
    int textCells = 0;
    while (std::getline(lines, line)) {
        int row = 0;
        int column = 0;
        int ctype = 0;
        char hex[4096] = {};
        // Three conversions are enough because a cell with an empty text has no hex digits for %s
        // to read; hex then stays empty from its initialiser. The width 4095 leaves one byte of
        // the buffer for the terminating zero.
        ASSERT_EQ(std::sscanf(line.c_str(), "%d\t%d\t%d\t%4095s", &row, &column, &ctype, hex) >= 3, true) << line;
        // This has to stop the test, since row and column index the grid below.
        ASSERT_TRUE(row >= 0 && row < 201 && column >= 0 && column < 7) << line;
        // Cell type 1 is xlrd's text cell; a number would be 2.
        EXPECT_EQ(ctype, 1) << "xlrd sees no text cell at row " << row << " column " << column;
        textCells += ctype == 1;
        cells[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)] = fromHex(hex);
    }
    // The cells are counted because one that is absent from the dump would otherwise look like an
    // empty text: 201 times 7 is 1407.
    EXPECT_EQ(textCells, 201 * 7);
    EXPECT_EQ(cells[0], kTitles);
    for (int r = 0; r < list.rowCount(); ++r) {
        for (int c = 0; c < 7; ++c) {
            // List row r is sheet row r + 1, below the titles. The list holds GBK and the dump
            // UTF-8, so the list's text is converted for the comparison.
            EXPECT_EQ(cells[static_cast<std::size_t>(r) + 1][static_cast<std::size_t>(c)], utf8(list.cellText(r, c)))
                << "row " << r << " column " << c;
        }
    }
    // The names are the template's own, independently of our lists.
    std::multiset<std::string> exportedNames;
    // The division changes the order of the students, and two may share a name. A multiset ignores
    // the order but still counts repeated names.
    for (std::size_t r = 1; r < cells.size(); ++r) {
        exportedNames.insert(cells[r][1]);
    }
    std::multiset<std::string> templateNames;
    // The rows are copied, so they do not depend on how long the workbook they come from lives.
    const auto templateRows = workbook::rosterTemplateWorkbook().sheets.front().rows;
    for (std::size_t r = 1; r < templateRows.size(); ++r) {
        templateNames.insert(templateRows[r][1].text);
    }
    EXPECT_EQ(exportedNames, templateNames);
    EXPECT_TRUE(std::all_of(exportedNames.begin(), exportedNames.end(), [](const std::string& name) {
        // Common Chinese characters take three bytes in UTF-8, and the first of these is 0xE0 or
        // more. Without the cast a signed char would be negative and the comparison would fail.
        // The test for an empty name comes first, as such a name has no byte to look at.
        return !name.empty() && static_cast<unsigned char>(name[0]) >= 0xE0;
    })) << "every name is Chinese";
}

}  // namespace
}  // namespace quorvel::exporting
