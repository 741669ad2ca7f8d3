#pragma once
// What the command line writes, made safe for a terminal on its way out: every control character but
// LF and tab (the other C0 codes, DEL, and the C1 codes U+0080–U+009F) and the characters that reorder
// a line's display (U+202A–U+202E, U+2066–U+2069) are written as \xHH or \u{HHHH}. A roster cell, a
// record's field or a file name can then never move the cursor, clear a line or recolour what follows
// (a record that would print "\033[2K\r一致" shows those characters instead). Texts the program writes
// for itself hold none of them, so its output is otherwise byte for byte what was written.

#include <ostream>
#include <streambuf>
#include <string>

namespace quorvel::batch {

class TerminalFilter : public std::streambuf {
public:
    explicit TerminalFilter(std::streambuf* target) : m_target(target) {}
    TerminalFilter(const TerminalFilter&) = delete;
    TerminalFilter& operator=(const TerminalFilter&) = delete;
    ~TerminalFilter() override;

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* bytes, std::streamsize count) override;
    int sync() override;

private:
    bool put(unsigned char byte);
    bool flushHeld();
    bool emit(std::string_view bytes);

    std::streambuf* m_target;
    std::string m_held;  // the start of a character that may be one to escape
    std::string m_out;
};

// A stream that writes through a TerminalFilter onto `target`'s buffer; its state is the filter's.
class TerminalStream : public std::ostream {
public:
    explicit TerminalStream(std::ostream& target) : std::ostream(nullptr), m_filter(target.rdbuf()) {
        rdbuf(&m_filter);
    }

private:
    TerminalFilter m_filter;
};

}  // namespace quorvel::batch
