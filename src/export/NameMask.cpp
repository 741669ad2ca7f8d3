#include "export/NameMask.h"

#include <vector>

#include "text/Gb18030.h"

namespace quorvel::exporting {
namespace {

// The text's characters (code points), each as its UTF-8 bytes; a byte that is no UTF-8 as itself.
struct Character {
    std::string bytes;
    char32_t codePoint;
};

std::vector<Character> charactersOf(std::string_view utf8) {
    std::vector<Character> characters;
    for (std::size_t at = 0; at < utf8.size();) {
        const text::Utf8Character character = text::decodeUtf8(utf8, at);
        const std::size_t length = character.length == 0 ? 1 : character.length;
        characters.push_back(character.length == 0
                                 ? Character{"\xEF\xBF\xBD", 0xFFFD}
                                 : Character{std::string(utf8.substr(at, length)), character.codePoint});
        at += length;
    }
    return characters;
}

bool within(char32_t c, char32_t first, char32_t last) { return c >= first && c <= last; }

}  // namespace

bool isUnseenInName(char32_t c) {
    return c <= 0x20 || within(c, 0x7F, 0xA0) ||  // controls, blank, no-break space
           c == 0xAD ||                           // soft hyphen
           // Joining punctuation: - . · ' and their full-width, small and typographic forms.
           c == '-' || c == '.' || c == '\'' || c == '_' || c == 0xB7 || c == 0x2027 || c == 0x2022 || c == 0x2219 ||
           c == 0x22C5 || within(c, 0x2010, 0x2015) || c == 0x2212 || c == 0x30FB || c == 0x30FC || c == 0xFF0D ||
           c == 0xFF0E || c == 0xFF07 || c == 0xFF3F || c == 0xFF65 || c == 0xFE52 || c == 0xFE58 || c == 0xFE63 ||
           c == 0x318D || c == 0x16EB ||
           // Spaces.
           c == 0x1680 || within(c, 0x2000, 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000 || c == 0x3164 || c == 0xFFA0 ||
           // Zero-width characters, joiners, direction marks and format characters.
           within(c, 0x200B, 0x200F) || within(c, 0x202A, 0x202E) || within(c, 0x2060, 0x206F) || c == 0xFEFF ||
           c == 0x180E || c == 0x061C || c == 0x034F || within(c, 0xFFF9, 0xFFFB) || within(c, 0xE0000, 0xE007F) ||
           // Combining marks (the general blocks and the kana voicing marks), variation selectors, and the
           // emoji skin-tone modifiers, which attach to the character before them.
           within(c, 0x0300, 0x036F) || within(c, 0x0483, 0x0489) || within(c, 0x0591, 0x05BD) ||
           within(c, 0x0610, 0x061A) || within(c, 0x064B, 0x065F) || within(c, 0x1AB0, 0x1AFF) ||
           within(c, 0x1DC0, 0x1DFF) || within(c, 0x20D0, 0x20FF) || within(c, 0x302A, 0x302F) ||
           within(c, 0x3099, 0x309A) || within(c, 0xFE20, 0xFE2F) || within(c, 0xFE00, 0xFE0F) ||
           within(c, 0xE0100, 0xE01EF) || within(c, 0x1F3FB, 0x1F3FF);
}

std::string maskedName(std::string_view utf8) {
    std::vector<std::string> seen;
    for (Character& character : charactersOf(utf8)) {
        if (!isUnseenInName(character.codePoint)) {
            seen.push_back(std::move(character.bytes));
        }
    }
    if (seen.size() <= 1) {
        return seen.empty() ? "" : "*";
    }
    return seen.front() + "*" + (seen.size() >= 3 ? seen.back() : "");
}

std::string maskedNumber(std::string_view utf8) {
    const std::vector<Character> characters = charactersOf(utf8);
    const std::size_t kept = characters.size() >= 5 ? 2 : characters.size() >= 3 ? 1 : 0;
    std::string masked;
    for (std::size_t i = 0; i < characters.size(); ++i) {
        masked += i < kept || i + kept >= characters.size() ? characters[i].bytes : "*";
    }
    return masked;
}

}  // namespace quorvel::exporting
