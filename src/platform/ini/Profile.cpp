/*
 * Turns the bytes of an INI file into lookup tables and answers reads from them. Parsing first
 * brings the bytes to GBK, then walks the lines once and fills two tables under folded section
 * names: one for what a single read can reach, one that also keeps the repeats. Requested names
 * are folded the same way before the lookup, and one shared step strips the quotes and limits the
 * length. The file-backed reader compares size and time before it parses again; its readAsParsed
 * leaves that check out, so it gives the empty text until a refresh has parsed the file.
 */
#include "platform/ini/Profile.h"

#include <chrono>
#include <fstream>
#include <new>
#include <system_error>
#include <utility>

#include "platform/ini/LineSyntax.h"
#include "text/AsciiCase.h"
#include "text/Gb18030.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace quorvel::ini {
namespace {

using syntax::fold;
using syntax::lastClosingBracket;
using syntax::trim;
using syntax::upToNul;

// UTF-16 to UTF-8; an unpaired surrogate or a trailing odd byte becomes "?".
std::string utf16ToUtf8(std::string_view bytes, bool bigEndian) {
    // The bytes go through unsigned char because a signed char such as 0xD8 would otherwise spread
    // its sign over the high bits. The caller must keep i + 1 inside `bytes`.
    const auto unit = [&](std::size_t i) -> char16_t {
        const auto hi = static_cast<unsigned char>(bytes[bigEndian ? i : i + 1]);
        const auto lo = static_cast<unsigned char>(bytes[bigEndian ? i + 1 : i]);
        return static_cast<char16_t>((hi << 8) | lo);
    };
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    // Written as i + 1 < size so that empty input cannot wrap below zero; after the loop `i` rests
    // on the odd last byte, if there is one.
    for (; i + 1 < bytes.size(); i += 2) {
        const char16_t u = unit(i);
        if (u >= 0xD800 && u <= 0xDBFF && i + 3 < bytes.size()) {
            const char16_t low = unit(i + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // For the pair D83D DE00 this is 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The
                // extra step of 2 skips the low half, which would otherwise be taken as unpaired.
                text::appendUtf8(out, 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (low - 0xDC00));
                i += 2;
                continue;
            }
        }
        if (u >= 0xD800 && u <= 0xDFFF) {
            out += '?';
        } else {
            text::appendUtf8(out, u);
        }
    }
    if (i < bytes.size()) {
        out += '?';
    }
    return out;
}

// Length of the well-formed UTF-8 sequence at s[pos], or 0 when none starts there.
std::size_t utf8SequenceLength(std::string_view s, std::size_t pos) {
    const auto at = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char b = at(pos);
    if (b < 0x80) {
        return 1;
    }
    std::size_t length = 0;
    // These bounds apply to the second byte only, since that is where overlong and out-of-range
    // forms show. E0 80 80 fails here because 0x80 lies below 0xA0.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
        length = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        length = 3;
        if (b == 0xE0) low = 0xA0;   // no overlong forms
        if (b == 0xED) high = 0x9F;  // no surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
        length = 4;
        if (b == 0xF0) low = 0x90;
        if (b == 0xF4) high = 0x8F;  // nothing past U+10FFFF
    } else {
        // Reached by continuation bytes standing alone (0x80 to 0xBF) and by lead bytes that no
        // well-formed sequence uses: C0, C1 and F5 upwards.
        return 0;
    }
    // The length test comes first and stops the evaluation, so neither this line nor the loop
    // below indexes past the end of a cut-off sequence.
    if (pos + length > s.size() || at(pos + 1) < low || at(pos + 1) > high) {
        return 0;
    }
    for (std::size_t i = 2; i < length; ++i) {
        if (at(pos + i) < 0x80 || at(pos + i) > 0xBF) {
            return 0;
        }
    }
    return length;
}

// UTF-8 to GB18030; each byte that starts no well-formed sequence becomes "?".
std::string utf8ToGbkLossy(std::string_view utf8) {
    // Text that converts in one go takes this path; the byte-by-byte walk below runs only when the
    // whole conversion gives no result.
    if (auto whole = text::utf8ToGb18030(utf8)) {
        return std::move(*whole);
    }
    std::string out;
    std::size_t runStart = 0;
    // Converts the well-formed run from runStart up to `end` in one call. If the converter still
    // refuses such a run, the whole run becomes a single "?".
    const auto flush = [&](std::size_t end) {
        if (end > runStart) {
            out += text::utf8ToGb18030(utf8.substr(runStart, end - runStart)).value_or("?");
        }
    };
    for (std::size_t pos = 0; pos < utf8.size();) {
        const std::size_t length = utf8SequenceLength(utf8, pos);
        if (length == 0) {
            flush(pos);
            out += '?';
            runStart = ++pos;
        } else {
            pos += length;
        }
    }
    // The last run has no bad byte after it to trigger a flush, so it is written here.
    flush(utf8.size());
    return out;
}

// The file's text in GBK/GB18030, its byte-order mark (if any) decoded away.
std::string toGbk(std::string_view bytes) {
    if (bytes.starts_with("\xEF\xBB\xBF")) {
        return utf8ToGbkLossy(bytes.substr(3));
    }
    if (bytes.starts_with("\xFF\xFE")) {
        return utf8ToGbkLossy(utf16ToUtf8(bytes.substr(2), false));
    }
    if (bytes.starts_with("\xFE\xFF")) {
        return utf8ToGbkLossy(utf16ToUtf8(bytes.substr(2), true));
    }
    return std::string(bytes);
}

}  // namespace

// `text` owns the converted bytes and the views in the loop point into it. Whatever goes into the
// profile is copied into strings, so nothing in the result refers to `text` after the return.
Profile Profile::parse(std::string_view fileBytes) {
    const std::string text = toGbk(fileBytes);
    Profile profile;
    // This pointer and the next aim at map elements; unordered_map keeps its elements in place
    // when it rehashes, so adding further sections does not invalidate them.
    Section* current = nullptr;  // null outside a section and inside a repeated one
    Lines* every = nullptr;      // every key line of the section's name, repeats included; null outside
    std::string_view rest = text;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        std::string_view line = trim(rest.substr(0, end));
        // The last line may have no LF. Without the npos case, end + 1 would wrap to 0 and the
        // same line would be read forever.
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (line.empty() || line.front() == ';') {
            continue;
        }
        if (line.front() == '[') {
            // "[a]b]" has its last bracket at index 4, so the name is the three bytes "a]b". "[]"
            // gives an empty name: it still ends the section before it, but reads refuse an empty
            // section name.
            const std::size_t close = lastClosingBracket(line);
            if (close != std::string_view::npos) {
                const std::string folded = fold(upToNul(line.substr(1, close - 1)));
                const auto [it, inserted] = profile.m_sections.try_emplace(folded);
                // A repeated section sets this to null, so its keys reach only the list of every
                // line and cannot add to the first section.
                current = inserted ? &it->second : nullptr;
                every = &profile.m_everyLine[folded];
                continue;
            }
        }
        // A "[" line without a closing bracket also arrives here and is handled like a key line.
        if (every == nullptr) {
            continue;
        }
        // Only the first "=" splits: "a=b=c" gives the name "a" and the value "b=c". Without one,
        // the substr below takes the whole trimmed line as the name.
        const std::size_t equals = line.find('=');
        std::string_view name = line.substr(0, equals);
        std::optional<std::string> value;
        if (equals != std::string_view::npos) {
            name = trim(name);
            value = std::string(upToNul(trim(line.substr(equals + 1))));
        }
        // The cut at a NUL can leave nothing, as can a line like "=x"; such lines are dropped from
        // both tables.
        name = upToNul(name);
        if (name.empty()) {
            continue;
        }
        // Copies `value`, and has to stay ahead of the next statement, which moves it.
        every->emplace_back(std::string(name), value);
        // try_emplace leaves an existing key untouched, so the first value stays. A name is listed
        // only when its key was new, which keeps `names` and `keys` in step.
        if (current != nullptr && current->keys.try_emplace(fold(name), std::move(value)).second) {
            current->names.emplace_back(name);
        }
    }
    return profile;
}

// An absent section, an absent key and an empty value all give the same empty text; a caller
// cannot tell them apart here.
std::string Profile::value(std::string_view section, std::string_view key) const {
    section = trim(section);
    key = trim(key);
    if (section.empty() || key.empty()) {
        return {};
    }
    const auto s = m_sections.find(fold(section));
    if (s == m_sections.end()) {
        return {};
    }
    const auto k = s->second.keys.find(fold(key));
    if (k == s->second.keys.end()) {
        return {};
    }
    return readValue(k->second);
}

std::string Profile::readValue(const std::optional<std::string>& stored) {
    if (!stored) {
        return {};
    }
    std::string_view value = *stored;
    // The size test keeps a lone quotation mark from matching itself at both ends, which would
    // make size - 2 wrap. One pair goes at most: ""x"" is read as "x" with its inner quotes kept.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
    }
    // The cut comes after the quotes are gone, so the limit counts only the bytes between them.
    return std::string(text::cutToWidth(value, kMaxValueBytes));
}

std::vector<std::pair<std::string, std::string>> Profile::everyEntry(std::string_view section) const {
    std::vector<std::pair<std::string, std::string>> out;
    section = trim(section);
    if (section.empty()) {
        return out;
    }
    const auto lines = m_everyLine.find(fold(section));
    if (lines == m_everyLine.end()) {
        return out;
    }
    out.reserve(lines->second.size());
    for (const auto& [name, value] : lines->second) {
        out.emplace_back(name, readValue(value));
    }
    return out;
}

std::vector<std::pair<std::string, std::string>> Profile::entries(std::string_view section) const {
    std::vector<std::pair<std::string, std::string>> out;
    section = trim(section);
    if (section.empty()) {
        return out;
    }
    const auto s = m_sections.find(fold(section));
    if (s == m_sections.end()) {
        return out;
    }
    out.reserve(s->second.names.size());
    for (const std::string& name : s->second.names) {
        // The order comes from `names` and the text from the same lookup a single read makes, so
        // both give the same value for a key.
        out.emplace_back(name, value(section, name));
    }
    return out;
}

ProfileFile::ProfileFile(std::filesystem::path path) : m_path(std::move(path)) {}

namespace {

// The defaults describe something that is not a regular file, so an early return from stampOf
// makes refresh() treat the path as absent.
struct FileStamp {
    bool regular = false;
    std::uintmax_t size = 0;
    std::filesystem::file_time_type modified{};
};

// The type, size and modification time of a file, in one system call where the platform allows: the
// class assignment asks for it before every read of a key.
FileStamp stampOf(const std::filesystem::path& path) {
    FileStamp stamp;
#ifdef _WIN32
    namespace fs = std::filesystem;
    std::error_code error;
    if (!fs::is_regular_file(fs::status(path, error)) || error) {
        return stamp;
    }
    stamp.size = fs::file_size(path, error);
    // The time is asked for only when the size was obtained: a successful second call would clear
    // `error` and hide the first failure.
    if (!error) {
        stamp.modified = fs::last_write_time(path, error);
    }
    stamp.regular = !error;
#else
    struct stat info {};
    // stat follows symbolic links, so a link to a regular file counts as one. Whether the file may
    // be opened shows only later, in refresh().
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return stamp;
    }
    stamp.regular = true;
    stamp.size = static_cast<std::uintmax_t>(info.st_size);
    // Only compared for equality, so the clock's epoch does not matter.
    stamp.modified =
        std::filesystem::file_time_type(std::chrono::duration_cast<std::filesystem::file_time_type::duration>(
            std::chrono::seconds(info.st_mtim.tv_sec) + std::chrono::nanoseconds(info.st_mtim.tv_nsec)));
#endif
    return stamp;
}

}  // namespace

// Ends in one of three ways: nothing to read and the profile emptied, an unchanged stamp and the
// profile kept, or the file read anew. Clearing m_checked makes the next call try again whatever
// the stamp says.
void ProfileFile::refresh() {
    const FileStamp stamp = stampOf(m_path);
    if (!stamp.regular) {
        // Absent, a directory, a device or a pipe (which could block a read forever): nothing to read.
        m_checked = false;
        m_present = false;
        m_profile = Profile();
        return;
    }
    const std::uintmax_t size = stamp.size;
    const std::filesystem::file_time_type modified = stamp.modified;
    // This also holds for a file that was too large: its stamp is remembered and m_present stays
    // false until the size or time changes.
    if (m_checked && size == m_size && modified == m_modified) {
        return;
    }
    // The size and time are taken before the bytes, so a rewrite racing with this read is seen as a
    // change at the next read.
    m_checked = true;
    m_size = size;
    m_modified = modified;
    m_present = false;
    m_profile = Profile();
    // Tested before the buffer is sized, so the limit also bounds the allocation below. A file of
    // exactly kMaxFileBytes is still read.
    if (size > kMaxFileBytes) {
        return;
    }
    try {
        std::ifstream in(m_path, std::ios::binary);
        if (!in) {
            // Gaining access need not change the size or time, so the stamp must not count as
            // checked or the file would stay absent.
            m_checked = false;
            return;
        }
        std::string bytes;
        bytes.resize(static_cast<std::size_t>(size));
        in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // A file that shrank after the stamp gives fewer bytes than asked for; without this the
        // zero bytes left from the first resize would be parsed too.
        bytes.resize(static_cast<std::size_t>(in.gcount()));
        // A file that grew after the size was taken is read up to that size; its new size makes the
        // next read parse it again.
        m_profile = Profile::parse(bytes);
        m_present = true;
    } catch (const std::bad_alloc&) {
        // m_present is still false here because it is set only after parsing has finished;
        // dropping the stamp lets a later call try again.
        m_checked = false;
        m_profile = Profile();
    }
}

std::string ProfileFile::read(std::string_view section, std::string_view key) {
    refresh();
    return readAsParsed(section, key);
}

std::string ProfileFile::readAsParsed(std::string_view section, std::string_view key) const {
    return m_present ? m_profile.value(section, key) : std::string();
}

std::vector<std::pair<std::string, std::string>> ProfileFile::entries(std::string_view section) {
    refresh();
    return m_present ? m_profile.entries(section) : std::vector<std::pair<std::string, std::string>>();
}

std::vector<std::pair<std::string, std::string>> ProfileFile::everyEntry(std::string_view section) {
    refresh();
    return m_present ? m_profile.everyEntry(section) : std::vector<std::pair<std::string, std::string>>();
}

std::string readProfileString(const std::filesystem::path& path, std::string_view section, std::string_view key) {
    // The temporary object parses the file on each call, so several keys are cheaper to read
    // through one ProfileFile.
    return ProfileFile(path).read(section, key);
}

std::filesystem::path nativeProfilePath(std::string_view windowsPath) {
#ifdef _WIN32
    return std::filesystem::path(std::string(windowsPath));
#else
    std::string path(windowsPath);
    for (char& c : path) {
        if (c == '\\') {
            c = '/';
        }
    }
    // Only an ASCII letter before the colon makes a drive path; other paths just have their
    // backslashes turned.
    const bool drive = path.size() >= 2 && path[1] == ':' &&
                       ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
    if (drive) {
        const char letter = text::asciiLower(path[0]);
        std::string rest = path.substr(2);
        // "d:\se\h.ini" has become "d:/se/h.ini" by now, so `rest` is "/se/h.ini" and the result
        // "/mnt/d/se/h.ini". "d:x.ini" has no slash after the colon and needs one added, giving
        // "/mnt/d/x.ini".
        if (!rest.starts_with('/')) {
            rest.insert(rest.begin(), '/');
        }
        path = std::string("/mnt/") + letter + rest;
    }
    return std::filesystem::path(path);
#endif
}

}  // namespace quorvel::ini
