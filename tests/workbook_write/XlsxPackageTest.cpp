// Our .xlsx package against libxlsxwriter's: the same parts byte for byte, charts included, the same
// cells and charts through our reader and openpyxl (but where libxlsxwriter loses or garbles a value),
// and a failed write that leaves nothing.

#include <gtest/gtest.h>
#include <zip.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <regex>
#include <sstream>

#include "ClassesBook.h"
#include "Libxlsxwriter.h"
#include "Support.h"
#include "workbook/read/WorkbookReader.h"
#include "workbook/write/AtomicFile.h"
#include "workbook/write/XlsxChartParts.h"
#include "workbook/write/XlsxPackage.h"

namespace quorvel::workbook {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::ScratchFolder;
using testing::writeFile;

using Parts = std::vector<std::pair<std::string, std::string>>;

// The entries of a ZIP file in order, inflated and CRC-checked by libzip.
Parts unzipFile(const fs::path& file) {
    Parts parts;
    int error = 0;
    std::unique_ptr<zip_t, decltype(&zip_discard)> zip(zip_open(file.string().c_str(), ZIP_CHECKCONS | ZIP_RDONLY, &error),
                                                       &zip_discard);
    if (!zip) {
        ADD_FAILURE() << "libzip refuses " << file << ": error " << error;
        return parts;
    }
    for (zip_int64_t i = 0; i < zip_get_num_entries(zip.get(), 0); ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        std::unique_ptr<zip_file_t, decltype(&zip_fclose)> part(zip_fopen_index(zip.get(), index, 0), &zip_fclose);
        std::string content;
        char buffer[1 << 15];
        zip_int64_t n = -1;
        while (part && (n = zip_fread(part.get(), buffer, sizeof buffer)) > 0) {
            content.append(buffer, static_cast<std::size_t>(n));
        }
        EXPECT_EQ(n, 0) << "entry " << i << " of " << file << " does not read back";
        parts.emplace_back(zip_get_name(zip.get(), index, 0), std::move(content));
    }
    return parts;
}

// The document's creation and change times differ from run to run.
std::string withoutTimes(const std::string& xml) {
    static const std::regex time("\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ");
#ifdef _WIN32
    // libxlsxwriter prints numbers with the C library's printf, whose exponents on Windows have three
    // digits (1E+020); ours, as on Linux, two.
    static const std::regex exponent("E([+-])0(\\d\\d)");
    return std::regex_replace(std::regex_replace(xml, time, "TIME"), exponent, "E$1$2");
#else
    return std::regex_replace(xml, time, "TIME");
#endif
}

std::string repeat(std::string_view piece, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) {
        out += piece;
    }
    return out;
}

std::string allControlCharacters() {
    std::string text = "c";
    for (char c = 1; c < 0x20; ++c) {
        text += c;
    }
    return text + "\x7F";
}

// How libxlsxwriter's file reads back for a case: as written, differently, or not at all (it writes
// characters XML cannot hold, and the whole file is then unreadable).
enum class Library { Same, Differs, Unreadable };

struct AwkwardCell {
    const char* name;
    OutCell cell;
    Library library = Library::Same;
};

const double kTwo53 = 9007199254740992.0;

const AwkwardCell kAwkwardCells[] = {
    {"EmptyText", OutCell::ofText("")},
    {"TextZero", OutCell::ofText("0")},
    {"LeadingZeros", OutCell::ofText("000123")},
    {"LongestAscii", OutCell::ofText(repeat("x", kMaxTextLength))},
    {"LongestNonBmp", OutCell::ofText(repeat("𠀀", kMaxTextLength / 2) + "z")},
    {"XmlSpecials", OutCell::ofText("<a href=\"x\">&amp; it's</a> ]]>")},
    {"ControlCharacters", OutCell::ofText(allControlCharacters())},
    {"CarriageReturn", OutCell::ofText("a\r\nb\r")},
    {"TabAndNewline", OutCell::ofText("a\tb\nc")},
    {"LeadingTab", OutCell::ofText("\tx")},
    {"TrailingNewline", OutCell::ofText("x\n")},
    {"OuterSpaces", OutCell::ofText("  两端空格  ")},
    {"OnlySpaces", OutCell::ofText("   ")},
    {"NonBmp", OutCell::ofText("𠀀😀䶮Ａ")},
    {"Underscores", OutCell::ofText("_x_ _x12G4_ _x00e_ x0041_ _")},
    {"NumberZero", OutCell::ofNumber(0)},
    {"NegativeZero", OutCell::ofNumber(-0.0)},
    {"Tiny", OutCell::ofNumber(1e-300)},
    {"Huge", OutCell::ofNumber(1e300)},
    {"OneTenth", OutCell::ofNumber(0.1)},
    {"OneThird", OutCell::ofNumber(1.0 / 3)},
    {"Int32Max", OutCell::ofNumber(2147483647)},
    {"Int32Min", OutCell::ofNumber(-2147483648.0)},
    {"TwoTo53MinusOne", OutCell::ofNumber(kTwo53 - 1)},
    {"TwoTo53PlusOne", OutCell::ofNumber(kTwo53 + 2)},  // 2^53 + 1 is no double; the next one up
    {"SixteenDigits", OutCell::ofNumber(1e15)},
    {"SeventeenDigitsExponent", OutCell::ofNumber(1e16)},
    {"Scores", OutCell::ofNumber(87.35)},
    {"SmallNegative", OutCell::ofNumber(-2.5e-7)},
    // libxlsxwriter prints 16 significant digits, which do not give these doubles back.
    {"Long123456789012345678", OutCell::ofNumber(123456789012345678.0), Library::Differs},
    {"PointOnePlusPointTwo", OutCell::ofNumber(0.1 + 0.2), Library::Differs},
    // Rounded to 16 digits, the largest double is beyond the largest: not a number any more.
    {"LargestDouble", OutCell::ofNumber(std::numeric_limits<double>::max()), Library::Unreadable},
    // libxlsxwriter does not escape an underscore that starts _xHHHH_, so this reads back as "A".
    {"EscapeLookalike", OutCell::ofText("_x0041_"), Library::Differs},
    {"EscapeLookalikeInside", OutCell::ofText("a_x005F_b_x00e9_"), Library::Differs},
    // A NUL ends libxlsxwriter's text.
    {"Nul", OutCell::ofText(std::string("a\0b", 3)), Library::Differs},
    {"NotCharacters", OutCell::ofText("\xEF\xBF\xBE|\xEF\xBF\xBF|\xEF\xBF\xBD"), Library::Unreadable},
};

// Sheet names that need escaping in the workbook part or the document properties.
const char* const kSheetNames[] = {"Sheet1",  "统计",      "a&b",  "<x>",
                                   "q\"uote", "it's",      "𠀀名", " lead",
                                   "trail ",  "a_x0041_b", "x>y",  "1234567890123456789012345678901",
                                   "Sheet11"};

// One case a row in column B (column A its name), as text-formatted cells or general ones, and the
// named sheets after it, some with content.
OutWorkbook awkwardBook(bool cellsAsText, bool forLibrary) {
    OutWorkbook book;
    book.cellsAsText = cellsAsText;
    for (const char* name : kSheetNames) {
        book.sheets.push_back({name, {}});
    }
    auto& rows = book.sheets[0].rows;
    for (const AwkwardCell& row : kAwkwardCells) {
        if (forLibrary && row.library == Library::Unreadable) {
            rows.emplace_back();
            continue;
        }
        rows.push_back({OutCell::ofText(row.name), row.cell});
    }
    book.sheets[1].rows = {{OutCell::ofNumber(1), OutCell{}, OutCell::ofText("x")}};
    book.sheets[4].rows = {{}, {}, {OutCell{}, OutCell{}, OutCell::ofText("C3 alone")}};
    return book;
}

// Column widths (the default, fractions, under one character, the widest) and title rows on sheets of
// text and general cells, first used in an order that numbers the formats otherwise than they are
// declared: a text sheet without titles, a general one with, a text one with, an empty one with.
OutWorkbook layoutBook() {
    OutWorkbook book;
    book.cellsAsText = true;
    book.generalSheets = {1};
    const std::vector<std::vector<OutCell>> rows = {
        {OutCell::ofText("学号"), OutCell::ofText("姓名"), OutCell::ofText("总分")},
        {OutCell::ofText("001"), OutCell::ofText("王思涵"), OutCell::ofNumber(287.5)},
        {OutCell::ofText("002"), OutCell::ofText(""), OutCell::ofNumber(301)},
    };
    book.sheets = {{"plain", rows}, {"general", rows}, {"titled", rows}, {"empty", {}}};
    book.sheets[0].columnWidths = {9, 0, 12.5};
    book.sheets[1].columnWidths = {0.5, 8.43, 10};
    book.sheets[2].columnWidths = {6, 14, kMaxColumnWidth};
    for (const std::size_t titled : {1, 2, 3}) {
        book.sheets[titled].titleRow = true;
    }
    return book;
}

class XlsxPackage : public ::testing::Test {
protected:
    // Both writers' files for the book (the library's from `libraryBook` when given).
    void writeBoth(const OutWorkbook& book, const OutWorkbook* libraryBook = nullptr) {
        const WriteResult ours = writeXlsxPackage(book, m_ours);
        ASSERT_TRUE(ours.ok()) << describe(ours);
        const WriteResult library = testing::writeWithLibxlsxwriter(libraryBook ? *libraryBook : book, m_library);
        ASSERT_TRUE(library.ok()) << describe(library);
    }

    ScratchFolder m_folder;
    fs::path m_ours = m_folder / "ours.xlsx";
    fs::path m_library = m_folder / "library.xlsx";
};

// Every part as libxlsxwriter writes it (the cases where it goes wrong left out), in the same order.
TEST_F(XlsxPackage, partsAreLibxlsxwritersByteForByte) {
    OutWorkbook generalSheets = awkwardBook(true, true);
    generalSheets.generalSheets = {0, 3};
    OutWorkbook sparse;
    sparse.sheets.push_back({"Sheet1", {}});
    sparse.sheets[0].rows.resize(kXlsxMaxRows);
    sparse.sheets[0].rows[4] = {OutCell{}, OutCell{}, OutCell::ofText("E5")};
    sparse.sheets[0].rows[9].resize(kXlsxMaxColumns);
    sparse.sheets[0].rows[9].back() = OutCell::ofNumber(16384);
    sparse.sheets[0].rows.back() = {OutCell::ofText("last row")};
    OutWorkbook list;  // the exported list's shape, long enough for many chunks
    list.cellsAsText = true;
    list.sheets = {{"Sheet1", {}}, {"Sheet2", {}}, {"Sheet3", {}}};
    for (int r = 0; r < 5000; ++r) {
        list.sheets[0].rows.push_back({OutCell::ofText(std::to_string(100000 + r)), OutCell::ofText("王思涵"),
                                       OutCell::ofText(r % 2 ? "男" : "女"), OutCell::ofText(std::to_string(r % 97)),
                                       OutCell::ofText(""), OutCell::ofText(std::to_string(r % 89) + ".5"),
                                       OutCell::ofText(std::to_string(r % 20 + 1))});
    }
    const std::pair<const char*, OutWorkbook> books[] = {
        {"layout", layoutBook()},
        {"awkward as text", awkwardBook(true, true)},
        {"awkward general", awkwardBook(false, true)},
        {"general sheets", generalSheets},
        {"no sheets", OutWorkbook{}},
        {"sparse", sparse},
        {"list", list},
    };
    for (const auto& [what, original] : books) {
        OutWorkbook book = original;
        for (OutSheet& sheet : book.sheets) {
            for (auto& row : sheet.rows) {
                for (OutCell& cell : row) {
                    for (const AwkwardCell& awkward : kAwkwardCells) {
                        if (awkward.library != Library::Same && cell.kind == awkward.cell.kind &&
                            cell.text == awkward.cell.text &&
                            std::memcmp(&cell.number, &awkward.cell.number, sizeof(double)) == 0) {
                            cell = OutCell{};
                        }
                    }
                }
            }
        }
        writeBoth(book);
        const Parts ours = unzipFile(m_ours);
        const Parts library = unzipFile(m_library);
        ASSERT_EQ(ours.size(), library.size()) << what;
        for (std::size_t i = 0; i < ours.size(); ++i) {
            EXPECT_EQ(ours[i].first, library[i].first) << what;
            EXPECT_EQ(withoutTimes(ours[i].second), withoutTimes(library[i].second)) << what << ": " << ours[i].first;
        }
    }
}

bool sameNumber(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// What a cell should read back as: a text, a number, or nothing (an empty text, with or without the
// text format).
void expectCell(const Cell& have, const OutCell& want, const std::string& where) {
    switch (want.kind) {
        case OutCell::Kind::Text:
            if (want.text.empty()) {
                EXPECT_EQ(have.type, Cell::Type::Empty) << where;
            } else {
                EXPECT_EQ(have.type, Cell::Type::Text) << where;
                EXPECT_TRUE(have.text == want.text) << where << " reads back as “" << have.text.substr(0, 40) << "”";
            }
            break;
        case OutCell::Kind::Number:
            EXPECT_EQ(have.type, Cell::Type::Number) << where;
            EXPECT_TRUE(sameNumber(have.number, want.number)) << where << ": " << have.number;
            break;
        case OutCell::Kind::Empty:
            EXPECT_EQ(have.type, Cell::Type::Empty) << where;
            break;
    }
}

// The table of awkward cells through our reader: from our package every value comes back exactly;
// libxlsxwriter's agrees with ours except where it is known to go wrong.
TEST_F(XlsxPackage, awkwardCellsReadBackAsLibxlsxwritersDoExceptWhereItErrs) {
    for (const bool asText : {true, false}) {
        const OutWorkbook forLibrary = awkwardBook(asText, true);
        writeBoth(awkwardBook(asText, false), &forLibrary);
        const ReadResult ours = readWorkbook(m_ours);
        const ReadResult library = readWorkbook(m_library);
        ASSERT_TRUE(ours.ok()) << ours.message;
        ASSERT_TRUE(library.ok()) << library.message;
        std::vector<std::string> names;
        for (const Sheet& sheet : ours.workbook.sheets) {
            names.push_back(sheet.name());
        }
        EXPECT_EQ(names, std::vector<std::string>(std::begin(kSheetNames), std::end(kSheetNames)));
        ASSERT_EQ(library.workbook.sheets.size(), ours.workbook.sheets.size());
        for (std::size_t s = 0; s < ours.workbook.sheets.size(); ++s) {
            const Sheet& mine = ours.workbook.sheets[s];
            const Sheet& theirs = library.workbook.sheets[s];
            EXPECT_EQ(mine.name(), theirs.name());
            if (s == 0) {
                continue;  // compared case by case below
            }
            ASSERT_EQ(mine.cells().size(), theirs.cells().size()) << mine.name();
            for (std::size_t i = 0; i < mine.cells().size(); ++i) {
                EXPECT_EQ(mine.cells()[i].row, theirs.cells()[i].row);
                EXPECT_EQ(mine.cells()[i].column, theirs.cells()[i].column);
                EXPECT_EQ(mine.cells()[i].cell.text, theirs.cells()[i].cell.text);
                EXPECT_TRUE(sameNumber(mine.cells()[i].cell.number, theirs.cells()[i].cell.number));
            }
        }
        EXPECT_EQ(ours.workbook.sheets[4].cell(2, 2).text, "C3 alone");
        const Sheet& mine = ours.workbook.sheets[0];
        const Sheet& theirs = library.workbook.sheets[0];
        for (std::size_t i = 0; i < std::size(kAwkwardCells); ++i) {
            const AwkwardCell& row = kAwkwardCells[i];
            const int r = static_cast<int>(i);
            const std::string where = std::string(row.name) + (asText ? " as text" : " general");
            EXPECT_EQ(mine.cell(r, 0).text, row.name);
            expectCell(mine.cell(r, 1), row.cell, where + ", ours");
            switch (row.library) {
                case Library::Same:
                    expectCell(theirs.cell(r, 1), row.cell, where + ", libxlsxwriter");
                    break;
                case Library::Differs: {
                    const Cell& cell = theirs.cell(r, 1);
                    EXPECT_FALSE(cell.text == row.cell.text && sameNumber(cell.number, row.cell.number))
                        << where << ": libxlsxwriter now gets it right";
                    break;
                }
                case Library::Unreadable:
                    break;
            }
        }
    }
}

// Every cell openpyxl finds, one line each: sheet, reference, type, value, number format.
const char* const kOpenpyxlCells = R"PY(
import sys, openpyxl
for name in sys.argv[1:]:
    book = openpyxl.load_workbook(name)
    with open(name + '.cells', 'w', encoding='utf-8') as out:
        for ws in book.worksheets:
            out.write('sheet %r\n' % ws.title)
            for row in ws.iter_rows():
                for c in row:
                    if c.value is not None or c.number_format != 'General':
                        out.write('%s %s %r %s\n' % (c.coordinate, c.data_type, c.value, c.number_format))
)PY";

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        out.push_back(line);
    }
    return out;
}

// openpyxl, a reader that shares nothing with ours, sees the same sheets, cells, types, values and
// number formats in both writers' files, but for the cases libxlsxwriter gets wrong.
TEST_F(XlsxPackage, openpyxlSeesTheSameCellsInBoth) {
    if (!testing::pythonHas("openpyxl")) {
        GTEST_SKIP() << "/usr/bin/python3 with openpyxl is not installed";
    }
    for (const bool asText : {true, false}) {
        OutWorkbook ours = awkwardBook(asText, false);
        OutWorkbook library = awkwardBook(asText, true);
        for (std::size_t r = 0; r < std::size(kAwkwardCells); ++r) {
            if (kAwkwardCells[r].library != Library::Same) {
                ours.sheets[0].rows[r] = library.sheets[0].rows[r] = {};
            }
        }
        const auto same = std::count_if(std::begin(kAwkwardCells), std::end(kAwkwardCells),
                                        [](const AwkwardCell& c) { return c.library == Library::Same; });
        writeBoth(ours, &library);
        const auto run = testing::runPython(kOpenpyxlCells, {m_ours, m_library}, m_folder.path());
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const auto mine = lines(readFile(m_ours.string() + ".cells"));
        const auto theirs = lines(readFile(m_library.string() + ".cells"));
        EXPECT_EQ(mine, theirs);
        EXPECT_EQ(std::count(mine.begin(), mine.end(), "sheet '<x>'"), 1);
        EXPECT_EQ(std::count_if(mine.begin(), mine.end(), [](const std::string& l) { return l.ends_with(" @"); }),
                  asText ? 2 * same + 3 : 0)
            << "every cell written carries the text format, or none does";
    }
}

// libxlsxwriter really does make a file nothing can read from the text our writer escapes.
TEST_F(XlsxPackage, charactersXmlCannotHoldBreakLibxlsxwritersFileNotOurs) {
    OutWorkbook book;
    book.sheets.push_back({"Sheet1", {{OutCell::ofText("\xEF\xBF\xBF")}}});
    writeBoth(book);
    EXPECT_TRUE(readWorkbook(m_ours).ok());
    EXPECT_FALSE(readWorkbook(m_library).ok());
}

TEST_F(XlsxPackage, sheetNameWithAControlCharacterIsRefusedAndLeavesNoFile) {
    writeFile(m_ours, "precious");
    for (const char* name : {"tab\there", "line\nbreak", "\x01"}) {
        OutWorkbook book;
        book.sheets.push_back({"Sheet1", {}});
        book.sheets.push_back({name, {{OutCell::ofText("x")}}});
        const WriteResult result = saveWorkbook(book, m_ours);
        EXPECT_EQ(result.error, WriteError::BadSheetName) << name;
        EXPECT_EQ(result.sheet, name);
        EXPECT_NE(describe(result).find("工作表名称"), std::string::npos);
    }
    EXPECT_EQ(readFile(m_ours), "precious");
    EXPECT_EQ(m_folder.entries(), std::vector<std::string>{"ours.xlsx"});
}

// A class sheet, then 统计 with `classes` rows and its charts.
OutWorkbook classesBook(std::size_t classes) {
    OutWorkbook book;
    book.cellsAsText = true;
    book.sheets.push_back(
        {"1班", {{OutCell::ofText("学号"), OutCell::ofText("姓名")}, {OutCell::ofText("1"), OutCell{}}}});
    std::vector<testing::ClassFigures> figures;
    for (std::size_t k = 1; k <= classes; ++k) {
        const auto n = static_cast<double>(k);
        figures.push_back({40 + n, 20, 20 + n, 150.25 + n / 4});
    }
    testing::addStatisticsAndCharts(book, figures);
    return book;
}

// Ranges libxlsxwriter copies in its own way: categories of numbers only, or texts among numbers, blank
// cells (an empty text formatted as text), short rows and rows past the sheet's end; charts on several
// sheets given out of tab order, sheet names to quote or not, empty and escaped titles.
OutWorkbook awkwardChartsBook() {
    OutWorkbook book;
    book.cellsAsText = true;
    const std::vector<std::vector<OutCell>> rows = {
        {OutCell::ofText("head"), OutCell::ofText("head"), OutCell::ofText("head")},
        {OutCell::ofText("t&<x> \"q\""), OutCell::ofNumber(0.3), OutCell::ofNumber(3)},
        {OutCell::ofNumber(1.5), OutCell::ofText("s"), OutCell::ofNumber(-4e-20)},
        {OutCell::ofText(""), OutCell::ofText(""), OutCell::ofNumber(1e20)},
        {OutCell::ofText("z")},
    };
    for (const char* name : {"Sheet1", "it's", "a_b.c", "x&y 1", "no charts"}) {
        book.sheets.push_back({name, rows});
    }
    book.generalSheets = {1};
    const auto chart = [](std::size_t sheet, OutChart::Kind kind, std::size_t categories, std::size_t last) {
        OutChart made;
        made.kind = kind;
        made.sheet = sheet;
        made.anchorRow = sheet + 3;
        made.anchorColumn = 2 * sheet;
        made.categoryColumn = categories;
        made.firstRow = 1;
        made.lastRow = last;
        made.series = {{"n&<>", 1}, {"第二", 2}};
        made.title = "t & <t>";
        made.valueTitle = "v";
        return made;
    };
    book.charts = {chart(3, OutChart::Kind::Column, 0, 6), chart(0, OutChart::Kind::StackedColumn, 0, 6),
                   chart(2, OutChart::Kind::Column, 2, 3), chart(0, OutChart::Kind::Column, 1, 1),
                   chart(1, OutChart::Kind::StackedColumn, 0, 4)};
    book.charts[3].series = {{"", 2}};
    book.charts[3].title = book.charts[3].valueTitle = "";
    return book;
}

// The averages' axis from near the lowest class, labelled to hundredths.
OutWorkbook classesBookWithAxis() {
    OutWorkbook book = classesBook(4);
    book.charts[0].valueAxis = OutChart::ValueAxis{150.24, 151.5, 0.25, "0.00"};
    book.sheets[1].titleRow = true;
    book.sheets[1].columnWidths = {6, 6, 6, 6, 12};
    return book;
}

const std::pair<const char*, OutWorkbook> kChartBooks[] = {
    {"axis from near the lowest", classesBookWithAxis()},
    {"twenty classes", classesBook(20)},
    {"one class", classesBook(1)},
    {"awkward ranges", awkwardChartsBook()},
};

bool isWorksheet(const std::string& part) { return part.starts_with("xl/worksheets/sheet"); }

// libxlsxwriter keeps the texts of a workbook with charts in a shared-strings part; ours are in the cells.
std::string withoutSharedStrings(const std::string& xml) {
    static const std::regex entry(
        "<Override PartName=\"/xl/sharedStrings.xml\"[^>]*/>|"
        "<Relationship Id=\"rId[0-9]+\" Type=\"[^\"]*/sharedStrings\"[^>]*/>");
    return std::regex_replace(xml, entry, "");
}

// A workbook with charts: the same parts in the same order as libxlsxwriter's but its shared strings; the
// chart, drawing and relationship parts byte for byte; its content types and workbook relationships once
// the shared strings are taken out; and a worksheet that links a drawing wherever libxlsxwriter's does
// (their cells differ in form only: shared strings there, inline texts here).
TEST_F(XlsxPackage, chartPartsAreLibxlsxwritersByteForByte) {
    const std::string drawingAtTheEnd = std::string(XlsxChartParts::kDrawingElement) + "</worksheet>";
    for (const auto& [what, book] : kChartBooks) {
        writeBoth(book);
        const Parts ours = unzipFile(m_ours);
        Parts library = unzipFile(m_library);
        std::erase_if(library, [](const auto& part) { return part.first == "xl/sharedStrings.xml"; });
        ASSERT_EQ(ours.size(), library.size()) << what;
        std::size_t charts = 0;
        for (std::size_t i = 0; i < ours.size(); ++i) {
            const std::string& name = ours[i].first;
            EXPECT_EQ(name, library[i].first) << what;
            charts += name.starts_with("xl/charts/") ? 1 : 0;
            if (isWorksheet(name)) {
                EXPECT_EQ(ours[i].second.ends_with(drawingAtTheEnd), library[i].second.ends_with(drawingAtTheEnd))
                    << what << ": " << name;
            } else {
                EXPECT_EQ(withoutTimes(ours[i].second), withoutSharedStrings(withoutTimes(library[i].second)))
                    << what << ": " << name;
            }
        }
        EXPECT_EQ(charts, book.charts.size()) << what;
    }
}

// A chart's copy of its values escapes what libxlsxwriter garbles there as in the cells: a control
// character (which makes its chart part unreadable), an "_" that starts _xHHHH_; and a number that needs
// all 17 digits gets them. Nothing else differs.
TEST_F(XlsxPackage, chartCopiesOfValuesAvoidLibxlsxwritersFaults) {
    OutWorkbook book = classesBook(2);
    book.sheets[1].rows[1][0] = OutCell::ofText(
        "a\x01"
        "b");
    book.sheets[1].rows[2][0] = OutCell::ofText("_x0041_");
    book.sheets[1].rows[1][4] = OutCell::ofNumber(0.1 + 0.2);
    writeBoth(book);
    const std::string ours = unzipFile(m_ours)[6].second;
    const std::string library = unzipFile(m_library)[6].second;
    ASSERT_EQ(unzipFile(m_ours)[6].first, "xl/charts/chart1.xml");
    std::string mended = ours;
    for (const auto& [escaped, raw] : {std::pair<std::string, std::string>{"a_x0001_b",
                                                                           "a\x01"
                                                                           "b"},
                                       {"_x005F_x0041_", "_x0041_"},
                                       {"0.30000000000000004", "0.3"}}) {
        const std::size_t at = mended.find("<c:v>" + escaped + "</c:v>");
        ASSERT_NE(at, std::string::npos) << escaped;
        mended.replace(at + 5, escaped.size(), raw);
    }
    EXPECT_EQ(mended, library);
    EXPECT_TRUE(readWorkbook(m_ours).ok());
}

// A chart libxlsxwriter would not draw (its sheet past the last, no series, its last row above its first)
// is refused with libxlsxwriter's reason, and the save leaves no file; so is one whose rows or columns go
// past a sheet's, which libxlsxwriter draws over cells that cannot exist. The boundaries next to them are
// drawn.
TEST_F(XlsxPackage, aChartThatCannotBeDrawnIsRefusedWithLibxlsxwritersReason) {
    struct Case {
        const char* name;
        void (*change)(OutChart&);
        bool drawn;
        bool libraryDraws;
    };
    const Case cases[] = {
        {"last sheet", [](OutChart& c) { c.sheet = 1; }, true, true},
        {"sheet past the last", [](OutChart& c) { c.sheet = 2; }, false, false},
        {"one series", [](OutChart& c) { c.series.resize(1); }, true, true},
        {"no series", [](OutChart& c) { c.series.clear(); }, false, false},
        {"one row", [](OutChart& c) { c.lastRow = c.firstRow; }, true, true},
        {"last row above the first", [](OutChart& c) { c.lastRow = c.firstRow - 1; }, false, false},
        {"last row of a sheet", [](OutChart& c) { c.lastRow = kXlsxMaxRows - 1; }, true, true},
        {"row past a sheet's last", [](OutChart& c) { c.lastRow = kXlsxMaxRows; }, false, true},
        {"last column of a sheet", [](OutChart& c) { c.series[1].column = kXlsxMaxColumns - 1; }, true, true},
        {"column past a sheet's last", [](OutChart& c) { c.categoryColumn = kXlsxMaxColumns; }, false, true},
    };
    for (const Case& c : cases) {
        OutWorkbook book = classesBook(3);
        c.change(book.charts[1]);
        const WriteResult ours = saveWorkbook(book, m_ours);
        EXPECT_EQ(ours.ok(), c.drawn) << c.name;
        EXPECT_EQ(testing::writeWithLibxlsxwriter(book, m_library).ok(), c.libraryDraws) << c.name;
        if (!c.drawn) {
            EXPECT_EQ(ours.error, WriteError::CannotWrite) << c.name;
            EXPECT_EQ(ours.reason, testing::libxlsxwriterParameterError()) << c.name;
            EXPECT_FALSE(fs::exists(m_ours)) << c.name;
        }
        fs::remove(m_ours);
        fs::remove(m_library);
    }
}

// Every chart openpyxl finds, with its place, titles, legend and each series' name, references and copy
// of its values.
const char* const kOpenpyxlCharts = R"PY(
import sys, openpyxl
def text(title):
    return '' if title is None else ''.join(r.t for p in title.tx.rich.p for r in (p.r or []))
def data(source):
    ref = getattr(source, 'strRef', None) or source.numRef
    cache = getattr(ref, 'strCache', None) or getattr(ref, 'numCache', None)
    return (ref.f, [(p.idx, p.v) for p in cache.pt])
for name in sys.argv[1:]:
    book = openpyxl.load_workbook(name)
    with open(name + '.charts', 'w', encoding='utf-8') as out:
        for ws in book.worksheets:
            for c in ws._charts:
                a = c.anchor
                out.write('%r %s %s %s from %s,%s to %s,%s title %r axis %r legend %s\n' % (
                    ws.title, c.tagname, c.type, c.grouping, a._from.col, a._from.row, a.to.col, a.to.row,
                    text(c.title), text(c.y_axis.title), c.legend is not None))
                for s in c.series:
                    out.write('  %r %r %r\n' % (s.tx.v, data(s.cat), data(s.val)))
)PY";

// openpyxl, which shares nothing with our writer, sees the same charts in both writers' files.
TEST_F(XlsxPackage, openpyxlSeesTheSameChartsInBoth) {
    if (!testing::pythonHas("openpyxl")) {
        GTEST_SKIP() << "/usr/bin/python3 with openpyxl is not installed";
    }
    for (const auto& [what, book] : kChartBooks) {
        writeBoth(book);
        const auto run = testing::runPython(kOpenpyxlCharts, {m_ours, m_library}, m_folder.path());
        ASSERT_EQ(run.exitCode, 0) << what << ": " << run.err;
        const auto mine = lines(readFile(m_ours.string() + ".charts"));
        EXPECT_EQ(mine, lines(readFile(m_library.string() + ".charts"))) << what;
        EXPECT_EQ(std::count_if(mine.begin(), mine.end(), [](const std::string& l) { return l[0] != ' '; }),
                  static_cast<std::ptrdiff_t>(book.charts.size()))
            << what;
    }
}

// A workbook with charts is saved by our package writer like any other (its ZIP entries carry their sizes
// in data descriptors, which libxlsxwriter's do not), every write checked: a full disk anywhere in the
// package, the chart parts included, is CannotWrite.
TEST_F(XlsxPackage, workbooksWithChartsAreSavedByOurWriterEveryWriteChecked) {
    const OutWorkbook book = classesBook(12);
    ASSERT_TRUE(saveWorkbook(book, m_ours).ok());
    EXPECT_EQ(readFile(m_ours).substr(6, 2), std::string("\x08\x00", 2));
    const Parts parts = unzipFile(m_ours);
    EXPECT_TRUE(
        std::any_of(parts.begin(), parts.end(), [](const auto& p) { return p.first == "xl/charts/chart2.xml"; }));
    std::string whole;
    ASSERT_TRUE(writeXlsxPackage(
                    book,
                    [&](std::string_view bytes) {
                        whole += bytes;
                        return std::error_code{};
                    },
                    0)
                    .ok());
    for (std::size_t room = 0; room < whole.size(); room += 61) {
        std::size_t taken = 0;
        const WriteResult result = writeXlsxPackage(
            book,
            [&](std::string_view bytes) {
                taken += bytes.size();
                return taken <= room ? std::error_code{} : std::make_error_code(std::errc::no_space_on_device);
            },
            0);
        EXPECT_EQ(result.reason, "磁盘空间不足") << room;
    }
}

// A sink that takes `room` bytes and then fails as a full disk does, after taking what fitted.
struct FullDisk {
    std::size_t room;
    std::string bytes;

    std::error_code operator()(std::string_view chunk) {
        const std::size_t fits = std::min(room - bytes.size(), chunk.size());
        bytes.append(chunk.substr(0, fits));
        return fits == chunk.size() ? std::error_code{} : std::make_error_code(std::errc::no_space_on_device);
    }
};

OutWorkbook exportSized(std::size_t rows) {
    OutWorkbook book;
    book.cellsAsText = true;
    book.sheets = {{"Sheet1", {}}, {"Sheet2", {}}, {"Sheet3", {}}};
    for (std::size_t r = 0; r < rows; ++r) {
        book.sheets[0].rows.push_back({OutCell::ofText(std::to_string(r * 7919 % 100003)), OutCell::ofText("李浩然"),
                                       OutCell::ofText(std::to_string(r % 100) + ".5")});
    }
    return book;
}

// The package fills the disk to the last byte and not one more; short of that every write failure,
// wherever it falls, is CannotWrite with the system's reason. A package over the format's size limit
// (lowered here) is TooLarge.
TEST(XlsxPackageDisk, fullDiskAndSizeLimitHoldAtTheLastByte) {
    const OutWorkbook book = exportSized(30000);
    const std::time_t created = 1700000000;
    FullDisk unlimited{SIZE_MAX, {}};
    ASSERT_TRUE(writeXlsxPackage(book, std::ref(unlimited), created).ok());
    const std::size_t size = unlimited.bytes.size();
    ASSERT_GT(size, std::size_t{4} << 16) << "the package should span several chunks";

    FullDisk exact{size, {}};
    EXPECT_TRUE(writeXlsxPackage(book, std::ref(exact), created).ok());
    EXPECT_EQ(exact.bytes, unlimited.bytes) << "the same time gives the same bytes";
    for (const std::size_t room :
         {std::size_t{0}, std::size_t{1}, std::size_t{65535}, std::size_t{65536}, size / 2, size - 22, size - 1}) {
        FullDisk disk{room, {}};
        const WriteResult result = writeXlsxPackage(book, std::ref(disk), created);
        EXPECT_EQ(result.error, WriteError::CannotWrite) << room;
        EXPECT_EQ(result.reason, "磁盘空间不足") << room;
    }
    FullDisk any{SIZE_MAX, {}};
    const WriteResult tooLarge = writeXlsxPackage(book, std::ref(any), created, size - 1);
    EXPECT_EQ(tooLarge.error, WriteError::TooLarge);
    EXPECT_LT(any.bytes.size(), size);
    EXPECT_NE(describe(tooLarge).find("工作簿太大"), std::string::npos);
}

// What openpyxl reads of a sheet's layout: each column's width, each title cell's boldness, the frozen
// cell; and of each chart, its value axis.
const char* const kOpenpyxlLayout = R"PY(
import sys, openpyxl
for name in sys.argv[1:]:
    book = openpyxl.load_workbook(name)
    with open(name + '.layout', 'w', encoding='utf-8') as out:
        for ws in book.worksheets:
            widths = sorted((k, d.width) for k, d in ws.column_dimensions.items() if d.customWidth)
            bold = [c.font.b for c in ws[1]] if ws.max_row >= 1 and ws['A1'].value is not None else []
            out.write('%r widths %r bold %r frozen %r\n' % (ws.title, widths, bold, ws.freeze_panes))
            for c in ws._charts:
                s = c.y_axis.scaling
                out.write('  axis %r %r %r %r\n' % (s.min, s.max, c.y_axis.majorUnit, c.y_axis.numFmt.formatCode))
)PY";

// openpyxl sees the widths, the bold titles, the frozen title rows and the value axis as asked, in our
// file and in libxlsxwriter's alike; sheets that ask for none have none.
TEST_F(XlsxPackage, openpyxlSeesTheLayoutAndTheAxisAsAsked) {
    if (!testing::pythonHas("openpyxl")) {
        GTEST_SKIP() << "/usr/bin/python3 with openpyxl is not installed";
    }
    const std::vector<std::string> expected = {
        "'plain' widths [('A', 9.7109375), ('C', 13.28515625)] bold [False, False, False] frozen None",
        "'general' widths [('A', 0.85546875), ('B', 9.140625), ('C', 10.7109375)] bold [True, True, True] frozen 'A2'",
        "'titled' widths [('A', 6.7109375), ('B', 14.7109375), ('C', 255.7109375)] bold [True, True, True] frozen "
        "'A2'",
        "'empty' widths [] bold [] frozen 'A2'",
        "'1班' widths [] bold [False, False] frozen None",
        "'统计' widths [('A', 6.7109375), ('B', 6.7109375), ('C', 6.7109375), ('D', 6.7109375), ('E', 12.7109375)] "
        "bold [True, True, True, True, True] frozen 'A2'",
        "  axis 150.24 151.5 0.25 '0.00'",
        "  axis None None None 'General'",
    };
    const auto layoutOf = [&](const OutWorkbook& book) {
        writeBoth(book);
        const auto run = testing::runPython(kOpenpyxlLayout, {m_ours, m_library}, m_folder.path());
        EXPECT_EQ(run.exitCode, 0) << run.err;
        const auto mine = lines(readFile(m_ours.string() + ".layout"));
        EXPECT_EQ(mine, lines(readFile(m_library.string() + ".layout")));
        return mine;
    };
    std::vector<std::string> seen = layoutOf(layoutBook());
    const std::vector<std::string> charts = layoutOf(classesBookWithAxis());
    seen.insert(seen.end(), charts.begin(), charts.end());
    EXPECT_EQ(seen, expected);
}

// A value axis that cannot be drawn (an empty or reversed range, a step not above 0, a bound not a
// number) is refused like any chart that cannot be drawn, and leaves no file.
TEST_F(XlsxPackage, aValueAxisThatCannotBeDrawnIsRefused) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::pair<OutChart::ValueAxis, bool> cases[] = {
        {{150, 150.01, 0.01, "0.00"}, true}, {{150, 150, 0.01, "0.00"}, false}, {{151, 150, 0.01, "0.00"}, false},
        {{150, 151, 0, "0.00"}, false},      {{nan, 151, 1, "0.00"}, false},    {{150, 151, -1, "0.00"}, false},
    };
    for (const auto& [axis, drawn] : cases) {
        OutWorkbook book = classesBook(3);
        book.charts[0].valueAxis = axis;
        const WriteResult result = saveWorkbook(book, m_ours);
        EXPECT_EQ(result.ok(), drawn) << axis.min << " " << axis.max << " " << axis.step;
        EXPECT_EQ(fs::exists(m_ours), drawn);
        fs::remove(m_ours);
    }
}

}  // namespace
}  // namespace quorvel::workbook
