/*
 * Runs the Python generator into a temporary file and compares its output byte for byte with the
 * table in the source tree. Absent Unihan data, absent Python or a different Unicode version skips
 * the test; an unset QUORVEL_SOURCE_DIR, a failing generator or an empty committed table fails it.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// A file that cannot be opened yields an empty string, not an error, so callers have to check for
// that.
std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Returns the marker line without its line end, or an empty string if there is none. On a last
// line without '\n' the length is huge and substr stops at the end of the text.
std::string versionLine(const std::string& table) {
    const auto at = table.find("// Unicode version: ");
    return at == std::string::npos ? std::string() : table.substr(at, table.find('\n', at) - at);
}

// The committed table is exactly what the committed generator makes from the Unihan data, when that
// data (Debian: unicode-data) is installed in the same Unicode version.
TEST(ReadingTableTest, committedTableIsWhatTheGeneratorMakes) {
    const char* source = std::getenv("QUORVEL_SOURCE_DIR");
    ASSERT_NE(source, nullptr) << "QUORVEL_SOURCE_DIR is not set";
    const fs::path unihan = "/usr/share/unicode";
    if (!fs::exists(unihan / "Unihan_Readings.txt") && !fs::exists(unihan / "Unihan_Readings.txt.bz2") &&
        !fs::exists(unihan / "Unihan.zip")) {
        GTEST_SKIP() << "no Unihan data in " << unihan << " (Debian package unicode-data)";
    }
    if (std::system("python3 --version > /dev/null 2>&1") != 0) {
        GTEST_SKIP() << "no python3";
    }
    const fs::path generator = fs::path(source) / "tools" / "gen-pinyin-table.py";
    const fs::path committed = fs::path(source) / "src" / "platform" / "pinyin" / "ReadingTable.inc";
    // The process id keeps test runs going on at the same time from overwriting each other's
    // output.
    const fs::path fresh = fs::temp_directory_path() / ("quorvel-reading-table-" + std::to_string(::getpid()) + ".inc");
    const std::string command =
        "python3 '" + generator.string() + "' --unihan '" + unihan.string() + "' --output '" + fresh.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const std::string made = slurp(fresh);
    fs::remove(fresh);
    const std::string kept = slurp(committed);
    ASSERT_FALSE(kept.empty()) << committed;
    // Checked before the contents, because another Unicode version may rightly give other
    // readings.
    if (versionLine(made) != versionLine(kept)) {
        GTEST_SKIP() << "installed Unihan has \"" << versionLine(made) << "\", the table was made from \""
                     << versionLine(kept) << "\": regenerate it with tools/gen-pinyin-table.py and review the diff";
    }
    // EXPECT_TRUE on the comparison keeps both whole tables out of the failure message.
    EXPECT_TRUE(made == kept) << "src/platform/pinyin/ReadingTable.inc differs from what tools/gen-pinyin-table.py "
                                 "makes; regenerate it";
}

}  // namespace
