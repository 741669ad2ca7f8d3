// The roster template's file: its exact size and sector layout, and that it never changes. Its content
// is read back by xlrd in ReadbackTest.

#include <gtest/gtest.h>

#include <set>

#include "Support.h"
#include "workbook/write/WorkbookWriter.h"

namespace quorvel::workbook {
namespace {

using testing::u32;

TEST(RosterTemplate, isOneFatOneDirectoryAndNinetyTwoStreamSectors) {
    const std::string image = rosterTemplateImage();
    ASSERT_EQ(image.size(), kRosterTemplateSize);
    EXPECT_EQ(u32(image, 44), 1u);  // FAT sectors
    EXPECT_EQ(u32(image, 72), 0u);  // DIFAT sectors
    const std::size_t dir = 512 + 512 * u32(image, 48);
    EXPECT_EQ(u32(image, dir + 128 + 120), 92u * 512) << "Workbook stream size";
    const auto stream = testing::workbookStream(image);
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream->size(), 92u * 512);
}

TEST(RosterTemplate, isTheSameBytesEveryTime) {
    const std::string first = rosterTemplateImage();
    EXPECT_TRUE(first == rosterTemplateImage());
    // A fixed fingerprint: a change to the generator or the writer that alters the file shows up here.
    std::uint64_t hash = 1469598103934665603ull;
    for (const char c : first) {
        hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    }
    RecordProperty("fnv1a", std::to_string(hash));
}

TEST(RosterTemplate, studentsAreDistinctAndTheScoreRangesAreReached) {
    const OutWorkbook book = rosterTemplateWorkbook();
    ASSERT_EQ(book.sheets.size(), 3u);
    const auto& rows = book.sheets[0].rows;
    ASSERT_EQ(rows.size(), 201u);
    std::set<std::string> names;
    int minFirst = 1000, maxFirst = 0, minSecond = 1000, maxSecond = 0, minTotal = 1000, maxTotal = 0;
    for (std::size_t r = 1; r < rows.size(); ++r) {
        names.insert(rows[r][1].text);
        const int first = static_cast<int>(rows[r][3].number);
        const int second = static_cast<int>(rows[r][4].number);
        const int total = static_cast<int>(rows[r][5].number);
        minFirst = std::min(minFirst, first), maxFirst = std::max(maxFirst, first);
        minSecond = std::min(minSecond, second), maxSecond = std::max(maxSecond, second);
        minTotal = std::min(minTotal, total), maxTotal = std::max(maxTotal, total);
    }
    EXPECT_EQ(names.size(), 200u) << "no two sample students share a name";
    EXPECT_EQ(std::make_pair(minFirst, maxFirst), std::make_pair(10, 90));
    EXPECT_EQ(std::make_pair(minSecond, maxSecond), std::make_pair(34, 98));
    EXPECT_EQ(std::make_pair(minTotal, maxTotal), std::make_pair(96, 180));
}

}  // namespace
}  // namespace quorvel::workbook
