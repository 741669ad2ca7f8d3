// The streaming ZIP writer: archives libzip reads back entry for entry (CRC and the local headers
// checked against the central directory), a sink that fails at any point, and the limits of the format
// without ZIP64.

#include <gtest/gtest.h>
#include <zip.h>

#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "workbook/write/ZipWriter.h"

namespace quorvel::workbook {
namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

// The archive's entries in directory order, or a failure naming what libzip disliked.
::testing::AssertionResult unzip(const std::string& archive, Entries& entries) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(archive.data(), archive.size(), 0, &error);
    if (source == nullptr) {
        return ::testing::AssertionFailure() << "no source";
    }
    std::unique_ptr<zip_t, decltype(&zip_discard)> zip(zip_open_from_source(source, ZIP_CHECKCONS | ZIP_RDONLY, &error),
                                                       &zip_discard);
    if (!zip) {
        zip_source_free(source);
        return ::testing::AssertionFailure() << "libzip refuses the archive: " << zip_error_strerror(&error);
    }
    entries.clear();
    for (zip_int64_t i = 0; i < zip_get_num_entries(zip.get(), 0); ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        std::unique_ptr<zip_file_t, decltype(&zip_fclose)> file(zip_fopen_index(zip.get(), index, 0), &zip_fclose);
        if (!file) {
            return ::testing::AssertionFailure() << "entry " << i << " does not open";
        }
        std::string content;
        char buffer[1 << 15];
        zip_int64_t n;
        while ((n = zip_fread(file.get(), buffer, sizeof buffer)) > 0) {
            content.append(buffer, static_cast<std::size_t>(n));
        }
        if (n < 0) {
            return ::testing::AssertionFailure() << "entry " << i << " does not inflate or has a wrong CRC";
        }
        entries.emplace_back(zip_get_name(zip.get(), index, 0), std::move(content));
    }
    return ::testing::AssertionSuccess();
}

std::string randomBytes(std::size_t size) {
    std::mt19937 random(42);
    std::string bytes(size, '\0');
    for (char& c : bytes) {
        c = static_cast<char>(random() & 0xFF);
    }
    return bytes;
}

// Empty and tiny entries, one that deflate makes larger (random bytes) and one it makes far smaller,
// both larger than the writer's chunks, and content handed over in uneven pieces.
Entries sampleEntries() {
    std::string text;
    for (int i = 0; i < 200000; ++i) {
        text += "<c r=\"A" + std::to_string(i) + "\"/>";
    }
    return {{"[Content_Types].xml", ""},
            {"a", "x"},
            {"random/bytes.bin", randomBytes(300000)},
            {"xl/worksheets/sheet1.xml", text}};
}

struct Written {
    std::string bytes;
    std::size_t calls = 0;
    ZipWriter::Status status = ZipWriter::Status::Ok;
    std::error_code error;
    bool finished = false;
};

// Writes the entries, each in pieces of 1, 2, 3 … 7 kB; the sink fails at call `failAt` (from 1) with
// ENOSPC, or never.
Written writeArchive(const Entries& entries, std::size_t failAt = 0, std::uint64_t maxSize = ZipWriter::kMaxSize) {
    Written out;
    ZipWriter zip(
        [&](std::string_view bytes) {
            if (++out.calls == failAt) {
                return std::make_error_code(std::errc::no_space_on_device);
            }
            out.bytes.append(bytes);
            return std::error_code{};
        },
        maxSize);
    bool ok = true;
    for (const auto& [name, content] : entries) {
        ok = ok && zip.begin(name);
        std::size_t piece = 1000;
        for (std::size_t at = 0; ok && at < content.size(); at += piece, piece = piece % 7000 + 1000) {
            ok = zip.add(std::string_view(content).substr(at, piece));
        }
    }
    out.finished = zip.finish();
    EXPECT_EQ(out.finished, ok && zip.status() == ZipWriter::Status::Ok);
    EXPECT_EQ(zip.written(), out.bytes.size());
    out.status = zip.status();
    out.error = zip.error();
    return out;
}

TEST(ZipWriter, archiveReadsBackEntryForEntry) {
    const Entries entries = sampleEntries();
    const Written written = writeArchive(entries);
    ASSERT_TRUE(written.finished);
    Entries back;
    ASSERT_TRUE(unzip(written.bytes, back));
    EXPECT_EQ(back, entries);
    // The sink gets bounded chunks, not the archive in one piece.
    EXPECT_GT(written.calls, 4u);
    // Deflated at the fastest level, the repetitive sheet still shrinks to a fraction.
    EXPECT_LT(written.bytes.size(), 300000u + entries[3].second.size() / 5);
}

TEST(ZipWriter, emptyArchiveIsJustTheEndRecord) {
    const Written written = writeArchive({});
    ASSERT_TRUE(written.finished);
    EXPECT_EQ(written.bytes, std::string("PK\x05\x06", 4) + std::string(18, '\0'));
}

TEST(ZipWriter, failingSinkStopsTheArchiveWithItsErrorWhereverItFails) {
    const Entries entries = sampleEntries();
    const std::size_t calls = writeArchive(entries).calls;
    for (std::size_t failAt = 1; failAt <= calls; ++failAt) {
        const Written written = writeArchive(entries, failAt);
        EXPECT_FALSE(written.finished) << "failing call " << failAt;
        EXPECT_EQ(written.status, ZipWriter::Status::WriteFailed);
        EXPECT_EQ(written.error, std::errc::no_space_on_device);
        EXPECT_EQ(written.calls, failAt) << "nothing is written after the failure";
    }
}

// The whole archive may be exactly as large as the limit, not a byte larger; nothing beyond the limit
// reaches the sink. (Entries that do not shrink, so that the archive reaches the limit before any
// entry's unpacked size does.)
TEST(ZipWriter, archiveSizeLimitHoldsAtTheLastByte) {
    const Entries entries = {{"a", "x"}, {"random/bytes.bin", randomBytes(300000)}, {"b", ""}};
    const std::size_t size = writeArchive(entries).bytes.size();
    const Written exact = writeArchive(entries, 0, size);
    EXPECT_TRUE(exact.finished);
    EXPECT_EQ(exact.bytes.size(), size);
    for (const std::uint64_t limit : {std::uint64_t{size - 1}, std::uint64_t{size / 2}, std::uint64_t{10}}) {
        const Written over = writeArchive(entries, 0, limit);
        EXPECT_FALSE(over.finished) << limit;
        EXPECT_EQ(over.status, ZipWriter::Status::TooLarge) << limit;
        EXPECT_LE(over.bytes.size(), limit);
    }
}

// An entry's unpacked size has the same limit, however small it packs.
TEST(ZipWriter, entrySizeLimitHoldsAtTheLastByte) {
    const Written exact = writeArchive({{"zeros", std::string(4000, '\0')}}, 0, 4000);
    EXPECT_TRUE(exact.finished);
    EXPECT_LT(exact.bytes.size(), 4000u);
    const Written over = writeArchive({{"zeros", std::string(4001, '\0')}}, 0, 4000);
    EXPECT_FALSE(over.finished);
    EXPECT_EQ(over.status, ZipWriter::Status::TooLarge);
}

TEST(ZipWriter, entryCountStopsBeforeZip64) {
    std::string bytes;
    ZipWriter zip([&](std::string_view chunk) {
        bytes.append(chunk);
        return std::error_code{};
    });
    for (std::size_t i = 0; i < ZipWriter::kMaxEntries; ++i) {
        ASSERT_TRUE(zip.begin(std::to_string(i))) << i;
    }
    EXPECT_FALSE(zip.begin("one too many"));
    EXPECT_EQ(zip.status(), ZipWriter::Status::TooLarge);
    EXPECT_FALSE(zip.finish());

    ZipWriter full([&](std::string_view chunk) {
        bytes.append(chunk);
        return std::error_code{};
    });
    bytes.clear();
    for (std::size_t i = 0; i < ZipWriter::kMaxEntries; ++i) {
        full.begin(std::to_string(i));
    }
    ASSERT_TRUE(full.finish());
    Entries back;
    ASSERT_TRUE(unzip(bytes, back));
    EXPECT_EQ(back.size(), ZipWriter::kMaxEntries);
    EXPECT_EQ(back.back().first, std::to_string(ZipWriter::kMaxEntries - 1));
}

}  // namespace
}  // namespace quorvel::workbook
