/*
 * Turns the command line into a ParsedArguments, or into one whose error says why it was refused.
 * Two constant tables drive both parsing and usage text: kOptions says which commands accept an
 * option and how its value is taken, kCommands says what operand a command has and which check
 * closes it. parseArguments picks the command, parseCommand walks the remaining arguments and
 * calls the take functions, and rules between options are tested only after the last argument, so
 * the order in which options are typed does not matter to them. usageText prints the synopsis from
 * the same tables.
 */
#include "cli/Options.h"

#include <algorithm>
#include <array>

#include "core/Paths.h"
#include "export/PublicList.h"
#include "text/Gb18030.h"

namespace quorvel::batch {
namespace {

using Command = ParsedArguments::Command;
using Method = DivideOptions::Method;

// What the window's integer-mode input box lets a user type: digits and "-".
bool isPromptAnswer(const std::string& value) {
    // Looks at the characters only, so "-" and "1-2" pass here as well as "12"; the value stays
    // text, and passing this test does not make it a number.
    return !value.empty() && value.find_first_not_of("0123456789-") == std::string::npos;
}

// A draw number: decimal digits only, at most 2^64 − 1.
std::optional<std::uint64_t> drawNumberOf(const std::string& value) {
    // 2^64 − 1 has 20 digits, so longer text is refused before any arithmetic. Leading zeros count
    // towards the length: 21 zeros are refused although their value is 0.
    if (value.empty() || value.size() > 20 || value.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    std::uint64_t number = 0;
    for (const char digit : value) {
        const auto next = static_cast<std::uint64_t>(digit - '0');
        // Tests for overflow before multiplying, since unsigned arithmetic would wrap silently.
        // With number at 1844674407370955161, a next digit of 5 gives a limit of
        // 1844674407370955161 and passes; a 6 lowers the limit to 1844674407370955160 and is
        // refused.
        if (number > (UINT64_MAX - next) / 10) {
            return std::nullopt;
        }
        number = number * 10 + next;
    }
    return number;
}

// FIELD=TITLE, FIELD one of the six roster fields; both converted to GBK.
bool takeColumn(ParsedArguments& parsed, const std::string& value) {
    // The first "=" separates, because a field name holds none while a title may: 总分=a=b reads the
    // column titled a=b. Without "=" the whole value is taken as the field, and the test below
    // refuses it.
    const std::size_t equals = value.find('=');
    const auto field = text::utf8ToGb18030(value.substr(0, std::min(equals, value.size())));
    const auto title = text::utf8ToGb18030(equals == std::string::npos ? "" : value.substr(equals + 1));
    if (equals == std::string::npos || !field || !title || !import::rosterFieldIndex(*field)) {
        return false;
    }
    // Appends without looking for an earlier entry of the same field, so a field given twice is in
    // the list twice, in the order typed.
    parsed.divide.columns.columns.emplace_back(*field, *title);
    return true;
}

// TITLE=学科 or TITLE=类别: the kind after the last "=", so a title may hold one; the title in GBK.
// Whether the roster has such an extra column is checked against its titles, as --column's title is.
bool takeKind(ParsedArguments& parsed, const std::string& value) {
    // For example a=b=学科 gives the title a=b and the kind 学科.
    const std::size_t equals = value.rfind('=');
    if (equals == std::string::npos) {
        return false;
    }
    const auto title = text::utf8ToGb18030(value.substr(0, equals));
    const auto kind = import::kindNamed(text::utf8ToGb18030(value.substr(equals + 1)).value_or(std::string()));
    if (!title || !kind) {
        return false;
    }
    parsed.divide.columns.kinds.emplace_back(*title, *kind);
    return true;
}

// NUMBER=CLASS: the class after the last "=", so a 学号 may hold one.
bool takeMove(ParsedArguments& parsed, const std::string& value) {
    const std::size_t equals = value.rfind('=');
    // An empty 学号 is refused through equals == 0, and an empty class through isPromptAnswer. For
    // example 7=1=3 moves the student 7=1 to class 3.
    if (equals == std::string::npos || equals == 0 || !isPromptAnswer(value.substr(equals + 1))) {
        return false;
    }
    // Both halves are kept as text in the encoding they came in, unlike the titles of --column and
    // --kind, which are converted to GBK. The order typed is the order in the list.
    parsed.divide.moves.push_back({value.substr(0, equals), value.substr(equals + 1)});
    return true;
}

// Reuses takeMove for the syntax, then takes the entry it has just appended out of the moves
// again, so moves from --move stay as they were. When takeMove refuses, nothing was appended and
// back() is not reached. A second --suggest replaces the first.
bool takeSuggestion(ParsedArguments& parsed, const std::string& value) {
    if (!takeMove(parsed, value)) {
        return false;
    }
    parsed.divide.suggestion = parsed.divide.moves.back();
    parsed.divide.moves.pop_back();
    return true;
}

// Titles separated by commas (ASCII or full-width), each trimmed of blanks, converted to GBK; an empty
// value is an empty list.
template <std::optional<std::vector<std::string>> DivideOptions::*member>
bool takeTitles(ParsedArguments& parsed, const std::string& value) {
    std::string separated = value;
    // Full-width commas become ASCII ones first, so the splitting below knows one separator. Each
    // pass removes one of them, which is what ends the loop.
    for (std::size_t at; (at = separated.find("，")) != std::string::npos;) {
        separated.replace(at, std::string_view("，").size(), ",");
    }
    std::vector<std::string> titles;
    // An empty value skips the loop and still stores a list, so the option counts as given with no
    // titles, which differs from the option being absent.
    for (std::size_t start = 0; !separated.empty();) {
        const std::size_t end = std::min(separated.find(',', start), separated.size());
        const std::size_t first = separated.find_first_not_of(' ', start);
        // Covers a blank piece and a missing one. In "a, ,b" the second piece starts at 2 and the
        // first non-blank is the comma at 3, which is its end; after the comma of "a," nothing is
        // found and npos is past the end.
        if (first >= end) {
            return false;  // an empty title between commas
        }
        // The search runs backwards from the piece's last character and cannot pass first, which
        // is known to be non-blank, so the length is at least 1. Blanks inside a title are kept.
        const std::size_t last = separated.find_last_not_of(' ', end - 1);
        const auto title = text::utf8ToGb18030(separated.substr(first, last - first + 1));
        if (!title) {
            return false;
        }
        titles.push_back(*title);
        // The loop's condition does not change while it runs, so this is its exit after the last
        // title.
        if (end == separated.size()) {
            break;
        }
        start = end + 1;
    }
    // Assigned only once the whole value has been read; giving the option again replaces the list
    // and does not add to it.
    parsed.divide.*member = std::move(titles);
    return true;
}

// CLASS=N: two whole numbers from 1.
bool takeClassSize(ParsedArguments& parsed, const std::string& value) {
    const std::size_t equals = value.find('=');
    const auto wholeFromOne = [](const std::string& digits) -> std::optional<std::int32_t> {
        // Nine digits at most keep std::stoi within 32 bits, as 999999999 is below 2147483647, and
        // the digit test keeps it from throwing. Leading zeros are accepted within that length, so
        // 007 is 7.
        if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) {
            return std::nullopt;
        }
        const std::int32_t number = std::stoi(digits);
        return number >= 1 ? std::optional(number) : std::nullopt;
    };
    if (equals == std::string::npos) {
        return false;
    }
    const auto classNumber = wholeFromOne(value.substr(0, equals));
    const auto students = wholeFromOne(value.substr(equals + 1));
    if (!classNumber || !students) {
        return false;
    }
    // A class named twice gets two entries here; they are neither merged nor compared with the
    // number of classes.
    parsed.divide.classSizes.push_back({*classNumber, *students});
    return true;
}

// name, number, or both separated by a comma: what the public list hides.
bool takeMask(ParsedArguments& parsed, const std::string& value) {
    DivideOptions& options = parsed.divide;
    // Recorded apart from the two flags so that checkDivide can tell that --mask was typed. The
    // flags are cleared first, so the last --mask decides alone and does not add to an earlier
    // one.
    options.maskGiven = true;
    options.maskNames = options.maskNumbers = false;
    // The bound is <= so that an empty last piece is still looked at: "name," has size 5, start
    // becomes 5, and the empty part is refused. An empty value is refused the same way. For
    // "name,number" start goes 0, 5, 12 and the loop ends. Blanks are not trimmed, so "name,
    // number" is refused.
    for (std::size_t start = 0; start <= value.size();) {
        const std::size_t end = std::min(value.find(',', start), value.size());
        const std::string part = value.substr(start, end - start);
        if (part == "name") {
            options.maskNames = true;
        } else if (part == "number") {
            options.maskNumbers = true;
        } else {
            return false;
        }
        start = end + 1;
    }
    return true;
}

// As typed at a prompt of the window; `member` is std::string or std::optional<std::string>.
template <auto member>
bool takePromptAnswer(ParsedArguments& parsed, const std::string& value) {
    // Stored before it is tested; that is harmless because parseCommand answers a refusal with a
    // fresh result and drops this one.
    parsed.divide.*member = value;
    return isPromptAnswer(value);
}

// A file or folder: any value.
template <std::optional<std::filesystem::path> DivideOptions::*member>
bool takePath(ParsedArguments& parsed, const std::string& value) {
    parsed.divide.*member = core::pathFromUtf8(value);
    return true;
}

// The synopsis of divide breaks its lines where startsLine is set.
constexpr std::array kOptions = {
    Option{.name = "--roster",
           .valueName = "FILE",
           .commands = kVerifyCommand,
           .take =
               [](ParsedArguments& parsed, const std::string& value) {
                   // verify takes the record as its operand, so the roster comes through an
                   // option. It fills the same field as the operand of divide and fingerprint.
                   parsed.divide.roster = core::pathFromUtf8(value);
                   return true;
               },
           .required = true},
    Option{.name = "--classes",
           .valueName = "N",
           .commands = kDivideCommand,
           .accepts = "a whole number",
           .take = takePromptAnswer<&DivideOptions::classes>},
    Option{.name = "--overrides",
           .valueName = "FILE",
           .commands = kDivideCommand | kRulesCommand | kVerifyCommand,
           .take = takePath<&DivideOptions::rulesFile>},
    Option{.name = "--data-dir",
           .valueName = "DIR",
           .commands = kDivideCommand,
           .take = takePath<&DivideOptions::dataDirectory>},
    Option{.name = "--view",
           .valueName = "C",
           .commands = kDivideCommand,
           .accepts = "a whole number",
           .take = takePromptAnswer<&DivideOptions::viewClass>,
           .startsLine = true},
    Option{.name = "--export",
           .valueName = "FILE",
           .commands = kDivideCommand,
           .take = takePath<&DivideOptions::exportFile>},
    Option{.name = "--export-class",
           .valueName = "FILE",
           .commands = kDivideCommand,
           .take = takePath<&DivideOptions::exportClassFile>},
    Option{.name = "--strict",
           .commands = kDivideCommand,
           .take =
               [](ParsedArguments& parsed, const std::string&) {
                   parsed.divide.strict = true;
                   return true;
               }},
    Option{.name = "--method",
           .valueName = "plain|balanced",
           .commands = kDivideCommand,
           .accepts = "plain or balanced",
           .take =
               [](ParsedArguments& parsed, const std::string& value) {
                   // A word that is neither of the two stores Plain, but the return below refuses
                   // it, so the stored value is not used.
                   parsed.divide.method = value == "balanced" ? Method::Balanced : Method::Plain;
                   return value == "plain" || value == "balanced";
               },
           .startsLine = true},
    Option{.name = "--draw",
           .valueName = "N",
           .commands = kDivideCommand | kVerifyCommand,
           .accepts = "a whole number from 0 to 18446744073709551615",
           .take =
               [](ParsedArguments& parsed, const std::string& value) {
                   // A refused number leaves the optional empty, so having a value is both the
                   // test of the syntax and, later in checkDivide, the sign that the option was
                   // given.
                   parsed.divide.drawNumber = drawNumberOf(value);
                   return parsed.divide.drawNumber.has_value();
               }},
    Option{.name = "--column",
           .valueName = "FIELD=TITLE",
           .commands = kDivideCommand | kFingerprintCommand,
           .accepts = "FIELD=TITLE with FIELD one of 学号, 姓名, 性别, 指标分数一, 指标分数二, 总分",
           .take = takeColumn,
           .repeatable = true},
    Option{.name = "--total-from-scores",
           .commands = kDivideCommand | kFingerprintCommand,
           .take =
               [](ParsedArguments& parsed, const std::string&) {
                   parsed.divide.columns.totalFromScores = true;
                   return true;
               }},
    Option{.name = "--kind",
           .valueName = "TITLE=学科|类别",
           .commands = kDivideCommand | kFingerprintCommand,
           .accepts = "TITLE=学科 or TITLE=类别",
           .take = takeKind,
           .repeatable = true,
           .startsLine = true},
    Option{.name = "--export-classes",
           .valueName = "FILE.xlsx",
           .commands = kDivideCommand,
           .take = takePath<&DivideOptions::exportClassesFile>,
           .startsLine = true},
    Option{.name = "--pdf",
           .valueName = "FILE.pdf",
           .commands = kDivideCommand,
           .take = takePath<&DivideOptions::pdfFile>},
    Option{.name = "--move",
           .valueName = "NUMBER=CLASS",
           .commands = kDivideCommand,
           .accepts = "NUMBER=CLASS (a 学号 and a whole number)",
           .take = takeMove,
           .repeatable = true},
    Option{.name = "--balance",
           .valueName = "SUBJECTS",
           .commands = kDivideCommand,
           .accepts = "column titles separated by commas",
           .take = takeTitles<&DivideOptions::balanceSubjects>,
           .startsLine = true},
    Option{.name = "--spread",
           .valueName = "CATEGORIES",
           .commands = kDivideCommand,
           .accepts = "column titles separated by commas",
           .take = takeTitles<&DivideOptions::spreadCategories>},
    Option{.name = "--size",
           .valueName = "CLASS=N",
           .commands = kDivideCommand,
           .accepts = "CLASS=N (a class and its number of students, both from 1)",
           .take = takeClassSize,
           .repeatable = true},
    Option{.name = "--suggest",
           .valueName = "NUMBER=CLASS",
           .commands = kDivideCommand,
           .accepts = "NUMBER=CLASS (a 学号 and a whole number)",
           .take = takeSuggestion,
           .startsLine = true},
    Option{.name = "--rebalance",
           .commands = kDivideCommand,
           .take =
               [](ParsedArguments& parsed, const std::string&) {
                   parsed.divide.rebalance = true;
                   return true;
               }},
    Option{.name = "--record",
           .valueName = "FILE",
           .commands = kDivideCommand,
           .take = takePath<&DivideOptions::recordFile>,
           .startsLine = true},
    Option{.name = "--teachers",
           .valueName = "FILE",
           .commands = kDivideCommand | kVerifyCommand,
           .take = takePath<&DivideOptions::teachersFile>},
    Option{.name = "--teacher-draw",
           .valueName = "N",
           .commands = kDivideCommand,
           .accepts = "a whole number from 0 to 18446744073709551615",
           .take =
               [](ParsedArguments& parsed, const std::string& value) {
                   // Same range as --draw. checkDivide insists that it comes together with
                   // --teachers.
                   parsed.divide.teacherDrawNumber = drawNumberOf(value);
                   return parsed.divide.teacherDrawNumber.has_value();
               }},
    Option{.name = "--seal",
           .valueName = "HEX",
           .commands = kVerifyCommand,
           .accepts = "a 记录指纹 of 64 hex digits (blanks anywhere)",
           .take =
               [](ParsedArguments& parsed, const std::string& value) {
                   // Counts hex digits of either case and skips spaces, so a fingerprint typed in
                   // groups is accepted. Another character, a tab included, is refused at once.
                   std::size_t digits = 0;
                   for (const char c : value) {
                       const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
                       if (!hex && c != ' ') {
                           return false;
                       }
                       digits += hex ? 1 : 0;
                   }
                   // Kept as typed, with its spaces and letter case, so a comparison with a
                   // computed fingerprint has to allow for both.
                   parsed.verify.seal = value;
                   return digits == 64;
               }},
    Option{.name = "--public-list",
           .valueName = "FILE.pdf|FILE.xlsx",
           .commands = kDivideCommand,
           .take = takePath<&DivideOptions::publicListFile>,
           .startsLine = true},
    Option{.name = "--mask",
           .valueName = "name,number",
           .commands = kDivideCommand,
           .accepts = "name, number or name,number",
           .take = takeMask},
    Option{.name = "--public-order",
           .valueName = "number|class",
           .commands = kDivideCommand,
           .accepts = "number or class",
           .take =
               [](ParsedArguments& parsed, const std::string& value) {
                   // Lets checkDivide tell a typed "number" from the option being absent, since
                   // both leave publicOrderByClass false.
                   parsed.divide.publicOrderGiven = true;
                   parsed.divide.publicOrderByClass = value == "class";
                   return value == "number" || value == "class";
               }},
    Option{.name = "--sheet",
           .valueName = "NAME",
           .commands = kReadCommand,
           .take =
               [](ParsedArguments& parsed, const std::string& value) {
                   parsed.read.sheet = value;
                   return true;
               }},
    Option{.name = "--sheets",
           .commands = kReadCommand,
           .take =
               [](ParsedArguments& parsed, const std::string&) {
                   parsed.read.listSheets = true;
                   return true;
               },
           .alternativeTo = "--sheet"},
};

// A command: its operand and the checks made once every argument is read.
struct CommandSpec {
    // Compared with the first argument as a whole; abbreviations are not recognised.
    std::string_view name;
    Command command;
    // Selects this command's rows of kOptions through their commands mask, for parsing and for the
    // synopsis alike.
    CommandBit bit;
    std::string_view operand;  // how the synopsis names it; empty when the command takes none
    bool operandRequired;
    std::string_view missingOperand;  // the refusal when a required operand is not given
    std::string_view extraOperand;    // the refusal of an operand too many
    // May be null only where operand is empty: parseCommand refuses an operand for such a command
    // before it would call this.
    void (*takeOperand)(ParsedArguments& parsed, const std::string& value);
    // The refusal of options that need another, empty when none; run last.
    std::string (*check)(const ParsedArguments& parsed);
};

// Reports the first rule broken, in the order written here and not in the order typed. It needs
// the finished result: --draw 5 --method balanced is accepted although --draw is read before the
// method.
std::string checkDivide(const ParsedArguments& parsed) {
    const DivideOptions& options = parsed.divide;
    if (options.method != Method::Balanced) {
        // The test is whether an option was given, not what it holds, so --balance with an empty
        // list still needs the balanced method. The names match those in kOptions and must be
        // changed together with them.
        for (const auto& [given, name] :
             {std::pair{options.drawNumber.has_value(), "--draw"},
              std::pair{options.balanceSubjects.has_value(), "--balance"},
              std::pair{options.spreadCategories.has_value(), "--spread"},
              std::pair{!options.classSizes.empty(), "--size"}, std::pair{options.suggestion.has_value(), "--suggest"},
              std::pair{options.rebalance, "--rebalance"}}) {
            if (given) {
                return "option " + std::string(name) + " needs --method balanced";
            }
        }
    }
    // The two are given together or not at all; when exactly one is present, the message names the
    // one that is there and asks for the other.
    if (options.teachersFile.has_value() != options.teacherDrawNumber.has_value()) {
        return options.teachersFile ? "option --teachers needs --teacher-draw"
                                    : "option --teacher-draw needs --teachers";
    }
    if (options.publicListFile && !exporting::isPublicListPath(*options.publicListFile)) {
        return "option --public-list takes a file ending in .pdf or .xlsx";
    }
    // When both are given without a list, only --mask is reported.
    if (!options.publicListFile && (options.maskGiven || options.publicOrderGiven)) {
        return options.maskGiven ? "option --mask needs --public-list" : "option --public-order needs --public-list";
    }
    if (options.rebalance && options.recordFile) {
        // verify makes the division again from the record, which holds no rebalance to make again.
        return "option --record cannot be used with --rebalance";
    }
    if (options.exportClassFile && !options.viewClass) {
        // The class list is filled only by --view; without it the export would be an empty workbook.
        return "option --export-class needs --view";
    }
    return "";
}

// Fills the check of commands without rules of their own, because parseCommand calls it without
// testing for null.
std::string checkNothing(const ParsedArguments&) { return ""; }

// This is what enforces the roster; the required flag of --roster only changes how the synopsis
// shows it.
std::string checkVerify(const ParsedArguments& parsed) {
    return parsed.divide.roster ? "" : "verify needs --roster FILE, the roster the record was made of";
}

constexpr std::array kCommands = {
    CommandSpec{
        "divide", Command::Divide, kDivideCommand, "ROSTER", false, "", "more than one roster given",
        [](ParsedArguments& parsed, const std::string& value) { parsed.divide.roster = core::pathFromUtf8(value); },
        checkDivide},
    CommandSpec{"read", Command::Read, kReadCommand, "FILE", true, "read needs a workbook file",
                "more than one workbook given",
                [](ParsedArguments& parsed, const std::string& value) { parsed.read.file = core::pathFromUtf8(value); },
                checkNothing},
    CommandSpec{"rules", Command::Rules, kRulesCommand, "", false, "", "rules takes no file but --overrides FILE",
                nullptr, checkNothing},
    CommandSpec{
        "fingerprint", Command::Fingerprint, kFingerprintCommand, "ROSTER", true, "fingerprint needs a roster file",
        "more than one roster given",
        [](ParsedArguments& parsed, const std::string& value) { parsed.divide.roster = core::pathFromUtf8(value); },
        checkNothing},
    CommandSpec{
        "verify", Command::Verify, kVerifyCommand, "RECORD", true, "verify needs a division record",
        "more than one record given",
        [](ParsedArguments& parsed, const std::string& value) { parsed.verify.recordFile = core::pathFromUtf8(value); },
        checkVerify},
};

bool isHelp(const std::string& argument) { return argument == kHelpOption || argument == kShortHelpOption; }

// An option of another command gives null just like an unknown name, so "read --classes" is
// refused as an unknown option. The pointer refers to the constant table and stays valid for the
// whole run.
const Option* optionNamed(const std::string& name, CommandBit command) {
    const auto found = std::find_if(kOptions.begin(), kOptions.end(), [&](const Option& option) {
        return option.name == name && (option.commands & command) != 0;
    });
    return found == kOptions.end() ? nullptr : &*found;
}

// Starts from an empty result, so values taken before the refusal do not reach the caller.
ParsedArguments refused(std::string error) {
    ParsedArguments parsed;
    parsed.error = std::move(error);
    return parsed;
}

// Two options given that the table says exclude each other; empty when none.
std::string conflictAmong(const std::vector<std::string_view>& given) {
    for (const Option& option : kOptions) {
        // Only one of the pair carries alternativeTo, so each conflict is found once, and the
        // message has the same order however the two were typed: --sheet and --sheets.
        if (!option.alternativeTo.empty() && std::ranges::count(given, option.name) &&
            std::ranges::count(given, option.alternativeTo)) {
            return std::string(option.alternativeTo) + " and " + std::string(option.name) + " cannot be used together";
        }
    }
    return "";
}

// Reads the arguments from left to right and stops at the first refusal. What depends on the whole
// line follows the loop: the missing operand, then excluded pairs, then the command's own check.
ParsedArguments parseCommand(const CommandSpec& command, const std::vector<std::string>& arguments) {
    ParsedArguments parsed;
    parsed.command = command.command;
    std::vector<std::string_view> given;
    bool haveOperand = false;
    // Starts at 1 because arguments[0] is the command's name.
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (const Option* option = optionNamed(argument, command.bit)) {
            const bool takesValue = !option->valueName.empty();
            if (takesValue && i + 1 >= arguments.size()) {
                return refused("option " + argument + " needs a value");
            }
            // The next argument is the value whatever it looks like, so "--sheet --sheets" asks
            // for a sheet named --sheets. The increment keeps the loop from reading it again as an
            // option.
            const std::string value = takesValue ? arguments[++i] : std::string();
            if (!option->take(parsed, value)) {
                return refused("option " + argument + " takes " + std::string(option->accepts) + ", not '" + value +
                               "'");
            }
            // Views the name in the constant table, not the argument, and serves conflictAmong
            // after the loop.
            given.push_back(option->name);
        } else if (isHelp(argument)) {
            // Help ends the parsing here: later arguments are not read and the closing checks are
            // skipped. A bad argument before it has already been refused.
            parsed.command = Command::Help;
            return parsed;
        } else if (argument.size() > 1 && argument[0] == '-') {
            return refused("unknown option '" + argument + "'");
        } else if (command.operand.empty() || haveOperand) {
            return refused(std::string(command.extraOperand));
        } else {
            command.takeOperand(parsed, argument);
            haveOperand = true;
        }
    }
    if (command.operandRequired && !haveOperand) {
        return refused(std::string(command.missingOperand));
    }
    if (std::string conflict = conflictAmong(given); !conflict.empty()) {
        return refused(std::move(conflict));
    }
    if (std::string missing = command.check(parsed); !missing.empty()) {
        return refused(std::move(missing));
    }
    return parsed;
}

// "[--classes N]", "[--column FIELD=TITLE]...", "[--sheet NAME | --sheets]".
std::string synopsisItem(const Option& option, const Option* alternative) {
    const auto named = [](const Option& o) {
        return std::string(o.name) + (o.valueName.empty() ? "" : " " + std::string(o.valueName));
    };
    if (option.required) {
        return named(option);
    }
    // The "..." is the only effect of repeatable in this code: parsing accepts each option more
    // than once, and for those that assign their value the last one stands.
    return "[" + named(option) + (alternative ? " | " + named(*alternative) : "") + "]" +
           (option.repeatable ? "..." : "");
}

std::string synopsisOf(const CommandSpec& command, std::string_view lead) {
    std::string text = std::string(lead) + "quorvel-cli " + std::string(command.name);
    // Measured before the operand is added, so continuation lines start right under it: "usage:
    // quorvel-cli divide" has 25 characters, which gives 26 blanks.
    const std::string indent(text.size() + 1, ' ');
    if (!command.operand.empty()) {
        text +=
            command.operandRequired ? " " + std::string(command.operand) : " [" + std::string(command.operand) + "]";
    }
    for (std::size_t i = 0; i < kOptions.size(); ++i) {
        const Option& option = kOptions[i];
        // An option with alternativeTo is left out here because it is printed within the brackets
        // of its partner.
        if ((option.commands & command.bit) == 0 || !option.alternativeTo.empty()) {
            continue;
        }
        // Looks at the next row only, so an alternative has to stand directly after its partner in
        // kOptions; elsewhere it would be missing from the synopsis.
        const Option* alternative =
            i + 1 < kOptions.size() && kOptions[i + 1].alternativeTo == option.name ? &kOptions[i + 1] : nullptr;
        // The break belongs to the option, not to the command, so --kind starts a new line under
        // fingerprint as well as under divide.
        text += option.startsLine ? "\n" + indent : std::string(" ");
        text += synopsisItem(option, alternative);
    }
    return text + '\n';
}

}  // namespace

// The span refers to constant data, so the caller may keep it.
std::span<const Option> optionTable() { return kOptions; }

// The first argument must be the command, help or the version, and options cannot come before a
// command. What follows help or the version here is ignored. The version option is recognised only
// in this place, so "divide" followed by it is refused as an unknown option.
ParsedArguments parseArguments(const std::vector<std::string>& arguments) {
    if (arguments.empty()) {
        return refused("no command given");
    }
    ParsedArguments parsed;
    if (isHelp(arguments[0])) {
        parsed.command = Command::Help;
        return parsed;
    }
    if (arguments[0] == kVersionOption) {
        parsed.command = Command::Version;
        return parsed;
    }
    for (const CommandSpec& command : kCommands) {
        if (arguments[0] == command.name) {
            return parseCommand(command, arguments);
        }
    }
    return refused("unknown command '" + arguments[0] + "'");
}

std::string usageText() {
    std::string text;
    for (const CommandSpec& command : kCommands) {
        // The blanks are as wide as "usage: ", seven characters, so the command lines align.
        text += synopsisOf(command, text.empty() ? "usage: " : "       ");
    }
    return text + "       quorvel-cli " + std::string(kHelpOption) + " | " + std::string(kVersionOption) + '\n';
}

}  // namespace quorvel::batch
