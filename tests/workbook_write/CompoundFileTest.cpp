#include <gtest/gtest.h>

#include "Support.h"
#include "workbook/write/CompoundFile.h"

namespace quorvel::workbook {
namespace {

using testing::u16;
using testing::u32;

struct Layout {
    const char* name;
    std::size_t streamSize;
    std::uint32_t fatSectors;
    std::uint32_t difatSectors;
};

// Sizes at the edges of the layout: the mini-stream cutoff, a partial last sector, the last stream that
// one FAT sector covers (it also covers itself and the directory), the last that the header's 109 FAT
// entries cover, and enough for a second DIFAT sector.
const Layout kLayouts[] = {
    {"MiniStreamCutoff", 4096, 1, 0},           {"PartialLastSector", 4097, 1, 0},
    {"OneFatSectorFull", 126 * 512, 1, 0},      {"SecondFatSector", 126 * 512 + 1, 2, 0},
    {"HeaderDifatFull", 13842 * 512, 109, 0},   {"FirstDifatSector", 13842 * 512 + 1, 110, 1},
    {"SecondDifatSector", 30100 * 512, 238, 2},
};

class CompoundFileLayout : public ::testing::TestWithParam<Layout> {};

TEST_P(CompoundFileLayout, streamComesBackThroughFatAndDifat) {
    const Layout& layout = GetParam();
    std::string stream(layout.streamSize, '\0');
    for (std::size_t i = 0; i < stream.size(); ++i) {
        stream[i] = static_cast<char>(i * 7 + i / 512);
    }
    const auto image = compoundFileImage(stream);
    ASSERT_TRUE(image);
    const std::size_t streamSectors = (layout.streamSize + 511) / 512;
    EXPECT_EQ(image->size(), 512 * (1 + layout.fatSectors + layout.difatSectors + 1 + streamSectors));
    EXPECT_EQ(u16(*image, 26), 3);  // major version
    EXPECT_EQ(u16(*image, 30), 9);  // 512-byte sectors
    EXPECT_EQ(u32(*image, 44), layout.fatSectors);
    EXPECT_EQ(u32(*image, 72), layout.difatSectors);
    EXPECT_EQ(u32(*image, 60), 0xFFFFFFFEu);  // no mini FAT
    EXPECT_EQ(u32(*image, 56), 4096u);

    const auto read = testing::workbookStream(*image);
    ASSERT_TRUE(read);
    EXPECT_TRUE(*read == stream);
    std::size_t fatMarks = 0;
    std::size_t difatMarks = 0;
    // The FAT marks its own sectors and the DIFAT sectors for what they are (the FAT sectors come first).
    for (std::size_t i = 0; i < 128 * layout.fatSectors; ++i) {
        const std::uint32_t entry = u32(*image, 512 + 4 * i);
        fatMarks += entry == 0xFFFFFFFD;
        difatMarks += entry == 0xFFFFFFFC;
    }
    EXPECT_EQ(fatMarks, layout.fatSectors);
    EXPECT_EQ(difatMarks, layout.difatSectors);
}

INSTANTIATE_TEST_SUITE_P(Sizes, CompoundFileLayout, ::testing::ValuesIn(kLayouts),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(CompoundFile, refusesStreamsThatBelongInTheMiniStream) {
    EXPECT_FALSE(compoundFileImage(std::string(4095, 'x')));
    EXPECT_FALSE(compoundFileImage(""));
}

TEST(CompoundFile, directoryHasRootEntryWorkbookAndTwoFreeEntries) {
    const auto image = compoundFileImage(std::string(5000, 'x'));
    ASSERT_TRUE(image);
    const std::size_t dir = 512 + 512 * u32(*image, 48);
    // Root Entry: type 5, child 1, no mini stream.
    EXPECT_EQ(u16(*image, dir + 64), 22);
    EXPECT_EQ((*image)[dir + 66], 5);
    EXPECT_EQ(u32(*image, dir + 76), 1u);
    EXPECT_EQ(u32(*image, dir + 116), 0xFFFFFFFEu);
    EXPECT_EQ(u32(*image, dir + 120), 0u);
    // Workbook: a stream of 5000 bytes without siblings or children.
    EXPECT_EQ((*image)[dir + 128 + 66], 2);
    EXPECT_EQ(u32(*image, dir + 128 + 68), 0xFFFFFFFFu);
    EXPECT_EQ(u32(*image, dir + 128 + 72), 0xFFFFFFFFu);
    EXPECT_EQ(u32(*image, dir + 128 + 120), 5000u);
    // Unused entries: zero apart from the three links, which say "none".
    for (std::size_t e = 2; e < 4; ++e) {
        const std::size_t at = dir + 128 * e;
        EXPECT_EQ((*image)[at + 66], 0);
        EXPECT_EQ(u32(*image, at + 68), 0xFFFFFFFFu);
        EXPECT_EQ(u32(*image, at + 76), 0xFFFFFFFFu);
        EXPECT_EQ(u16(*image, at + 64), 0);
    }
}

}  // namespace
}  // namespace quorvel::workbook
