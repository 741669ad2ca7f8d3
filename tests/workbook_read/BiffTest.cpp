// BIFF records built field by field: strings across CONTINUE seams, every cached formula result,
// the number records, date formats, BIFF5 code pages, and one fault at a time.

#include <gtest/gtest.h>

#include "workbook/read/WorkbookReader.h"
#include "workbook_read/WorkbookFixtures.h"
#include "text/Gb18030.h"

namespace quorvel::workbook {
namespace {

using namespace fixtures;

// Bytes for a two-bytes-a-character string, without a length or a flags byte. A character beyond
// U+FFFF takes two units and so four bytes, which counts as two characters in BIFF lengths.
std::string utf16le(std::string_view utf8) {
    std::string out;
    for (char16_t c : utf16(utf8)) {
        out += le16(c);
    }
    return out;
}

// The six bytes that open the cell records built here. Row and column count from 0, and xf is an
// index into the XF records of the globals, in the order they were added.
std::string cellHead(int row, int column, int xf = 0) { return le16(row) + le16(column) + le16(xf); }

// The cell stores only an index into the shared string table, so the text has to come from the SST
// in the globals.
std::string labelSst(int row, int column, std::uint32_t index) {
    return record(0x00FD, cellHead(row, column) + le32(index));
}

// FORMULA: cell head, cached result (8), flags (2), chn (4), formula length (2) = 0.
std::string formula(int row, int column, std::string_view result8, int xf = 0) {
    // result8 must be exactly eight bytes, because the flags follow it directly. The formula
    // length is 0, so a reader can only take the cached result.
    return record(0x0006, cellHead(row, column, xf) + std::string(result8) + le16(0) + le32(0) + le16(0));
}

// The two closing 0xFF bytes mark the result as not being a plain double. The type is 0 for text,
// 1 for boolean, 2 for error and 3 for empty; the value byte matters for booleans and errors.
std::string specialResult(std::uint8_t type, std::uint8_t value) {
    // The brace list keeps the zero bytes, at which a plain string literal would end.
    return std::string{static_cast<char>(type), 0, static_cast<char>(value), 0, 0, 0, '\xFF', '\xFF'};
}

// A copy, so that it may be taken from a temporary result.
Sheet onlySheet(const ReadResult& result) {
    // ASSERT macros cannot be used in a function that returns a value, so failures are recorded
    // with EXPECT and an empty Sheet is returned instead of indexing an empty list.
    EXPECT_TRUE(result.ok()) << result.message;
    EXPECT_FALSE(result.workbook.sheets.empty());
    return result.workbook.sheets.empty() ? Sheet() : result.workbook.sheets[0];
}

// Takes the type and the text together, so a number that happens to print the same does not pass.
// Each failure names the cell, as one sheet is checked in many places.
void expectText(const Sheet& sheet, int row, int column, std::string_view text) {
    const Cell& cell = sheet.cell(row, column);
    EXPECT_EQ(cell.type, Cell::Type::Text) << "at " << row << "," << column;
    EXPECT_EQ(cell.text, text) << "at " << row << "," << column;
}

void expectNumber(const Sheet& sheet, int row, int column, double value) {
    const Cell& cell = sheet.cell(row, column);
    EXPECT_EQ(cell.type, Cell::Type::Number) << "at " << row << "," << column;
    // Compares within four units in the last place, enough for values that a reader has to
    // compute, such as 8550 / 100.
    EXPECT_DOUBLE_EQ(cell.number, value) << "at " << row << "," << column;
}

TEST(Biff8Strings, sharedStringsAcrossContinueSeamsRestateTheirFlags) {
    // SST part 1: counts, "abc", then the head of a rich, phonetic 10-character string and 3 of its
    // characters, one byte each.
    const std::string part1 = le32(4) + le32(4) +                      // total, unique
                              le16(3) + '\x00' + "abc" +               // string 0
                              le16(10) + '\x0C' + le16(2) + le32(6) +  // string 1: rich (2 runs), phonetic (6 bytes)
                              "ABC";
    // The seam falls inside the characters of string 1, so the CONTINUE opens with a flags byte of
    // its own. It switches to two bytes a character in the middle of the string.
    const std::string part2 = '\x01' + utf16le("张三李");                       // restated flags: two bytes a character
    // Characters so far are 3 + 3, and these 4 complete the 10. The two formatting runs of four
    // bytes each come next, and the seam falls between them.
    const std::string part3 = '\x00' + std::string("defg") + le32(0x00010000);  // back to one byte; first run
    // Outside the characters a seam restates nothing, so a reader that expected a flags byte here
    // would be one byte off for all that follows. The run and the six phonetic bytes are skipped
    // to reach string 2.
    const std::string part4 = le32(0x00020005) + std::string(6, 'p') +  // second run, phonetic data (no flags byte)
                              le16(1) + '\x01' + utf16le("后");         // string 2
    // The 0x00 here is the string's ordinary flags byte after its length, not a restated one.
    const std::string part5 = le16(2) + '\x00' + "xy";                  // string 3 starts at a seam
    const std::string sst = record(0x00FC, part1) + record(0x003C, part2) + record(0x003C, part3) +
                            record(0x003C, part4) + record(0x003C, part5);
    // Each row points at one string. Strings 2 and 3 read correctly only if the end of string 1
    // was found to the byte.
    const std::string cells = labelSst(0, 0, 0) + labelSst(1, 0, 1) + labelSst(2, 0, 2) + labelSst(3, 0, 3);
    // onlySheet returns by value, and binding the result to a const reference keeps it alive to
    // the end of the test.
    const Sheet& sheet = onlySheet(readWorkbookBytes(buildXls(true, sst, {{"Sheet1", 0, cells}}), "sst.xls"));
    expectText(sheet, 0, 0, "abc");
    expectText(sheet, 1, 0, "ABC张三李defg");
    expectText(sheet, 2, 0, "后");
    expectText(sheet, 3, 0, "xy");
}

TEST(Biff8Strings, aLongStringOverSeveralContinueRecordsReadsWhole) {
    std::string text;
    // Letters and Chinese characters alternate, so a reader that slips by one byte or mistakes the
    // character width produces visibly different text.
    for (int i = 0; i < 6000; ++i) {
        text += (i % 2) ? "长" : "a";
    }
    // 12000 bytes of UTF-16 split at 8000 and 8001 bytes after the head, as a writer would.
    const std::string chars = utf16le(text);
    // The pieces hold 8000, 2000 and 2000 bytes. The first record comes to 8011 bytes with its
    // counts and string head, under the 8224 that BIFF8 allows in a record, and even splits never
    // cut a character in half.
    const std::string sst = record(0x00FC, le32(1) + le32(1) + le16(6000) + '\x01' + chars.substr(0, 8000)) +
                            record(0x003C, '\x01' + chars.substr(8000, 2000)) +
                            record(0x003C, '\x01' + chars.substr(10000));
    const Sheet& sheet =
        onlySheet(readWorkbookBytes(buildXls(true, sst, {{"Sheet1", 0, labelSst(0, 0, 0)}}), "long.xls"));
    expectText(sheet, 0, 0, text);
}

TEST(Biff8Cells, everyKindOfCachedFormulaResult) {
    // Rows 0 to 6 hold a double, text, true, false, an error, an empty text and a plain number.
    // The text of row 1 claims four characters: two come in the STRING record and two in the
    // CONTINUE after a restated flags byte. The formula has to stay pending across the unrelated
    // record in between.
    const std::string cells =
        formula(0, 0, f64(175.5)) +
        // Text result: the STRING comes after a shared-formula record and itself spans a CONTINUE.
        formula(1, 0, specialResult(0, 0)) + record(0x04BC, std::string(10, '\0')) +
        record(0x0207, le16(4) + '\x01' + utf16le("张三")) + record(0x003C, '\x01' + utf16le("同学")) +
        formula(2, 0, specialResult(1, 1)) + formula(3, 0, specialResult(1, 0)) +
        formula(4, 0, specialResult(2, 0x07)) + formula(5, 0, specialResult(3, 0)) + numberRecord(6, 0, 1);
    const Sheet& sheet = onlySheet(readWorkbookBytes(buildXls(true, "", {{"Sheet1", 0, cells}}), "f.xls"));
    expectNumber(sheet, 0, 0, 175.5);
    expectText(sheet, 1, 0, "张三同学");
    EXPECT_EQ(sheet.cell(2, 0).type, Cell::Type::Boolean);
    EXPECT_TRUE(sheet.cell(2, 0).boolean);
    EXPECT_EQ(sheet.cell(3, 0).type, Cell::Type::Boolean);
    EXPECT_FALSE(sheet.cell(3, 0).boolean);
    EXPECT_EQ(sheet.cell(4, 0).type, Cell::Type::Error);
    // The value byte 0x07 is an error code, and the cell carries it as the text that is shown.
    EXPECT_EQ(sheet.cell(4, 0).text, "#DIV/0!");
    // An empty text result shows nothing, as a formatted blank does: no value (and no STRING record
    // is taken for it).
    EXPECT_EQ(sheet.cell(5, 0).type, Cell::Type::Empty);
    expectNumber(sheet, 6, 0, 1);  // the record after the STRING is not swallowed
}

TEST(Biff8Cells, numberRecordsBooleansErrorsAndBlanks) {
    // An RK value packs a number into 32 bits. The lowest bit asks for division by 100, the next
    // one marks an integer, and the upper 30 bits hold the value.
    const auto rk = [](int row, int column, std::uint32_t value) {
        return record(0x027E, cellHead(row, column) + le32(value));
    };
    // Worked through, (8550 << 2) | 3 has both flags set and gives 8550 / 100 = 85.5, while
    // 0x3FF80000 has neither and is the upper half of the double 1.5. The -3 becomes unsigned
    // before the shift and must get its sign back on reading. In the 0x0205 records the second
    // byte tells an error code (1) from a boolean (0), so the values 0x2A and 0x00 mean nothing
    // without it.
    const std::string cells =
        rk(0, 0, (90u << 2) | 2) +                             // integer 90
        rk(0, 1, (8550u << 2) | 3) +                           // integer / 100 = 85.5
        rk(0, 2, 0x3FF80000u) +                                // top 30 bits of the double 1.5
        rk(0, 3, (static_cast<std::uint32_t>(-3) << 2) | 2) +  // negative integer
        // MULRK: row 1, first column 1, three (XF, RK) pairs, last column 3.
        record(0x00BD, le16(1) + le16(1) + le16(0) + le32((1u << 2) | 2) + le16(0) + le32((2u << 2) | 2) + le16(0) +
                           le32((3u << 2) | 2) + le16(3)) +
        record(0x0205, cellHead(2, 0) + '\x01' + '\x00') +  // boolean true
        record(0x0205, cellHead(2, 1) + '\x2A' + '\x01') +  // error #N/A
        record(0x0205, cellHead(2, 2) + '\x00' + '\x00') +  // boolean false
        labelRecord(3, 0, "王五") +
        record(0x00D6, cellHead(3, 1) + biff8String(utf16("富文本")) + le16(1) + le32(0)) +  // RSTRING with one run
        record(0x0201, cellHead(9, 7)) +                                            // a formatted blank far out
        record(0x00BE, le16(4) + le16(0) + le16(0) + le16(0) + le16(0) + le16(2));  // MULBLANK row 4, columns 0–2
    const Sheet& sheet = onlySheet(readWorkbookBytes(buildXls(true, "", {{"Sheet1", 0, cells}}), "n.xls"));
    expectNumber(sheet, 0, 0, 90);
    expectNumber(sheet, 0, 1, 85.5);
    expectNumber(sheet, 0, 2, 1.5);
    expectNumber(sheet, 0, 3, -3);
    // The MULRK record names its first column once, and the pairs fill the columns from there: B2,
    // C2 and D2.
    expectNumber(sheet, 1, 1, 1);
    expectNumber(sheet, 1, 2, 2);
    expectNumber(sheet, 1, 3, 3);
    EXPECT_EQ(sheet.cell(2, 0).type, Cell::Type::Boolean);
    EXPECT_TRUE(sheet.cell(2, 0).boolean);
    EXPECT_EQ(sheet.cell(2, 1).type, Cell::Type::Error);
    EXPECT_EQ(sheet.cell(2, 1).text, "#N/A");
    EXPECT_EQ(sheet.cell(2, 2).type, Cell::Type::Boolean);
    EXPECT_FALSE(sheet.cell(2, 2).boolean);
    // Text stored in the record itself, plain or with formatting runs, ends up as the same kind of
    // cell as shared text, and the runs do not leak into it.
    expectText(sheet, 3, 0, "王五");
    expectText(sheet, 3, 1, "富文本");
    EXPECT_EQ(sheet.cell(9, 7).type, Cell::Type::Empty);
    // The formatted blanks at H10 and in row 5 hold no value: the used range ends at D4.
    EXPECT_EQ(sheet.rowCount(), 4);
    // Four columns because D1 and D2 are filled; the blank in column H would otherwise make it
    // eight.
    EXPECT_EQ(sheet.columnCount(), 4);
    EXPECT_EQ(sheet.firstUsedColumn(), 0);
    EXPECT_EQ(sheet.usedColumnCount(), 4);
}

// The DIMENSIONS record claims a single cell, while the values sit at F100 and C4. The lower cell
// comes first, so the reader has to track the smallest and largest positions instead of trusting
// the order of records.
TEST(Biff8Cells, usedRangeComesFromTheCellsNotFromAWrongDimensionsRecord) {
    // DIMENSIONS (BIFF8): first row, last row + 1 (4 bytes each), first column, last column + 1.
    const std::string cells = record(0x0200, le32(0) + le32(1) + le16(0) + le16(1) + le16(0)) + numberRecord(99, 5, 1) +
                              numberRecord(3, 2, 2);
    const Sheet& sheet = onlySheet(readWorkbookBytes(buildXls(true, "", {{"Sheet1", 0, cells}}), "dim.xls"));
    // Counts run from row 0 and column 0, not from the first used cell: row index 99 makes 100
    // rows.
    EXPECT_EQ(sheet.rowCount(), 100);
    EXPECT_EQ(sheet.firstUsedRow(), 3);
    EXPECT_EQ(sheet.firstUsedColumn(), 2);
    EXPECT_EQ(sheet.lastUsedColumn(), 5);
    EXPECT_EQ(sheet.columnCount(), 6);
    // The used width is last minus first plus one, so columns 2 to 5 give 4, while columnCount is
    // 6.
    EXPECT_EQ(sheet.usedColumnCount(), 4);
}

// A duplicate position is not an error, and the second value replaces the first.
TEST(Biff8Cells, aLaterRecordForTheSameCellWins) {
    const std::string cells = numberRecord(0, 0, 1) + numberRecord(0, 0, 2);
    expectNumber(onlySheet(readWorkbookBytes(buildXls(true, "", {{"Sheet1", 0, cells}}), "d.xls")), 0, 0, 2);
}

// Writers' habits met in real files: FORMULA under its older record id, a FORMAT code one byte short.
TEST(Biff8Cells, olderFormulaIdsAndShortFormatRecordsStillRead) {
    // FORMAT 164 "yyyy-mm-dd" claiming one more character than it holds.
    const std::string shortFormat = record(0x041E, le16(164) + le16(11) + '\x00' + "yyyy-mm-dd");
    // The FORMAT record claims 11 characters and holds 10, and must still supply its code. XF 0
    // has the general format and XF 1 points at format 164.
    const std::string globals = shortFormat + xfRecord(0) + xfRecord(164);
    // Both ids carry the same layout as record 0x0006. The first cell uses XF 1 and so becomes a
    // date; the second uses XF 0 and stays a number.
    const std::string cells = record(0x0206, cellHead(0, 0, 1) + f64(45536) + le16(0) + le32(0) + le16(0)) +
                              record(0x0406, cellHead(0, 1) + f64(7) + le16(0) + le32(0) + le16(0));
    const Sheet sheet = onlySheet(readWorkbookBytes(buildXls(true, globals, {{"Sheet1", 0, cells}}), "old.xls"));
    ASSERT_EQ(sheet.cell(0, 0).type, Cell::Type::DateTime);
    EXPECT_EQ(sheet.cell(0, 0).dateTime, (DateTime{2024, 9, 1, 0, 0, 0}));
    expectNumber(sheet, 0, 1, 7);
}

// One cell with a serial number and a format. The name becomes part of the test's name, so it must
// be unique and hold only letters, digits and underscores.
struct DateCase {
    const char* name;
    // The id is tied to the cell through XF 1. Built-in ids need no FORMAT record, but one given
    // for such an id takes precedence.
    int formatId;
    const char* formatCode;  // nullptr: no FORMAT record for the id
    double serial;
    bool is1904;
    bool isDate;
    // Read only when isDate is true; the number cases leave it empty.
    DateTime expected;
};

class Biff8Dates : public testing::TestWithParam<DateCase> {};

TEST_P(Biff8Dates, numberFormatDecidesDateAndDateModeDecidesTheDay) {
    const DateCase& c = GetParam();
    std::string globals;
    // Without this record the workbook counts days in the 1900 system.
    if (c.is1904) {
        globals += record(0x0022, le16(1));
    }
    if (c.formatCode) {
        globals += formatRecord(c.formatId, c.formatCode);
    }
    // XF 0 is a plain filler, so the format under test gets index 1, which the cell names. A
    // reader that ignored the index would find no date format.
    globals += xfRecord(0) + xfRecord(c.formatId);
    const Sheet& sheet = onlySheet(
        readWorkbookBytes(buildXls(true, globals, {{"Sheet1", 0, numberRecord(0, 0, c.serial, 1)}}), "date.xls"));
    const Cell& cell = sheet.cell(0, 0);
    if (c.isDate) {
        ASSERT_EQ(cell.type, Cell::Type::DateTime);
        EXPECT_EQ(cell.dateTime, c.expected);
    } else {
        EXPECT_EQ(cell.type, Cell::Type::Number);
    }
    // The raw serial stays available even when the cell is read as a date.
    EXPECT_DOUBLE_EQ(cell.number, c.serial);
}

// Serial 45536 is 2024-09-01; the 1904 system starts 1462 days later, so 44074 is the same day
// there. The fraction .35434027778 of 86400 seconds is 30615 after rounding, which is 08:30:15. A
// d counts as a date letter only when it stands free: inside quotes, after a backslash or in a
// colour name it does not. Elapsed hours do count, and 1.5 is noon on day one. Serial -5 has no
// date, so it stays a number even under a date format.
INSTANTIATE_TEST_SUITE_P(
    Formats, Biff8Dates,
    testing::Values(
        DateCase{"builtin_14", 14, nullptr, 45536, false, true, {2024, 9, 1, 0, 0, 0}},
        DateCase{"builtin_22_time_rounded_to_the_second",
                 22,
                 nullptr,
                 45536.35434027778,
                 false,
                 true,
                 {2024, 9, 1, 8, 30, 15}},
        DateCase{"builtin_chinese_31", 31, nullptr, 45536, false, true, {2024, 9, 1, 0, 0, 0}},
        DateCase{"builtin_2_is_a_number", 2, nullptr, 45536, false, false, {}},
        DateCase{"custom_chinese_date", 164, "yyyy\"年\"m\"月\"d\"日\"", 45536, false, true, {2024, 9, 1, 0, 0, 0}},
        DateCase{"custom_quoted_letters_only", 165, "0.00\" days\"", 45536, false, false, {}},
        DateCase{"custom_color_bracket", 166, "[Red]0.00", 45536, false, false, {}},
        DateCase{"custom_escaped_letter", 167, "0\\d", 45536, false, false, {}},
        DateCase{"custom_elapsed_hours", 168, "[h]:mm:ss", 1.5, false, true, {1900, 1, 1, 12, 0, 0}},
        DateCase{"format_record_overrides_builtin", 22, "0.00", 45536, false, false, {}},
        DateCase{"locale_bracket_then_date", 169, "[$-804]yyyy/m/d", 45536, false, true, {2024, 9, 1, 0, 0, 0}},
        DateCase{"mode_1904", 14, nullptr, 44074, true, true, {2024, 9, 1, 0, 0, 0}},
        DateCase{"negative_serial_stays_a_number", 14, nullptr, -5, false, false, {}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(Biff5, codePage936TextsAndSheetNamesComeOutAsUtf8) {
    // value() throws if the conversion fails, so a broken converter stops the test instead of
    // feeding it an empty name.
    const std::string gbkName = text::utf8ToGb18030("名单").value();
    const std::string gbkText = text::utf8ToGb18030("张三䶮").value();  // 䶮 is a four-byte GB18030 character
    const std::string globals = record(0x0042, le16(936));
    // The last argument false selects the BIFF5 layout, whose text is plain bytes without a flags
    // byte and takes its meaning from the code page.
    const std::string cells = labelRecord(0, 0, gbkText, false) + numberRecord(0, 1, 90);
    const ReadResult result = readWorkbookBytes(buildXls(false, globals, {{gbkName, 0, cells}}), "biff5.xls");
    const Sheet& sheet = onlySheet(result);
    // Sheet names go through the same code page conversion as cell text.
    EXPECT_EQ(sheet.name(), "名单");
    expectText(sheet, 0, 0, "张三䶮");
    expectNumber(sheet, 0, 1, 90);
}

TEST(Biff5, codePage1252AndAMissingCodePage) {
    // In code page 1252 the byte 0xE9 is é and 0x80 is the euro sign. Treating the bytes as
    // Latin-1 would get the first right and turn the second into a control character.
    const std::string cells = labelRecord(0, 0, "caf\xE9 \x80", false);
    expectText(onlySheet(readWorkbookBytes(buildXls(false, record(0x0042, le16(1252)), {{"S", 0, cells}}), "a.xls")), 0,
               0, "café €");
    // Without CODEPAGE, bytes that are valid GBK are read as GBK.
    const std::string gbk = labelRecord(0, 0, text::utf8ToGb18030("李四").value(), false);
    expectText(onlySheet(readWorkbookBytes(buildXls(false, "", {{"S", 0, gbk}}), "b.xls")), 0, 0, "李四");
}

TEST(Biff5, anUnreadableCodePageIsRefusedNotGuessed) {
    // These two bytes are also a valid GBK pair, so guessing would give a wrong character without
    // any sign of failure.
    const std::string cells = labelRecord(0, 0, "\xA4\xA4", false);
    const ReadResult result =
        readWorkbookBytes(buildXls(false, record(0x0042, le16(950)), {{"S", 0, cells}}), "big5.xls");
    EXPECT_EQ(result.error, ReadError::Unsupported);
    // The message gives the number of the code page, so the user can tell why the file was turned
    // down.
    EXPECT_NE(result.message.find("code page 950"), std::string::npos) << result.message;
}

TEST(Biff8Sheets, chartSheetsAreLeftOutAndWorksheetOrderIsKept) {
    // An embedded chart inside the first sheet is a nested BOF…EOF whose records are not cells.
    const std::string embedded = record(0x0809, le16(0x0600) + le16(0x0020) + std::string(12, '\0')) +
                                 numberRecord(50, 50, 9) + record(0x000A, "");
    // The number after each sheet name is its type, 0 for a worksheet and 2 for a chart sheet.
    // Leaving out the chart moves the third sheet up to index 1.
    const ReadResult result = readWorkbookBytes(
        buildXls(
            true, "",
            {{"第一", 0, numberRecord(0, 0, 1) + embedded}, {"Chart1", 2, ""}, {"Third", 0, numberRecord(0, 0, 3)}}),
        "sheets.xls");
    ASSERT_TRUE(result.ok()) << result.message;
    ASSERT_EQ(result.workbook.sheets.size(), 2u);
    EXPECT_EQ(result.workbook.sheets[0].name(), "第一");
    // The nested chart holds a number at row 50. One row here means that it was skipped, and that
    // its EOF did not stand in for the sheet's own.
    EXPECT_EQ(result.workbook.sheets[0].rowCount(), 1);
    EXPECT_EQ(result.workbook.sheets[1].name(), "Third");
    // Lookup ignores case and returns a pointer into the workbook's own list, so it is valid only
    // while the workbook lives and the list is unchanged.
    EXPECT_EQ(result.workbook.findSheet("THIRD"), &result.workbook.sheets[1]);
    EXPECT_EQ(result.workbook.findSheet("Chart1"), nullptr);
}

TEST(Biff8, filePassMeansEncrypted) {
    // The data after the first field is all zeros. The record's presence alone decides the
    // outcome, and no decryption is tried.
    const ReadResult result =
        readWorkbookBytes(buildXls(true, record(0x002F, le16(1) + std::string(52, '\0')), {{"S", 0, ""}}), "pw.xls");
    EXPECT_EQ(result.error, ReadError::Encrypted);
    EXPECT_NE(result.message.find("password"), std::string::npos);
}

// Each case puts its fault either in the workbook globals or in the sheet's cells; the other
// records come from the builder.
struct StreamDamage {
    const char* name;
    std::string globals;
    std::string cells;
    // Only a part of the message is compared, chosen to name the place or the record at fault.
    const char* messagePart;
};

class DamagedBiff : public testing::TestWithParam<StreamDamage> {};

TEST_P(DamagedBiff, givesOneSpecificError) {
    // buildXls wraps the records in a well-formed stream and container, so the fault under test is
    // the one to be reported.
    const ReadResult result =
        readWorkbookBytes(buildXls(true, GetParam().globals, {{"Sheet1", 0, GetParam().cells}}), "bad.xls");
    EXPECT_EQ(result.error, ReadError::Damaged) << result.message;
    EXPECT_NE(result.message.find(GetParam().messagePart), std::string::npos) << result.message;
}

// Positions in messages are shown as cell names: row 4, column 1 is B5. A MULRK takes 6 bytes plus
// 6 for each pair, so 2 + 2 + 2 + 4 + 1 = 11 fits no count. A NUMBER needs 14 bytes and gets 9.
// The last record declares 0x7FFF bytes, or 32767, and only two follow.
INSTANTIATE_TEST_SUITE_P(
    Faults, DamagedBiff,
    testing::Values(
        StreamDamage{"labelsst_beyond_the_table", record(0x00FC, le32(1) + le32(1) + le16(1) + '\0' + "a"),
                     labelSst(4, 1, 7), "sheet \"Sheet1\", cell B5: shared string #7 does not exist"},
        StreamDamage{"string_formula_without_string_record", "", formula(0, 2, specialResult(0, 0)),
                     "cell C1: the formula's text result (a STRING record) is missing"},
        StreamDamage{"unknown_error_code", "", record(0x0205, cellHead(0, 0) + '\x63' + '\x01'),
                     "cell A1: unknown error code 0x63"},
        StreamDamage{"short_number_record", "", record(0x0203, cellHead(0, 0) + "abc"), "(NUMBER) is shorter"},
        StreamDamage{"mulrk_of_impossible_length", "", record(0x00BD, le16(0) + le16(0) + le16(0) + le32(0) + "x"),
                     "(MULRK) has a length of 11 bytes"},
        StreamDamage{"sst_string_past_the_table_end", record(0x00FC, le32(1) + le32(1) + le16(50) + '\0' + "abc"), "",
                     "string #0 of the shared string table (SST) runs past the end"},
        StreamDamage{"record_longer_than_the_stream", "", std::string("\x03\x02\xFF\x7F", 4) + "xx",
                     "past the end of the stream"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(Biff8, sheetOffsetThatMissesItsBofIsDamaged) {
    // The bare stream is built first so that it can be patched before it goes into the container.
    std::string stream = buildBiffStream(true, "", {{"Sheet1", 0, numberRecord(0, 0, 1)}});
    // BOUNDSHEET is the last globals record before EOF (4 bytes); its offset field starts 4 bytes in.
    const std::size_t boundSheet = stream.find(std::string("\x85\x00", 2));
    ASSERT_NE(boundSheet, std::string::npos);
    // The record id and length take two bytes each, so the offset field begins at +4. Offset 3
    // falls inside the very first record, where no BOF can start.
    poke32(stream, boundSheet + 4, 3);
    const ReadResult result = readWorkbookBytes(buildCompoundFile({{"Workbook", stream}}), "off.xls");
    EXPECT_EQ(result.error, ReadError::Damaged);
    EXPECT_NE(result.message.find("sheet \"Sheet1\" should start at offset 0x3"), std::string::npos) << result.message;
}

// A cut stream never passes for a whole workbook: every substream must reach its EOF record.
TEST(Biff8, everyCutOfTheStreamIsDamaged) {
    // The strings use both character widths, so cuts fall inside one-byte and two-byte text, in
    // the counts and in the headers.
    const std::string sst =
        record(0x00FC, le32(2) + le32(2) + le16(3) + '\x00' + "abc" + le16(2) + '\x01' + utf16le("张三"));
    const std::string cells = labelSst(0, 0, 0) + labelSst(0, 1, 1) + formula(1, 0, specialResult(0, 0)) +
                              record(0x0207, le16(2) + '\x00' + "ok") + numberRecord(2, 0, 5);
    const std::string stream = buildBiffStream(true, sst + xfRecord(0), {{"Sheet1", 0, cells}});
    // The bounds include 0, an empty stream, and the full size, the one length that must read.
    // Without the full size, a reader that refused everything would pass.
    for (std::size_t size = 0; size <= stream.size(); ++size) {
        std::string cut = stream.substr(0, size);
        // The container is rebuilt around each cut and is itself intact, so only the BIFF reader
        // can notice the loss. Cuts exactly between two records are the hard ones: every record
        // present is whole and only the EOF is gone.
        const ReadResult result = readWorkbookBytes(buildCompoundFile({{"Workbook", cut}}), "cut.xls");
        if (size == stream.size()) {
            EXPECT_TRUE(result.ok()) << result.message;
        } else {
            // The cut length in the failure text tells which record was being read when the damage
            // went unnoticed.
            EXPECT_EQ(result.error, ReadError::Damaged) << size << ": " << result.message;
        }
    }
}

}  // namespace
}  // namespace quorvel::workbook
