#pragma once
// Rewriting chosen sections of an INI file while every other line stays byte for byte as it was:
// comments, blank lines, other sections, the byte-order mark and the line ends. What is written reads
// back through Profile with exactly the values that were given.
//
// A section is rewritten where the reader finds it (the first section of that name); its header line
// and its comment and blank lines stay where they are. A key line whose key is given again has its
// line replaced in place; every other key line of the section goes (a later duplicate of a given key
// too, since it would only shadow nothing and mislead a reader of the file); keys not yet there follow
// the last key line written in place (or the header, when there is none). A section that is not in the file is appended
// at its end, unless it has no entries. Later sections with the same name are ignored by the reader and left alone
// here.
//
// Encodings, as Profile reads them: a UTF-8 byte-order mark makes the file UTF-8 and new lines are
// written in UTF-8; a file without a mark is GBK to the reader, so new lines are written as the GBK
// bytes given. A file without a mark that is well-formed UTF-8 with non-ASCII bytes (UTF-8 without a
// mark) keeps that property or is refused: GBK bytes written into it would break its other lines for
// every editor. UTF-16 files are read, never rewritten.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvel::ini {

enum class FileEncoding {
    Gbk,          // no byte-order mark (also every pure-ASCII file)
    Utf8,         // no byte-order mark, well-formed UTF-8 with some byte above 0x7F
    Utf8WithBom,  // EF BB BF
    Utf16,        // FF FE or FE FF
};

FileEncoding detectEncoding(std::string_view fileBytes);

struct SectionText {
    std::string name;                                          // GBK
    std::vector<std::pair<std::string, std::string>> entries;  // key, value; GBK
};

struct Rewrite {
    std::string bytes;  // the whole new file
    std::string error;  // GBK, one line; empty on success (then `bytes` is meaningful)
    bool ok() const { return error.empty(); }
};

// The file `fileBytes` (empty for a new file) with `sections` rewritten. Refused with a message naming
// the section and key: a name that is empty, has blanks around it, holds "=", "[", ";" at its start, a
// line break or NUL, two keys of a section that the reader would take as one, a value with a line
// break or NUL or longer than kMaxValueBytes, a UTF-16 file, and GBK bytes for a UTF-8 file without a
// mark. Values with blanks around them or enclosing quotation marks are quoted so they read back whole.
Rewrite rewriteSections(std::string_view fileBytes, const std::vector<SectionText>& sections);

}  // namespace quorvel::ini
