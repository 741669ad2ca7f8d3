// A workbook whose cells name one long shared text: read cuts a text at 32,768 characters with a note
// of its length, and the import keeps in each field what cutting that cell's whole text would keep.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <streambuf>

#include "cli/Batch.h"
#include "cli/Output.h"
#include "cli/ReadCommand.h"
#include "import/CellText.h"
#include "support/TestSession.h"
#include "tables/TableStore.h"
#include "text/Gb18030.h"
#include "workbook_read/SharedTextRoster.h"
#include "workbook_read/WorkbookFixtures.h"

namespace quorvel::batch {
namespace {

namespace fixtures = workbook::fixtures;
using testing::TempDir;

// One-, three- and four-byte UTF-8 (one, two and four bytes in GBK), and the two that read escapes.
const std::string kPattern = "张a\\\t䶮";

workbook::Workbook readBytes(const std::string& bytes) {
    workbook::ReadResult result = workbook::readWorkbookBytes(bytes, "shared.xlsx");
    EXPECT_TRUE(result.ok()) << result.message;
    return std::move(result.workbook);
}

std::string cutNote(const std::string& text) {
    return escapeForLine(text::utf8Prefix(text, kLongestShownText)) + "…[" + std::to_string(text::utf8Length(text)) +
           " characters]";
}

TEST(ReadLongText, aTextIsCutPastTheLimitWithItsLengthAndSharedCellsShowTheSame) {
    struct Case {
        std::size_t characters;
        bool cut;
    };
    const Case cases[] = {{kLongestShownText, false}, {kLongestShownText + 1, true}, {100000, true}};
    std::vector<std::string> strings;
    std::string data;
    std::string expected;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        strings.push_back(fixtures::repeatedText(kPattern, cases[i].characters));
        const std::string shown = cases[i].cut ? cutNote(strings.back()) : escapeForLine(strings.back());
        // Twice in the row, so a second cell naming the same text shows it all the same.
        const std::string r = std::to_string(i + 1);
        data += "<row r=\"" + r + "\"><c r=\"A" + r + "\" t=\"s\"><v>" + std::to_string(i) + "</v></c><c r=\"B" + r +
                "\" t=\"s\"><v>" + std::to_string(i) + "</v></c></row>";
        expected += shown + "\t" + shown + "\n";
    }
    const workbook::Workbook book = readBytes(fixtures::buildXlsx({{"Sheet1", data}}, strings));
    const std::string lines = sheetAsLines(book.sheets.front());
    EXPECT_TRUE(lines == expected) << "got " << lines.size() << " bytes, expected " << expected.size();
    EXPECT_NE(lines.find("…[32769 characters]"), std::string::npos);
}

// Compares the second cell of each line after the first with the one expected as the line arrives,
// keeping no line once checked (a raw tab only ever separates cells).
class SecondCellCheck : public std::streambuf {
public:
    explicit SecondCellCheck(std::string expected) : m_expected(std::move(expected)) {}
    int lines = 0;
    int wrong = 0;

protected:
    int_type overflow(int_type c) override {
        if (c != traits_type::eof()) {
            take(static_cast<char>(c));
        }
        return c;
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        for (std::streamsize i = 0; i < n; ++i) {
            take(s[i]);
        }
        return n;
    }

private:
    void take(char c) {
        if (c != '\n') {
            m_line += c;
            return;
        }
        const std::size_t first = m_line.find('\t');
        const std::size_t second = m_line.find('\t', first + 1);
        if (lines > 0 && (second == std::string::npos || m_line.substr(first + 1, second - first - 1) != m_expected)) {
            ++wrong;
        }
        ++lines;
        m_line.clear();
    }
    std::string m_expected;
    std::string m_line;
};

TEST(ReadLongText, thousandsOfCellsNamingOneLongTextEachShowItCut) {
    const std::string name = fixtures::repeatedText(kPattern, 200 * 1024);
    const workbook::Workbook book = readBytes(fixtures::sharedNameRoster(2000, name));
    SecondCellCheck check(cutNote(name));
    std::ostream out(&check);
    writeSheetLines(book.sheets.front(), out);
    EXPECT_EQ(check.lines, 2001);
    EXPECT_EQ(check.wrong, 0);
}

// Texts whose GBK forms mix one-, two- and four-byte characters, cut at every width around them.
TEST(ImportLongText, aCellIsCutAsItsWholeTextWouldBe) {
    const std::vector<std::string> texts = {
        "", "a", "张", "䶮", "ab张䶮c", "张䶮张䶮张䶮", "a䶮b䶮c䶮d张e张f", fixtures::repeatedText(kPattern, 5000)};
    for (const std::string& text : texts) {
        for (const auto type : {workbook::Cell::Type::Text, workbook::Cell::Type::Error}) {
            workbook::Cell cell;
            cell.type = type;
            cell.text = text;
            for (std::size_t width = 0; width <= 24; ++width) {
                EXPECT_EQ(import::cellTextWithin(cell, width), text::cutToWidth(import::cellText(cell), width))
                    << text.substr(0, 40) << " in " << width << " bytes";
            }
        }
    }
    workbook::Cell number;
    number.type = workbook::Cell::Type::Number;
    number.number = 123456.25;
    EXPECT_EQ(import::cellTextWithin(number, 5), "12345");
}

TEST(ImportLongText, thousandsOfRowsNamingOneLongTextEachGetItsCut) {
    TempDir dir;
    const std::string name = fixtures::repeatedText(kPattern, 200 * 1024);
    const std::filesystem::path roster = dir.path() / "shared.xlsx";
    std::ofstream(roster, std::ios::binary) << fixtures::sharedNameRoster(2000, name);
    std::ofstream(dir.path() / "none.ini", std::ios::binary).flush();  // a rules file without rules
    std::ostringstream out, err;
    ASSERT_EQ(runCommandLine({"divide", roster.string(), "--data-dir", (dir.path() / "data").string(), "--overrides",
                              (dir.path() / "none.ini").string()},
                             dir.path(), out, err),
              0)
        << err.str();

    tables::TableStore store;
    ASSERT_TRUE(store.open(dir.path() / "data" / "xinxi.edb"));
    ASSERT_EQ(store.recordCount(), 2000);
    const std::string field = text::gbk("姓名");
    const auto width = static_cast<std::size_t>(store.currentData()->field(field)->width);
    const std::string expected(text::cutToWidth(*text::utf8ToGb18030(name), width));
    int wrong = 0;
    for (store.goToFirst(); !store.afterLast(); store.skip()) {
        wrong += tables::fieldText(store.read(field)) != expected ? 1 : 0;
    }
    EXPECT_EQ(wrong, 0);
}

}  // namespace
}  // namespace quorvel::batch
