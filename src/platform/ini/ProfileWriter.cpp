/*
 * Builds the new contents of an INI file in memory, copying the lines it does not touch and
 * replacing the keys of chosen sections. The entry point detects the encoding, refuses input that
 * would not read back, and then lets one writer object walk the split lines and collect the
 * output. The writer keeps views into the caller's bytes and a reference to the caller's sections,
 * so both must outlive it. A failed conversion does not stop the walk; it is remembered and has to
 * be checked before the output is used. Nothing here reads or writes a file.
 */
#include "platform/ini/ProfileWriter.h"

#include <optional>
#include <unordered_set>

#include "platform/ini/LineSyntax.h"
#include "platform/ini/Profile.h"
#include "text/Gb18030.h"

namespace quorvel::ini {
namespace {

using syntax::fold;
using syntax::isBlank;
using syntax::LineKind;

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

#ifdef _WIN32
constexpr std::string_view kNativeLineEnd = "\r\n";
#else
constexpr std::string_view kNativeLineEnd = "\n";
#endif

bool hasHighByte(std::string_view bytes) {
    for (const char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return true;
        }
    }
    return false;
}

bool hasByteOf(std::string_view text, std::string_view bytes) { return text.find_first_of(bytes) != text.npos; }

std::string quoted(const std::string& name) { return "\"" + name + "\""; }

// Why `name` cannot stand as a section or key name, or empty.
std::string badName(const std::string& name, bool section) {
    using text::gbk;
    const std::string what = gbk(section ? "节名" : "键名");
    if (name.empty()) {
        return what + gbk("不能为空");
    }
    // The reader trims the line and the requested name, so a name with outer blanks could not be
    // found again. front() and back() need the empty case to be gone already.
    if (isBlank(name.front()) || isBlank(name.back())) {
        return what + quoted(name) + gbk("前后不能有空白");
    }
    // The length 3 is given because a view made from the literal alone would end at the NUL and
    // leave it out of the search.
    if (hasByteOf(name, std::string_view("\r\n\0", 3))) {
        return what + quoted(name) + gbk("不能含换行或空字符");
    }
    // An "=" would split the line too early, and a leading "[" or ";" could make it a header or a
    // comment. Section names stand inside brackets and do not have these limits.
    if (!section && (name.find('=') != std::string::npos || name.front() == '[' || name.front() == ';')) {
        return what + quoted(name) + gbk("不能含“=”，也不能以“[”或“;”开头");
    }
    return {};
}

std::string badValue(const std::string& value) {
    using text::gbk;
    if (hasByteOf(value, std::string_view("\r\n\0", 3))) {
        return gbk("不能含换行或空字符");
    }
    // Measures the value without the quotes valueText may add: the reader removes those before it
    // cuts, so a value of exactly kMaxValueBytes still reads back whole.
    if (value.size() > kMaxValueBytes) {
        return gbk("超过") + std::to_string(kMaxValueBytes) + gbk("字节");
    }
    return {};
}

// The value as it must stand after "=" to read back as itself: the reader trims blanks around a value
// and takes off one pair of enclosing quotation marks.
std::string valueText(const std::string& value) {
    if (value.empty()) {
        return value;
    }
    // A value that is itself enclosed gets a second pair, of which the reader takes off only the
    // outer one: "a" is written as ""a"" and comes back with its own quotes. A quote at one end
    // only needs nothing.
    const bool enclosed =
        value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front();
    return isBlank(value.front()) || isBlank(value.back()) || enclosed ? "\"" + value + "\"" : value;
}

// `raw` is what gets copied to the output; `parsed` only serves to decide what to do with the
// line. A short std::string keeps its characters inside itself, so moving or copying a Line after
// parsing would leave `parsed` pointing at the old object.
struct Line {
    std::string_view raw;  // with its line end, if it has one
    syntax::ParsedLine parsed;
    std::string gbkText;  // what `parsed` points into
};

std::vector<Line> splitLines(std::string_view body, FileEncoding encoding) {
    std::vector<Line> lines;
    while (!body.empty()) {
        const std::size_t end = body.find('\n');
        // The line end belongs to `raw`, so joining all raw parts gives the body back unchanged.
        // "a" LF "b" is split into lengths 2 and 1.
        const std::size_t length = end == std::string_view::npos ? body.size() : end + 1;
        Line line;
        line.raw = body.substr(0, length);
        body.remove_prefix(length);
        // A file with a UTF-8 mark is read as converted to GBK; every other file is GBK to the reader.
        const std::string_view text = line.raw.substr(0, end == std::string_view::npos ? length : end);
        line.gbkText = encoding == FileEncoding::Utf8WithBom ? text::utf8ToGb18030(text).value_or(std::string(text))
                                                             : std::string(text);
        lines.push_back(std::move(line));
    }
    // Parsed once the texts no longer move.
    for (Line& line : lines) {
        line.parsed = syntax::parseLine(line.gbkText);
    }
    return lines;
}

// Why `sections` cannot be written (a bad or repeated name, a bad value), or empty.
std::string badSections(const std::vector<SectionText>& sections) {
    using text::gbk;
    std::unordered_set<std::string> sectionNames;
    for (const SectionText& section : sections) {
        if (std::string why = badName(section.name, true); !why.empty()) {
            return why;
        }
        // Names are compared folded, as the reader does: "Ab" and "aB" would be one section to it,
        // and only the first could be read.
        if (!sectionNames.insert(fold(section.name)).second) {
            return gbk("节[") + section.name + gbk("]给出了两次");
        }
        // A fresh set for each section, since the same key may stand in different sections.
        std::unordered_set<std::string> keys;
        for (const auto& [key, value] : section.entries) {
            std::string why = badName(key, false);
            if (why.empty() && !keys.insert(fold(key)).second) {
                why = gbk("键名") + quoted(key) + gbk("重复（不分大小写）");
            }
            if (why.empty()) {
                if (std::string bad = badValue(value); !bad.empty()) {
                    why = gbk("键") + quoted(key) + gbk("的值") + bad;
                }
            }
            // The checks above run only while `why` is empty, so the message names the first
            // problem found, here prefixed with its section.
            if (!why.empty()) {
                return gbk("节[") + section.name + "]" + gbk("：") + why;
            }
        }
    }
    return {};
}

// The file's lines written again, line ends and encoding as the file has them: the given sections'
// keys replaced in place, their missing keys after the section's last key, new sections at the end.
class SectionWriter {
public:
    SectionWriter(std::string_view fileBytes, FileEncoding encoding, const std::vector<SectionText>& sections)
        : m_encoding(encoding),
          m_sections(sections),
          m_bom(encoding == FileEncoding::Utf8WithBom ? kUtf8Bom : std::string_view()),
          m_body(fileBytes.substr(m_bom.size())),
          m_lineEnd(lineEndOf(m_body)),
          m_out(m_bom) {}

    // Copies lines until it meets the first header of a wanted section, hands that section's lines
    // to rewriteSection, and goes on from the index it returns. Sections never met are appended
    // afterwards in the order given.
    void write() {
        const std::vector<Line> lines = splitLines(m_body, m_encoding);
        std::unordered_set<std::string> seenSections;  // folded; only the first of each name is read
        std::vector<bool> placed(m_sections.size(), false);
        std::size_t i = 0;
        while (i < lines.size()) {
            const Line& line = lines[i];
            const SectionText* target = nullptr;
            std::size_t targetIndex = 0;
            if (line.parsed.kind == LineKind::Header) {
                const std::string name = fold(line.parsed.name);
                // A later header of the same name fails this insert and gets no target, so it and
                // its lines are copied as they stand.
                if (seenSections.insert(name).second) {
                    for (std::size_t s = 0; s < m_sections.size(); ++s) {
                        if (fold(m_sections[s].name) == name) {
                            target = &m_sections[s];
                            targetIndex = s;
                        }
                    }
                }
            }
            m_out += line.raw;
            ++i;
            if (target != nullptr) {
                placed[targetIndex] = true;
                // The returned index is that of the next header or the end, so the loop looks at
                // that header as a possible target too.
                i = rewriteSection(lines, i, *target);
            }
        }
        for (std::size_t s = 0; s < m_sections.size(); ++s) {
            // Empty entries add no section here, but for a section the file does have they remove
            // its key lines.
            if (!placed[s] && !m_sections[s].entries.empty()) {
                appendSection(m_sections[s]);
            }
        }
    }

    const std::optional<std::string>& failedText() const { return m_failedText; }
    std::string& out() { return m_out; }

private:
    // The first line end in the file decides for each new line, even if later ones differ. The
    // firstEnd > 0 test keeps a file that starts with LF from being indexed before its beginning.
    static std::string_view lineEndOf(std::string_view body) {
        const std::size_t firstEnd = body.find('\n');
        return firstEnd == std::string_view::npos           ? kNativeLineEnd
               : firstEnd > 0 && body[firstEnd - 1] == '\r' ? std::string_view("\r\n")
                                                            : std::string_view("\n");
    }

    std::string encode(std::string gbkText) {
        if (m_encoding != FileEncoding::Utf8WithBom) {
            return gbkText;
        }
        if (auto utf8 = text::gb18030ToUtf8(gbkText)) {
            return std::move(*utf8);
        }
        // Keeps the text for the error message and returns nothing, so the output now lacks this
        // text and must not be handed out.
        m_failedText = gbkText;
        return std::string();
    }

    std::string entryLine(const std::pair<std::string, std::string>& entry) {
        return encode(entry.first + "=" + valueText(entry.second)) + std::string(m_lineEnd);
    }

    void endLine() {
        // Without this, a key added after a last line that has no line end would be joined to that
        // line. A lone byte-order mark does not count as a line.
        if (!m_out.empty() && m_out.size() > m_bom.size() && m_out.back() != '\n') {
            m_out += m_lineEnd;
        }
    }

    // The section's lines from `i` up to the next header: keeps what is not a key, replaces or drops
    // keys, adds the keys the file lacks. The index of the next header (or the end).
    std::size_t rewriteSection(const std::vector<Line>& lines, std::size_t i, const SectionText& target) {
        // Folded keys already written. The first line of a given key is replaced; a later
        // duplicate fails the insert, writes nothing and so disappears.
        std::unordered_set<std::string> written;
        // Starts just behind the header and moves on with each key written, so it marks where
        // missing keys belong.
        std::size_t afterLastKey = m_out.size();
        for (; i < lines.size() && lines[i].parsed.kind != LineKind::Header; ++i) {
            const Line& inner = lines[i];
            if (inner.parsed.kind != LineKind::Key) {
                m_out += inner.raw;
                continue;
            }
            const std::string key = fold(inner.parsed.name);
            for (const auto& entry : target.entries) {
                if (fold(entry.first) == key && written.insert(key).second) {
                    endLine();
                    m_out += entryLine(entry);
                    afterLastKey = m_out.size();
                }
            }
        }
        std::string rest;
        for (const auto& entry : target.entries) {
            if (!written.contains(fold(entry.first))) {
                rest += entryLine(entry);
            }
        }
        if (!rest.empty()) {
            // Comments and blank lines after the last written key are lifted off and put back
            // behind the new keys. With "a=1" and a blank line in the file, a new "b=2" lands
            // between the two.
            std::string tail = m_out.substr(afterLastKey);
            m_out.resize(afterLastKey);
            endLine();
            m_out += rest;
            m_out += tail;
        }
        return i;
    }

    // A file holding "[a]" LF "x=1" without a final line end gets that line end, then a blank
    // line, then the new section. An empty file starts directly with the header.
    void appendSection(const SectionText& section) {
        endLine();
        if (m_out.size() > m_bom.size()) {
            m_out += m_lineEnd;  // a blank line between sections
        }
        m_out += encode("[" + section.name + "]") + std::string(m_lineEnd);
        for (const auto& entry : section.entries) {
            m_out += entryLine(entry);
        }
    }

    // Members are initialised in the order declared here, and the constructor relies on it: m_body
    // needs m_bom, m_lineEnd needs m_body, and m_out needs m_bom.
    FileEncoding m_encoding;
    const std::vector<SectionText>& m_sections;
    std::string_view m_bom;
    std::string_view m_body;
    std::string_view m_lineEnd;
    std::string m_out;
    std::optional<std::string> m_failedText;
};

}  // namespace

FileEncoding detectEncoding(std::string_view fileBytes) {
    if (fileBytes.starts_with(kUtf8Bom)) {
        return FileEncoding::Utf8WithBom;
    }
    if (fileBytes.starts_with("\xFF\xFE") || fileBytes.starts_with("\xFE\xFF")) {
        return FileEncoding::Utf16;
    }
    // The high-byte test keeps a pure ASCII file from being reported as Utf8, which would make the
    // caller hold it to staying UTF-8.
    if (hasHighByte(fileBytes) && text::utf8ToGb18030(fileBytes)) {
        return FileEncoding::Utf8;
    }
    return FileEncoding::Gbk;
}

Rewrite rewriteSections(std::string_view fileBytes, const std::vector<SectionText>& sections) {
    using text::gbk;
    Rewrite result;
    const FileEncoding encoding = detectEncoding(fileBytes);
    // Refused before any splitting, because the line walk looks for single LF bytes and writes
    // text of one-byte units.
    if (encoding == FileEncoding::Utf16) {
        result.error = gbk("文件是UTF-16编码，不能改写；请另存为UTF-8或GBK编码后再试");
        return result;
    }
    if (std::string why = badSections(sections); !why.empty()) {
        result.error = std::move(why);
        return result;
    }
    SectionWriter writer(fileBytes, encoding, sections);
    writer.write();
    if (writer.failedText()) {
        result.error = gbk("无法转换为UTF-8：") + *writer.failedText();
        return result;
    }
    // Tests the whole output again: plain ASCII lines leave it well-formed, while given GBK bytes
    // that break it lead to a refusal.
    if (encoding == FileEncoding::Utf8 && !text::utf8ToGb18030(writer.out())) {
        result.error = gbk("文件是不带BOM的UTF-8编码，不能写入非ASCII字符；请将文件另存为带BOM的UTF-8或GBK编码");
        return result;
    }
    // Moves the buffer out of the writer, so this has to stay the last use of it.
    result.bytes = std::move(writer.out());
    return result;
}

}  // namespace quorvel::ini
