// The option table: every refusal it gives, word for word, and the usage it writes; and the
// synopses written by hand elsewhere (README.md, the man page) held to it.

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <regex>
#include <set>

#include "cli/CliSupport.h"
#include "core/Paths.h"
#include "rules/RulesFile.h"

namespace quorvel::batch {
namespace {

using namespace testing;

// The arguments start at the command, without the program name. The error is the whole text the
// parser gives, and name becomes the last part of the test's name, so it must be unique and hold
// only letters, digits or underscores.
struct RefusalCase {
    const char* name;
    std::vector<std::string> arguments;
    std::string error;
};

class OptionRefusals : public ::testing::TestWithParam<RefusalCase> {};

// Only the parser runs here, so no roster or table is needed. The texts lack the program name and
// the help hint, which the user sees around them; the test after the cases checks those.
TEST_P(OptionRefusals, sayWhatWasRefused) { EXPECT_EQ(parseArguments(GetParam().arguments).error, GetParam().error); }

// Some cases pin an order or an edge. 18446744073709551616 is one more than the largest 64-bit
// value. --draw 5 with --export-class breaks two rules, and the missing balanced method is the one
// reported; read --sheet S --sheets lacks its file as well, and the file is reported first. An
// empty --spread still counts as given. --class is refused although it begins --classes, so names
// are not completed. A new case needs a name of its own.
INSTANTIATE_TEST_SUITE_P(
    Cases, OptionRefusals,
    ::testing::Values(
        RefusalCase{"noCommand", {}, "no command given"},
        RefusalCase{"unknownCommand", {"split", "r.xls"}, "unknown command 'split'"},
        RefusalCase{"anOptionInPlaceOfTheCommand", {"--classes", "3"}, "unknown command '--classes'"},
        RefusalCase{"valueMissingAtTheEnd", {"divide", "r.xls", "--classes"}, "option --classes needs a value"},
        RefusalCase{
            "classesNotANumber", {"divide", "--classes", "abc"}, "option --classes takes a whole number, not 'abc'"},
        RefusalCase{"classesEmpty", {"divide", "--classes", ""}, "option --classes takes a whole number, not ''"},
        RefusalCase{"viewNotANumber", {"divide", "--view", "二"}, "option --view takes a whole number, not '二'"},
        RefusalCase{
            "methodUnknown", {"divide", "--method", "fair"}, "option --method takes plain or balanced, not 'fair'"},
        RefusalCase{"drawPast64Bits",
                    {"divide", "--method", "balanced", "--draw", "18446744073709551616"},
                    "option --draw takes a whole number from 0 to 18446744073709551615, not '18446744073709551616'"},
        RefusalCase{"drawWithThePlainMethod", {"divide", "--draw", "5"}, "option --draw needs --method balanced"},
        RefusalCase{"drawIsCheckedBeforeTheClassExport",
                    {"divide", "--draw", "5", "--export-class", "c.xls"},
                    "option --draw needs --method balanced"},
        RefusalCase{
            "columnOfNoField",
            {"divide", "--column", "班级=Class"},
            "option --column takes FIELD=TITLE with FIELD one of 学号, 姓名, 性别, 指标分数一, 指标分数二, 总分, "
            "not '班级=Class'"},
        RefusalCase{
            "columnWithoutTitle",
            {"divide", "--column", "学号"},
            "option --column takes FIELD=TITLE with FIELD one of 学号, 姓名, 性别, 指标分数一, 指标分数二, 总分, "
            "not '学号'"},
        RefusalCase{"moveWithoutAClass",
                    {"divide", "--move", "002"},
                    "option --move takes NUMBER=CLASS (a 学号 and a whole number), not '002'"},
        RefusalCase{"moveWithoutANumber",
                    {"divide", "--move", "=4"},
                    "option --move takes NUMBER=CLASS (a 学号 and a whole number), not '=4'"},
        RefusalCase{"exportWithoutValue", {"divide", "--export"}, "option --export needs a value"},
        RefusalCase{
            "balanceWithThePlainMethod", {"divide", "--balance", "语文"}, "option --balance needs --method balanced"},
        RefusalCase{"spreadWithThePlainMethod", {"divide", "--spread", ""}, "option --spread needs --method balanced"},
        RefusalCase{"sizeWithThePlainMethod", {"divide", "--size", "3=40"}, "option --size needs --method balanced"},
        RefusalCase{
            "suggestWithThePlainMethod", {"divide", "--suggest", "001=2"}, "option --suggest needs --method balanced"},
        RefusalCase{
            "rebalanceWithThePlainMethod", {"divide", "--rebalance"}, "option --rebalance needs --method balanced"},
        RefusalCase{"recordOfARebalance",
                    {"divide", "--method", "balanced", "--rebalance", "--record", "r.txt"},
                    "option --record cannot be used with --rebalance"},
        RefusalCase{"suggestWithoutAClass",
                    {"divide", "--method", "balanced", "--suggest", "001"},
                    "option --suggest takes NUMBER=CLASS (a 学号 and a whole number), not '001'"},
        RefusalCase{"anEmptyTitleBetweenCommas",
                    {"divide", "--method", "balanced", "--balance", "语文,,数学"},
                    "option --balance takes column titles separated by commas, not '语文,,数学'"},
        RefusalCase{"sizeOfClassZero",
                    {"divide", "--method", "balanced", "--size", "0=40"},
                    "option --size takes CLASS=N (a class and its number of students, both from 1), not '0=40'"},
        RefusalCase{"sizeOfNoStudents",
                    {"divide", "--method", "balanced", "--size", "3=0"},
                    "option --size takes CLASS=N (a class and its number of students, both from 1), not '3=0'"},
        RefusalCase{"unknownOption", {"divide", "--class", "4"}, "unknown option '--class'"},
        RefusalCase{"anotherCommandsOption", {"divide", "--sheets"}, "unknown option '--sheets'"},
        RefusalCase{"twoRosters", {"divide", "a.xls", "b.xls"}, "more than one roster given"},
        RefusalCase{
            "classExportWithoutView", {"divide", "--export-class", "c.xls"}, "option --export-class needs --view"},
        RefusalCase{"readWithoutFile", {"read", "--sheets"}, "read needs a workbook file"},
        RefusalCase{"readTwoFiles", {"read", "a.xls", "b.xls"}, "more than one workbook given"},
        RefusalCase{"sheetWithoutValue", {"read", "a.xls", "--sheet"}, "option --sheet needs a value"},
        RefusalCase{"sheetAndSheets",
                    {"read", "a.xls", "--sheets", "--sheet", "S"},
                    "--sheet and --sheets cannot be used together"},
        RefusalCase{
            "theMissingFileBeforeTheChoice", {"read", "--sheet", "S", "--sheets"}, "read needs a workbook file"},
        RefusalCase{"readTakesNoDivideOption", {"read", "a.xls", "--classes", "3"}, "unknown option '--classes'"},
        RefusalCase{"rulesTakesNoFile", {"rules", "h.ini"}, "rules takes no file but --overrides FILE"},
        RefusalCase{"overridesWithoutValue", {"rules", "--overrides"}, "option --overrides needs a value"},
        RefusalCase{"rulesTakesNoDivideOption", {"rules", "--view", "2"}, "unknown option '--view'"},
        RefusalCase{
            "teachersWithoutADraw", {"divide", "--teachers", "t.txt"}, "option --teachers needs --teacher-draw"},
        RefusalCase{
            "aDrawWithoutTeachers", {"divide", "--teacher-draw", "7"}, "option --teacher-draw needs --teachers"},
        RefusalCase{"teacherDrawPast64Bits",
                    {"divide", "--teachers", "t.txt", "--teacher-draw", "-1"},
                    "option --teacher-draw takes a whole number from 0 to 18446744073709551615, not '-1'"},
        RefusalCase{"maskWithoutAList", {"divide", "--mask", "name"}, "option --mask needs --public-list"},
        RefusalCase{
            "orderWithoutAList", {"divide", "--public-order", "class"}, "option --public-order needs --public-list"},
        RefusalCase{"maskOfSomethingElse",
                    {"divide", "--public-list", "p.pdf", "--mask", "name,score"},
                    "option --mask takes name, number or name,number, not 'name,score'"},
        RefusalCase{"aListForPostingOfAnotherKind",
                    {"divide", "--public-list", "p.xls"},
                    "option --public-list takes a file ending in .pdf or .xlsx"},
        RefusalCase{"orderOfSomethingElse",
                    {"divide", "--public-list", "p.pdf", "--public-order", "name"},
                    "option --public-order takes number or class, not 'name'"},
        RefusalCase{"fingerprintWithoutRoster", {"fingerprint"}, "fingerprint needs a roster file"},
        RefusalCase{"fingerprintTakesNoRules",
                    {"fingerprint", "r.xls", "--overrides", "h.ini"},
                    "unknown option '--overrides'"},
        RefusalCase{"verifyWithoutRecord", {"verify", "--roster", "r.xls"}, "verify needs a division record"},
        RefusalCase{"verifyWithoutRoster",
                    {"verify", "record.txt"},
                    "verify needs --roster FILE, the roster the record was made of"},
        RefusalCase{"verifyTakesNoDivideOption",
                    {"verify", "record.txt", "--roster", "r.xls", "--classes", "3"},
                    "unknown option '--classes'"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(OptionRefusals, reachTheUserAsOneLineNamingTheHelp) {
    TempDir dir;
    const CliRun run = runCli({"divide", "--method", "fair"}, dir.path());
    EXPECT_EQ(run.status, kUsage);
    // The parser's text stands between the program name and the help hint. Comparing all of
    // standard error shows that nothing else is written, and the one line feed at the end that it
    // is a single line.
    EXPECT_EQ(run.err, "quorvel-cli: option --method takes plain or balanced, not 'fair' (see quorvel-cli --help)\n");
}

TEST(Usage, isTheSynopsisOfEveryCommandLineByLine) {
    // Neighbouring literals join, so a literal that ends without a line feed continues on the same
    // output line, as the one before [--total-from-scores] does. An added option has to be written
    // here as well as in the README and the man page.
    EXPECT_EQ(
        usageText(),
        "usage: quorvel-cli divide [ROSTER] [--classes N] [--overrides FILE] [--data-dir DIR]\n"
        "                          [--view C] [--export FILE] [--export-class FILE] [--strict]\n"
        "                          [--method plain|balanced] [--draw N] [--column FIELD=TITLE]... "
        "[--total-from-scores]\n"
        "                          [--kind TITLE=学科|类别]...\n"
        "                          [--export-classes FILE.xlsx] [--pdf FILE.pdf] [--move NUMBER=CLASS]...\n"
        "                          [--balance SUBJECTS] [--spread CATEGORIES] [--size CLASS=N]...\n"
        "                          [--suggest NUMBER=CLASS] [--rebalance]\n"
        "                          [--record FILE] [--teachers FILE] [--teacher-draw N]\n"
        "                          [--public-list FILE.pdf|FILE.xlsx] [--mask name,number] "
        "[--public-order number|class]\n"
        "       quorvel-cli read FILE [--sheet NAME | --sheets]\n"
        "       quorvel-cli rules [--overrides FILE]\n"
        "       quorvel-cli fingerprint ROSTER [--column FIELD=TITLE]... [--total-from-scores]\n"
        "                               [--kind TITLE=学科|类别]...\n"
        "       quorvel-cli verify RECORD --roster FILE [--overrides FILE] [--draw N] [--teachers FILE] [--seal HEX]\n"
        "       quorvel-cli --help | --version\n");
}

// The options a synopsis names, by the command they follow ("" for the program's own, --help and
// --version): a line naming quorvel-cli starts a command, the lines after it continue it.
using OptionsByCommand = std::map<std::string, std::set<std::string>>;

// Walks the synopsis line by line, remembering which command the last quorvel-cli line named, and
// files each option it meets under that command. A command named on several lines gathers the
// options of them all in one set.
OptionsByCommand optionsNamedIn(const std::string& synopsis) {
    // The command word is optional in the pattern. In "quorvel-cli --help | --version" no letter
    // follows the space, so the group stays empty and both options go under "".
    static const std::regex command(R"(quorvel-cli(?: ([a-z]+))?)");
    // The name runs on as far as letters and dashes go, so "[--sheet NAME | --sheets]" gives two
    // options, --sheet and --sheets, and the closing bracket belongs to neither.
    static const std::regex option(R"(--[a-z][a-z-]*)");
    OptionsByCommand named;
    // Null until the first command line is met. Later it points into the map, which is sound
    // because std::map does not move its elements when others are inserted.
    std::set<std::string>* current = nullptr;
    for (const std::string& line : lines(synopsis)) {
        std::smatch match;
        std::string rest = line;
        if (std::regex_search(line, match, command)) {
            current = &named[match[1].str()];
            // Searching goes on behind the command, so whatever stands before it on the line is
            // left out. The match refers to line, not to rest, so rest can be overwritten here.
            rest = match.suffix();
        }
        // Options on lines before the first command have no set to go to and are skipped. The
        // iterator refers to rest and to the pattern, so both must outlive the loop.
        for (std::sregex_iterator it(rest.begin(), rest.end(), option), end; current && it != end; ++it) {
            current->insert(it->str());
        }
    }
    return named;
}

// Turns the option table round, from options with a set of command bits to commands with a set of
// names, so that it can be compared directly with what optionsNamedIn reads. The program's own two
// options are put under "" as they are there.
OptionsByCommand optionsOfTheTable() {
    OptionsByCommand table{{"", {std::string(kHelpOption), std::string(kVersionOption)}}};
    // A new command has to be added to this list with its bit. Until then a synopsis that names it
    // has an entry this map lacks, and the comparison fails.
    for (const auto& [name, bit] :
         {std::pair{"divide", kDivideCommand}, std::pair{"read", kReadCommand}, std::pair{"rules", kRulesCommand},
          std::pair{"fingerprint", kFingerprintCommand}, std::pair{"verify", kVerifyCommand}}) {
        std::set<std::string>& options = table[name];
        for (const Option& option : optionTable()) {
            // One option may carry the bits of several commands and then goes into several sets:
            // --column, for instance, stands in the usage of both divide and fingerprint.
            if (option.commands & bit) {
                options.insert(std::string(option.name));
            }
        }
    }
    return table;
}

std::string sourceFile(const std::string& relative) {
    const char* source = std::getenv("QUORVEL_SOURCE_DIR");
    // An ASSERT would not compile in a function that returns a value, so the failure is recorded
    // here and the empty text returned below keeps a null pointer out of the path.
    EXPECT_NE(source, nullptr) << "QUORVEL_SOURCE_DIR is not set";
    return source ? fileBytes(fs::path(source) / relative) : std::string();
}

// The text between the first line starting with `from` and the next line starting with `to`.
std::string section(const std::string& text, const std::string& from, const std::string& to) {
    std::string out;
    bool inside = false;
    for (const std::string& line : lines(text)) {
        // The order of the three steps matters. The end is looked for only once inside, because
        // the opening line may itself start with the end mark, as "### Batch command line" does
        // with "### " and ".SH SYNOPSIS" with ".SH". Inside is set last, so the opening line is
        // not part of the result.
        if (inside && line.starts_with(to)) {
            break;
        }
        if (inside) {
            out += line + '\n';
        }
        inside = inside || line.starts_with(from);
    }
    // Empty when no line starts with the opening mark; when the end mark never comes, everything
    // to the end of the text.
    return out;
}

TEST(Synopses, nameEveryOptionOfTheTableAndNoOther) {
    const std::string readme = section(sourceFile("README.md"), "### Batch command line", "### ");
    std::string manPage = section(sourceFile("packaging/quorvel-cli.1"), ".SH SYNOPSIS", ".SH");
    // The option pattern looks for two plain dashes, so an option written "\-\-sheet" would not be
    // found without this.
    manPage = std::regex_replace(manPage, std::regex(R"(\\-)"), "-");
    const struct {
        const char* where;
        std::string synopsis;
    } synopses[] = {
        {"usageText()", usageText()},
        {"README.md", section(readme, "```sh", "```")},
        {"packaging/quorvel-cli.1", manPage},
    };
    for (const auto& [where, synopsis] : synopses) {
        // Equality of the maps works both ways: an option missing from a synopsis, one the table
        // lacks, and one listed under the wrong command all fail.
        EXPECT_EQ(optionsNamedIn(synopsis), optionsOfTheTable()) << where << ":\n" << synopsis;
    }
}

// The man page with its dashes as typed ("\-" is how roff writes "-").
std::string manPage() { return std::regex_replace(sourceFile("packaging/quorvel-cli.1"), std::regex(R"(\\-)"), "-"); }

// The tag lines of a section's .TP paragraphs: what the section describes, one entry each.
std::string tagLines(const std::string& section) {
    std::string tags;
    bool nextIsTag = false;
    // The flag is set after it is used, so it speaks of the line before. From ".TP", ".B
    // \-\-view", "Shows a class." only the middle line is kept, with its dashes as the caller
    // passed them.
    for (const std::string& line : lines(section)) {
        if (nextIsTag) {
            tags += line + '\n';
        }
        nextIsTag = line == ".TP";
    }
    return tags;
}

std::set<std::string> matches(const std::string& text, const std::regex& pattern) {
    std::set<std::string> found;
    for (std::sregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it) {
        // Takes the first group of each match, so a pattern passed in must have one. The set drops
        // repeats, which lets a name stand in several places of the text.
        found.insert((*it)[1].str());
    }
    return found;
}

TEST(ManPage, describesEveryCommandAndOptionOfTheTableAndNoOther) {
    const std::string page = manPage();
    std::set<std::string> tableOptions;
    // The man page describes an option once for all commands, so the sets are joined and an option
    // of two commands counts once.
    for (const auto& [command, options] : optionsOfTheTable()) {
        tableOptions.insert(options.begin(), options.end());
    }
    const std::regex option(R"((--[a-z][a-z-]*))");
    // Looking at tag lines alone means that an option merely mentioned in another's description
    // does not count as described.
    EXPECT_EQ(matches(tagLines(section(page, ".SH OPTIONS", ".SH")), option), tableOptions);

    // The pattern wants a letter after the space, so the line with --help and --version adds no
    // command.
    const std::set<std::string> commands = matches(usageText(), std::regex(R"(quorvel-cli ([a-z]+))"));
    // The name must be the last thing on its tag line. tagLines ends each line with a line feed,
    // so the final tag can match too.
    EXPECT_EQ(matches(tagLines(section(page, ".SH COMMANDS", ".SH")), std::regex(R"(\.B ([a-z]+)(?=\n))")), commands);
    // Two empty sets would be equal as well, so the count makes sure that the patterns found
    // something. It has to change when a command is added.
    EXPECT_EQ(commands.size(), 5u) << "divide, read, rules, fingerprint, verify";
}

#ifndef _WIN32
TEST(ManPage, namesTheRulesFilesTheProgramReads) {
    const std::string page = manPage();
    EXPECT_NE(page.find(core::utf8FromPath(rules::legacyRulesFile())), std::string::npos);
    // A fixed base folder stands in for the user's own, so the result does not depend on the
    // environment of the test run.
    const auto userFile = rules::userRulesFile({std::string("/xdg"), std::nullopt, std::nullopt});
    ASSERT_TRUE(userFile.has_value());
    // The page cannot know the reader's base folder, so only the part below it is looked for: a
    // file /xdg/a/b would be sought as a/b, with forward slashes.
    EXPECT_NE(page.find(userFile->lexically_relative("/xdg").generic_string()), std::string::npos);
}
#endif

}  // namespace
}  // namespace quorvel::batch
