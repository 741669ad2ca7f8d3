// Paths through a GBK text box and back: every native name survives, whatever its bytes.

#include <gtest/gtest.h>

#include "core/Paths.h"
#include "text/Gb18030.h"

namespace quorvel::core {
namespace {

struct PathCase {
    const char* name;
    std::string native;  // the bytes of the name on disk
    std::string shown;   // the GBK text, as UTF-8 when it is readable; empty: not compared
};

class PathRoundTrip : public ::testing::TestWithParam<PathCase> {};

// Names as raw bytes exist only where the system keeps names as bytes.
#ifndef _WIN32
TEST_P(PathRoundTrip, comesBackAsTheSameBytes) {
    const std::filesystem::path path(GetParam().native);
    const std::string gbk = gbkFromPath(path);
    EXPECT_FALSE(gbk.empty());
    EXPECT_EQ(pathFromGbk(gbk).native(), GetParam().native);
    if (!GetParam().shown.empty()) {
        EXPECT_EQ(gbk, text::gbk(GetParam().shown));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Names, PathRoundTrip,
    ::testing::Values(PathCase{"ascii", "/tmp/quorvel/xinxi.edb", "/tmp/quorvel/xinxi.edb"},
                      PathCase{"utf8Chinese", "/home/学校/分班/xinxi.edb", "/home/学校/分班/xinxi.edb"},
                      // 分班 in GBK, as unpacked from an archive made on a Chinese Windows.
                      PathCase{"gbkBytes", "/tmp/\xB7\xD6\xB0\xE0/xinxi.edb", ""},
                      PathCase{"loneHighBytes", std::string("/tmp/\x80\xFF/a") + '\xC3', ""},
                      PathCase{"truncatedUtf8", "/tmp/\xE5\xAD/x", ""},
                      PathCase{"surrogateInUtf8Form", "/tmp/\xED\xA0\x80", ""},
                      // The characters that carry raw bytes, present in a name of their own: carried themselves.
                      PathCase{"carrierCharacters", "/tmp/\xEE\xBE\x80\xEE\xBF\xBF", ""},
                      PathCase{"carrierNeighbours", "/tmp/\xEE\xBD\xBF\xEF\x80\x80", ""}),
    [](const auto& row) { return std::string(row.param.name); });
#else
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(PathRoundTrip);
#endif

}  // namespace
}  // namespace quorvel::core
