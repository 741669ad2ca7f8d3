/*
 * Compares GBK texts by how their characters are read. Texts are cut into characters with
 * text::characterLength; the bytes of a two-byte character select a cell of the generated table,
 * the cell leads to one or more syllable indices, and each index to an entry of an array of split
 * syllables built on first use. Fuzzy comparison looks at the classes kept in those entries, exact
 * comparison at the indices alone. Identical bytes pass before any reading is looked up, so
 * characters without readings still match themselves.
 */
#include "platform/pinyin/Pinyin.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "text/Gb18030.h"

namespace quorvel::pinyin {
namespace {

namespace table {
#include "platform/pinyin/ReadingTable.inc"
}  // namespace table

constexpr unsigned char kFirstLead = 0xB0;
constexpr unsigned char kLastLead = 0xF7;
constexpr unsigned char kFirstTrail = 0xA1;
constexpr unsigned char kLastTrail = 0xFE;
constexpr std::size_t kCellsPerRow = kLastTrail - kFirstTrail + 1;
// 72 rows (B0 to F7) of 94 cells make 6768. The build stops when the generated table has another
// size, because readingIndices computes its cell from these constants alone.
static_assert((kLastLead - kFirstLead + 1) * kCellsPerRow == table::kCellCount);

// A syllable split into initial and final, with the fuzzy class of each: the member of its pair that
// stands for both (zh for z and zh, an for an and ang), or itself when it has no pair.
struct Syllable {
    Reading reading;
    std::string_view initialClass;
    std::string_view finalClass;
};

// One lookup is enough: what a pair maps to is not mapped any further (zh gives z, z stays z), so
// equal classes mean equal initials or the two members of one pair.
std::string_view initialClassOf(std::string_view initial) {
    if (initial == "zh") return "z";
    if (initial == "ch") return "c";
    if (initial == "sh") return "s";
    if (initial == "n") return "l";
    if (initial == "h") return "f";
    return initial;
}

std::string_view finalClassOf(std::string_view final) {
    if (final == "ang") return "an";
    if (final == "eng") return "en";
    if (final == "ing") return "in";
    if (final == "iang") return "ian";
    if (final == "uang") return "uan";
    return final;
}

Syllable split(std::string_view spelling) {
    std::size_t initialLength = 0;
    // Tested first, because ng would otherwise lose its n to the one-letter branch. It also
    // catches an empty spelling, on which front() must not be called.
    if (spelling.find_first_of("aeiouv") == std::string_view::npos) {
        // m, n, ng, hng: a nasal standing alone is all final.
        initialLength = 0;
    } else if (spelling.starts_with("zh") || spelling.starts_with("ch") || spelling.starts_with("sh")) {
        // Two letters are tried before one: zhuang splits into zh and uang, not z and huang.
        initialLength = 2;
    } else if (std::string_view("bpmfdtnlgkhjqxrzcsyw").find(spelling.front()) != std::string_view::npos) {
        initialLength = 1;
    }
    Reading reading{spelling, spelling.substr(0, initialLength), spelling.substr(initialLength)};
    return {reading, initialClassOf(reading.initial), finalClassOf(reading.final)};
}

const std::array<Syllable, table::kSyllableCount>& syllables() {
    // Built once, on the first call. Entry i must stay the split of table::kSyllables[i], since
    // the table's cells refer to syllables by that index.
    static const std::array<Syllable, table::kSyllableCount> all = [] {
        std::array<Syllable, table::kSyllableCount> result{};
        for (std::size_t i = 0; i < table::kSyllableCount; ++i) {
            result[i] = split(std::string_view(table::kSyllables[i]));
        }
        return result;
    }();
    return all;
}

// The syllable indices of a character's readings; empty when it has none.
std::span<const std::uint16_t> readingIndices(unsigned char lead, unsigned char trail) {
    if (!isGb2312Hanzi(lead, trail)) {
        return {};
    }
    // B0A1 is cell 0, B1A1 is 94 and F7FE is 71 × 94 + 93 = 6767, the last. A byte below the first
    // lead or trail would give an index outside the table, hence the range check above.
    const std::size_t cell = (lead - kFirstLead) * kCellsPerRow + (trail - kFirstTrail);
    // A reference, not a copy: with a single reading the returned span points at this very cell.
    const std::uint16_t& entry = table::kCells[cell];
    if (entry == table::kNoCharacter) {
        return {};
    }
    if ((entry & table::kMoreFlag) == 0) {
        return {&entry, 1};
    }
    // Without the flag bit the entry is an offset into kMore, where a count stands before that
    // many syllable indices.
    const std::size_t offset = entry & ~table::kMoreFlag;
    return {&table::kMore[offset + 1], table::kMore[offset]};
}

bool alike(const Syllable& a, const Syllable& b) {
    return a.initialClass == b.initialClass && a.finalClass == b.finalClass;
}

// Whether two two-byte characters share a reading, fuzzily or exactly.
bool shareReading(std::string_view a, std::string_view b, bool fuzzy) {
    // Both views must hold two bytes, which the callers check. A character without readings leaves
    // the loops empty, and the answer is false.
    const auto& all = syllables();
    const auto left = readingIndices(static_cast<unsigned char>(a[0]), static_cast<unsigned char>(a[1]));
    const auto right = readingIndices(static_cast<unsigned char>(b[0]), static_cast<unsigned char>(b[1]));
    for (const std::uint16_t l : left) {
        for (const std::uint16_t r : right) {
            if (fuzzy ? alike(all[l], all[r]) : l == r) {
                return true;
            }
        }
    }
    return false;
}

}  // namespace

bool isGb2312Hanzi(unsigned char lead, unsigned char trail) {
    return lead >= kFirstLead && lead <= kLastLead && trail >= kFirstTrail && trail <= kLastTrail;
}

std::vector<Reading> readings(unsigned char lead, unsigned char trail) {
    const auto& all = syllables();
    std::vector<Reading> result;
    for (const std::uint16_t index : readingIndices(lead, trail)) {
        result.push_back(all[index].reading);
    }
    return result;
}

bool readingsAlike(const Reading& a, const Reading& b) {
    return initialClassOf(a.initial) == initialClassOf(b.initial) && finalClassOf(a.final) == finalClassOf(b.final);
}

bool soundsLike(std::string_view pattern, std::string_view text) {
    if (text.size() < pattern.size()) {
        return false;
    }
    std::size_t pos = 0;
    while (pos < pattern.size()) {
        const std::size_t length = text::characterLength(pattern, pos);
        // One position serves both texts, because a pair of unequal length ends the comparison
        // here.
        if (text::characterLength(text, pos) != length) {
            return false;
        }
        const std::string_view p = pattern.substr(pos, length);
        const std::string_view t = text.substr(pos, length);
        if (p != t && (length != 2 || !shareReading(p, t, true))) {
            return false;
        }
        pos += length;
    }
    return true;
}

std::vector<CharacterReadings> textReadings(std::string_view gbk) {
    std::vector<CharacterReadings> result;
    for (std::size_t pos = 0; pos < gbk.size();) {
        const std::size_t length = text::characterLength(gbk, pos);
        CharacterReadings character{gbk.substr(pos, length), {}};
        if (length == 2) {
            character.readings =
                readings(static_cast<unsigned char>(gbk[pos]), static_cast<unsigned char>(gbk[pos + 1]));
        }
        result.push_back(std::move(character));
        pos += length;
    }
    return result;
}

bool readsSame(std::string_view a, std::string_view b) {
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        const std::size_t la = text::characterLength(a, i);
        const std::size_t lb = text::characterLength(b, j);
        const std::string_view ca = a.substr(i, la);
        const std::string_view cb = b.substr(j, lb);
        if (ca != cb && (la != 2 || lb != 2 || !shareReading(ca, cb, false))) {
            return false;
        }
        i += la;
        j += lb;
    }
    // Both texts must be used up: 单 against 单位 leaves two bytes of b and fails, though soundsLike
    // accepts it as a prefix.
    return i == a.size() && j == b.size();
}

}  // namespace quorvel::pinyin
