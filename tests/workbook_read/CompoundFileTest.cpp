// The compound file container under hand-built .xls files: where streams live (mini stream, exactly
// 4096 bytes, past the header's 109 FAT sectors) and one broken structure at a time.

#include <gtest/gtest.h>

#include "workbook/read/WorkbookReader.h"
#include "workbook_read/WorkbookFixtures.h"

namespace quorvel::workbook {
namespace {

using namespace fixtures;

// A BIFF8 workbook stream with one sheet "Sheet1": A1 = 42, B1 = "tail", padded with records the
// reader skips (id 0x0868, an unknown future record) so the stream is exactly `size` bytes long.
std::string workbookStreamOfSize(std::size_t size) {
    std::string cells = numberRecord(0, 0, 42) + labelRecord(0, 1, "tail");
    const std::size_t base = buildBiffStream(true, "", {{"Sheet1", 0, cells}}).size();
    EXPECT_GE(size, base + 4);
    std::size_t padding = size - base;
    std::string filler;
    while (padding > 0) {
        std::size_t body = std::min<std::size_t>(padding - 4, 8000);
        if (padding - 4 - body != 0 && padding - 4 - body < 4) {
            body -= 4;  // leave room for one more whole record header
        }
        filler += record(0x0868, std::string(body, 'x'));
        padding -= body + 4;
    }
    std::string stream = buildBiffStream(true, "", {{"Sheet1", 0, filler + cells}});
    EXPECT_EQ(stream.size(), size);
    return stream;
}

void expectSheetReads(const ReadResult& result) {
    ASSERT_TRUE(result.ok()) << result.message;
    ASSERT_EQ(result.workbook.sheets.size(), 1u);
    const Sheet& sheet = result.workbook.sheets[0];
    EXPECT_EQ(sheet.name(), "Sheet1");
    EXPECT_EQ(sheet.cell(0, 0).type, Cell::Type::Number);
    EXPECT_EQ(sheet.cell(0, 0).number, 42);
    EXPECT_EQ(sheet.cell(0, 1).text, "tail");
}

struct StreamSizeCase {
    const char* name;
    std::size_t size;
    bool inMiniStream;
};

class StreamPlacement : public testing::TestWithParam<StreamSizeCase> {};

TEST_P(StreamPlacement, readsTheStreamWhereverItLives) {
    CfbLayout layout;
    const std::string file = buildCompoundFile({{"Workbook", workbookStreamOfSize(GetParam().size)}}, &layout);
    ASSERT_EQ(layout.streamInMini[0], GetParam().inMiniStream);
    expectSheetReads(readWorkbookBytes(file, "placement.xls"));
}

INSTANTIATE_TEST_SUITE_P(Sizes, StreamPlacement,
                         testing::Values(StreamSizeCase{"small_in_mini_stream", 300, true},
                                         StreamSizeCase{"one_below_cutoff_in_mini_stream", 4095, true},
                                         StreamSizeCase{"exactly_4096_in_ordinary_sectors", 4096, false},
                                         StreamSizeCase{"one_above_cutoff", 4097, false},
                                         StreamSizeCase{"past_109_fat_sectors_needs_difat", 7'500'000, false}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(CompoundFile, aStreamPastTheHeadersFatSectorsUsesTheDifatChain) {
    CfbLayout layout;
    buildCompoundFile({{"Workbook", workbookStreamOfSize(7'500'000)}}, &layout);
    EXPECT_GT(layout.fatSectors.size(), 109u);
    EXPECT_FALSE(layout.difatSectors.empty());
}

struct Damage {
    const char* name;
    void (*apply)(std::string& file, const CfbLayout& layout);
    const char* messagePart;
};

class DamagedCompoundFile : public testing::TestWithParam<Damage> {};

TEST_P(DamagedCompoundFile, givesOneSpecificError) {
    CfbLayout layout;
    // A large stream ahead of the workbook, so that a cut inside the workbook leaves a file larger than it.
    std::string file =
        buildCompoundFile({{"Pad", std::string(20000, 'p')}, {"Workbook", workbookStreamOfSize(9000)}}, &layout);
    GetParam().apply(file, layout);
    const ReadResult result = readWorkbookBytes(file, "damaged.xls");
    EXPECT_EQ(result.error, ReadError::Damaged) << result.message;
    EXPECT_NE(result.message.find("\"damaged.xls\""), std::string::npos) << result.message;
    EXPECT_NE(result.message.find(GetParam().messagePart), std::string::npos) << result.message;
}

INSTANTIATE_TEST_SUITE_P(
    Faults, DamagedCompoundFile,
    testing::Values(
        Damage{"fat_loop",
               [](std::string& f, const CfbLayout& l) {
                   // The stream's fifth sector points back to its first.
                   poke32(f, l.fatEntryOffset(l.streamStart[1] + 4), l.streamStart[1]);
               },
               "loops back to sector"},
        Damage{"start_sector_outside_the_file",
               [](std::string& f, const CfbLayout& l) { poke32(f, l.directoryEntryOffset(2) + 116, 100000); },
               "points to sector 100000, outside the file"},
        Damage{
            "chain_ends_early",
            [](std::string& f, const CfbLayout& l) { poke32(f, l.fatEntryOffset(l.streamStart[1] + 2), 0xFFFFFFFE); },
            "ends after 3 of 18 sectors"},
        Damage{"truncated_in_the_stream",
               [](std::string& f, const CfbLayout& l) { f.resize(l.sectorOffset(l.streamStart[1] + 10) + 100); },
               "outside the file"},
        Damage{"truncated_in_the_header", [](std::string& f, const CfbLayout&) { f.resize(300); },
               "shorter than its 512-byte header"},
        Damage{"bad_sector_size", [](std::string& f, const CfbLayout&) { f[30] = 20; }, "sector size"},
        Damage{"fat_sector_count_too_large", [](std::string& f, const CfbLayout&) { poke32(f, 44, 5000); },
               "FAT sectors in a file of"},
        Damage{
            "directory_chain_loop",
            [](std::string& f, const CfbLayout& l) { poke32(f, l.fatEntryOffset(l.directoryStart), l.directoryStart); },
            "directory chain loops"},
        Damage{"stream_size_beyond_the_file",
               [](std::string& f, const CfbLayout& l) { poke32(f, l.directoryEntryOffset(2) + 120, 0x7FFFFFFF); },
               "more than the whole file"},
        Damage{"no_root_entry", [](std::string& f, const CfbLayout& l) { f[l.directoryEntryOffset(0) + 66] = 1; },
               "no root entry"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(CompoundFile, miniStreamChainLoopIsAnError) {
    CfbLayout layout;
    std::string file = buildCompoundFile({{"Workbook", workbookStreamOfSize(1000)}}, &layout);
    ASSERT_TRUE(layout.streamInMini[0]);
    // Mini FAT entry of the stream's third mini sector points back to its first.
    poke32(file, layout.sectorOffset(layout.miniFatStart) + 4 * (layout.streamStart[0] + 2), layout.streamStart[0]);
    const ReadResult result = readWorkbookBytes(file, "mini.xls");
    EXPECT_EQ(result.error, ReadError::Damaged);
    EXPECT_NE(result.message.find("(in the mini stream) loops back"), std::string::npos) << result.message;
}

TEST(CompoundFile, siblingTreeLoopHidesNothingAndDoesNotHang) {
    CfbLayout layout;
    std::string file = buildCompoundFile({{"Other", "x"}, {"Workbook", workbookStreamOfSize(600)}}, &layout);
    // "Other" has "Workbook" as its right sibling; make "Workbook"'s left sibling point back to "Other".
    poke32(file, layout.directoryEntryOffset(2) + 68, 1);
    expectSheetReads(readWorkbookBytes(file, "tree.xls"));
}

TEST(CompoundFile, difatLoopIsAnError) {
    CfbLayout layout;
    std::string file = buildCompoundFile({{"Workbook", workbookStreamOfSize(7'500'000)}}, &layout);
    ASSERT_FALSE(layout.difatSectors.empty());
    poke32(file, 72, 5);  // claim more DIFAT sectors than there are
    poke32(file, 44, static_cast<std::uint32_t>(layout.fatSectors.size() + 127));
    poke32(file, layout.sectorOffset(layout.difatSectors[0]) + 508, layout.difatSectors[0]);
    const ReadResult result = readWorkbookBytes(file, "difat.xls");
    EXPECT_EQ(result.error, ReadError::Damaged);
    EXPECT_NE(result.message.find("DIFAT chain loops back"), std::string::npos) << result.message;
}

TEST(CompoundFile, withoutAWorkbookStreamIsNotAWorkbook) {
    const ReadResult result = readWorkbookBytes(buildCompoundFile({{"WordDocument", std::string(5000, 'w')}}), "a.doc");
    EXPECT_EQ(result.error, ReadError::NotAWorkbook);
}

TEST(CompoundFile, encryptedOfficeOpenXmlPackageIsReportedAsEncrypted) {
    const ReadResult result = readWorkbookBytes(
        buildCompoundFile({{"EncryptionInfo", std::string(200, 'i')}, {"EncryptedPackage", std::string(5000, 'p')}}),
        "secret.xlsx");
    EXPECT_EQ(result.error, ReadError::Encrypted);
}

// Every cut of a small workbook fails cleanly: never a crash, never a sheet read from half a file.
TEST(CompoundFile, everyTruncationFailsCleanly) {
    const std::string file = buildCompoundFile({{"Workbook", workbookStreamOfSize(5000)}});
    for (std::size_t size = 0; size < file.size(); size += 37) {
        const ReadResult result = readWorkbookBytes(std::string_view(file).substr(0, size), "cut.xls");
        if (result.ok()) {
            // Only padding after the stream's last byte may go missing.
            expectSheetReads(result);
        } else {
            EXPECT_TRUE(result.error == ReadError::Damaged || result.error == ReadError::NotAWorkbook)
                << size << ": " << result.message;
        }
    }
}

}  // namespace
}  // namespace quorvel::workbook
