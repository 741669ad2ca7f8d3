// quorvel-cli's arguments: what parseArguments makes of them, and the one line and status 2 that
// runCommandLine gives a usage error.

#include <gtest/gtest.h>

#include "cli/CliSupport.h"
#include "core/Paths.h"

namespace quorvel::batch {
namespace {

using namespace testing;
using Command = ParsedArguments::Command;

// Feeds argument lists to the parser and compares the record it returns, first from a table and
// then case by case for moves, draw numbers, balance items and class sizes, which the table has no
// fields for. A table row leaves options that were not given at their defaults, so it states just
// what differs. Two further tests go through runCli and look at the exit status and both output
// streams. No state passes between tests; those that run the program make their own temporary
// directory.
struct ArgumentCase {
    const char* name;
    std::vector<std::string> arguments;
    // Compared just for rows without an error; the error rows put Help here to fill the position.
    Command command;
    bool error;
    // For a divide without error, what it asks for ("" for an option not given).
    std::string roster = "", classes = "2", view = "", overrides = "", dataDir = "", exportFile = "", exportClass = "";
};

class ParseArguments : public ::testing::TestWithParam<ArgumentCase> {};

// An option not given turns into an empty string, which matches the empty default in the row.
// Paths go through utf8FromPath so that 名单.xlsx is compared as UTF-8.
std::string text(const std::optional<std::filesystem::path>& path) {
    return path ? core::utf8FromPath(*path) : std::string();
}

TEST_P(ParseArguments, givesTheCommandAndItsOptions) {
    const ArgumentCase& c = GetParam();
    const ParsedArguments parsed = parseArguments(c.arguments);
    EXPECT_EQ(!parsed.error.empty(), c.error) << parsed.error;
    // The message must hold no line break because it is printed as a single line. The return
    // leaves the command and options of a refused list unchecked.
    if (c.error) {
        EXPECT_EQ(parsed.error.find('\n'), std::string::npos);
        return;
    }
    EXPECT_EQ(parsed.command, c.command);
    // Help and Version rows end here: "divide r.xls --help" must give Help, and what was read for
    // the roster before it does not matter.
    if (c.command != Command::Divide) {
        return;
    }
    const DivideOptions& o = parsed.divide;
    EXPECT_EQ(text(o.roster), c.roster);
    // Compared as text, so "-3" has to arrive with its sign; the parser is not expected to check
    // the range.
    EXPECT_EQ(o.classes, c.classes);
    EXPECT_EQ(o.viewClass.value_or(""), c.view);
    EXPECT_EQ(text(o.rulesFile), c.overrides);
    EXPECT_EQ(text(o.dataDirectory), c.dataDir);
    EXPECT_EQ(text(o.exportFile), c.exportFile);
    EXPECT_EQ(text(o.exportClassFile), c.exportClass);
}

// Rows are filled by position: roster, classes, view, overrides, dataDir, exportFile, exportClass.
// So everyOption gives "r.csv" and "5" first although --classes comes last in its arguments. A
// field added in the middle of ArgumentCase would shift these values. The lambda makes the row's
// name part of the test name, so names must be unique and use letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseArguments,
    ::testing::Values(
        ArgumentCase{"theTemplateWithTwoClasses", {"divide"}, Command::Divide, false},
        ArgumentCase{
            "rosterFirst", {"divide", "名单.xlsx", "--classes", "4"}, Command::Divide, false, "名单.xlsx", "4"},
        ArgumentCase{"rosterLast", {"divide", "--classes", "4", "名单.xlsx"}, Command::Divide, false, "名单.xlsx", "4"},
        ArgumentCase{
            "aNegativeCountIsAValueNotAnOption", {"divide", "--classes", "-3"}, Command::Divide, false, "", "-3"},
        ArgumentCase{"everyOption",
                     {"divide", "--view", "2", "--export-class", "c.xls", "r.csv", "--overrides", "h.ini", "--data-dir",
                      "data", "--export", "all.xlsx", "--classes", "5"},
                     Command::Divide,
                     false,
                     "r.csv",
                     "5",
                     "2",
                     "h.ini",
                     "data",
                     "all.xlsx",
                     "c.xls"},
        ArgumentCase{"theLastOfARepeatedOptionCounts",
                     {"divide", "--classes", "3", "--classes", "6"},
                     Command::Divide,
                     false,
                     "",
                     "6"},
        ArgumentCase{"help", {"--help"}, Command::Help, false}, ArgumentCase{"shortHelp", {"-h"}, Command::Help, false},
        ArgumentCase{"helpAfterDivide", {"divide", "r.xls", "--help"}, Command::Help, false},
        ArgumentCase{"version", {"--version"}, Command::Version, false},
        ArgumentCase{"noCommand", {}, Command::Help, true},
        ArgumentCase{"unknownCommand", {"split"}, Command::Help, true},
        ArgumentCase{"classesNotANumber", {"divide", "--classes", "abc"}, Command::Help, true},
        ArgumentCase{"classesWithADecimalPoint", {"divide", "--classes", "2.5"}, Command::Help, true},
        ArgumentCase{"classesEmpty", {"divide", "--classes", ""}, Command::Help, true},
        ArgumentCase{"classesWithoutValue", {"divide", "r.xls", "--classes"}, Command::Help, true},
        ArgumentCase{"viewNotANumber", {"divide", "--view", "二"}, Command::Help, true},
        ArgumentCase{"exportWithoutValue", {"divide", "--export"}, Command::Help, true},
        ArgumentCase{"unknownOption", {"divide", "--class", "4"}, Command::Help, true},
        ArgumentCase{"twoRosters", {"divide", "a.xls", "b.xls"}, Command::Help, true},
        ArgumentCase{"classExportWithoutAClassToView", {"divide", "--export-class", "c.xls"}, Command::Help, true},
        ArgumentCase{"moveWithoutAClass", {"divide", "--move", "002"}, Command::Help, true},
        ArgumentCase{"moveWithoutANumber", {"divide", "--move", "=4"}, Command::Help, true},
        ArgumentCase{"moveToAClassThatIsNoNumber", {"divide", "--move", "002=四"}, Command::Help, true},
        ArgumentCase{"moveWithoutValue", {"divide", "--move"}, Command::Help, true}),
    [](const auto& row) { return std::string(row.param.name); });

// A student number may itself contain an equals sign: "a=b=1" gives number a=b and class 1. Class
// -1 is taken here too, and the --classes between the moves does not disturb the list.
TEST(ParseMoves, everyMoveIsKeptInOrderAndTheClassIsAfterTheLastEquals) {
    const ParsedArguments parsed =
        parseArguments({"divide", "--move", "002=4", "--classes", "4", "--move", "a=b=1", "--move", "002=-1"});
    ASSERT_EQ(parsed.error, "");
    std::vector<std::string> moves;
    for (const auto& move : parsed.divide.moves) {
        // The bar shows where the split fell: a=b|1 would differ from a|b=1.
        moves.push_back(move.number + "|" + move.classNumber);
    }
    EXPECT_EQ(moves, (std::vector<std::string>{"002|4", "a=b|1", "002|-1"}));
}

// The refused values just past the limit have twenty digits, like the largest accepted one, so
// counting digits is not enough: overflow itself has to be noticed.
TEST(ParseArguments, drawTakesAWholeNumberUpTo64BitsAndOnlyWithTheBalancedMethod) {
    // Ends with --draw so that the value appended in the loop becomes its argument.
    const std::vector<std::string> balanced = {"divide", "--method", "balanced", "--draw"};
    const struct {
        std::string value;
        std::optional<std::uint64_t> number;  // nullopt: a usage error
    } cases[] = {
        {"0", 0},
        {"7", 7},
        {"18446744073709551615", 18446744073709551615ULL},  // 2^64 − 1, the largest
        {"18446744073709551616", std::nullopt},             // 2^64
        {"99999999999999999999", std::nullopt},
        {"-1", std::nullopt},
        {"+1", std::nullopt},
        {"1.0", std::nullopt},
        {"", std::nullopt},
        {"１", std::nullopt},  // full-width digit
    };
    for (const auto& c : cases) {
        // A fresh copy per case; appending to the shared list would pile up the earlier values.
        auto arguments = balanced;
        arguments.push_back(c.value);
        const ParsedArguments parsed = parseArguments(arguments);
        EXPECT_EQ(parsed.error.empty(), c.number.has_value()) << c.value << ": " << parsed.error;
        if (c.number) {
            // Both sides are optionals, so "0" must give a present zero and not a missing number.
            EXPECT_EQ(parsed.divide.drawNumber, c.number) << c.value;
        }
    }
    // Without --draw the number stays empty, which keeps "not asked for" apart from draw 0.
    EXPECT_FALSE(parseArguments({"divide", "--method", "balanced"}).divide.drawNumber);
    EXPECT_FALSE(parseArguments({"divide", "--draw", "5"}).error.empty()) << "the plain division draws nothing";
    EXPECT_FALSE(parseArguments({"divide", "--method", "balanced", "--draw"}).error.empty());
}

TEST(CommandLine, aUsageErrorIsOneLineOnStandardErrorAndStatus2) {
    TempDir dir;
    // A bad value, an unknown option, no command at all and an unknown command.
    for (const auto& arguments : std::vector<std::vector<std::string>>{
             {"divide", "--classes", "abc"}, {"divide", "--frobnicate"}, {}, {"split", "r.xls"}}) {
        const CliRun run = runCli(arguments, dir.path());
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(lines(run.err).size(), 1u) << run.err;
        EXPECT_TRUE(run.err.ends_with("(see quorvel-cli --help)\n")) << run.err;
    }
    // Looked at after all four runs, so a file left by one of them is still found.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << "a usage error touches no file";
}

TEST(CommandLine, helpAndVersionGoToStandardOutput) {
    TempDir dir;
    const CliRun help = runCli({"--help"}, dir.path());
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out, usageText());
    EXPECT_TRUE(help.out.starts_with("usage: quorvel-cli divide [ROSTER] [--classes N]")) << help.out;
    const CliRun version = runCli({"--version"}, dir.path());
    EXPECT_EQ(version.status, 0);
    EXPECT_TRUE(version.out.starts_with("quorvel-cli ")) << version.out;
    // Joined so that one check covers the standard error of both runs.
    EXPECT_EQ(help.err + version.err, "");
}

// The balance items are titles as typed (commas, full-width ones too, blanks around them dropped), GBK;
// an empty value chooses none; not given, nothing is chosen here (the division takes every column).
TEST(ParseBalanceItems, splitsTitlesAndKeepsSizesInOrder) {
    const ParsedArguments parsed = parseArguments({"divide", "--method", "balanced", "--balance", " 语文 ,数学，英语",
                                                   "--spread", "", "--size", "3=40", "--size", "1=38"});
    ASSERT_EQ(parsed.error, "");
    const DivideOptions& o = parsed.divide;
    ASSERT_TRUE(o.balanceSubjects.has_value());
    // The blanks around 语文 are gone, and the ASCII comma and the full-width one both split.
    EXPECT_EQ(*o.balanceSubjects, (std::vector<std::string>{text::gbk("语文"), text::gbk("数学"), text::gbk("英语")}));
    ASSERT_TRUE(o.spreadCategories.has_value());
    // Present but empty: this must stay distinct from an option not given, which the last line of
    // the test shows as no value.
    EXPECT_TRUE(o.spreadCategories->empty());
    ASSERT_EQ(o.classSizes.size(), 2u);
    // Sizes keep the order of the arguments, 3 before 1; they are not sorted by class.
    EXPECT_EQ(o.classSizes[0].classNumber, 3);
    EXPECT_EQ(o.classSizes[0].students, 40);
    EXPECT_EQ(o.classSizes[1].classNumber, 1);
    EXPECT_EQ(o.classSizes[1].students, 38);
    EXPECT_FALSE(parseArguments({"divide", "--method", "balanced"}).divide.balanceSubjects.has_value());
}

}  // namespace
}  // namespace quorvel::batch
