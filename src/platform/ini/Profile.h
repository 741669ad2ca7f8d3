#pragma once
// Reading one key of an INI file the way Windows' profile-string reading does it
// (GetPrivateProfileStringA with the empty text as default). Reading never writes the file; the rules
// dialog rewrites its sections through ProfileWriter.h, which keeps to the syntax described here.
//
// What a read returns:
// - the empty text for an absent or unreadable file, a directory or other non-regular file, an absent
//   section or key, a key line without "=", and an empty section or key name;
// - otherwise the value: the blanks around it removed, then one pair of enclosing quotation marks
//   (" or ', the same at both ends, the value at least two bytes long), then cut to at most
//   kMaxValueBytes bytes on a character boundary.
//
// How the file is read:
// - lines end at LF; blanks (space, tab, CR, VT, FF, ^Z) around a line are ignored, so CRLF files read
//   like LF files; full-width blanks are kept;
// - "[name]" starts a section named by everything between "[" and the line's last "]"; a line that
//   starts with "[" and has no "]" is an ordinary line; lines before the first section belong to none;
// - "key=value" is split at the first "="; blanks before "=" and after it are removed;
// - lines starting with ";" are comments; a key line without "=" names a key without a value;
// - section and key names compare with ASCII letters folded to one case (the bytes of a GBK character
//   are never folded) after the blanks around the requested names are removed;
// - of two sections with the same name only the first counts, and in it the first of two equal keys
//   (a key without a value included), as Windows does;
// - a NUL byte ends the name or value it is in, as it ends a C string;
// - values are GBK bytes returned as they are. A file that starts with a UTF-8 byte-order mark is UTF-8
//   and one that starts with a UTF-16 byte-order mark is UTF-16: both are converted to GB18030 first,
//   so their values compare equal with the GBK texts stored elsewhere. What does not decode becomes "?",
//   as Windows' conversion to the ANSI code page makes it.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quorvel::ini {

// The longest value a read returns: the buffer of 10240 bytes, less the terminating zero.
inline constexpr std::size_t kMaxValueBytes = 10239;

// Files larger than this are not read at all and read as absent; no INI file is ever this large, and
// the limit keeps a stray huge file from exhausting memory.
inline constexpr std::uintmax_t kMaxFileBytes = 64u * 1024 * 1024;

// The parsed contents of one INI file: only what a read can reach.
class Profile {
public:
    // Parses the bytes of a whole file. Never fails: anything that is not a section or key line is
    // ignored.
    static Profile parse(std::string_view fileBytes);

    // The value of `key` in `section`, as described at the top of this file.
    std::string value(std::string_view section, std::string_view key) const;

    // Every key of `section` with its value, in file order: each key once, where it first appears, its
    // name as written there (blanks around it removed) and its value as value() reads it (the empty
    // text for a key line without "="). Empty for an absent section.
    std::vector<std::pair<std::string, std::string>> entries(std::string_view section) const;

    // Every key line of every section of that name, in file order: unlike a read or entries(), a
    // repeated section and a repeated key count too (for lists written one line a group). Names as
    // written, values as value() would read them.
    std::vector<std::pair<std::string, std::string>> everyEntry(std::string_view section) const;

private:
    // A stored value as a read returns it: enclosing quotation marks removed, cut to kMaxValueBytes.
    static std::string readValue(const std::optional<std::string>& stored);

    // Folded key name → value; nullopt for a key line without "=".
    using Keys = std::unordered_map<std::string, std::optional<std::string>>;
    using Lines = std::vector<std::pair<std::string, std::optional<std::string>>>;
    struct Section {
        Keys keys;
        std::vector<std::string> names;  // the keys as first written, in file order
    };
    // Folded section name → its keys; only the first section of each name.
    std::unordered_map<std::string, Section> m_sections;
    // Folded section name → every key line of every section of that name.
    std::unordered_map<std::string, Lines> m_everyLine;
};

// One INI file, read again only when it has changed. Each read checks the file's size and modification
// time and parses the file anew when either differs from the last parse, so a file rewritten between
// two reads gives the new value at the second read, while a file left alone is parsed once. A rewrite
// that keeps both the size and the modification time (possible only on file systems with coarse
// timestamps) is not seen. One thread at a time.
class ProfileFile {
public:
    explicit ProfileFile(std::filesystem::path path);

    // The value of `key` in `section`, as described at the top of this file.
    std::string read(std::string_view section, std::string_view key);

    const std::filesystem::path& path() const { return m_path; }

    // For callers that read many keys at one moment (the class assignment reads 22 keys per student):
    // check the file once with refresh(), then read the keys as that check found them.
    void refresh();
    std::string readAsParsed(std::string_view section, std::string_view key) const;

    // Profile::entries of the file as it is now (checked like a read); empty for an absent file.
    std::vector<std::pair<std::string, std::string>> entries(std::string_view section);
    // Profile::everyEntry of the file as it is now; empty for an absent file.
    std::vector<std::pair<std::string, std::string>> everyEntry(std::string_view section);

private:
    std::filesystem::path m_path;
    bool m_checked = false;  // whether m_size and m_modified describe what m_profile was parsed from
    bool m_present = false;  // a readable regular file was parsed
    std::uintmax_t m_size = 0;
    std::filesystem::file_time_type m_modified{};
    Profile m_profile;
};

// One read of one key, without keeping anything.
std::string readProfileString(const std::filesystem::path& path, std::string_view section, std::string_view key);

// The legacy rules file of the division, a fixed Windows path (rules/RulesFile.h says when
// it is used).
inline constexpr std::string_view kLegacyRulesFile = "d:\\se\\h.ini";

// A Windows path as this platform names it. On Windows the path as it stands; elsewhere a drive path
// "X:\rest" becomes "/mnt/x/rest" (lower-case drive letter), and backslashes become slashes.
std::filesystem::path nativeProfilePath(std::string_view windowsPath);

}  // namespace quorvel::ini
