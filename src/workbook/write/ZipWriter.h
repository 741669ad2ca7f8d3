#pragma once
// A ZIP archive written front to back, for the .xlsx package: each entry deflated (zlib, fastest level)
// as its content arrives, so that a large worksheet never has to be held whole, and handed on to a sink
// in bounded chunks. Nothing is sought back or read again: the sizes and CRC-32 of an entry follow its
// data in a data descriptor, and the central directory repeats them at the end.
//
// The archive stays within the classic format: no ZIP64. An archive that would need it (more than
// 65534 entries, an entry or the whole file at 4 GiB) stops with Status::TooLarge as soon as that is
// certain, before the bytes that would cross the line are handed to the sink.
//
// The first failure sticks: every later call does nothing and returns false, and finish() says so.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace quorvel::workbook {

class ZipWriter {
public:
    // Receives the archive's bytes in order; a non-zero code stops the archive (a full disk).
    using Sink = std::function<std::error_code(std::string_view bytes)>;

    enum class Status {
        Ok,
        WriteFailed,  // the sink refused bytes; error() has its code
        TooLarge,     // the archive would need ZIP64
        NoMemory,     // zlib could not get its working memory
    };

    // The largest value a 32-bit size or offset field may hold without meaning "see ZIP64", and the
    // largest entry count without that meaning.
    static constexpr std::uint64_t kMaxSize = 0xFFFFFFFEu;
    static constexpr std::size_t kMaxEntries = 0xFFFE;

    // `maxSize` lowers the size limit (tests use it to reach the limit without gigabytes).
    explicit ZipWriter(Sink sink, std::uint64_t maxSize = kMaxSize);
    ~ZipWriter();
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    // Starts an entry named `name` (ASCII, '/' between folders), ending the one before if still open.
    bool begin(std::string_view name);
    // More of the open entry's content.
    bool add(std::string_view bytes);
    // Ends the open entry.
    bool end();
    // Ends the open entry, writes the central directory and hands the sink what is still buffered.
    bool finish();

    Status status() const { return m_status; }
    const std::error_code& error() const { return m_error; }
    // Bytes handed to the sink so far.
    std::uint64_t written() const { return m_written; }

private:
    struct Entry {
        std::string name;
        std::uint32_t crc = 0;
        std::uint64_t compressed = 0;
        std::uint64_t size = 0;
        std::uint64_t offset = 0;  // of its local header
    };
    struct Deflater;

    bool fail(Status status, std::error_code error = {});
    // Appends to the output buffer, handing it to the sink whenever it fills.
    bool put(std::string_view bytes);
    bool flushOutput();
    bool deflateInto(std::string_view bytes, bool last);

    Sink m_sink;
    std::uint64_t m_maxSize;
    std::unique_ptr<Deflater> m_deflater;
    std::vector<Entry> m_entries;
    bool m_open = false;
    std::string m_output;  // bytes not yet handed to the sink
    std::uint64_t m_written = 0;
    Status m_status = Status::Ok;
    std::error_code m_error;
};

}  // namespace quorvel::workbook
