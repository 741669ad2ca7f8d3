// Workbooks read back by readers that share no code with ours: xlrd for .xls, openpyxl for .xlsx (both
// through /usr/bin/python3), and Gnumeric's ssconvert when it is installed.

#include <gtest/gtest.h>

#include "Support.h"
#include "workbook/write/WorkbookWriter.h"

namespace quorvel::workbook {
namespace {

namespace fs = std::filesystem;
using testing::jsonString;
using testing::runPython;
using testing::ScratchFolder;

// Checks every property of the roster template that the design states, and that xlrd has nothing to
// warn about. Prints OK or the problems.
const char* const kTemplateCheck = R"PY(
import io, sys, xlrd
log = io.StringIO()
book = xlrd.open_workbook(sys.argv[1], logfile=log, formatting_info=True)
problems = []
def check(ok, what):
    if not ok:
        problems.append(what)
check(log.getvalue() == '', 'xlrd warns: ' + log.getvalue())
check(book.sheet_names() == ['Sheet1', 'Sheet2', 'Sheet3'], 'sheets %r' % book.sheet_names())
s = book.sheet_by_index(0)
check((s.nrows, s.ncols) == (201, 6), 'size %r' % ((s.nrows, s.ncols),))
check(s.row_values(0) == ['学号', '姓名', '性别', '指标分数一', '指标分数二', '总分'], 'title %r' % s.row_values(0))
check(all(s.cell_type(0, c) == xlrd.XL_CELL_TEXT for c in range(6)), 'title cells are texts')
genders, firsts, seconds, totals = [], [], [], []
for r in range(1, min(s.nrows, 201)):
    check(s.cell_type(r, 0) == xlrd.XL_CELL_TEXT and s.cell_value(r, 0) == '%03d' % r, 'number in row %d' % (r + 1))
    name = s.cell_value(r, 1)
    check(s.cell_type(r, 1) == xlrd.XL_CELL_TEXT and 2 <= len(name) <= 5
          and all('\u4e00' <= ch <= '\u9fff' for ch in name), 'name %r in row %d' % (name, r + 1))
    check(s.cell_type(r, 2) == xlrd.XL_CELL_TEXT, 'gender is text in row %d' % (r + 1))
    genders.append(s.cell_value(r, 2))
    for c in (3, 4, 5):
        check(s.cell_type(r, c) == xlrd.XL_CELL_NUMBER and s.cell_value(r, c) == int(s.cell_value(r, c)),
              'whole number in row %d column %d' % (r + 1, c + 1))
    a, b, t = (s.cell_value(r, c) for c in (3, 4, 5))
    firsts.append(a); seconds.append(b); totals.append(t)
    check(t == a + b, 'total of row %d' % (r + 1))
check(genders.count('男') == 119 and genders.count('女') == 81, 'genders %d/%d' % (genders.count('男'), genders.count('女')))
check('女' in genders[:119] and '男' in genders[119:], 'boys and girls mixed')
check(min(firsts) >= 10 and max(firsts) <= 90, 'first scores %s..%s' % (min(firsts), max(firsts)))
check(min(seconds) >= 34 and max(seconds) <= 98, 'second scores %s..%s' % (min(seconds), max(seconds)))
check(min(totals) >= 96 and max(totals) <= 180, 'totals %s..%s' % (min(totals), max(totals)))
for i in (1, 2):
    check(book.sheet_by_index(i).nrows == 0, 'sheet %d is empty' % (i + 1))
print('\n'.join(problems) if problems else 'OK')
)PY";

// Compares a workbook with the expected JSON: {"asText": bool, "sheets": [{"name", "rows": [[cell]]}]}
// where a cell is a string (a text cell; "" a blank cell), a number, or null (no cell).
const char* const kXlrdCompare = R"PY(
import io, json, sys, xlrd
expected = json.load(open(sys.argv[2], encoding='utf-8'))
log = io.StringIO()
book = xlrd.open_workbook(sys.argv[1], logfile=log, formatting_info=True)
problems = []
def check(ok, what):
    if not ok and len(problems) < 20:
        problems.append(what)
check(log.getvalue() == '', 'xlrd warns: ' + log.getvalue())
check(book.sheet_names() == [s['name'] for s in expected['sheets']], 'sheets %r' % book.sheet_names())
for sheet, want in zip(book.sheets(), expected['sheets']):
    rows = want['rows']
    check(sheet.nrows == len(rows), '%s has %d rows, not %d' % (sheet.name, sheet.nrows, len(rows)))
    for r, row in enumerate(rows[:sheet.nrows]):
        for c, cell in enumerate(row):
            where = '%s!R%dC%d' % (sheet.name, r + 1, c + 1)
            have = sheet.cell(r, c) if c < sheet.ncols else None
            if cell is None:
                check(have is None or have.ctype == xlrd.XL_CELL_EMPTY, where + ' should be empty')
                continue
            if isinstance(cell, str) and cell == '':
                check(have is not None and have.ctype in (xlrd.XL_CELL_BLANK, xlrd.XL_CELL_EMPTY), where + ' blank')
            elif isinstance(cell, str):
                check(have is not None and have.ctype == xlrd.XL_CELL_TEXT, where + ' is not a text cell')
                check(have is not None and have.value == cell, where + ' is %r, not %r' % (have and have.value[:40], cell[:40]))
            else:
                check(have is not None and have.ctype == xlrd.XL_CELL_NUMBER and have.value == cell, where + ' number')
            if have is not None and have.ctype != xlrd.XL_CELL_EMPTY:
                fmt = book.format_map[book.xf_list[have.xf_index].format_key].format_str
                check((fmt == '@') == expected['asText'], where + ' has format %r' % fmt)
print('\n'.join(problems) if problems else 'OK')
)PY";

// Takes the same JSON as the xlrd script, with differences that come from openpyxl. ws.cell makes
// a cell where there is none, so a missing cell and a blank one both have the value None and only
// the number format can tell them apart. The row count is worked out from cells that have a value
// or the format "@", which gives 0 for an empty sheet. At most 20 problems are kept.
const char* const kOpenpyxlCompare = R"PY(
import json, sys, openpyxl
expected = json.load(open(sys.argv[2], encoding='utf-8'))
book = openpyxl.load_workbook(sys.argv[1])
problems = []
def check(ok, what):
    if not ok and len(problems) < 20:
        problems.append(what)
check(book.sheetnames == [s['name'] for s in expected['sheets']], 'sheets %r' % book.sheetnames)
for ws, want in zip(book.worksheets, expected['sheets']):
    rows = want['rows']
    last = max((c.row for row in ws.iter_rows() for c in row if c.value is not None or c.number_format == '@'),
               default=0)
    check(last == len(rows), '%s has %d rows, not %d' % (ws.title, last, len(rows)))
    for r, row in enumerate(rows):
        for c, cell in enumerate(row):
            where = '%s!R%dC%d' % (ws.title, r + 1, c + 1)
            have = ws.cell(row=r + 1, column=c + 1)
            if cell is None:
                check(have.value is None, where + ' should be empty')
                continue
            if isinstance(cell, str) and cell == '':
                check(have.value is None, where + ' blank')
            elif isinstance(cell, str):
                check(have.data_type == 's' and have.value == cell, where + ' is %r, not %r' % (str(have.value)[:40], cell[:40]))
            else:
                check(have.data_type == 'n' and have.value == cell, where + ' number')
            check((have.number_format == '@') == expected['asText'], where + ' has format %r' % have.number_format)
print('\n'.join(problems) if problems else 'OK')
)PY";

// Writes the workbook in the form the compare scripts read. An empty text becomes "" and an empty
// cell null, which the scripts treat differently: for "" they also check the number format of the
// cell they find, for null they only require that nothing is there.
std::string expectedJson(const OutWorkbook& book) {
    std::string json = std::string("{\"asText\": ") + (book.cellsAsText ? "true" : "false") + ", \"sheets\": [";
    for (std::size_t s = 0; s < book.sheets.size(); ++s) {
        json += (s ? ", " : "") + std::string("{\"name\": ") + jsonString(book.sheets[s].name) + ", \"rows\": [";
        for (std::size_t r = 0; r < book.sheets[s].rows.size(); ++r) {
            json += r ? ", [" : "[";
            const auto& row = book.sheets[s].rows[r];
            for (std::size_t c = 0; c < row.size(); ++c) {
                json += c ? ", " : "";
                switch (row[c].kind) {
                    case OutCell::Kind::Text:
                        json += jsonString(row[c].text);
                        break;
                    case OutCell::Kind::Number: {
                        char number[32];
                        // 17 significant digits bring a double back exactly: 0.1 is written as
                        // 0.10000000000000001 and parsed to the same value. 32 bytes are enough,
                        // as the longest such number takes 24 characters. The number must be
                        // finite, since JSON has no infinity or NaN.
                        std::snprintf(number, sizeof number, "%.17g", row[c].number);
                        json += number;
                        break;
                    }
                    case OutCell::Kind::Empty:
                        json += "null";
                        break;
                }
            }
            json += "]";
        }
        json += "]}";
    }
    return json + "]}";
}

std::string repeat(const std::string& piece, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) {
        out += piece;
    }
    return out;
}

// What the export command writes: the seven titles, then the list, every cell a text with format "@";
// plus texts that straddle CONTINUE records in each encoding, and the other sheets of a new workbook.
OutWorkbook exportLike() {
    OutWorkbook book;
    book.cellsAsText = true;
    OutSheet sheet{"Sheet1", {}};
    std::vector<OutCell> titles;
    for (const char* t : {"学号", "姓名", "性别", "指标分数一", "指标分数二", "总分", "班级"}) {
        titles.push_back(OutCell::ofText(t));
    }
    sheet.rows.push_back(titles);
    // Besides plain names there are a full-width letter, spaces at both ends, and a character
    // beyond U+FFFF that needs two UTF-16 units. The row's index is appended, so no two are equal;
    // the leading space stays at the edge while the trailing one ends up inside the text.
    const char* names[] = {"王思涵", "李浩然", "欧阳雨桐", "陈一", "Ａ全角", " 前后空格 ", "䶮𠀀"};
    for (int i = 0; i < 600; ++i) {
        char number[12];
        std::snprintf(number, sizeof number, "%03d", i + 1);
        // At i = 0 the row is 001, 王思涵0, 女, 40, 0.5, 40.5, 1. The sixth text is the sum of the two
        // before it, and the numbers too are stored as texts.
        std::vector<OutCell> row = {OutCell::ofText(number),
                                    OutCell::ofText(names[i % 7] + std::to_string(i)),
                                    OutCell::ofText(i % 3 ? "男" : "女"),
                                    OutCell::ofText(std::to_string(40 + i % 50)),
                                    OutCell::ofText(std::to_string(i % 60) + ".5"),
                                    OutCell::ofText(std::to_string(40 + i % 50 + i % 60) + ".5"),
                                    OutCell::ofText(std::to_string(1 + i % 9))};
        // Twelve rows of each kind get a long text. At i = 7 it has 6 × 1507 = 9042 one-byte
        // characters plus the index, more than the 8224 bytes of a record. The repeat count grows
        // with i, so the lengths vary.
        if (i % 50 == 7) {
            row[1] = OutCell::ofText(repeat("ascii-", 1500 + i) + std::to_string(i));
        } else if (i % 50 == 21) {
            // At i = 21 this is 3 × 1221 = 3663 wide characters, 7326 bytes, which crosses a
            // record's end only if it starts late in one; at i = 571 it is 5313, or 10,626 bytes,
            // more than any record holds.
            row[1] = OutCell::ofText(repeat("长文字", 1200 + i) + std::to_string(i));
        } else if (i % 50 == 33) {
            // Each repeated character is a surrogate pair, and the x shifts the pairs by one unit,
            // so a cut after an even number of units would split one.
            row[1] = OutCell::ofText("x" + repeat("𠀀", 3000 + i));
        }
        sheet.rows.push_back(row);
    }
    // Row 602 holds a control character inside a text, an empty text, no cell, and a number. The
    // scripts expect the number to stay a number although its format is "@".
    sheet.rows.push_back({OutCell::ofText("tab\there"), OutCell::ofText(""), OutCell{}, OutCell::ofNumber(12.25)});
    book.sheets.push_back(sheet);
    book.sheets.push_back({"Sheet2", {}});
    book.sheets.push_back({"Sheet3", {}});
    return book;
}

// Each test gets a fixture of its own, and with it a scratch folder, so file names may repeat
// between tests.
class Readback : public ::testing::Test {
protected:
    // Saves the workbook and has the script compare it with the expected content (by default the
    // workbook itself).
    void compare(const OutWorkbook& book, const char* fileName, const char* script,
                 const OutWorkbook* content = nullptr) {
        const fs::path file = m_folder / fileName;
        const WriteResult result = saveWorkbook(book, file);
        // ASSERT leaves only compare, not the calling test, which goes on to its next compare.
        ASSERT_TRUE(result.ok()) << describe(result);
        const fs::path expected = m_folder / "expected.json";
        testing::writeFile(expected, expectedJson(content ? *content : book));
        const auto run = runPython(script, {file, expected}, m_folder.path());
        // The scripts exit with 0 even when they list problems; a nonzero code means that Python
        // itself failed. Mismatches show in the output, which must be OK and nothing else.
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.out, "OK\n") << run.err;
    }

    ScratchFolder m_folder;
};

TEST_F(Readback, rosterTemplateHasTheStatedContentForXlrd) {
    if (!testing::pythonHas("xlrd")) {
        GTEST_SKIP() << "/usr/bin/python3 with xlrd is not installed";
    }
    const fs::path file = m_folder.path() / u8"学生名册模板.xls";
    testing::writeFile(file, rosterTemplateImage());
    const auto run = runPython(kTemplateCheck, {file}, m_folder.path());
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "OK\n") << run.err;
}

TEST_F(Readback, exportedTextsComeBackExactlyAsTextCellsFromXls) {
    if (!testing::pythonHas("xlrd")) {
        GTEST_SKIP() << "/usr/bin/python3 with xlrd is not installed";
    }
    // Only the file name's extension tells saveWorkbook which format to write; the next test saves
    // the same list as .xlsx.
    compare(exportLike(), "全部班级.xls", kXlrdCompare);
}

TEST_F(Readback, exportedTextsComeBackExactlyAsTextCellsFromXlsx) {
    if (!testing::pythonHas("openpyxl")) {
        GTEST_SKIP() << "/usr/bin/python3 with openpyxl is not installed";
    }
    compare(exportLike(), "全部班级.xlsx", kOpenpyxlCompare);
}

TEST_F(Readback, generalCellsKeepTheirTypesWithoutTheTextFormat) {
    if (!testing::pythonHas("xlrd") || !testing::pythonHas("openpyxl")) {
        GTEST_SKIP() << "/usr/bin/python3 lacks xlrd or openpyxl";
    }
    OutWorkbook book;
    // "001" must stay a text instead of turning into 1, while -2.5e-7 and 1e300 try very small and
    // very large magnitudes. The third row starts in its second column.
    book.sheets.push_back({"数据",
                           {{OutCell::ofText("001"), OutCell::ofNumber(1), OutCell::ofNumber(-2.5e-7)},
                            {OutCell{}, OutCell{}, OutCell::ofText("")},
                            {OutCell{}, OutCell::ofNumber(1e300)}}});
    // An empty text without the text format is no cell at all.
    OutWorkbook expected = book;
    // Only the cells go. The row itself stays, so three rows are still expected and the 1e300
    // below keeps its place.
    expected.sheets[0].rows[1] = {};
    compare(book, "general.xls", kXlrdCompare, &expected);
    compare(book, "general.xlsx", kOpenpyxlCompare, &expected);
}

TEST_F(Readback, emptyListGivesAValidWorkbookWithAnEmptyFirstSheet) {
    if (!testing::pythonHas("xlrd") || !testing::pythonHas("openpyxl")) {
        GTEST_SKIP() << "/usr/bin/python3 lacks xlrd or openpyxl";
    }
    OutWorkbook book;
    book.cellsAsText = true;
    // None of the sheets has a row, so even a blank cell left with the text format would fail the
    // .xlsx check: the openpyxl script counts such a cell as a row.
    for (const char* name : {"Sheet1", "Sheet2", "Sheet3"}) {
        book.sheets.push_back({name, {}});
    }
    compare(book, "3班.xls", kXlrdCompare);
    compare(book, "3班.xlsx", kOpenpyxlCompare);
    // A workbook without sheets is written with one empty Sheet1.
    OutWorkbook sheet1;
    sheet1.sheets.push_back({"Sheet1", {}});
    // The file is made from a workbook with no sheets but compared with the content of sheet1.
    compare(OutWorkbook{}, "none.xls", kXlrdCompare, &sheet1);
    compare(OutWorkbook{}, "none.xlsx", kOpenpyxlCompare, &sheet1);
}

// The largest sheet .xls allows, big enough that the compound file needs DIFAT sectors.
TEST_F(Readback, fullLengthXlsSheetReadsBackRowForRow) {
    if (!testing::pythonHas("xlrd")) {
        GTEST_SKIP() << "/usr/bin/python3 with xlrd is not installed";
    }
    OutWorkbook book;
    book.sheets.push_back({"Sheet1", {}});
    auto& rows = book.sheets[0].rows;
    // The script below expects 65536 rows, so kXlsMaxRows must have that value. The row number
    // keeps the texts different, so the string table cannot shrink by sharing them. Row 0 also
    // stores -0.0, which Python finds equal to 0.
    for (std::size_t r = 0; r < kXlsMaxRows; ++r) {
        rows.push_back({OutCell::ofText("第" + std::to_string(r) + "行：一段较长的文字，让文件需要更多的扇区"),
                        OutCell::ofNumber(static_cast<double>(r)), OutCell::ofNumber(-static_cast<double>(r))});
    }
    const fs::path file = m_folder / "full.xls";
    // Saved directly rather than through compare: the script works out each expected row from its
    // number, so no JSON for 65536 rows is written or read.
    ASSERT_TRUE(saveWorkbook(book, file).ok());
    // The header lists 109 FAT sectors of 128 entries, each entry standing for a 512-byte sector:
    // 7,143,424 bytes. Without this guard, shorter texts could bring the file below that and the
    // test would pass without a DIFAT sector.
    ASSERT_GT(fs::file_size(file), 109u * 128 * 512) << "the case needs more FAT sectors than the header lists";
    const auto run = runPython(R"PY(
import io, sys, xlrd
log = io.StringIO()
s = xlrd.open_workbook(sys.argv[1], logfile=log).sheet_by_index(0)
bad = [r for r in range(s.nrows) if s.row_values(r) != ['第%d行：一段较长的文字，让文件需要更多的扇区' % r, r, -r]]
print('OK' if s.nrows == 65536 and not bad and log.getvalue() == '' else 'rows %d, bad %r, log %s' % (s.nrows, bad[:5], log.getvalue()))
)PY",
                               {file}, m_folder.path());
    // The script prints once, at its end, so an exception leaves the output empty and this line
    // catches a crash as well.
    EXPECT_EQ(run.out, "OK\n") << run.err;
}

TEST_F(Readback, gnumericConvertsTemplateAndExportsWithoutComplaint) {
    const fs::path ssconvert = "/usr/bin/ssconvert";
    if (!test::kOutsideToolsRun || !fs::exists(ssconvert)) {
        GTEST_SKIP() << "gnumeric's ssconvert is not installed";
    }
    const fs::path templ = m_folder / "template.xls";
    testing::writeFile(templ, rosterTemplateImage());
    // Single quotes keep a path with spaces in one piece; the scratch path must not contain a
    // single quote itself.
    auto run = testing::runCommand(
        ssconvert.string() + " '" + templ.string() + "' '" + (m_folder / "template.csv").string() + "'",
        m_folder.path());
    EXPECT_EQ(run.exitCode, 0);
    // A warning need not change the exit code, so stderr must be empty too.
    EXPECT_EQ(run.err, "");
    const std::string csv = testing::readFile(m_folder / "template.csv");
    // rfind with position 0 looks only at the start, so this asks whether the CSV begins with the
    // text. The closing 001 shows that the leading zeros survived.
    EXPECT_EQ(csv.rfind("学号,姓名,性别,指标分数一,指标分数二,总分\n001,", 0), 0u) << csv.substr(0, 200);
    EXPECT_NE(csv.find("\n200,"), std::string::npos);

    const fs::path exported = m_folder / "export.xls";
    ASSERT_TRUE(saveWorkbook(exportLike(), exported).ok());
    run = testing::runCommand(
        ssconvert.string() + " '" + exported.string() + "' '" + (m_folder / "export.csv").string() + "'",
        m_folder.path());
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(
        testing::readFile(m_folder / "export.csv").rfind("学号,姓名,性别,指标分数一,指标分数二,总分,班级\n001,", 0),
        0u);

    // The same list as .xlsx gives Gnumeric the same cells.
    const fs::path xlsx = m_folder / "export.xlsx";
    ASSERT_TRUE(saveWorkbook(exportLike(), xlsx).ok());
    run = testing::runCommand(
        ssconvert.string() + " '" + xlsx.string() + "' '" + (m_folder / "export-xlsx.csv").string() + "'",
        m_folder.path());
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "");
    // Comparing the whole files extends the check to all 602 rows, where the one above stops at
    // the start of the second line.
    EXPECT_EQ(testing::readFile(m_folder / "export-xlsx.csv"), testing::readFile(m_folder / "export.csv"));
}

}  // namespace
}  // namespace quorvel::workbook
