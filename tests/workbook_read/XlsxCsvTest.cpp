// .xlsx parts and .csv text built in code, format detection, file errors and the limits.

#include <gtest/gtest.h>
#include <unistd.h>

#include <bit>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "text/Gb18030.h"
#include "workbook/read/ReaderInternal.h"
#include "workbook/read/WorkbookReader.h"
#include "workbook_read/WorkbookFixtures.h"

namespace quorvel::workbook {
namespace {

using namespace fixtures;

// Builds .xlsx packages and .csv bytes in memory, passes them to readWorkbookBytes and compares
// the resulting sheet, or the error and its message, with what is expected. The .xlsx half moves
// from cell types and package layout to damage, limits and the loading of libzip; the .csv half
// covers number recognition, quoting and encodings; format detection, files on disk and date
// serials close the run. Successful reads mostly pass through firstSheet, which returns a copy, so
// the ReadResult may be a temporary, and an empty Sheet where there is none, so a failed read is
// reported without indexing an empty vector. The tests share no state, and rows and columns in the
// checks count from 0.
Sheet firstSheet(const ReadResult& result) {
    EXPECT_TRUE(result.ok()) << result.message;
    EXPECT_FALSE(result.workbook.sheets.empty());
    return result.workbook.sheets.empty() ? Sheet() : result.workbook.sheets[0];
}

// Failures inside this helper are reported at its own lines, so the position is added to the
// message to tell one call from another. Type and text are checked separately and neither stops
// the test, so a wrong type still shows the text that was read.
void expectText(const Sheet& sheet, int row, int column, std::string_view text) {
    const Cell& cell = sheet.cell(row, column);
    EXPECT_EQ(cell.type, Cell::Type::Text) << "at " << row << "," << column;
    EXPECT_EQ(cell.text, text) << "at " << row << "," << column;
}

// EXPECT_DOUBLE_EQ lets values differ by up to 4 units in the last place. That is enough for cell
// placement and type; exact rounding is checked bit for bit in
// everyPlainDecimalIsTheNearestDouble.
void expectNumber(const Sheet& sheet, int row, int column, double value) {
    const Cell& cell = sheet.cell(row, column);
    EXPECT_EQ(cell.type, Cell::Type::Number) << "at " << row << "," << column;
    EXPECT_DOUBLE_EQ(cell.number, value) << "at " << row << "," << column;
}

// ---- .xlsx ----------------------------------------------------------------------------------------

TEST(Xlsx, everyCellTypeAndFormulaResultsBesideTheirFormulas) {
    // A cell's s attribute is a 0-based index into cellXfs: s="1" leads to format 164, the custom
    // year and month format, and s="2" to the built-in 22. If the cellStyleXfs entry were counted
    // too, the indexes would shift by one: s="1" would reach format 0 and A3 would come out as a
    // plain number, while s="0" would reach format 14 and turn D3 into a date.
    const std::string styles =
        "<numFmts count=\"1\"><numFmt numFmtId=\"164\" formatCode=\"yyyy&quot;年&quot;m&quot;月&quot;\"/></numFmts>"
        "<cellStyleXfs count=\"1\"><xf numFmtId=\"14\"/></cellStyleXfs>"  // not cellXfs: must not count
        "<cellXfs count=\"3\"><xf numFmtId=\"0\"/><xf numFmtId=\"164\"/><xf numFmtId=\"22\"/></cellXfs>";
    // Row 1 holds shared strings, numbers and formula results, row 2 booleans, an error, an inline
    // string and a formula without a value, and row 3 dates. A3 and D3 store the same 45536 and
    // differ only in style, so the style alone makes one a date.
    const std::string rows =
        "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\"><v>90</v></c><c r=\"C1\"><v>85.5</v></c>"
        "<c r=\"D1\"><f>B1+C1</f><v>175.5</v></c><c r=\"E1\" t=\"str\"><f>A1&amp;\"同学\"</f><v>张三同学</v></c></row>"
        "<row r=\"2\"><c r=\"A2\" t=\"b\"><v>1</v></c><c r=\"B2\" t=\"b\"><v>0</v></c>"
        "<c r=\"C2\" t=\"e\"><f>1/0</f><v>#DIV/0!</v></c><c r=\"D2\" "
        "t=\"inlineStr\"><is><r><t>内</t></r><r><t>联</t></r>"
        "<rPh><t>ない</t></rPh></is></c><c r=\"E2\"><f>SUM(Z1:Z9)</f></c></row>"
        "<row r=\"3\"><c r=\"A3\" s=\"1\"><v>45536</v></c><c r=\"B3\" s=\"2\"><v>45536.35434027778</v></c>"
        "<c r=\"C3\" t=\"d\"><v>2024-09-01T08:30:15</v></c><c r=\"D3\" s=\"0\"><v>45536</v></c>"
        "<c r=\"E3\" t=\"s\"><v>1</v></c></row>";
    // The second list is the shared string table: index 0 is used by A1 and index 1, with the
    // escape, by E3.
    const ReadResult result = readWorkbookBytes(buildXlsx({{"Sheet1", rows}}, {"张三", "a_x000D_b"}, styles), "t.xlsx");
    const Sheet sheet = firstSheet(result);
    expectText(sheet, 0, 0, "张三");
    expectNumber(sheet, 0, 1, 90);
    // 175.5 is the v stored beside the formula, not a calculation: E2, which has a formula and no
    // v, stays empty.
    expectNumber(sheet, 0, 3, 175.5);
    expectText(sheet, 0, 4, "张三同学");
    EXPECT_EQ(sheet.cell(1, 0).type, Cell::Type::Boolean);
    EXPECT_TRUE(sheet.cell(1, 0).boolean);
    EXPECT_FALSE(sheet.cell(1, 1).boolean);
    EXPECT_EQ(sheet.cell(1, 2).type, Cell::Type::Error);
    EXPECT_EQ(sheet.cell(1, 2).text, "#DIV/0!");
    expectText(sheet, 1, 3, "内联");                      // runs joined, phonetic text left out
    EXPECT_EQ(sheet.cell(1, 4).type, Cell::Type::Empty);  // a formula with no stored result
    EXPECT_EQ(sheet.cell(2, 0).type, Cell::Type::DateTime);
    EXPECT_EQ(sheet.cell(2, 0).dateTime, (DateTime{2024, 9, 1, 0, 0, 0}));
    // The fraction is the time of day: 0.35434027778 x 86400 gives 30615 seconds, which is 8 h 30
    // min 15 s.
    EXPECT_EQ(sheet.cell(2, 1).dateTime, (DateTime{2024, 9, 1, 8, 30, 15}));
    EXPECT_EQ(sheet.cell(2, 2).type, Cell::Type::DateTime);
    EXPECT_EQ(sheet.cell(2, 2).dateTime, (DateTime{2024, 9, 1, 8, 30, 15}));
    expectNumber(sheet, 2, 3, 45536);
    expectText(sheet, 2, 4, "a\rb");  // _x000D_ is the escaped carriage return
}

TEST(Xlsx, cellsWithoutReferencesPrefixedElementsAnd1904) {
    // A writer that leaves out r= and puts the main namespace under a prefix.
    const std::string main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
    const std::string relNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    const std::string pkg = "http://schemas.openxmlformats.org/package/2006/relationships";
    // Positions without r follow from order: the first row's two cells land on A1 and B1. Row 4
    // jumps ahead to C4, and the cell after it continues from there to D4, checked below as row 3,
    // column 3.
    const std::string sheetXml = "<x:worksheet xmlns:x=\"" + main +
                                 "\"><x:sheetData><x:row><x:c><x:v>1</x:v></x:c><x:c t=\"inlineStr\"><x:is><x:t>b"
                                 "</x:t></x:is></x:c></x:row><x:row r=\"4\"><x:c r=\"C4\"><x:v>3</x:v></x:c><x:c>"
                                 "<x:v>4</x:v></x:c></x:row></x:sheetData></x:worksheet>";
    // The workbook is reached through _rels/.rels at an absolute target outside xl/. Targets in
    // its own relationships are relative to book/, so "../sheets/./one.xml" must resolve to
    // sheets/one.xml. The list has no chart.xml and the hyperlink points outside the package, so
    // following either of them would make the read fail.
    const std::string file = buildZip({
        {"_rels/.rels", "<Relationships xmlns=\"" + pkg + "\"><Relationship Id=\"a\" Type=\"" + relNs +
                            "/officeDocument\" Target=\"/book/main.xml\"/></Relationships>"},
        {"book/main.xml", "<x:workbook xmlns:x=\"" + main + "\" xmlns:r=\"" + relNs +
                              "\"><x:workbookPr date1904=\"true\"/><x:sheets><x:sheet name=\"图表\" sheetId=\"1\" "
                              "r:id=\"c\"/><x:sheet name=\"数据\" sheetId=\"2\" r:id=\"s\"/></x:sheets></x:workbook>"},
        {"book/_rels/main.xml.rels",
         "<Relationships xmlns=\"" + pkg + "\"><Relationship Id=\"s\" Type=\"" + relNs +
             "/worksheet\" Target=\"../sheets/./one.xml\"/><Relationship Id=\"c\" Type=\"" + relNs +
             "/chartsheet\" Target=\"chart.xml\"/><Relationship Id=\"x\" Type=\"" + relNs +
             "/hyperlink\" Target=\"http://example.invalid/\" TargetMode=\"External\"/></Relationships>"},
        {"sheets/one.xml", sheetXml},
    });
    const ReadResult result = readWorkbookBytes(file, "prefixed.xlsx");
    ASSERT_TRUE(result.ok()) << result.message;
    ASSERT_EQ(result.workbook.sheets.size(), 1u);  // the chart sheet is left out
    // A reference into result, so result has to outlive every use of sheet.
    const Sheet& sheet = result.workbook.sheets[0];
    EXPECT_EQ(sheet.name(), "数据");
    expectNumber(sheet, 0, 0, 1);
    expectText(sheet, 0, 1, "b");
    expectNumber(sheet, 3, 2, 3);
    expectNumber(sheet, 3, 3, 4);
    // Rows 2 and 3 are absent from the XML but still count: the row count is the last used row
    // index plus one, here 3 + 1.
    EXPECT_EQ(sheet.rowCount(), 4);
    EXPECT_EQ(sheet.columnCount(), 4);
}

// The 1904 calendar starts 1462 days after the 1900 one, so 44074 here is the day that 45536 gives
// in the first test: 44074 + 1462 = 45536. The last argument of buildXlsx switches the workbook to
// that calendar.
TEST(Xlsx, dateMode1904MovesTheDay) {
    const std::string styles = "<cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/></cellXfs>";
    const Sheet sheet = firstSheet(readWorkbookBytes(
        buildXlsx({{"S", "<row r=\"1\"><c r=\"A1\" s=\"1\"><v>44074</v></c></row>"}}, {}, styles, true), "m.xlsx"));
    EXPECT_EQ(sheet.cell(0, 0).dateTime, (DateTime{2024, 9, 1, 0, 0, 0}));
}

// Writers' habits met in real files: each used to make a readable workbook fail or read wrong.
TEST(Xlsx, quirksOfRealWritersReadAsTheApplicationReadsThem) {
    const std::string main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
    const std::string relNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    // Whitespace at the ends of a t element counts only with xml:space="preserve", and this is
    // decided for each t by itself. In the last entry the first run keeps "a " and the second is
    // trimmed to "b", so they join as "a b"; trimming after the join would not show the
    // difference, but keeping both would give two spaces.
    const std::string sst =
        "<sst xmlns=\"" + main +
        "\"><si><t>  trimmed  </t></si><si><t xml:space=\"preserve\">  kept  </t></si>"
        "<si><t>&#10;</t></si><si><r><t xml:space=\"preserve\">a </t></r><r><t> b</t></r></si></sst>";
    // F1 claims to be an inline string yet carries its text in v instead of is, and the text must
    // still be found.
    const std::string sheet = "<worksheet xmlns=\"" + main +
                              "\"><sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v>"
                              "</c><c r=\"C1\" t=\"s\"><v>2</v></c><c r=\"D1\" t=\"s\"><v>3</v></c>"
                              "<c r=\"E1\" t=\"s\"><v></v></c>"  // empty index: blank
                              "<c r=\"F1\" t=\"inlineStr\"><v>in v</v></c></row></sheetData></worksheet>";
    // The entries must be found although the names use backslashes and the relationships imply
    // forward slashes. The list has no _rels/.rels, so the workbook part has to be found without
    // one, and its elements carry no spreadsheet namespace.
    const std::string file = buildZip({
        {"xl\\workbook.xml",  // stored with backslashes
         "<workbook xmlns:r=\"" + relNs +
             "\"><sheets><sheet name=\"S\" r:id=\"a\"/><sheet name=\"Module\" r:id=\"\"/></sheets></workbook>"},
        {"xl\\_rels\\workbook.xml.rels", "<Relationships><Relationship Id=\"a\" Type=\"" + relNs +
                                             "/worksheet\" Target=\"s.xml\"/><Relationship Id=\"b\" "
                                             "Type=\"" +
                                             relNs + "/sharedStrings\" Target=\"sst.xml\"/></Relationships>"},
        {"xl\\s.xml", sheet},
        {"xl\\sst.xml", sst},
    });
    const ReadResult result = readWorkbookBytes(file, "quirks.xlsx");
    ASSERT_TRUE(result.ok()) << result.message;
    ASSERT_EQ(result.workbook.sheets.size(), 1u);  // "Module" has no part
    const Sheet& s = result.workbook.sheets[0];
    expectText(s, 0, 0, "trimmed");
    expectText(s, 0, 1, "  kept  ");
    EXPECT_EQ(s.cell(0, 2).type, Cell::Type::Empty);  // trimmed to nothing: no value
    expectText(s, 0, 3, "a b");
    EXPECT_EQ(s.cell(0, 4).type, Cell::Type::Empty);
    expectText(s, 0, 5, "in v");
    // F1 has a value and sets the width; the blank C1 and E1 lie inside the range and do not
    // shorten it.
    EXPECT_EQ(s.columnCount(), 6);
}

// Cells a writer adds for their format only: no value, so no part of the used range. The last
// cell with a value (B2) ends the range at its row and column.
TEST(Xlsx, cellsWithoutAValueLeaveTheUsedRangeAlone) {
    // XFD1048576 is the last cell a sheet can have. If its style alone counted, the used range
    // would grow from 2 x 2 to 1048576 rows by 16384 columns.
    const std::string rows =
        "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>学号</t></is></c>"
        "<c r=\"C1\" t=\"inlineStr\" s=\"1\"><is><t></t></is></c></row>"  // an empty inline string
        "<row r=\"2\"><c r=\"B2\"><v>7</v></c><c r=\"D2\" s=\"1\"/><c r=\"E2\" t=\"str\"><f>\"\"</f><v></v></c></row>"
        "<row r=\"3\" s=\"1\" customFormat=\"1\"/>"
        "<row r=\"1048576\"><c r=\"XFD1048576\" s=\"1\" t=\"n\"></c></row>";
    const Sheet sheet = firstSheet(readWorkbookBytes(buildXlsx({{"Sheet1", rows}}), "blanks.xlsx"));
    EXPECT_EQ(sheet.rowCount(), 2);
    EXPECT_EQ(sheet.columnCount(), 2);
    // Blank cells are not stored at all, rather than stored with type Empty: only A1 and B2 are
    // entries. Asking for C1 still yields an Empty cell.
    EXPECT_EQ(sheet.cells().size(), 2u);
    EXPECT_EQ(sheet.cell(0, 2).type, Cell::Type::Empty);
}

// The two part names differ only in case, so they count as the same name. The contents are
// identical here and the file is still refused, which shows that the names alone decide.
TEST(Xlsx, aPartStoredTwiceIsDamagedSinceReadersDisagreeOnWhichCounts) {
    const std::string relNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    const std::string sheet = "<worksheet><sheetData><row><c><v>1</v></c></row></sheetData></worksheet>";
    const ReadResult result = readWorkbookBytes(
        buildZip({{"xl/workbook.xml",
                   "<workbook xmlns:r=\"" + relNs + "\"><sheets><sheet name=\"S\" r:id=\"a\"/></sheets></workbook>"},
                  {"xl/_rels/workbook.xml.rels", "<Relationships><Relationship Id=\"a\" Type=\"" + relNs +
                                                     "/worksheet\" Target=\"s.xml\"/></Relationships>"},
                  {"xl/s.xml", sheet},
                  {"xl/S.xml", sheet}}),
        "twice.xlsx");
    EXPECT_EQ(result.error, ReadError::Damaged);
    EXPECT_NE(result.message.find("two parts named \"xl/s.xml\""), std::string::npos) << result.message;
}

// One faulty sheet and the error it must give. The test wraps rows in an otherwise sound workbook,
// so the fault under test is the only one.
struct XlsxDamage {
    // Becomes the last part of the test's name, so it must be unique in the table and use only
    // letters, digits and underscores.
    const char* name;
    // The row elements of the sheet as XML text, inserted unescaped so that they can be malformed.
    std::string rows;
    ReadError error;
    // Looked up as a substring, so a table row can name just the part of the message that matters
    // to it.
    const char* messagePart;
};

class DamagedXlsx : public testing::TestWithParam<XlsxDamage> {};

// The shared string table holds the single entry "only", so index 0 is valid and the 5 in the
// first table row lies beyond the end.
TEST_P(DamagedXlsx, givesOneSpecificError) {
    const ReadResult result = readWorkbookBytes(buildXlsx({{"Sheet1", GetParam().rows}}, {"only"}), "bad.xlsx");
    EXPECT_EQ(result.error, GetParam().error) << result.message;
    EXPECT_NE(result.message.find(GetParam().messagePart), std::string::npos) << result.message;
}

// The faults stop at different stages: malformed XML is reported by part and line, a bad value by
// its cell. A1048577 is one row past the last row, 1048576.
INSTANTIATE_TEST_SUITE_P(
    Faults, DamagedXlsx,
    testing::Values(XlsxDamage{"shared_string_beyond_the_table", "<row r=\"2\"><c r=\"B2\" t=\"s\"><v>5</v></c></row>",
                               ReadError::Damaged, "sheet \"Sheet1\", cell B2: shared string \"5\" does not exist"},
                    XlsxDamage{"not_a_number", "<row><c r=\"A1\"><v>12abc</v></c></row>", ReadError::Damaged,
                               "cell A1: \"12abc\" is not a number"},
                    XlsxDamage{"reference_out_of_range", "<row><c r=\"A1048577\"><v>1</v></c></row>",
                               ReadError::Damaged, "a cell reference \"A1048577\" out of range"},
                    XlsxDamage{"bad_boolean", "<row><c r=\"A1\" t=\"b\"><v>yes</v></c></row>", ReadError::Damaged,
                               "\"yes\" is not a truth value"},
                    XlsxDamage{"malformed_xml", "<row><c r=\"A1\"><v>1</c></row>", ReadError::Damaged,
                               "part \"xl/worksheets/sheet1.xml\", line 1: mismatched tag"},
                    XlsxDamage{"unknown_cell_type", "<row><c r=\"A1\" t=\"q\"><v>1</v></c></row>", ReadError::Damaged,
                               "unknown cell type \"q\""}),
    [](const auto& row) { return std::string(row.param.name); });

// The shared-string index at the table's end: the last entry is read, the count itself is refused.
TEST(Xlsx, aSharedStringIndexBelowTheCountIsReadAndTheCountItselfIsRefused) {
    // Three strings make 0 to 2 the valid indexes. Testing 2 and 3 catches a bounds check that is
    // off by one in either direction.
    const std::vector<std::string> strings = {"zero", "one", "two"};
    const auto cellWithIndex = [](int index) {
        return "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>" + std::to_string(index) + "</v></c></row>";
    };
    expectText(firstSheet(readWorkbookBytes(buildXlsx({{"Sheet1", cellWithIndex(2)}}, strings), "last.xlsx")), 0, 0,
               "two");
    const ReadResult beyond = readWorkbookBytes(buildXlsx({{"Sheet1", cellWithIndex(3)}}, strings), "beyond.xlsx");
    EXPECT_EQ(beyond.error, ReadError::Damaged);
    EXPECT_NE(beyond.message.find("sheet \"Sheet1\", cell A1: shared string \"3\" does not exist (the table has 3)"),
              std::string::npos)
        << beyond.message;
}

TEST(Xlsx, entityExpansionIsRefused) {
    // The entity b would expand to only 6 x 10 = 60 characters, far below a size limit. The
    // refusal therefore has to come from the document type declaration itself, before anything is
    // expanded.
    const std::string bomb =
        "<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;\">]>"
        "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData><row><c "
        "t=\"inlineStr\"><is><t>&b;</t></is></c></row></sheetData></worksheet>";
    const std::string relNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    const ReadResult result = readWorkbookBytes(
        buildZip({{"xl/workbook.xml",
                   "<workbook xmlns:r=\"" + relNs + "\"><sheets><sheet name=\"S\" r:id=\"a\"/></sheets></workbook>"},
                  {"xl/_rels/workbook.xml.rels", "<Relationships><Relationship Id=\"a\" Type=\"" + relNs +
                                                     "/worksheet\" Target=\"s.xml\"/></Relationships>"},
                  {"xl/s.xml", bomb}}),
        "bomb.xlsx");
    EXPECT_EQ(result.error, ReadError::Damaged);
    EXPECT_NE(result.message.find("document type declaration"), std::string::npos) << result.message;
}

TEST(Xlsx, unpackedSizeAndCellCountAreCapped) {
    std::string rows;
    // 200 rows of two cells make exactly 400 cells, the number the cell limits below are set
    // around. Each row takes at least 47 characters, so the sheet unpacks to over 9400 bytes and
    // passes the 4000 byte limit.
    for (int r = 1; r <= 200; ++r) {
        rows += "<row r=\"" + std::to_string(r) + "\"><c><v>1</v></c><c><v>2</v></c></row>";
    }
    const std::string file = buildXlsx({{"S", rows}});
    ReadLimits limits;
    limits.maxUnpackedBytes = 4000;
    ReadResult result = readWorkbookBytes(file, "big.xlsx", Format::Auto, limits);
    EXPECT_EQ(result.error, ReadError::TooLarge);
    EXPECT_NE(result.message.find("unpacks to more than 4000 bytes"), std::string::npos) << result.message;

    // Back to the defaults, or the 4000 byte limit would refuse the file before the cell limit is
    // reached.
    limits = ReadLimits{};
    limits.maxCells = 399;
    result = readWorkbookBytes(file, "big.xlsx", Format::Auto, limits);
    EXPECT_EQ(result.error, ReadError::TooLarge);
    EXPECT_NE(result.message.find("more than 399 cells"), std::string::npos) << result.message;
    // The limit is inclusive: 400 cells pass at 400 and fail at 399.
    limits.maxCells = 400;
    EXPECT_TRUE(readWorkbookBytes(file, "big.xlsx", Format::Auto, limits).ok());
}

TEST(Xlsx, aZipWithoutAWorkbookIsNotAWorkbookAndABrokenZipIsDamaged) {
    // A readable zip whose parts belong to another kind of document is a different case from a
    // broken zip, and gets a different error.
    EXPECT_EQ(readWorkbookBytes(buildZip({{"word/document.xml", "<w/>"}}), "a.docx").error, ReadError::NotAWorkbook);
    std::string file = buildXlsx({{"S", "<row><c><v>1</v></c></row>"}});
    // A zip keeps its directory at the end. The first half still begins like a zip and is taken
    // for one, but it cannot be opened, so the result is Damaged and not NotAWorkbook.
    file.resize(file.size() / 2);
    const ReadResult result = readWorkbookBytes(file, "half.xlsx");
    EXPECT_EQ(result.error, ReadError::Damaged) << result.message;
}

// libzip is loaded with the first .xlsx; where it is missing, the workbook cannot be read and the
// message names the library, where the same bytes read with it.
TEST(Xlsx, withoutLibzipTheWorkbookIsUnreadableAndTheLibraryNamed) {
    const std::string file = buildXlsx({{"S", "<row><c><v>1</v></c></row>"}});
    // Shows first that the bytes are readable, so the failures below can only come from the
    // library. ASSERT ends the test here if that does not hold.
    ASSERT_TRUE(detail::readXlsxWith(libzip::systemLibrary(), file, "a.xlsx", ReadLimits{}).ok());
    // A library that cannot be loaded does not stop load itself; the failure comes out as a read
    // error with a message.
    const ReadResult absent =
        detail::readXlsxWith(libzip::load("libquorvel-absent.so.0"), file, "a.xlsx", ReadLimits{});
    EXPECT_EQ(absent.error, ReadError::Unreadable);
    // rfind with position 0 matches only at the start, so the comparison with 0 is a test for a
    // prefix. The text after the bracket comes from the system's loader and differs between
    // platforms, so it is left unchecked.
    EXPECT_EQ(
        absent.message.rfind("\"a.xlsx\" cannot be read: the library libquorvel-absent.so.0 cannot be loaded (", 0), 0u)
        << absent.message;
#ifdef _WIN32
    const std::string notLibzip = "zlib1.dll";
#else
    const std::string notLibzip = "libz.so.1";
#endif
    // zlib can be loaded but has no zip_open, which leads to the second kind of failure, a missing
    // function. The test needs zlib to be present under this name; otherwise the message would be
    // the one for a library that cannot be loaded.
    const ReadResult wrong = detail::readXlsxWith(libzip::load(notLibzip), file, "a.xlsx", ReadLimits{});
    EXPECT_EQ(wrong.error, ReadError::Unreadable);
    EXPECT_EQ(wrong.message, "\"a.xlsx\" cannot be read: the library " + notLibzip + " lacks the function zip_open");
}

// Cells may come in any order and twice; the sheet orders them, keeps the later of two, and finds each
// by position whether its rows lie close together (a direct row table) or a million rows apart.
TEST(Xlsx, cellsInAnyOrderAreFoundByPositionAndTheLaterOfTwoWins) {
    struct Layout {
        const char* name;
        int farRow;  // 0-based
    };
    // With 5 the far row is row 6, close to the others; 1048575 is the last row of a sheet. The
    // same checks run on both, so both ways of finding a row must give the same answers.
    for (const Layout layout : {Layout{"close", 5}, Layout{"far", 1048575}}) {
        const std::string far = std::to_string(layout.farRow + 1);
        // The far row is written first and row 1 last, C2 stands before A2, and C2 comes twice.
        // Neither the rows nor the cells within a row can be taken as sorted.
        const std::string rows = "<row r=\"" + far + "\"><c r=\"B" + far + "\"><v>7</v></c></row>" +
                                 "<row r=\"2\"><c r=\"C2\" t=\"str\"><v>c</v></c><c r=\"A2\"><v>1</v></c>"
                                 "<c r=\"C2\" t=\"str\"><v>later</v></c><c r=\"E2\" t=\"b\"><v>1</v></c></row>"
                                 "<row r=\"1\"><c r=\"D1\" t=\"str\"><v>first</v></c></row>";
        const Sheet sheet = firstSheet(readWorkbookBytes(buildXlsx({{"Sheet1", rows}}), "order.xlsx"));
        SCOPED_TRACE(layout.name);
        expectText(sheet, 0, 3, "first");
        expectNumber(sheet, 1, 0, 1);
        expectText(sheet, 1, 2, "later");
        EXPECT_EQ(sheet.cell(1, 4).type, Cell::Type::Boolean);
        expectNumber(sheet, layout.farRow, 1, 7);
        // Positions around the stored cells: before, between and after them in a row, in rows
        // without cells, past the last row and at a negative row. A lookup outside the used range
        // must give an Empty cell and not fail.
        for (const auto& [row, column] : {std::pair{0, 0},
                                          {0, 4},
                                          {1, 1},
                                          {1, 3},
                                          {1, 5},
                                          {2, 0},
                                          {layout.farRow - 1, 1},
                                          {layout.farRow, 0},
                                          {layout.farRow, 2},
                                          {layout.farRow + 1, 1},
                                          {-1, 0}}) {
            EXPECT_EQ(sheet.cell(row, column).type, Cell::Type::Empty) << row << "," << column;
        }
        // The entries are listed once by iteration and once by index, since both ways must visit
        // them in the same order.
        std::string order;
        std::string byIndex;
        for (const Sheet::Entry& entry : sheet.cells()) {
            order += std::to_string(entry.row) + ":" + std::to_string(entry.column) + " ";
        }
        for (std::size_t i = 0; i < sheet.cells().size(); ++i) {
            byIndex += std::to_string(sheet.cells()[i].row) + ":" + std::to_string(sheet.cells()[i].column) + " ";
        }
        EXPECT_EQ(byIndex, order);
        // Sorted by row, then column: D1, A2, C2, E2 and the far B cell. Six cells were written,
        // and the doubled C2 leaves one entry, so five remain.
        EXPECT_EQ(order, "0:3 1:0 1:2 1:4 " + std::to_string(layout.farRow) + ":1 ");
        EXPECT_EQ(sheet.cells().size(), 5u);
        EXPECT_EQ(sheet.rowCount(), layout.farRow + 1);
        // The used columns are taken over all rows: the first is A from A2 and the last is E from
        // E2, although row 1 and the far row hold neither.
        EXPECT_EQ(sheet.firstUsedColumn(), 0);
        EXPECT_EQ(sheet.lastUsedColumn(), 4);
    }
}

// ---- .csv -----------------------------------------------------------------------------------------

struct CsvField {
    const char* field;
    bool isNumber;
    double number;
};

class CsvNumbers : public testing::TestWithParam<CsvField> {};

// The field is pasted in without quoting, so it must not contain commas, quotes or line ends. It
// comes second in the record and is looked up at column 1. Text must come back unchanged,
// including spaces at its ends.
TEST_P(CsvNumbers, onlyPlainDecimalsBecomeNumbers) {
    const std::string csv = std::string("x,") + GetParam().field + "\n";
    const Sheet sheet = firstSheet(readWorkbookBytes(csv, "n.csv"));
    if (GetParam().isNumber) {
        expectNumber(sheet, 0, 1, GetParam().number);
    } else {
        expectText(sheet, 0, 1, GetParam().field);
    }
}

// A field becomes a number only when nothing is lost by it. A point needs digits on both sides, an
// exponent needs digits, and the value must fit a double, which 1e999 does not. 15 digits are
// still a number, while the 18 digits of an identity number stay text.
INSTANTIATE_TEST_SUITE_P(Fields, CsvNumbers,
                         testing::Values(CsvField{"90", true, 90}, CsvField{"85.5", true, 85.5},
                                         CsvField{"-3", true, -3}, CsvField{"0", true, 0}, CsvField{"0.25", true, 0.25},
                                         CsvField{"1.5e3", true, 1500},
                                         CsvField{"123456789012345", true, 123456789012345.0},
                                         CsvField{"001", false, 0},                 // student number keeps its zeros
                                         CsvField{"110101200001011234", false, 0},  // 18 digits would lose some
                                         CsvField{"+8613912345678", false, 0},      // the sign would be lost
                                         CsvField{" 90", false, 0}, CsvField{"90 ", false, 0},
                                         CsvField{"12.5%", false, 0}, CsvField{".5", false, 0},
                                         CsvField{"5.", false, 0}, CsvField{"1e", false, 0},
                                         CsvField{"1e999", false, 0}, CsvField{"0x1F", false, 0},
                                         CsvField{"TRUE", false, 0}, CsvField{"2024-09-01", false, 0}),
                         [](const auto& row) {
                             // Test names allow only letters, digits and underscores, so other
                             // characters become "_": "85.5" at index 1 is named f1_85_5. The
                             // index keeps names apart when two fields would otherwise look alike.
                             std::string name;
                             for (char c : std::string(row.param.field)) {
                                 // isalnum is undefined for negative values, which a plain char
                                 // can have, hence the cast.
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             }
                             return "f" + std::to_string(row.index) + "_" + name;
                         });

TEST(Csv, rfc4180QuotingAndLineEnds) {
    // The three kinds of line end, CRLF, LF and a lone CR, are mixed in one file on purpose. The
    // byte order mark must not become part of the first field, which the check on cell 0,0 would
    // show.
    const std::string csv =
        "\xEF\xBB\xBF"  // byte order mark
        "学号,姓名,备注\r\n"
        "001,\"张,三\",\"说 \"\"你好\"\"\"\r\n"
        "002,李四,\"两\n行\"\n"
        "\n"  // an empty record: a row without cells
        "003,,\"\"\r"
        "004,王五";  // no line end at the very end
    const ReadResult result = readWorkbookBytes(csv, "roster.csv");
    const Sheet sheet = firstSheet(result);
    // A .csv file has no sheet name, so the sheet gets a fixed one, not one made from the file
    // name.
    EXPECT_EQ(sheet.name(), "Sheet1");
    expectText(sheet, 0, 0, "学号");
    expectText(sheet, 1, 0, "001");
    expectText(sheet, 1, 1, "张,三");
    expectText(sheet, 1, 2, "说 \"你好\"");
    expectText(sheet, 2, 2, "两\n行");
    // The empty record takes up row 3, so "003" is at row 4. Dropping it would move every later
    // row up.
    EXPECT_EQ(sheet.cell(3, 0).type, Cell::Type::Empty);
    expectText(sheet, 4, 0, "003");
    EXPECT_EQ(sheet.cell(4, 1).type, Cell::Type::Empty);
    // A quoted empty field gives no value, the same as the unquoted empty field beside it.
    EXPECT_EQ(sheet.cell(4, 2).type, Cell::Type::Empty);
    expectText(sheet, 5, 1, "王五");
    // Header, 001, 002, the empty record, 003 and 004 make six. The line break inside the quotes
    // of 002 belongs to the field and starts no new row.
    EXPECT_EQ(sheet.rowCount(), 6);
    EXPECT_EQ(sheet.columnCount(), 3);
}

// Numbers are read without a general parser where the digits allow; each must still be the double
// nearest to the decimal, bit for bit, as from_chars makes it.
TEST(Csv, everyPlainDecimalIsTheNearestDouble) {
    std::vector<std::string> fields{"0.1",
                                    "-0",
                                    "0.3",
                                    "2.675",
                                    "1.005",
                                    "123456789012345",
                                    "12345678901234.5",
                                    "0.000000000000000000001234",
                                    "0.0000000000000000000000001",
                                    "9007199254740.99",
                                    "-99999999999999.9",
                                    "4.35",
                                    "0.1e1"};
    // Gives numbers with one to four decimals: four digits from 1000 to 9999, of which substr
    // drops the first i % 4. For i = 9 the whole part is 9 / 7 = 1 and the digits are 1000 + 71271
    // % 9000 = 9271, cut to "271", so the field is "1.271".
    for (int i = 0; i < 20000; ++i) {
        fields.push_back(std::to_string(i / 7) + "." + std::to_string(1000 + (i * 7919) % 9000).substr(i % 4));
    }
    std::string csv;
    for (const std::string& field : fields) {
        csv += field + "\n";
    }
    // The same numbers as .xlsx values, where a few more forms are numbers (".5", "5.", leading zeros).
    std::string rows;
    // These are appended after csv is built and before rows is, so they are the last four entries
    // and exist only in the .xlsx. The skip in the loop below counts on exactly four; adding a
    // form here means changing the 4 there.
    for (const std::string& field :
         {std::string(".5"), std::string("5."), std::string("007.50"), std::string("-.25")}) {
        fields.push_back(field);
    }
    for (std::size_t row = 0; row < fields.size(); ++row) {
        rows += "<row><c><v>" + fields[row] + "</v></c></row>";
    }
    const Sheet xlsx = firstSheet(readWorkbookBytes(buildXlsx({{"Sheet1", rows}}), "n.xlsx"));
    const Sheet sheet = firstSheet(readWorkbookBytes(csv, "n.csv"));
    for (std::size_t row = 0; row < fields.size(); ++row) {
        double expected = 0;
        // from_chars serves as the reference. It does not depend on the locale and rounds to the
        // nearest double.
        std::from_chars(fields[row].data(), fields[row].data() + fields[row].size(), expected);
        for (const Sheet* read : {&xlsx, &sheet}) {
            if (read == &sheet && row + 4 >= fields.size()) {
                continue;  // forms .csv keeps as text
            }
            const Cell cell = read->cell(static_cast<int>(row), 0);
            ASSERT_EQ(cell.type, Cell::Type::Number) << fields[row];
            // Comparing bits catches an error in the last place, which EXPECT_DOUBLE_EQ would let
            // pass, and a lost sign on "-0", which == would let pass. ASSERT stops at the first
            // wrong field instead of reporting thousands.
            ASSERT_EQ(std::bit_cast<std::uint64_t>(cell.number), std::bit_cast<std::uint64_t>(expected)) << fields[row];
        }
    }
}

// A field is a stretch of the file until quotes split it; the pieces must join in order.
TEST(Csv, quotedPiecesJoin) {
    // After the closing quote the rest of the field is taken literally, so in "a"b"c the last
    // quote is an ordinary character. Doubled quotes inside quotes give one. The last field joins
    // to 12 and is then read as a number: quotes do not force text.
    const Sheet sheet = firstSheet(readWorkbookBytes("\"a\"b\"c,\"x\"\"y\"\"\",\"\"\"\"z,\"1\"2\n", "q.csv"));
    expectText(sheet, 0, 0, "ab\"c");
    expectText(sheet, 0, 1, "x\"y\"");
    expectText(sheet, 0, 2, "\"z");
    expectNumber(sheet, 0, 3, 12);
}

TEST(Csv, gb18030WhenNotUtf8) {
    // The bytes are GB18030 and not valid UTF-8, so the reader has to fall back to the second
    // encoding. The upper-case extension in the name below must also count as .csv.
    const std::string csv = text::utf8ToGb18030("姓名,分数\n张三,90\n䶮,85\n").value();
    const Sheet sheet = firstSheet(readWorkbookBytes(csv, "gbk.CSV"));
    expectText(sheet, 0, 0, "姓名");
    expectText(sheet, 1, 0, "张三");
    expectNumber(sheet, 1, 1, 90);
    expectText(sheet, 2, 0, "䶮");
}

TEST(Csv, refusesWhatItCannotReadWithoutGuessing) {
    // The open quote takes in everything up to the end of the file, so "c,d" would silently vanish
    // into one field if this were accepted.
    EXPECT_EQ(readWorkbookBytes("a,\"b\nc,d\n", "open.csv").error, ReadError::Damaged);
    // The line reported is the one where the quote opens, not the end of the file where the fault
    // becomes certain.
    EXPECT_NE(readWorkbookBytes("a\nb,\"c\n", "open.csv").message.find("starts on line 2 is never closed"),
              std::string::npos);
    // FF FE is the UTF-16 byte order mark: a known encoding that is not read, hence Unsupported
    // and not NotAWorkbook. The literal is split because an "a" straight after \xFE would be read
    // as one more hex digit.
    EXPECT_EQ(readWorkbookBytes("\xFF\xFE"
                                "a\0,\0",
                                "u16.csv")
                  .error,
              ReadError::Unsupported);
    // The length is given so that the zero byte and the "c" after it stay in the string. A zero
    // byte marks the content as something other than text.
    EXPECT_EQ(readWorkbookBytes(std::string("a,b\0c", 5), "bin.csv").error, ReadError::NotAWorkbook);
    EXPECT_EQ(readWorkbookBytes("\x81\x20,x", "bad.csv").error, ReadError::NotAWorkbook);  // neither encoding
    ReadLimits limits;
    limits.maxCells = 5;
    // Six cells against a limit of five: the cell limit holds for .csv as well as .xlsx.
    EXPECT_EQ(readWorkbookBytes("1,2,3\n4,5,6\n", "many.csv", Format::Auto, limits).error, ReadError::TooLarge);
}

// ---- detection and files --------------------------------------------------------------------------

TEST(Detection, contentDecidesAndOnlyCsvNamesAreReadAsText) {
    // The same bytes are refused under a .txt name and read when the caller states the format:
    // plain text has no signature, so the name or the caller must vouch for it.
    EXPECT_EQ(readWorkbookBytes("a,b\n", "roster.txt").error, ReadError::NotAWorkbook);
    EXPECT_TRUE(readWorkbookBytes("a,b\n", "roster.txt", Format::Csv).ok());
    // An .xls name on .xlsx content is read as .xlsx.
    EXPECT_TRUE(readWorkbookBytes(buildXlsx({{"S", ""}}), "really.xls").ok());
    // A web page saved under an .xls name gets a message of its own, so the user learns what the
    // file really is.
    const ReadResult html =
        readWorkbookBytes("<html><body><table><tr><td>1</td></tr></table></body></html>", "web.xls");
    EXPECT_EQ(html.error, ReadError::NotAWorkbook);
    EXPECT_NE(html.message.find("web page"), std::string::npos);
    // The length is given because the bytes contain zeros, which would otherwise end the string
    // early.
    EXPECT_EQ(readWorkbookBytes(std::string("\x09\x04\x06\x00\x00\x00\x10\x00", 8), "old.xls").error,
              ReadError::Unsupported);
    EXPECT_EQ(readWorkbookBytes("", "empty.xls").error, ReadError::NotAWorkbook);
}

TEST(Files, missingDirectoryAndRealFiles) {
    // The process id in the name keeps test runs at the same time from sharing, and deleting, one
    // directory.
    const auto dir = std::filesystem::temp_directory_path() / ("quorvel-wbr-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const ReadResult missing = readWorkbook(dir / "nope.xls");
    EXPECT_EQ(missing.error, ReadError::NotFound);
    EXPECT_NE(missing.message.find("nope.xls"), std::string::npos);
    // The directory exists, so this has to be told apart from the missing file above.
    EXPECT_EQ(readWorkbook(dir).error, ReadError::NotAFile);
    { std::ofstream(dir / u8"名册.csv", std::ios::binary) << "学号,姓名\n001,张三\n"; }
    // The stream above was a temporary, so the file is flushed and closed by now. Its name and
    // content are not ASCII, which also checks that the path reaches the system intact.
    const ReadResult csv = readWorkbook(dir / u8"名册.csv");
    ASSERT_TRUE(csv.ok()) << csv.message;
    EXPECT_EQ(csv.workbook.sheets[0].cell(1, 1).text, "张三");
    EXPECT_EQ(describe(ReadError::Encrypted), "the workbook is protected with a password");
    std::filesystem::remove_all(dir);
}

// ---- dates ----------------------------------------------------------------------------------------

struct SerialCase {
    double serial;
    bool is1904;
    DateTime expected;
};

class Serials : public testing::TestWithParam<SerialCase> {};

// Read through an .xlsx with a date style, the shortest way to reach the conversion from outside.
TEST_P(Serials, matchTheApplicationsCalendar) {
    const std::string styles = "<cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"22\"/></cellXfs>";
    char value[64];
    // 17 significant digits are enough to get the same double back when the text is parsed.
    // std::to_string would keep six decimals and change values such as 45536.35434027778.
    std::snprintf(value, sizeof value, "%.17g", GetParam().serial);
    const Sheet sheet = firstSheet(
        readWorkbookBytes(buildXlsx({{"S", std::string("<row><c r=\"A1\" s=\"1\"><v>") + value + "</v></c></row>"}}, {},
                                    styles, GetParam().is1904),
                          "serial.xlsx"));
    ASSERT_EQ(sheet.cell(0, 0).type, Cell::Type::DateTime) << value;
    EXPECT_EQ(sheet.cell(0, 0).dateTime, GetParam().expected) << value;
}

// Times are rounded to the nearest second: 0.999999 x 86400 = 86399.91 becomes 86400 and carries
// into the next day, while 0.9999 x 86400 = 86391.36 stays at 23:59:51. The calendar counts a 29
// February 1900 that never was, so 59 and 60 give the same day and 61 is 1 March.
INSTANTIATE_TEST_SUITE_P(
    Table, Serials,
    testing::Values(SerialCase{1, false, {1900, 1, 1, 0, 0, 0}}, SerialCase{59, false, {1900, 2, 28, 0, 0, 0}},
                    SerialCase{60, false, {1900, 2, 28, 0, 0, 0}},  // the phantom 29 February
                    SerialCase{61, false, {1900, 3, 1, 0, 0, 0}}, SerialCase{0.5, false, {1899, 12, 31, 12, 0, 0}},
                    SerialCase{36526.999999, false, {2000, 1, 2, 0, 0, 0}},  // rounds up a day
                    SerialCase{45536.35434027778, false, {2024, 9, 1, 8, 30, 15}},
                    SerialCase{2958465.9999, false, {9999, 12, 31, 23, 59, 51}},
                    SerialCase{0, true, {1904, 1, 1, 0, 0, 0}}, SerialCase{44074.75, true, {2024, 9, 1, 18, 0, 0}}));

// 2958465 is 31 December 9999, so 2958466 is the first serial past the end, and -1 lies before the
// start. Both have a date style and still come back as numbers, so the stored value is kept and no
// false date is made.
TEST(Serials, outsideTheCalendarStayNumbers) {
    const std::string styles = "<cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/></cellXfs>";
    const Sheet sheet = firstSheet(readWorkbookBytes(
        buildXlsx({{"S", "<row><c r=\"A1\" s=\"1\"><v>-1</v></c><c r=\"B1\" s=\"1\"><v>2958466</v></c></row>"}}, {},
                  styles),
        "out.xlsx"));
    EXPECT_EQ(sheet.cell(0, 0).type, Cell::Type::Number);
    EXPECT_EQ(sheet.cell(0, 1).type, Cell::Type::Number);
}

}  // namespace
}  // namespace quorvel::workbook
