#pragma once
// quorvel-cli's commands and their options, declared once in the table of Options.cpp: the parsing,
// its usage errors and the usage text (--help) all come from it, and a test holds README.md's
// synopsis and the man page's to it.
//
// Parsing: the first argument names the command (divide, read, rules, fingerprint, verify) or is
// --help, -h or --version. After it, options and operands in any order; an option that takes a value
// takes the next argument whatever it is ("--classes -3" gives -3, which the prompt would refuse as the
// window does); the last of a repeated option counts, except those marked repeatable, which are kept
// in order. --help or -h anywhere asks for the usage. Every refusal is one line, without the program's
// name.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "import/ColumnMapping.h"

namespace quorvel::batch {

struct DivideOptions {
    std::optional<std::filesystem::path> roster;  // the built-in template roster when absent
    std::string classes = "2";                    // as typed at the division command's prompt
    std::optional<std::string> viewClass;         // as typed at the class choice command's prompt
    std::optional<std::filesystem::path> rulesFile;
    std::optional<std::filesystem::path> dataDirectory;
    std::optional<std::filesystem::path> exportFile;
    std::optional<std::filesystem::path> exportClassFile;
    std::optional<std::filesystem::path> exportClassesFile;  // the per-class workbook
    std::optional<std::filesystem::path> pdfFile;            // the printable class lists
    bool strict = false;  // stop before the division when the roster check finds anything
    // plain: the division command (the cycle); balanced: the balanced division command, whose
    // summary block ends with the balance line and a line for each rule it could not meet.
    enum class Method { Plain, Balanced } method = Method::Plain;
    // --column FIELD=TITLE, in the order given, --total-from-scores and --kind TITLE=学科|类别 (texts GBK).
    import::ColumnRequest columns;
    // --move 学号=班级, in the order given: after the division, as the window's 调到…班 moves them
    // (every student with that 学号), before the view and the exports. 学号 in UTF-8.
    struct Move {
        std::string number;
        std::string classNumber;
    };
    std::vector<Move> moves;
    // --suggest 学号=班级 (balanced only): after the moves, the students of that class to swap the
    // student with that keep the balance best, printed after the division (学号 in UTF-8).
    std::optional<Move> suggestion;
    // --rebalance (balanced only): after the moves, the balanced division again with every student
    // moved by --move held where it was put, the rules and draw number as before.
    bool rebalance = false;
    // --draw N (balanced only): the draw number, printed at the end of the summary.
    std::optional<std::uint64_t> drawNumber;
    // --balance 语文,数学 and --spread 住校,原小学 (balanced only): the roster's extra columns whose class
    // averages, and whose values' counts per class, the division evens (titles GBK, in the order given);
    // absent: every extra subject, every extra category. An empty list chooses none.
    std::optional<std::vector<std::string>> balanceSubjects;
    std::optional<std::vector<std::string>> spreadCategories;
    // --size CLASS=N (balanced only), in the order given: class CLASS holds N students.
    struct ClassSize {
        std::int32_t classNumber = 0;
        std::int32_t students = 0;
    };
    std::vector<ClassSize> classSizes;
    // --record FILE: the division record (record/DivisionRecord.h), written after the exports.
    std::optional<std::filesystem::path> recordFile;
    // --teachers FILE and --teacher-draw N, always together: the head-teacher draw.
    std::optional<std::filesystem::path> teachersFile;
    std::optional<std::uint64_t> teacherDrawNumber;
    // --public-list FILE.pdf|FILE.xlsx: the list for posting; --mask name,number hides parts of the names
    // and the 学号; --public-order class sorts it by class (then 学号) instead of by 学号.
    std::optional<std::filesystem::path> publicListFile;
    bool maskNames = false;
    bool maskNumbers = false;
    bool publicOrderByClass = false;
    bool maskGiven = false;
    bool publicOrderGiven = false;
};

// verify RECORD --roster FILE [--overrides RULES] [--draw N] [--seal HEX] [--teachers FILE]; the roster,
// the rules file, the announced draw number and teacher list are kept in DivideOptions (roster,
// rulesFile, drawNumber, teachersFile), as divide keeps them.
struct VerifyOptions {
    std::filesystem::path recordFile;
    std::optional<std::string> seal;  // the 记录指纹 announced, as typed
};

struct ReadOptions {
    std::filesystem::path file;
    std::optional<std::string> sheet;  // UTF-8
    bool listSheets = false;
};

struct ParsedArguments {
    enum class Command { Divide, Read, Rules, Fingerprint, Verify, Help, Version } command = Command::Help;
    DivideOptions divide;  // also rules (its rulesFile), fingerprint and verify (roster, columns, rulesFile)
    ReadOptions read;
    VerifyOptions verify;
    std::string error;  // non-empty: a usage error, one line
};

// The commands an option belongs to, as bits.
enum CommandBit : unsigned {
    kDivideCommand = 1u,
    kReadCommand = 2u,
    kRulesCommand = 4u,
    kFingerprintCommand = 8u,
    kVerifyCommand = 16u
};

// One option of the table.
struct Option {
    std::string_view name;            // "--classes"
    std::string_view valueName = {};  // how the synopsis shows its value ("N"); empty for a flag
    unsigned commands = 0;            // CommandBit
    // What a refused value is told the option takes ("a whole number"); `take` checks the value
    // and stores it, false when it refuses it. A flag's `take` is given an empty value.
    std::string_view accepts = {};
    bool (*take)(ParsedArguments& parsed, const std::string& value) = nullptr;
    bool repeatable = false;  // every one is kept, in order ("..." in the synopsis)
    bool startsLine = false;  // the synopsis breaks its line before this option
    // The option it cannot be used with; the synopsis shows the two as one choice [A | B].
    std::string_view alternativeTo = {};
    // The command needs it (its check refuses a run without): the synopsis shows it without brackets.
    bool required = false;
};

// Every option of every command, in the order the synopsis lists them.
std::span<const Option> optionTable();

// The options of the program itself, given in place of a command.
inline constexpr std::string_view kHelpOption = "--help";
inline constexpr std::string_view kShortHelpOption = "-h";
inline constexpr std::string_view kVersionOption = "--version";

ParsedArguments parseArguments(const std::vector<std::string>& arguments);

// The synopsis of every command, as --help prints it.
std::string usageText();

}  // namespace quorvel::batch
