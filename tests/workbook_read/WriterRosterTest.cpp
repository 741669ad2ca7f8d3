// The roster workbook written at test time by independent writers (xlwt, openpyxl,
// Spreadsheet::WriteExcel, gnumeric's ssconvert) in each format and date mode: our typed values must
// equal the expected table, and every cell must agree with what xlrd, an independent reader, reads.
// A writer that is not installed skips its rows.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "workbook/read/WorkbookReader.h"
#include "support/Shell.h"

namespace quorvel::workbook {
namespace {

namespace fs = std::filesystem;

// Shell commands make the input files, readWorkbook loads them, and three parameterised suites
// check the sheets that come back. WriterRoster fills in the command template of one Writer row
// and checks the file twice: against values written out here, then cell by cell against a text
// dump made with xlrd. WriterCsv and FormattedBlanks run scripts of their own and check the result
// directly. Every output goes to one scratch folder per process, and a missing tool turns a test
// into a skip, not a failure. Formulas says what a writer leaves as formula results, which decides
// what the reader can return.
enum class Formulas { Computed, EmptyText, NotCached };

// One row of the writer table, filled by position, so the field order matters. The name is the
// test's suffix, the key of the cache in write() and the stem of scratch files, so it must be
// unique. The command may also hold {mode}, which becomes 1904 or 1900 according to is1904.
struct Writer {
    const char* name;
    const char* file;     // output file name
    const char* command;  // {out} is the output, {w} the writers folder, {tmp} a scratch file
    Formulas formulas;
    bool asciiOnly;  // BIFF5 from gnumeric: code page 1252, so every Chinese character is stored as "?"
    bool is1904;
};

// 9,001 characters, 27,003 bytes in UTF-8: too long for one BIFF record, whose body holds at most
// 8,224 bytes in BIFF8 and 2,080 in BIFF5, so the .xls readers must join pieces. The different
// last character shows that the end was not lost.
const std::string kLong = [] {
    std::string s;
    for (int i = 0; i < 9000; ++i) {
        s += "长";
    }
    return s + "尾";
}();

// The folder is made on the first call and shared from then on. The process id in its name keeps
// test processes running at the same time from overwriting each other's files.
fs::path scratch() {
    static const fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / ("quorvel-writers-" + std::to_string(::getpid()));
        fs::create_directories(d);
        return d;
    }();
    return dir;
}

std::string writersDir() {
    const char* source = std::getenv("QUORVEL_SOURCE_DIR");
    if (!source) {  // run by hand, outside CTest
        return (fs::path(__FILE__).parent_path() / "writers").string();
    }
    return std::string(source) + "/tests/workbook_read/writers";
}

// The search resumes after the inserted text, so a replacement that itself contains the
// placeholder is not expanded again. The placeholder must not be empty, or the loop would never
// end.
std::string replaceAll(std::string s, const std::string& from, const std::string& to) {
    for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) {
        s.replace(at, from.size(), to);
    }
    return s;
}

// The parentheses make the redirection cover a whole chain such as "a && b"; without them only the
// last command would be silenced. The result is the exit code, which callers use to tell a missing
// tool from a failure.
int run(const std::string& command) {
    return test::shellExitCode("(" + command + ") 2>/dev/null");
}

// Each non-ASCII character as "?", as a writer in code page 1252 stores it.
std::string asAscii(const std::string& utf8) {
    std::string out;
    for (unsigned char c : utf8) {
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if ((c & 0xC0) != 0x80) {
            out.push_back('?');
        }
    }
    return out;
}

class WriterRoster : public testing::TestWithParam<Writer> {
protected:
    // Writes the workbook once for both tests; an empty path when the writer is missing.
    fs::path write() {
        // Static because googletest builds a new fixture object for each test. An empty path is
        // cached too, so a missing writer is tried only once per process.
        static std::map<std::string, fs::path> written;
        const auto found = written.find(GetParam().name);
        if (found != written.end()) {
            return found->second;
        }
        return written[GetParam().name] = writeNow();
    }

    fs::path writeNow() {
        const Writer& w = GetParam();
        const fs::path out = scratch() / w.file;
        const fs::path tmp = scratch() / (std::string(w.name) + "-source.xlsx");
        // Checked up front so that the openpyxl step of the gnumeric commands does not run for
        // nothing.
        if (std::string(w.command).find("ssconvert") != std::string::npos &&
            run("command -v ssconvert >/dev/null") != 0) {
            return {};
        }
        std::string command = replaceAll(w.command, "{out}", out.string());
        command = replaceAll(command, "{w}", writersDir());
        command = replaceAll(command, "{tmp}", tmp.string());
        command = replaceAll(command, "{mode}", w.is1904 ? "1904" : "1900");
        const int code = run(command + " >/dev/null");
        // 127 is the shell's code for a command it cannot find; 3 is taken as a script's sign that
        // its library is missing. Both give the empty path that the tests turn into a skip.
        if (code == 3 || code == 127) {
            return {};
        }
        // EXPECT and not ASSERT: a fatal assertion returns void, which a function returning a path
        // cannot do. The path is therefore returned even after a failure.
        EXPECT_EQ(code, 0) << command;
        return out;
    }

    // Lets the expected table be written once, in full UTF-8, and reduced to what the file at hand
    // is able to store.
    std::string text(const std::string& utf8) const { return GetParam().asciiOnly ? asAscii(utf8) : utf8; }
};

// Compares a value only for text, error and number cells. For Boolean and DateTime it checks just
// the type, so the caller must check the value itself. A wrong type ends this helper but not the
// calling test, so later cells are still checked.
void expectCell(const Sheet& sheet, int row, int column, Cell::Type type, const std::string& textValue = {},
                double number = 0) {
    const Cell& cell = sheet.cell(row, column);
    ASSERT_EQ(cell.type, type) << "row " << row << ", column " << column << ": \"" << cell.text.substr(0, 40) << "\" "
                               << cell.number;
    if (type == Cell::Type::Text || type == Cell::Type::Error) {
        EXPECT_EQ(cell.text, textValue) << "row " << row << ", column " << column;
    }
    if (type == Cell::Type::Number) {
        EXPECT_DOUBLE_EQ(cell.number, number) << "row " << row << ", column " << column;
    }
}

TEST_P(WriterRoster, typedValuesEqualTheExpectedTable) {
    const fs::path file = write();
    if (file.empty()) {
        GTEST_SKIP() << GetParam().name << " is not installed";
    }
    const ReadResult result = readWorkbook(file);
    ASSERT_TRUE(result.ok()) << result.message;
    ASSERT_EQ(result.workbook.sheets.size(), 2u);
    const Sheet& s = result.workbook.sheets[0];
    EXPECT_EQ(s.name(), "Sheet1");
    // The lookup ignores case and must return the element in the workbook itself, not a copy.
    EXPECT_EQ(result.workbook.findSheet("sheet1"), &s);
    // Seven rows although row index 5 is blank: the count reaches to the last row with data.
    EXPECT_EQ(s.rowCount(), 7);
    EXPECT_EQ(s.columnCount(), 8);
    EXPECT_EQ(s.usedColumnCount(), 8);

    const char* titles[] = {"学号", "姓名", "性别", "指标分数一", "指标分数二", "总分", "备注", "状态"};
    for (int c = 0; c < 8; ++c) {
        expectCell(s, 0, c, Cell::Type::Text, text(titles[c]));
    }
    expectCell(s, 1, 0, Cell::Type::Text, "001");
    expectCell(s, 1, 1, Cell::Type::Text, text("张三"));
    expectCell(s, 1, 2, Cell::Type::Text, text("男"));
    expectCell(s, 1, 3, Cell::Type::Number, {}, 90);
    expectCell(s, 1, 4, Cell::Type::Number, {}, 85.5);
    expectCell(s, 2, 4, Cell::Type::Number, {}, 91.25);
    expectCell(s, 3, 3, Cell::Type::Number, {}, -3);
    expectCell(s, 3, 4, Cell::Type::Number, {}, 0.001);
    // Only the formula cells differ between writers. Where results are stored, row 1 gives 90 +
    // 85.5 = 175.5, and the division by zero in row 3 arrives as an error cell.
    switch (GetParam().formulas) {
        case Formulas::Computed:
            expectCell(s, 1, 5, Cell::Type::Number, {}, 175.5);
            expectCell(s, 1, 6, Cell::Type::Text, text("张三同学"));
            expectCell(s, 2, 5, Cell::Type::Number, {}, 169.25);
            expectCell(s, 3, 5, Cell::Type::Error, "#DIV/0!");
            break;
        case Formulas::EmptyText:  // xlwt stores "empty text" as every formula's result: no value
            expectCell(s, 1, 5, Cell::Type::Empty);
            expectCell(s, 1, 6, Cell::Type::Empty);
            expectCell(s, 3, 5, Cell::Type::Empty);
            break;
        case Formulas::NotCached:  // openpyxl stores no results at all
            expectCell(s, 1, 5, Cell::Type::Empty);
            expectCell(s, 1, 6, Cell::Type::Empty);
            expectCell(s, 3, 5, Cell::Type::Empty);
            break;
    }
    expectCell(s, 1, 7, Cell::Type::Error, "#N/A");
    expectCell(s, 2, 6, Cell::Type::Boolean);
    EXPECT_TRUE(s.cell(2, 6).boolean);
    expectCell(s, 3, 6, Cell::Type::Boolean);
    EXPECT_FALSE(s.cell(3, 6).boolean);
    expectCell(s, 4, 0, Cell::Type::Text, "004");
    expectCell(s, 4, 3, Cell::Type::DateTime);
    EXPECT_EQ(s.cell(4, 3).dateTime, (DateTime{2024, 9, 1, 0, 0, 0}));
    expectCell(s, 4, 4, Cell::Type::DateTime);
    EXPECT_EQ(s.cell(4, 4).dateTime, (DateTime{2024, 9, 1, 8, 30, 15}));
    // The raw serial stays in number beside the decoded date. The two date systems start 1,462
    // days apart, so 45536 becomes 44074 for the same day, and 08:30:15 is 30615 / 86400 = 0.35434
    // of a day.
    EXPECT_DOUBLE_EQ(s.cell(4, 4).number, GetParam().is1904 ? 44074.35434027778 : 45536.35434027778);
    // Too large for 32 bits but exact as a double.
    expectCell(s, 4, 5, Cell::Type::Number, {}, 123456789012);
    expectCell(s, 4, 6, Cell::Type::Empty);
    // The blank row must keep its place, or the long text below would move up from index 6.
    for (int c = 0; c < 8; ++c) {
        expectCell(s, 5, c, Cell::Type::Empty);
    }
    expectCell(s, 6, 0, Cell::Type::Text, text(kLong));  // BIFF5: a LABEL that goes on in CONTINUE records
    expectCell(s, 6, 1, Cell::Type::Text, text("末尾"));

    const Sheet& second = result.workbook.sheets[1];
    EXPECT_EQ(second.name(), text("第二页"));
    EXPECT_EQ(second.rowCount(), 3000);
    EXPECT_EQ(second.columnCount(), 2);
    // The first row, the last and two between stand for all 3,000. The number is padded to four
    // digits, so row 1 reads "名字0001".
    for (int r : {0, 1, 1234, 2999}) {
        char name[32];
        std::snprintf(name, sizeof name, "名字%04d", r);
        expectCell(second, r, 0, Cell::Type::Text, text(name));
    }
    expectCell(second, 0, 1, Cell::Type::Number, {}, 3.25);
}

// Two hex digits make one byte: "e5bca0" gives the three UTF-8 bytes of "张". Texts and sheet names
// are in hex in the dump, so a tab or line break inside them cannot split a line.
std::string fromHex(const std::string& hex) {
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return out;
}

TEST_P(WriterRoster, everyCellAgreesWithXlrd) {
    const fs::path file = write();
    if (file.empty()) {
        GTEST_SKIP() << GetParam().name << " is not installed";
    }
    const fs::path dump = scratch() / (std::string(GetParam().name) + ".xlrd.txt");
    const int code = run("/usr/bin/python3 " + writersDir() + "/dump_xlrd.py " + file.string() + " > " + dump.string());
    if (code == 3 || code == 127) {
        GTEST_SKIP() << "xlrd is not installed";
    }
    ASSERT_EQ(code, 0);
    const ReadResult result = readWorkbook(file);
    ASSERT_TRUE(result.ok()) << result.message;

    // The dump has one tab-separated line per item: "sheet" with its name, or a cell with sheet
    // index, row, column, kind and value, all counted from 0.
    std::ifstream in(dump);
    std::string line;
    std::size_t sheets = 0, cells = 0;
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        std::stringstream split(line);
        for (std::string part; std::getline(split, part, '\t');) {
            f.push_back(part);
        }
        if (f[0] == "sheet") {
            ASSERT_LT(sheets, result.workbook.sheets.size());
            EXPECT_EQ(result.workbook.sheets[sheets].name(), fromHex(f.size() > 1 ? f[1] : ""));
            ++sheets;
            continue;
        }
        ASSERT_GE(f.size(), 5u) << line;
        // Splitting with getline yields no field after a final tab, so an empty value leaves five
        // fields, not six.
        const std::string value = f.size() > 5 ? f[5] : "";
        const Sheet& sheet = result.workbook.sheets.at(std::stoul(f[1]));
        const int row = std::stoi(f[2]);
        const int column = std::stoi(f[3]);
        const Cell& cell = sheet.cell(row, column);
        const std::string where = line.substr(0, 60);
        ++cells;
        if (f[4] == "text") {
            ASSERT_EQ(cell.type, Cell::Type::Text) << where;
            const std::string theirs = fromHex(value);
            if (GetParam().asciiOnly && theirs.size() < cell.text.size()) {
                // xlrd stops a BIFF5 LABEL at its first CONTINUE record; the rest is ours alone.
                EXPECT_EQ(cell.text.substr(0, theirs.size()), theirs) << where;
            } else {
                EXPECT_EQ(cell.text, theirs) << where;
            }
        } else if (f[4] == "number") {
            ASSERT_EQ(cell.type, Cell::Type::Number) << where;
            // Exact equality, unlike the small tolerance in expectCell, because both readers
            // decode the same stored number.
            EXPECT_EQ(cell.number, std::strtod(value.c_str(), nullptr)) << where;
        } else if (f[4] == "date") {
            ASSERT_EQ(cell.type, Cell::Type::DateTime) << where;
            const DateTime& d = cell.dateTime;
            char text[64];
            // No zero padding, to match the dump's form: 2024-9-1 8:30:15.
            std::snprintf(text, sizeof text, "%d-%d-%d %d:%d:%d", d.year, d.month, d.day, d.hour, d.minute, d.second);
            EXPECT_EQ(text, value) << where;
        } else if (f[4] == "bool") {
            ASSERT_EQ(cell.type, Cell::Type::Boolean) << where;
            EXPECT_EQ(cell.boolean, value == "1") << where;
        } else if (f[4] == "error") {
            ASSERT_EQ(cell.type, Cell::Type::Error) << where;
            EXPECT_EQ(cell.text, value) << where;
        }
    }
    EXPECT_EQ(sheets, result.workbook.sheets.size());
    // The loop above visits only cells that xlrd reported. Comparing the totals also catches a
    // cell that our reader adds.
    std::size_t ours = 0;
    for (const Sheet& sheet : result.workbook.sheets) {
        ours += sheet.cells().size();
    }
    EXPECT_EQ(ours, cells) << "cells that xlrd does not see, or the other way round";
}

// The exporter must be a string literal, since the compiler joins the adjacent pieces. openpyxl
// writes a source .xlsx without formula results, and ssconvert then converts it and supplies them,
// hence Formulas::Computed in these rows.
#define GNUMERIC(exporter) \
    "/usr/bin/python3 {w}/roster.py openpyxl {tmp} {mode} && ssconvert -T Gnumeric_Excel:" exporter " {tmp} {out}"

// The row name ends up in the test name, where googletest allows only letters, digits and
// underscores; file names are free to use hyphens.
INSTANTIATE_TEST_SUITE_P(
    Writers, WriterRoster,
    testing::Values(
        Writer{"xlwt", "xlwt.xls", "/usr/bin/python3 {w}/roster.py xlwt {out} {mode}", Formulas::EmptyText, false,
               false},
        Writer{"xlwt_1904", "xlwt-1904.xls", "/usr/bin/python3 {w}/roster.py xlwt {out} {mode}", Formulas::EmptyText,
               false, true},
        Writer{"writeexcel", "writeexcel.xls", "perl {w}/roster.pl {out} {mode}", Formulas::Computed, false, false},
        Writer{"writeexcel_1904", "writeexcel-1904.xls", "perl {w}/roster.pl {out} {mode}", Formulas::Computed, false,
               true},
        Writer{"openpyxl", "openpyxl.xlsx", "/usr/bin/python3 {w}/roster.py openpyxl {out} {mode}", Formulas::NotCached,
               false, false},
        Writer{"openpyxl_1904", "openpyxl-1904.xlsx", "/usr/bin/python3 {w}/roster.py openpyxl {out} {mode}",
               Formulas::NotCached, false, true},
        Writer{"gnumeric_biff8", "gnumeric8.xls", GNUMERIC("excel_biff8"), Formulas::Computed, false, false},
        Writer{"gnumeric_biff8_1904", "gnumeric8-1904.xls", GNUMERIC("excel_biff8"), Formulas::Computed, false, true},
        Writer{"gnumeric_biff5", "gnumeric5.xls", GNUMERIC("excel_biff7"), Formulas::Computed, true, false},
        Writer{"gnumeric_xlsx", "gnumeric.xlsx", GNUMERIC("xlsx2"), Formulas::Computed, false, false}),
    [](const auto& row) { return std::string(row.param.name); });

// The name gives the test suffix and the file name; the encoding is passed to roster.py as its
// first argument.
struct CsvWriter {
    const char* name;
    const char* encoding;
};

class WriterCsv : public testing::TestWithParam<CsvWriter> {};

// The roster again, but CSV has no cell types, so the reader must infer them from the text. "90"
// becomes a number, while "001" stays text and keeps its zeros, and dates and TRUE stay text as
// well.
TEST_P(WriterCsv, pythonsCsvModuleInUtf8AndGb18030) {
    const fs::path file = scratch() / (std::string(GetParam().name) + ".csv");
    const int code = run("/usr/bin/python3 " + writersDir() + "/roster.py " + GetParam().encoding + " " +
                         file.string() + " >/dev/null");
    // Only 127 means a skip here, because the csv module is part of Python's standard library.
    if (code == 127) {
        GTEST_SKIP() << "python3 is not installed";
    }
    ASSERT_EQ(code, 0);
    const ReadResult result = readWorkbook(file);
    ASSERT_TRUE(result.ok()) << result.message;
    ASSERT_EQ(result.workbook.sheets.size(), 1u);
    const Sheet& s = result.workbook.sheets[0];
    EXPECT_EQ(s.name(), "Sheet1");
    // Rows are records, not lines: the last one holds a quoted line break and still counts once.
    EXPECT_EQ(s.rowCount(), 7);
    EXPECT_EQ(s.columnCount(), 8);
    expectCell(s, 0, 3, Cell::Type::Text, "指标分数一");
    expectCell(s, 1, 0, Cell::Type::Text, "001");
    expectCell(s, 1, 1, Cell::Type::Text, "张三");
    expectCell(s, 1, 3, Cell::Type::Number, {}, 90);
    expectCell(s, 1, 4, Cell::Type::Number, {}, 85.5);
    expectCell(s, 1, 5, Cell::Type::Number, {}, 175.5);
    expectCell(s, 1, 6, Cell::Type::Text, "张三同学");
    expectCell(s, 1, 7, Cell::Type::Text, "#N/A");  // a text file has no error values
    expectCell(s, 2, 6, Cell::Type::Text, "TRUE");
    expectCell(s, 3, 3, Cell::Type::Number, {}, -3);
    expectCell(s, 3, 4, Cell::Type::Number, {}, 0.001);
    expectCell(s, 4, 3, Cell::Type::Text, "2024-09-01");
    expectCell(s, 4, 5, Cell::Type::Number, {}, 123456789012);
    expectCell(s, 5, 0, Cell::Type::Empty);
    expectCell(s, 6, 0, Cell::Type::Text, kLong);
    // Covers a comma, doubled quotes and a line break inside one quoted field.
    expectCell(s, 6, 1, Cell::Type::Text, "末尾, \"引号\"\n第二行");
}

INSTANTIATE_TEST_SUITE_P(Encodings, WriterCsv,
                         testing::Values(CsvWriter{"utf8", "csv-utf8"}, CsvWriter{"gb18030", "csv-gb18030"}),
                         [](const auto& row) { return std::string(row.param.name); });

// Blanks that carry only a format, far beyond the data (to XFD1048576, to row 65,536, trailing empty
// CSV fields): the sheet is still the six titles and three students, A1 to F4.
class FormattedBlanks : public testing::TestWithParam<const char*> {};

// The format is both the script's argument and the file extension, so each run covers another
// reader.
TEST_P(FormattedBlanks, doNotStretchTheUsedRange) {
    const std::string format = GetParam();
    const fs::path file = scratch() / ("formatted-blanks." + format);
    const int code = run("/usr/bin/python3 " + writersDir() + "/formatted_blanks.py " + format + " " + file.string() +
                         " >/dev/null");
    if (code == 3 || code == 127) {
        GTEST_SKIP() << "the writer for ." << format << " is not installed";
    }
    ASSERT_EQ(code, 0);
    const ReadResult result = readWorkbook(file);
    ASSERT_TRUE(result.ok()) << result.message;
    const Sheet& s = result.workbook.sheets.at(0);
    EXPECT_EQ(s.rowCount(), 4);
    EXPECT_EQ(s.columnCount(), 6);
    EXPECT_EQ(s.usedColumnCount(), 6);
    // 4 rows of 6 columns, all filled: blanks that carry only a format must not be kept as cells
    // either.
    EXPECT_EQ(s.cells().size(), 24u);
    expectCell(s, 0, 5, Cell::Type::Text, "总分");
    expectCell(s, 3, 1, Cell::Type::Text, "王五");
    expectCell(s, 3, 5, Cell::Type::Number, {}, 125);
}

INSTANTIATE_TEST_SUITE_P(Writers, FormattedBlanks, testing::Values("xlsx", "xls", "csv"),
                         [](const auto& row) { return std::string(row.param); });

}  // namespace
}  // namespace quorvel::workbook
