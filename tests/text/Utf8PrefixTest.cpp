// Counting and cutting UTF-8 by characters, as read does for a long cell.

#include <gtest/gtest.h>

#include "text/Gb18030.h"

namespace quorvel::text {
namespace {

TEST(Utf8Prefix, cutsBetweenCharactersOfEveryLength) {
    const std::string text = "a\xC3\xA9张\xF0\x9F\x98\x80z";  // 1-, 2-, 3- and 4-byte characters, then one more
    EXPECT_EQ(utf8Length(text), 5u);
    EXPECT_EQ(utf8Length(""), 0u);
    const struct {
        std::size_t characters;
        std::size_t bytes;
    } cases[] = {{0, 0}, {1, 1}, {2, 3}, {3, 6}, {4, 10}, {5, 11}, {6, 11}, {100, 11}};
    for (const auto& c : cases) {
        EXPECT_EQ(utf8Prefix(text, c.characters), text.substr(0, c.bytes)) << c.characters << " characters";
    }
    EXPECT_EQ(utf8Prefix("", 3), "");
}

}  // namespace
}  // namespace quorvel::text
