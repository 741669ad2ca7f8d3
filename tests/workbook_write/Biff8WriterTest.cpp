// The record structure of the .xls files: what Excel relies on but the Python and Gnumeric readers skip
// (INDEX, DBCELL, EXTSST), and the CONTINUE rules, checked on the raw records.

#include <gtest/gtest.h>

#include <map>

#include "Support.h"
#include "workbook/write/WorkbookWriter.h"

namespace quorvel::workbook {
namespace {

using testing::BiffRecord;
using testing::u16;
using testing::u32;

constexpr std::uint16_t kBof = 0x0809;
constexpr std::uint16_t kEof = 0x000A;
constexpr std::uint16_t kBoundSheet = 0x0085;
constexpr std::uint16_t kSst = 0x00FC;
constexpr std::uint16_t kContinue = 0x003C;
constexpr std::uint16_t kExtSst = 0x00FF;
constexpr std::uint16_t kIndex = 0x020B;
constexpr std::uint16_t kDefColWidth = 0x0055;
constexpr std::uint16_t kDimensions = 0x0200;
constexpr std::uint16_t kRow = 0x0208;
constexpr std::uint16_t kDbCell = 0x00D7;

// ASSERT macros work only in functions that return void, so a failure is recorded with EXPECT and
// the caller gets an empty string, as it does when no workbook stream can be read back.
std::string streamOf(const OutWorkbook& book) {
    WriteResult result;
    const auto bytes = xlsBytes(book, result);
    EXPECT_TRUE(bytes) << describe(result);
    if (!bytes) {
        return {};
    }
    return testing::workbookStream(*bytes).value_or(std::string());
}

// The map points into the vector, which must outlive it and stay unchanged. Keys are offsets from
// the start of the whole stream, not of the substream, so positions stored in records can be
// looked up directly.
std::map<std::size_t, const BiffRecord*> byPosition(const std::vector<BiffRecord>& records) {
    std::map<std::size_t, const BiffRecord*> map;
    for (const auto& r : records) {
        map[r.position] = &r;
    }
    return map;
}

OutSheet textSheet(const std::string& name, const std::vector<std::string>& texts) {
    OutSheet sheet{name, {}};
    for (const auto& t : texts) {
        sheet.rows.push_back({OutCell::ofText(t)});
    }
    return sheet;
}

std::string repeat(const std::string& piece, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) {
        out += piece;
    }
    return out;
}

TEST(Biff8Records, substreamsStartWhereBoundsheetSaysAndOnlyPaddingFollows) {
    OutWorkbook book;
    book.sheets.push_back(textSheet("名单", {repeat("甲乙", 9000), "x"}));
    book.sheets.push_back(textSheet("Sheet2", {}));
    book.sheets.push_back(textSheet("Sheet3", {"y"}));
    const std::string stream = streamOf(book);
    ASSERT_FALSE(stream.empty());

    const auto globals = testing::substream(stream, 0);
    ASSERT_FALSE(globals.empty());
    EXPECT_EQ(globals.front().id, kBof);
    // The second field of a BOF record is the substream's type: 0x0005 for the workbook globals,
    // 0x0010 for a worksheet below.
    EXPECT_EQ(u16(globals.front().data, 2), 0x0005);
    EXPECT_EQ(globals.back().id, kEof);
    std::vector<std::uint32_t> sheetPositions;
    for (const auto& r : globals) {
        // 8224 bytes is the BIFF8 limit for a record's data, without its 4-byte header.
        EXPECT_LE(r.data.size(), 8224u) << "record " << r.id;
        if (r.id == kBoundSheet) {
            sheetPositions.push_back(u32(r.data, 0));
        }
    }
    ASSERT_EQ(sheetPositions.size(), 3u);
    std::size_t end = 0;
    for (std::uint32_t position : sheetPositions) {
        const auto sheet = testing::substream(stream, position);
        ASSERT_FALSE(sheet.empty());
        EXPECT_EQ(sheet.front().id, kBof);
        EXPECT_EQ(u16(sheet.front().data, 2), 0x0010);
        EXPECT_EQ(sheet.back().id, kEof);
        // EOF carries no data, so its 4-byte header is all there is and the next byte lies past
        // the sheet. After the loop this is the end of the last sheet listed.
        end = sheet.back().position + 4;
    }
    EXPECT_EQ(stream.find_first_not_of('\0', end), std::string::npos) << "only zero padding after the last EOF";
}

// A string longer than a record continues in CONTINUE records that begin with the string's flags byte;
// a UTF-16 string never breaks inside a surrogate pair.
struct SplitCase {
    const char* name;
    std::string text;
    std::uint8_t flags;
};

class SstSplit : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SstSplit, continueRecordsRestateFlagsAndKeepSurrogatePairsWhole) {
    OutWorkbook book;
    book.sheets.push_back(textSheet("Sheet1", {GetParam().text}));
    const std::string stream = streamOf(book);
    const auto globals = testing::substream(stream, 0);
    std::size_t continues = 0;
    // True only from the SST record through the CONTINUE records directly behind it. Another
    // record resets it, so the continuation of something else is not counted.
    bool afterSst = false;
    for (const auto& r : globals) {
        if (r.id == kSst) {
            afterSst = true;
            continue;
        }
        if (r.id != kContinue || !afterSst) {
            afterSst = false;
            continue;
        }
        ++continues;
        ASSERT_FALSE(r.data.empty());
        EXPECT_EQ(static_cast<std::uint8_t>(r.data[0]), GetParam().flags);
        if (GetParam().flags == 1) {
            EXPECT_EQ(r.data.size() % 2, 1u) << "flags byte plus whole UTF-16 units";
            // Offset 1 skips the flags byte. A low surrogate (0xDC00 to 0xDFFF) at the start of a
            // record means its high half ended the record before.
            const std::uint16_t firstUnit = u16(r.data, 1);
            EXPECT_FALSE(firstUnit >= 0xDC00 && firstUnit <= 0xDFFF) << "a low surrogate cut from its pair";
        }
    }
    // Two are needed to check both a break out of SST and a break between CONTINUE records. The
    // shortest case, 10,000 wide characters, has 20,000 bytes, more than two full records of 8224.
    EXPECT_GE(continues, 2u);
}

INSTANTIATE_TEST_SUITE_P(
    Strings, SstSplit,
    ::testing::Values(SplitCase{"Compressed", repeat("abcdefg", 3000), 0},
                      SplitCase{"Wide", repeat("学号姓名", 2500), 1},
                      // 'a' shifts the pairs so that a record boundary falls inside one at some point.
                      SplitCase{"SurrogatePairs", "a" + repeat("\xF0\xA0\x80\x80", 8000), 1},
                      SplitCase{"SurrogatePairsOdd", "ab" + repeat("\xF0\xA0\x80\x80", 8000), 1}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(Biff8Records, extSstPointsAtTheFirstStringOfEveryBucket) {
    // 2000 strings, some long and wide, so buckets begin in SST and in CONTINUE records alike.
    std::vector<std::string> texts;
    for (int i = 0; i < 2000; ++i) {
        // All texts differ, so none is shared and the table keeps them in sheet order; the check
        // below relies on that when it indexes texts. Every 97th is wide: 3000 characters (6000
        // bytes) at i = 0, 4940 (9880 bytes, more than a record) at i = 1940.
        texts.push_back(i % 97 == 0 ? repeat("长", 3000 + i) : "s" + std::to_string(i));
    }
    OutWorkbook book;
    book.sheets.push_back(textSheet("Sheet1", texts));
    const std::string stream = streamOf(book);
    const auto globals = testing::substream(stream, 0);
    const auto records = byPosition(globals);
    const BiffRecord* ext = nullptr;
    for (const auto& r : globals) {
        if (r.id == kExtSst) {
            ext = &r;
        }
    }
    ASSERT_NE(ext, nullptr);
    const std::uint16_t dsst = u16(ext->data, 0);
    // Strings per bucket: 2000 / 128 + 1 = 16, which gives 2000 / 16 = 125 buckets. The division
    // below rounds up to count a last bucket that is only partly filled.
    EXPECT_EQ(dsst, 2000 / 128 + 1);
    const std::size_t buckets = (ext->data.size() - 2) / 8;
    EXPECT_EQ(buckets, (2000 + dsst - 1) / dsst);
    for (std::size_t b = 0; b < buckets; ++b) {
        // A bucket entry takes 8 bytes behind the 2-byte bucket size: the string's position in the
        // stream, its offset from the start of the record holding it, and two unused bytes.
        // Position minus offset must therefore be the start of an SST or CONTINUE record.
        const std::uint32_t position = u32(ext->data, 2 + 8 * b);
        const std::uint16_t offset = u16(ext->data, 6 + 8 * b);
        const auto holder = records.find(position - offset);
        ASSERT_NE(holder, records.end()) << "bucket " << b;
        EXPECT_TRUE(holder->second->id == kSst || holder->second->id == kContinue);
        const std::string& first = texts[b * dsst];
        // Expected length in UTF-16 units. The short texts are ASCII, one byte each; the long ones
        // repeat a character that takes three bytes in UTF-8 but one unit.
        const std::size_t units = first[0] == 's' ? first.size() : first.size() / 3;
        EXPECT_EQ(u16(stream, position), units) << "bucket " << b;
    }
}

TEST(Biff8Records, indexAndDbcellLeadToEveryRowAndItsFirstCell) {
    // Rows 1–6 full, 7–70 empty (so the block of rows 33–64 has no rows), 71–101 starting at varying
    // columns.
    OutSheet sheet{"Sheet1", {}};
    for (int r = 0; r < 101; ++r) {
        std::vector<OutCell> row;
        if (r < 6) {
            row = {OutCell::ofText("a"), OutCell::ofNumber(r), OutCell::ofText("b")};
        } else if (r >= 70) {
            // Puts r % 4 cells without content before the number: row 70 starts at column 2, row
            // 71 at column 3, row 72 at column 0.
            row.resize(static_cast<std::size_t>(r % 4));
            row.push_back(OutCell::ofNumber(r));
        }
        sheet.rows.push_back(row);
    }
    OutWorkbook book;
    book.sheets.push_back(sheet);
    const std::string stream = streamOf(book);
    std::uint32_t sheetPosition = 0;
    for (const auto& r : testing::substream(stream, 0)) {
        if (r.id == kBoundSheet) {
            sheetPosition = u32(r.data, 0);
        }
    }
    const auto records = testing::substream(stream, sheetPosition);
    const auto at = byPosition(records);
    ASSERT_GE(records.size(), 2u);
    const BiffRecord& index = records[1];
    ASSERT_EQ(index.id, kIndex);
    EXPECT_EQ(u32(index.data, 4), 0u);
    EXPECT_EQ(u32(index.data, 8), 101u);
    ASSERT_TRUE(at.count(u32(index.data, 12)));
    EXPECT_EQ(at.at(u32(index.data, 12))->id, kDefColWidth);
    // The 4-byte DBCELL positions begin after INDEX's 16 fixed bytes, one for each block of 32
    // rows.
    const std::size_t blocks = (index.data.size() - 16) / 4;
    ASSERT_EQ(blocks, 4u);  // rows 0–31, 32–63, 64–95, 96–100

    std::size_t rowsSeen = 0;
    for (std::size_t b = 0; b < blocks; ++b) {
        const std::uint32_t dbPos = u32(index.data, 16 + 4 * b);
        ASSERT_TRUE(at.count(dbPos)) << "block " << b;
        const BiffRecord& db = *at.at(dbPos);
        ASSERT_EQ(db.id, kDbCell);
        // Distance back from this DBCELL to the block's first ROW record.
        const std::uint32_t back = u32(db.data, 0);
        if (b == 1) {
            EXPECT_EQ(back, 0u) << "a block without rows";
            EXPECT_EQ(db.data.size(), 4u);
            continue;
        }
        ASSERT_TRUE(at.count(dbPos - back));
        std::vector<const BiffRecord*> rows;
        // A block's ROW records stand one behind the other, each 4 header bytes plus its data.
        // at() throws, and so fails the test, if a step does not land on a record.
        for (std::size_t p = dbPos - back; at.at(p)->id == kRow; p += 4 + at.at(p)->data.size()) {
            rows.push_back(at.at(p));
        }
        ASSERT_EQ((db.data.size() - 4) / 2, rows.size()) << "block " << b;
        // The first offset counts from the end of the first ROW record (4 + 16 = 20 bytes), each
        // later one from the previous row's first cell, hence the running sum.
        std::size_t cell = dbPos - back + 20;
        for (std::size_t k = 0; k < rows.size(); ++k) {
            cell += u16(db.data, 4 + 2 * k);
            ASSERT_TRUE(at.count(cell)) << "block " << b << " row " << k;
            EXPECT_EQ(u16(at.at(cell)->data, 0), u16(rows[k]->data, 0)) << "row of the first cell";
            EXPECT_EQ(u16(at.at(cell)->data, 2), u16(rows[k]->data, 2)) << "column of the first cell";
        }
        rowsSeen += rows.size();
    }
    EXPECT_EQ(rowsSeen, 6u + 31u);

    for (const auto& r : records) {
        if (r.id == kDimensions) {
            EXPECT_EQ(u32(r.data, 0), 0u);
            EXPECT_EQ(u32(r.data, 4), 101u);
            EXPECT_EQ(u16(r.data, 8), 0u);
            // One past the last column: cells reach column 3, where r % 4 is 3.
            EXPECT_EQ(u16(r.data, 10), 4u);
        }
    }
}

TEST(Biff8Records, workbookWithoutSheetsHasOneEmptySheet1InTheSmallestFile) {
    WriteResult result;
    const auto bytes = xlsBytes(OutWorkbook{}, result);
    ASSERT_TRUE(bytes) << describe(result);
    // Header, one FAT sector, the directory and 4096 bytes of stream.
    EXPECT_EQ(bytes->size(), 512u * (3 + 8));
    const std::string stream = testing::workbookStream(*bytes).value_or("");
    std::vector<std::string> names;
    std::uint32_t sheetPosition = 0;
    for (const auto& r : testing::substream(stream, 0)) {
        if (r.id == kBoundSheet) {
            sheetPosition = u32(r.data, 0);
            // The name follows 4 bytes of position, 2 of flags, its length and its own flags byte;
            // an ASCII name takes one byte per character.
            names.push_back(r.data.substr(8));
        }
    }
    EXPECT_EQ(names, std::vector<std::string>{"Sheet1"});
    for (const auto& r : testing::substream(stream, sheetPosition)) {
        EXPECT_NE(r.id, kRow);
        if (r.id == kDimensions) {
            // All bounds zero: an empty range of rows and columns.
            EXPECT_EQ(r.data, std::string(14, '\0'));
        }
        if (r.id == kIndex) {
            EXPECT_EQ(r.data.size(), 16u) << "no row blocks";
        }
    }
}

}  // namespace
}  // namespace quorvel::workbook
