// The import window's handlers and the import run, driven headless over real workbooks.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "core/Paths.h"
#include "import/CellText.h"
#include "import/ImportWindow.h"
#include "import/SheetConnection.h"
#include "workbook/write/WorkbookWriter.h"
#include "support/TestSession.h"
#include "tables/DataFiles.h"
#include "text/Convert.h"

namespace quorvel::import {
namespace {

using testing::TestSession;
using testing::utf8;
using workbook::OutCell;

// Writes the template image in binary mode, so no byte is changed by newline translation. The
// stream is a temporary that ends with its statement, which flushes and closes the file before the
// path goes back to a caller that will open it.
std::filesystem::path writeTemplate(const std::filesystem::path& path) {
    const std::string image = workbook::rosterTemplateImage();
    std::ofstream(path, std::ios::binary).write(image.data(), static_cast<std::streamsize>(image.size()));
    return path;
}

// Saves a workbook of one sheet. The default name is the one the import run looks for, so a test
// passes another name just to leave that sheet out. The check is an EXPECT because an ASSERT
// cannot be used in a function that returns a value.
std::filesystem::path writeSheet(const std::filesystem::path& path, std::vector<std::vector<OutCell>> rows,
                                 std::string sheetName = "Sheet1") {
    workbook::OutWorkbook book;
    book.sheets = {{std::move(sheetName), std::move(rows)}};
    EXPECT_TRUE(workbook::saveWorkbook(book, path).ok());
    return path;
}

// Converts the listed titles to UTF-8, so that tests can compare them with the literals in this
// source.
std::vector<std::string> titles(const ImportWindow& window) {
    std::vector<std::string> out;
    for (const auto& item : window.columnList) {
        out.push_back(utf8(item.text));
    }
    return out;
}

// Opens the window as the import command does (roster table closed), chooses `workbook`.
struct OpenWindow {
    // The order counts: created() opens the roster table first, and the answer must be queued
    // before chooseWorkbook() asks for a file. The session is held by reference, so it has to
    // outlive this object.
    explicit OpenWindow(TestSession& s, const std::filesystem::path& workbook) : session(s), window(s.context) {
        window.created();
        session.desktop.fileAnswers.push_back(workbook);
        window.chooseWorkbook();
    }
    // Reads a text field of the record with the zero-based number `record`, so 199 is the last of
    // 200. The call moves the store's current record. The name is given in UTF-8 and looked up in
    // GBK; a value that is not a string makes std::get throw, which fails the test.
    std::string field(int record, const char* name) {
        session.store.goToFirst();
        session.store.skip(record);
        const auto value = session.store.read(text::gbk(name));
        return utf8(std::get<std::string>(value));
    }
    TestSession& session;
    ImportWindow window;
};

TEST(ImportWindow, createdHidesTheProgressAndOpensTheRosterTable) {
    TestSession session;
    ImportWindow window(session.context);
    window.created();
    EXPECT_FALSE(window.progressVisible);
    // The box holds the path as GBK text, so it is turned back into a path before the comparison.
    EXPECT_EQ(core::pathFromGbk(window.tablePathBox.text()), session.context.paths.roster());
    EXPECT_TRUE(session.store.isCurrent(session.context.paths.roster()));
    std::vector<std::string> fields;
    for (const auto& name : window.fieldList) {
        fields.push_back(utf8(name));
    }
    EXPECT_EQ(fields, (std::vector<std::string>{"学号", "姓名", "性别", "指标分数一", "指标分数二", "总分", "班级"}));
}

TEST(ImportWindow, selectingAFieldTriesItAsATablePathAndGivesTheSameNamesBack) {
    TestSession session;
    ImportWindow window(session.context);
    window.created();
    const auto before = window.fieldList;
    // Item 0 is 学号, which is no table file. The failed attempt must leave the roster table open,
    // or the import that follows would have nothing to write to.
    window.onFieldSelected(0);
    EXPECT_EQ(window.fieldList, before);
    EXPECT_EQ(window.selectedField, -1);
    EXPECT_TRUE(session.store.isCurrent(session.context.paths.roster()));
}

TEST(ImportWindow, theTemplateListsItsSixTitlesCheckedAndImports200Records) {
    TestSession session;
    OpenWindow open(session, writeTemplate(session.dir.path() / "roster.xls"));
    ASSERT_EQ(session.desktop.fileRequests.size(), 1u);
    // rfind with start position 0 can match only at the beginning, so this asks whether the filter
    // starts with that entry.
    EXPECT_EQ(utf8(session.desktop.fileRequests[0].filter).rfind("所有支持的名册|*.xls;*.xlsx;*.csv|", 0), 0u)
        << "every kind the import reads is listed at first";
    EXPECT_FALSE(open.window.needsColumnList()) << "the template keeps the designed window";
    EXPECT_EQ(titles(open.window),
              (std::vector<std::string>{"学号", "姓名", "性别", "指标分数一", "指标分数二", "总分"}));
    for (std::size_t i = 0; i < open.window.columnList.size(); ++i) {
        EXPECT_TRUE(open.window.columnList[i].checked);
        // The item's data is the column number counted from 1: 学号 at index 0 carries 1 and 总分 at
        // index 5 carries 6.
        EXPECT_EQ(open.window.columnList[i].data, static_cast<int>(i) + 1);
    }
    // Animation is switched on for this run; the sleep total checked below comes from the test
    // desktop's own count.
    session.context.animate = true;
    open.window.runImport();
    EXPECT_TRUE(open.window.destroyed);
    EXPECT_TRUE(open.window.startEnabled);
    EXPECT_EQ(open.window.progressPosition, 100);
    EXPECT_EQ(session.desktop.sleptMs, 1000);
    EXPECT_EQ(utf8(open.window.progressCaption.text()), "正在导入数据，请稍等……");
    // The success is told by the import command once the staging is written too.
    EXPECT_TRUE(session.desktop.messages.empty());
    EXPECT_EQ(session.window.importedRecords, 200);
    EXPECT_EQ(session.store.recordCount(), 200);
    // The first and last records are read to show that the rows keep the order of the sheet.
    EXPECT_EQ(open.field(0, "学号"), "001");
    EXPECT_EQ(open.field(199, "学号"), "200");
    // 班级 is a field of the table but not a title of the template, so no column fills it.
    EXPECT_EQ(open.field(0, "班级"), "");
    EXPECT_FALSE(open.field(0, "总分").empty());
}

TEST(ImportWindow, selectionButtonsActOnTheColumnList) {
    TestSession session;
    OpenWindow open(session, writeTemplate(session.dir.path() / "roster.xls"));
    // With one item unchecked beforehand, invert has to turn items both ways. From a fully checked
    // list it could not be told from deselectAll.
    open.window.columnList[1].checked = false;
    open.window.invert();
    EXPECT_FALSE(open.window.columnList[0].checked);
    EXPECT_TRUE(open.window.columnList[1].checked);
    open.window.deselectAll();
    for (const auto& item : open.window.columnList) EXPECT_FALSE(item.checked);
    open.window.selectAll();
    for (const auto& item : open.window.columnList) EXPECT_TRUE(item.checked);
}

TEST(ImportWindow, anUnreadableWorkbookGivesOneCheckedEmptyItemAndConnectionFails) {
    TestSession session;
    const auto bad = session.dir.path() / "bad.xls";
    std::ofstream(bad) << "not a workbook";
    OpenWindow open(session, bad);
    // A failed read still leaves one item, checked and numbered 1. The failure is not reported
    // while choosing the file; the message comes when runImport tries to connect.
    ASSERT_EQ(open.window.columnList.size(), 1u);
    EXPECT_EQ(open.window.columnList[0].text, "");
    EXPECT_EQ(open.window.columnList[0].data, 1);
    EXPECT_TRUE(open.window.columnList[0].checked);
    open.window.runImport();
    ASSERT_EQ(session.desktop.messages.size(), 1u);
    EXPECT_EQ(utf8(session.desktop.messages[0].text), "连接失败");
    EXPECT_EQ(utf8(session.desktop.messages[0].title), "信息：");
    EXPECT_EQ(open.window.outcome(), ImportWindow::Outcome::ConnectionFailed);
    EXPECT_EQ(session.store.recordCount(), 0);
    EXPECT_TRUE(open.window.destroyed);
}

TEST(ImportWindow, aWorkbookWithoutSheet1ListsItsTitlesButImportsNothingAndSaysSo) {
    TestSession session;
    OpenWindow open(session, writeSheet(session.dir.path() / "other.xls",
                                        {{OutCell::ofText("学号")}, {OutCell::ofText("001")}}, "名单"));
    // The titles are listed although the sheet is called 名单, while the run insists on Sheet1. A
    // filled column list therefore does not promise that anything will be imported.
    EXPECT_EQ(titles(open.window), (std::vector<std::string>{"学号"}));
    open.window.runImport();
    ASSERT_EQ(session.desktop.messages.size(), 1u);
    EXPECT_EQ(utf8(session.desktop.messages[0].text), "工作簿中没有名为Sheet1的工作表，未导入任何记录。");
    EXPECT_EQ(session.store.recordCount(), 0);
}

TEST(ImportWindow, cellsArriveAsTextAndColumnsMatchFieldsByTitleExactly) {
    TestSession session;
    const std::string longName = "a一二三四五六七八九十";  // 21 bytes in GBK
    OpenWindow open(
        session,
        writeSheet(session.dir.path() / "values.xls",
                   {{OutCell::ofText("学号 "), OutCell::ofText("姓名"), OutCell::ofText("指标分数一"),
                     OutCell::ofText("总分")},
                    {OutCell::ofText("7"), OutCell::ofText(longName), OutCell::ofNumber(90), OutCell::ofNumber(85.5)},
                    {},
                    {OutCell::ofText("9"), OutCell{}, OutCell::ofNumber(-3), OutCell{}}}));
    open.window.runImport();
    // The title row makes no record, so four sheet rows give three.
    ASSERT_EQ(session.store.recordCount(), 3);  // the empty row in between counts
    EXPECT_EQ(open.field(0, "学号"), "") << "a title with a trailing blank names no field";
    // The leading letter takes 1 byte and each Chinese character 2. Nine characters end at byte
    // 19, and the tenth would end at 21, so it is dropped whole and 19 bytes remain.
    EXPECT_EQ(open.field(0, "姓名"), "a一二三四五六七八九") << "cut to 20 bytes at a character boundary";
    EXPECT_EQ(open.field(0, "指标分数一"), "90");
    EXPECT_EQ(open.field(0, "总分"), "85.5");
    EXPECT_EQ(open.field(1, "姓名"), "");
    // The row after the empty one is record 2, which shows that the blank row did not shift later
    // values into its place.
    EXPECT_EQ(open.field(2, "指标分数一"), "-3");
    EXPECT_EQ(open.field(2, "总分"), "");
}

TEST(ImportWindow, everyItemUncheckedStillAddsOneEmptyRecordPerRow) {
    TestSession session;
    OpenWindow open(session, writeTemplate(session.dir.path() / "roster.xls"));
    // The check marks decide which columns are written, not how many records are added: the 200
    // rows still give 200 records, with the fields left empty.
    open.window.deselectAll();
    open.window.runImport();
    EXPECT_EQ(session.store.recordCount(), 200);
    EXPECT_EQ(open.field(5, "学号"), "");
}

TEST(ImportWindow, pathsHoldingOdbcSeparatorsImportCorrectly) {
    TestSession session;
    // These characters have a meaning in an ODBC connection string: a semicolon ends an attribute,
    // an equals sign separates name from value, and braces enclose a value. Written without
    // braces, the file name below would read as a second Driver attribute.
    const auto folder = session.dir.path() / "a;b=c}d {e}";
    std::filesystem::create_directories(folder);
    OpenWindow open(session, writeTemplate(folder / "x;Driver=evil.xls"));
    open.window.runImport();
    EXPECT_EQ(session.store.recordCount(), 200);
}

#ifndef _WIN32
// A program folder unpacked from an archive made on a Chinese Windows keeps its GBK bytes, which are
// no UTF-8: the roster table beside the program opens through the table-path box all the same, and
// a roster in that folder imports.
TEST(ImportWindow, aProgramFolderWhoseNameIsNotUtf8StillImports) {
    TestSession session;
    // On POSIX systems a path keeps these bytes as they are, whereas Windows would convert the
    // narrow string.
    const std::filesystem::path folder = session.dir.path() / std::string("\xB7\xD6\xB0\xE0");  // 分班 in GBK
    std::filesystem::create_directories(folder);
    // The paths point into the GBK folder, while the window, desktop and store are those of the
    // session, so the results can still be read from the session. OpenWindow is not used because
    // it takes the session's own context.
    core::CommandContext context{session.window,   session.desktop, session.store, tables::DataPaths{folder},
                                 folder / "h.ini", nullptr,         false};
    // The roster table has to exist in the new folder before created() opens it.
    tables::createMissingDataFiles(context.paths, [] { return workbook::rosterTemplateImage(); });
    ImportWindow window(context);
    window.created();
    EXPECT_TRUE(session.store.isCurrent(context.paths.roster()));
    session.desktop.fileAnswers.push_back(writeTemplate(folder / "roster.xls"));
    window.chooseWorkbook();
    ASSERT_EQ(window.columnList.size(), 6u);
    window.runImport();
    EXPECT_EQ(window.outcome(), ImportWindow::Outcome::Imported);
    EXPECT_EQ(window.importedRows(), 200);
    EXPECT_EQ(session.store.recordCount(), 200);
}
#endif

// `value` is empty where the attribute is missing or its braces are malformed.
struct AttributeCase {
    const char* connection;
    const char* name;
    std::optional<std::string> value;
};

TEST(SheetConnection, attributesParseBackByOdbcRules) {
    // The rows fix the reading rules: within braces a doubled closing brace stands for one and a
    // semicolon is plain text, names match whatever their case, and an unclosed brace or text
    // after the closing one gives no value.
    const AttributeCase cases[] = {
        {"ODBC;DBQ={C:\\a;b=c}}d.xls};Driver={Microsoft Excel Driver (*.xls)}; ", "DBQ", "C:\\a;b=c}d.xls"},
        {"ODBC;DBQ={x};Driver={Microsoft Excel Driver (*.xls)}; ", "driver", "Microsoft Excel Driver (*.xls)"},
        {"ODBC;DBQ=plain.xls;", "dbq", "plain.xls"},
        {"ODBC;DBQ={unclosed", "DBQ", std::nullopt},
        {"ODBC;DBQ={a}b;", "DBQ", std::nullopt},
        {"ODBC;UID=x;", "DBQ", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(connectionAttribute(c.connection, c.name), c.value) << c.connection;
    }
    EXPECT_EQ(connectionText("C:\\r}.xls"), "ODBC;DBQ={C:\\r}}.xls};Driver={Microsoft Excel Driver (*.xls)}; ");
    // A round trip: the closing brace is doubled on writing and halved on reading, and the inner
    // DBQ=y stays part of the path instead of starting another attribute.
    EXPECT_EQ(connectionAttribute(connectionText("D:\\x;DBQ=y}.xls"), "DBQ"), "D:\\x;DBQ=y}.xls");
}

TEST(CellText, valuesBecomeTheTextsTheImportWrites) {
    using workbook::Cell;
    auto cell = [](Cell::Type type) {
        Cell c;
        c.type = type;
        return c;
    };
    Cell number = cell(Cell::Type::Number);
    number.number = 90;
    EXPECT_EQ(cellText(number), "90");
    number.number = 85.5;
    EXPECT_EQ(cellText(number), "85.5");
    // This number has 14 digits, one more than the 13 significant digits of the general formatter,
    // so that formatter's precision would not be enough for it.
    number.number = 20230101001234.0;
    EXPECT_EQ(cellText(number), "20230101001234") << "whole numbers keep every digit";
    Cell truth = cell(Cell::Type::Boolean);
    truth.boolean = true;
    EXPECT_EQ(utf8(cellText(truth)), "真");
    EXPECT_EQ(cellText(cell(Cell::Type::Empty)), "");
    // The time is written down to its last part that is not zero, with the zero parts before it
    // kept. Five past midnight gives 0时5分, nine seconds past gives 0时0分9秒, and midnight itself
    // gives the date alone.
    const struct {
        workbook::DateTime value;
        const char* text;
    } dates[] = {{{2020, 8, 24, 0, 0, 0}, "2020年8月24日"},
                 {{2020, 8, 24, 7, 0, 0}, "2020年8月24日7时"},
                 {{2020, 8, 24, 0, 5, 0}, "2020年8月24日0时5分"},
                 {{2020, 8, 24, 0, 0, 9}, "2020年8月24日0时0分9秒"}};
    for (const auto& d : dates) {
        Cell date = cell(Cell::Type::DateTime);
        date.dateTime = d.value;
        EXPECT_EQ(utf8(cellText(date)), d.text);
    }
}

// Scores are written without the general number formatter; whatever the shortcut takes must come out
// as that formatter (13 significant digits) writes it, at the edges of the shortcut too.
TEST(CellText, fractionalNumbersReadAsTheGeneralFormatterWritesThem) {
    using workbook::Cell;
    Cell number;
    number.type = Cell::Type::Number;
    // The values sit around the limits of 13 digits and of double. For example, 0.1 + 0.2 is
    // stored slightly above 0.3 and must still read as 0.3, while 4503599627370495.5 lies just
    // below 2^52, from where doubles have no fractions.
    const double cases[] = {0.5,
                            -0.5,
                            85.5,
                            92.25,
                            -170.75,
                            0.1,
                            0.3,
                            1.05,
                            2.675,
                            0.0001,
                            0.00015,
                            0.00001,
                            1e-5,
                            123456789012.5,
                            999999999999.9,
                            9999999999999.5,
                            99999999999.99,
                            1.0 / 3,
                            2.0 / 3,
                            0.1 + 0.2,
                            1e12 + 0.5,
                            -1e12 - 0.25,
                            4503599627370495.5,
                            1.0000000000001,
                            0.30000000000001,
                            1e15 + 0.5,
                            12345.678901234567,
                            -0.0001,
                            0.00012345};
    for (const double value : cases) {
        // The expected text comes from the formatter itself, so this test pins the agreement of
        // the two and not a particular spelling.
        number.number = value;
        EXPECT_EQ(cellText(number), text::fromNumber(value)) << value;
    }
    // Every hundredth and a spread of quarters, also negative, as a roster's scores are.
    for (int i = -30000; i <= 30000; ++i) {
        // For i = 1 the four values are 0.01, 0.375, 1.1 and 0.0001. The multiples of 1.1 add
        // products that carry binary rounding errors.
        for (const double value : {i / 100.0, i / 4.0 + 0.125, i * 1.1, i / 10000.0}) {
            // Whole numbers are left out because they keep all their digits by a rule of their
            // own, tested above.
            if (value == std::trunc(value)) {
                continue;
            }
            number.number = value;
            // ASSERT stops at the first mismatch; an EXPECT could report up to 240,004 of them.
            ASSERT_EQ(cellText(number), text::fromNumber(value)) << value;
        }
    }
}

}  // namespace
}  // namespace quorvel::import
