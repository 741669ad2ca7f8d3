// Checks the committed tables against ICU itself, through its `uconv` command, on a few hundred random
// codes and code points. Regenerates nothing; skipped where uconv is not installed.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "text/Gb18030.h"

#ifndef _WIN32
#include <unistd.h>
#endif

#include "text/TextTestUtil.h"

namespace quorvel::text {
namespace {

using test::hex;

bool haveUconv() {
#ifdef _WIN32
    return false;
#else
    return std::system("uconv --version >/dev/null 2>&1") == 0;
#endif
}

// Runs uconv with `args` on `input`; its output split at newlines, or nullopt when it fails.
std::optional<std::vector<std::string>> uconvLines(const std::string& args, const std::string& input) {
#ifdef _WIN32
    (void)args;
    (void)input;
    return std::nullopt;
#else
    // The process id keeps test processes that share this directory from overwriting each other's
    // files.
    const auto base = std::filesystem::path(testing::TempDir()) / ("quorvel-uconv-" + std::to_string(getpid()));
    const std::string in = base.string() + ".in";
    const std::string out = base.string() + ".out";
    // The temporary stream is closed at the end of this statement, so the input is fully written
    // before uconv opens it.
    std::ofstream(in, std::ios::binary) << input;
    const int status = std::system(("uconv " + args + " <'" + in + "' >'" + out + "' 2>/dev/null").c_str());
    std::ifstream file(out, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    std::filesystem::remove(in);
    std::filesystem::remove(out);
    if (status != 0) {
        return std::nullopt;
    }
    std::vector<std::string> lines;
    std::size_t start = 0;
    // Only text ended by a newline becomes a line: "a\nb\n" gives two entries, "a\nb" only the
    // first. Both tests end each item with a newline and compare the counts.
    for (std::size_t nl = text.find('\n'); nl != std::string::npos; nl = text.find('\n', start)) {
        lines.push_back(text.substr(start, nl - start));
        start = nl + 1;
    }
    return lines;
#endif
}

// Splits linear into mixed-radix digits: the last byte has 10 values, the third 126, the second
// 10, so one lead spans 12600 codes. Linear 39419 gives 0x81+3, 0x30+1, 0x81+35 and 0x30+9, that
// is 8431A439. It must stay below 126 * 12600, or the lead passes FE.
std::string fourByteCode(std::uint32_t linear) {
    return {static_cast<char>(0x81 + linear / 12600), static_cast<char>(0x30 + linear / 1260 % 10),
            static_cast<char>(0x81 + linear / 10 % 126), static_cast<char>(0x30 + linear % 10)};
}

// Needs cp of 0x80 or more: there is no one-byte branch, and 0x41 would become the overlong C1 81.
std::string utf8Of(char32_t cp) {
    if (cp < 0x800) {
        return {static_cast<char>(0xC0 | (cp >> 6)), static_cast<char>(0x80 | (cp & 0x3F))};
    }
    if (cp < 0x10000) {
        return {static_cast<char>(0xE0 | (cp >> 12)), static_cast<char>(0x80 | ((cp >> 6) & 0x3F)),
                static_cast<char>(0x80 | (cp & 0x3F))};
    }
    return {static_cast<char>(0xF0 | (cp >> 18)), static_cast<char>(0x80 | ((cp >> 12) & 0x3F)),
            static_cast<char>(0x80 | ((cp >> 6) & 0x3F)), static_cast<char>(0x80 | (cp & 0x3F))};
}

constexpr unsigned kSeed = 18030;

TEST(Gb18030Icu, randomCodesDecodeAsIcuDecodesThem) {
    if (!haveUconv()) {
        GTEST_SKIP() << "uconv (icu-devtools) is not installed";
    }
    // mt19937 yields the same numbers for a seed on every platform, and plain % keeps that, while
    // the standard distributions may differ between libraries.
    std::mt19937 random(kSeed);
    std::vector<std::string> codes;
    for (int i = 0; i < 300; ++i) {
        const unsigned lead = 0x81 + random() % 126;
        const unsigned index = random() % 190;
        // Steps over 7F, which is no trail byte: index 62 gives 7E, 63 gives 80 and 189 gives FE.
        codes.push_back({static_cast<char>(lead), static_cast<char>(index < 63 ? 0x40 + index : 0x41 + index)});
    }
    // Lead 81–84: the BMP codes and the unassigned rest after 8431A439.
    for (int i = 0; i < 100; ++i) {
        codes.push_back(fourByteCode(random() % (4 * 12600)));
    }
    // Lead 85–FE: unassigned, the supplementary planes from 90308130, unassigned again after E3329A35.
    for (int i = 0; i < 150; ++i) {
        codes.push_back(fourByteCode(4 * 12600 + random() % (122 * 12600)));
    }
    std::string input;
    for (const std::string& code : codes) {
        input += code + "\n";
    }
    const auto lines = uconvLines("-f gb18030 -t utf-8 --from-callback escape-icu", input);
    ASSERT_TRUE(lines.has_value());
    // A lost or extra line would pair later codes with the wrong result, so the counts must agree
    // before the loop indexes lines.
    ASSERT_EQ(lines->size(), codes.size());
    int assigned = 0;
    for (std::size_t i = 0; i < codes.size(); ++i) {
        const std::string& icu = (*lines)[i];
        // The escape callback writes a rejected byte as %X and its hex digits; rfind at position 0
        // looks only at the start of the line.
        const bool icuRejects = icu.rfind("%X", 0) == 0;
        const auto ours = gb18030ToUtf8(codes[i]);
        if (icuRejects) {
            EXPECT_FALSE(ours.has_value()) << hex(codes[i]) << ": ICU rejects it, we give " << hex(*ours);
        } else {
            EXPECT_EQ(hex(ours.value_or("<nullopt>")), hex(icu)) << hex(codes[i]);
            ++assigned;
        }
    }
    // About 480 of the 550 are expected: 300 two-byte codes, some 78 of the 100 with low leads and
    // some 102 of the 150 others.
    EXPECT_GT(assigned, 400);  // the sample must reach the mapped areas, not only the unassigned ones
}

TEST(Gb18030Icu, randomCodePointsEncodeAsIcuEncodesThem) {
    if (!haveUconv()) {
        GTEST_SKIP() << "uconv (icu-devtools) is not installed";
    }
    std::mt19937 random(kSeed + 1);
    std::vector<char32_t> codePoints;
    while (codePoints.size() < 400) {
        // Half from the BMP, where the tables are; half from all of Unicode.
        const char32_t cp =
            codePoints.size() % 2 == 0 ? 0x80 + random() % (0x10000 - 0x80) : 0x80 + random() % (0x110000 - 0x80);
        // Surrogates have no valid UTF-8 form. Dropping one leaves the size as it was, so the next
        // draw is from the same range.
        if (cp < 0xD800 || cp > 0xDFFF) {
            codePoints.push_back(cp);
        }
    }
    std::string input;
    for (const char32_t cp : codePoints) {
        input += utf8Of(cp) + "\n";
    }
    const auto lines = uconvLines("-f utf-8 -t gb18030 --no-fallback --to-callback escape-icu", input);
    ASSERT_TRUE(lines.has_value());
    ASSERT_EQ(lines->size(), codePoints.size());
    for (std::size_t i = 0; i < codePoints.size(); ++i) {
        EXPECT_EQ(hex(utf8ToGb18030(utf8Of(codePoints[i])).value_or("<nullopt>")), hex((*lines)[i]))
            << "U+" << std::hex << static_cast<std::uint32_t>(codePoints[i]);
    }
}

}  // namespace
}  // namespace quorvel::text
