#include "cli/Batch.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <regex>
#include <system_error>

#include "cli/BatchDesktop.h"
#include "core/DataFolder.h"
#include "core/Paths.h"
#include "rules/RulesFile.h"
#include "division/adjust/Adjustment.h"
#include "division/balanced/Command.h"
#include "division/PlainDivision.h"
#include "division/DivisionSteps.h"
#include "rules/DivisionRules.h"
#include "export/ClassExports.h"
#include "export/ClassView.h"
#include "export/WorkbookExport.h"
#include "import/ImportWindow.h"
#include "import/RosterCheck.h"
#include "import/Staging.h"
#include "workbook/read/WorkbookReader.h"
#include "workbook/write/Validate.h"
#include "workbook/write/WorkbookWriter.h"
#include "tables/DataFiles.h"
#include "text/Convert.h"
#include "text/Gb18030.h"

#ifndef QUORVEL_VERSION
#define QUORVEL_VERSION "0"
#endif

namespace quorvel::batch {
namespace {

// What the window's integer-mode input box lets a user type: digits and "-".
// A draw number: decimal digits only, at most 2^64 − 1.
std::optional<std::uint64_t> drawNumberOf(const std::string& value) {
    if (value.empty() || value.size() > 20 || value.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    std::uint64_t number = 0;
    for (const char digit : value) {
        const auto next = static_cast<std::uint64_t>(digit - '0');
        if (number > (UINT64_MAX - next) / 10) {
            return std::nullopt;
        }
        number = number * 10 + next;
    }
    return number;
}

bool isPromptAnswer(const std::string& value) {
    return !value.empty() && value.find_first_not_of("0123456789-") == std::string::npos;
}

// The import window, driven as a user would: choose the workbook (every column checked), start.
class BatchImportHost : public core::ImportWindowHost {
public:
    // `read`: the roster as read before the import command ran, used while the file is unchanged.
    // `mapping`: the columns chosen for fields the titles do not name, resolved against this roster.
    BatchImportHost(std::filesystem::path roster, std::optional<import::StampedWorkbook> read,
                    import::ColumnMapping mapping)
        : m_roster(std::move(roster)), m_read(std::move(read)), m_mapping(mapping) {}

    core::Outcome runModal(core::CommandContext& context) override {
        import::ImportWindow window(context);
        window.created();
        if (m_read) {
            window.adoptWorkbook(std::move(*m_read));
            m_read.reset();
        }
        window.workbookPathBox.setText(core::gbkFromPath(m_roster));
        window.readColumnTitles();
        window.selectAll();
        window.columnMapping = m_mapping;
        if (!window.workbookError().empty()) {
            // No titles to import by: leave as a user would, and keep the reader's reason for the
            // one line the command line owes its user (the window would only say 连接失败).
            workbookError = window.workbookError();
            window.exit();
            return core::Outcome::refused();
        }
        window.runImport();
        return window.commandOutcome();
    }

    std::string workbookError;  // UTF-8; set when the roster could not be read

private:
    std::filesystem::path m_roster;
    std::optional<import::StampedWorkbook> m_read;
    import::ColumnMapping m_mapping;
};

std::string utf8(const std::string& gbk) { return text::gb18030ToUtf8Lossy(gbk); }

// A message meant for one line of standard error: line breaks in it (from a file name) become blanks.
std::string oneLine(std::string message) {
    for (char& c : message) {
        if (c == '\n' || c == '\r') {
            c = ' ';
        }
    }
    return message;
}

// The user of a divide. The roster check's message box is held back: its findings go to standard
// error one a line once the import is over, and the grouped message would only repeat them.
class DivideDesktop : public BatchDesktop {
public:
    explicit DivideDesktop(std::ostream& messages) : BatchDesktop(&messages), m_messages(messages) {}

    bool messageBox(std::string_view message, std::string_view title, ui::MessageButtons buttons) override {
        if (title == import::rosterCheckTitle()) {
            shownMessages.emplace_back(message);
            m_held.emplace_back(message);
            return true;
        }
        return BatchDesktop::messageBox(message, title, buttons);
    }

    // Writes the held messages as any other, except those equal to `replaced`, whose words the
    // caller writes in its own form.
    void releaseHeld(const std::string& replaced) {
        for (const std::string& message : m_held) {
            if (message != replaced) {
                m_messages << utf8(message) << '\n';
            }
        }
        m_held.clear();
    }
    bool holdsAny() const { return !m_held.empty(); }

private:
    std::ostream& m_messages;
    std::vector<std::string> m_held;
};

// read FILE [--sheet NAME | --sheets]
ParsedArguments parseRead(const std::vector<std::string>& arguments) {
    ParsedArguments parsed;
    parsed.command = ParsedArguments::Command::Read;
    ReadOptions& options = parsed.read;
    bool haveFile = false;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--sheet") {
            if (i + 1 >= arguments.size()) {
                parsed.error = "option --sheet needs a value";
                return parsed;
            }
            options.sheet = arguments[++i];
        } else if (argument == "--sheets") {
            options.listSheets = true;
        } else if (argument == "--help" || argument == "-h") {
            parsed.command = ParsedArguments::Command::Help;
            return parsed;
        } else if (argument.size() > 1 && argument[0] == '-') {
            parsed.error = "unknown option '" + argument + "'";
            return parsed;
        } else if (haveFile) {
            parsed.error = "more than one workbook given";
            return parsed;
        } else {
            options.file = core::pathFromUtf8(argument);
            haveFile = true;
        }
    }
    if (!haveFile) {
        parsed.error = "read needs a workbook file";
    } else if (options.sheet && options.listSheets) {
        parsed.error = "--sheet and --sheets cannot be used together";
    }
    return parsed;
}

// What the command line says when a command ended without being done: a failure in its one line
// (the system's words, naming the file); a refusal was already written by the message box it showed.
// `leftAs` says what the run left behind.
int notDone(const core::Outcome& outcome, std::ostream& err, std::string_view leftAs) {
    if (outcome.isFailed()) {
        err << "quorvel-cli: " << oneLine(outcome.failure().reason) << "; " << leftAs << '\n';
    }
    return kFailure;
}

// What saving `book` under `target` would refuse before writing anything: a missing folder, a folder
// with the target's name, and with checkContent the content for the target's format.
workbook::WriteResult checkExport(const workbook::OutWorkbook& book, const std::filesystem::path& target,
                                  bool checkContent) {
    const bool xlsx = workbook::isXlsxPath(target);
    workbook::WriteResult result;
    if (checkContent) {
        result = workbook::checkWorkbook(book, xlsx ? workbook::kXlsxMaxRows : workbook::kXlsMaxRows,
                                         xlsx ? workbook::kXlsxMaxColumns : workbook::kXlsMaxColumns);
    }
    result.path = target;
    std::error_code error;
    const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
    if (result.ok() && !std::filesystem::is_directory(folder, error)) {
        result.error = workbook::WriteError::FolderMissing;
    } else if (result.ok() && std::filesystem::is_directory(target, error)) {
        result.error = workbook::WriteError::TargetIsDirectory;
    }
    return result;
}

// The built-in template roster, written where the import can read it.
std::optional<std::filesystem::path> writeTemplateRoster(const std::filesystem::path& directory, std::ostream& err) {
    std::error_code error;
    const auto path = directory / ".quorvel-template-roster.xls";
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    const std::string image = workbook::rosterTemplateImage();
    file.write(image.data(), static_cast<std::streamsize>(image.size()));
    file.close();
    if (!file) {
        err << "quorvel-cli: cannot write the template roster to " << core::utf8FromPath(path) << '\n';
        std::filesystem::remove(path, error);
        return std::nullopt;
    }
    return path;
}

// rules [--overrides FILE]
ParsedArguments parseRules(const std::vector<std::string>& arguments) {
    ParsedArguments parsed;
    parsed.command = ParsedArguments::Command::Rules;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--overrides") {
            if (i + 1 >= arguments.size()) {
                parsed.error = "option --overrides needs a value";
                return parsed;
            }
            parsed.divide.overrideFile = core::pathFromUtf8(arguments[++i]);
        } else if (argument == "--help" || argument == "-h") {
            parsed.command = ParsedArguments::Command::Help;
            return parsed;
        } else if (argument.size() > 1 && argument[0] == '-') {
            parsed.error = "unknown option '" + argument + "'";
            return parsed;
        } else {
            parsed.error = "rules takes no file but --overrides FILE";
            return parsed;
        }
    }
    return parsed;
}

// A rules file named on the command line must be there: dividing without the rules the user meant
// would be a silent success.
bool namedRulesReadable(const std::optional<std::filesystem::path>& rulesFile, std::ostream& err) {
    if (rulesFile) {
        if (const std::string why = rules::unreadableRulesFile(*rulesFile); !why.empty()) {
            err << "quorvel-cli: " << oneLine(why) << '\n';
            return false;
        }
    }
    return true;
}

std::string cell(const std::string& gbk) {
    const std::string text = utf8(gbk);
    return text.find_first_of("\t\r\n\\") == std::string::npos ? text : escapeForLine(text);
}

// The --move options, after the division: every one is checked (a 学号 that names a student, a class
// of the division) before the first is made, so a refused one leaves the division as it was made.
int applyMoves(core::CommandContext& context, const std::vector<DivideOptions::Move>& moves, std::ostream& err) {
    if (moves.empty()) {
        return kSuccess;
    }
    std::vector<division::StudentCells> records;
    if (const core::Outcome read = division::readDivisionRecords(context, records); !read.isDone()) {
        return notDone(read, err, "nothing was moved");
    }
    std::vector<std::vector<std::int32_t>> students;
    for (const auto& move : moves) {
        const std::string number = text::utf8ToGb18030(move.number).value_or(std::string());
        students.push_back(division::recordsWithNumber(records, number));
        const std::int32_t to = text::toInteger(move.classNumber);
        const std::string option = "--move " + move.number + "=" + move.classNumber;
        if (students.back().empty()) {
            err << "quorvel-cli: " << option << ": no student has the 学号 " << move.number << '\n';
            return kFailure;
        }
        if (to < 1 || to > context.window.classCount) {
            err << "quorvel-cli: " << option << ": " << utf8(text::gbk("您输入的班级数字超出了分班范围！")) << " (1-"
                << context.window.classCount << ")\n";
            return kFailure;
        }
    }
    for (std::size_t i = 0; i < moves.size(); ++i) {
        const std::int32_t to = text::toInteger(moves[i].classNumber);
        const std::string classText = text::fromInteger(to);
        // A student already in that class is as asked: no move, and no word about it.
        std::vector<std::int32_t> moving;
        for (const std::int32_t record : students[i]) {
            if (records[static_cast<std::size_t>(record)][6] != classText) {
                moving.push_back(record);
            }
        }
        if (moving.empty()) {
            continue;
        }
        if (const core::Outcome moved = division::moveStudents(context, moving, to); !moved.isDone()) {
            return notDone(moved, err, "the division table keeps the moves before this one");
        }
        for (const std::int32_t record : moving) {
            records[static_cast<std::size_t>(record)][6] = classText;
        }
    }
    return kSuccess;
}

}  // namespace

std::string usageText() {
    return "usage: quorvel-cli divide [ROSTER] [--classes N] [--overrides FILE] [--data-dir DIR]\n"
           "                          [--view C] [--export FILE] [--export-class FILE] [--strict]\n"
           "                          [--method plain|balanced] [--draw N] [--column FIELD=TITLE]... "
           "[--total-from-scores]\n"
           "                          [--export-classes FILE.xlsx] [--pdf FILE.pdf] [--move NUMBER=CLASS]...\n"
           "       quorvel-cli read FILE [--sheet NAME | --sheets]\n"
           "       quorvel-cli rules [--overrides FILE]\n"
           "       quorvel-cli --help | --version\n";
}

ParsedArguments parseArguments(const std::vector<std::string>& arguments) {
    ParsedArguments parsed;
    if (arguments.empty()) {
        parsed.error = "no command given";
        return parsed;
    }
    if (arguments[0] == "--help" || arguments[0] == "-h") {
        parsed.command = ParsedArguments::Command::Help;
        return parsed;
    }
    if (arguments[0] == "--version") {
        parsed.command = ParsedArguments::Command::Version;
        return parsed;
    }
    if (arguments[0] == "read") {
        return parseRead(arguments);
    }
    if (arguments[0] == "rules") {
        return parseRules(arguments);
    }
    if (arguments[0] != "divide") {
        parsed.error = "unknown command '" + arguments[0] + "'";
        return parsed;
    }
    parsed.command = ParsedArguments::Command::Divide;
    DivideOptions& options = parsed.divide;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        const bool takesValue = argument == "--classes" || argument == "--view" || argument == "--overrides" ||
                                argument == "--data-dir" || argument == "--export" || argument == "--export-class" ||
                                argument == "--method" || argument == "--column" || argument == "--draw" ||
                                argument == "--export-classes" || argument == "--pdf" || argument == "--move";
        if (takesValue) {
            if (i + 1 >= arguments.size()) {
                parsed.error = "option " + argument + " needs a value";
                return parsed;
            }
            const std::string& value = arguments[++i];  // "--classes -3" takes -3 as its value
            if ((argument == "--classes" || argument == "--view") && !isPromptAnswer(value)) {
                parsed.error = "option " + argument + " takes a whole number, not '" + value + "'";
                return parsed;
            }
            if (argument == "--method" && value != "plain" && value != "balanced") {
                parsed.error = "option --method takes plain or balanced, not '" + value + "'";
                return parsed;
            }
            if (argument == "--draw") {
                options.drawNumber = drawNumberOf(value);
                if (!options.drawNumber) {
                    parsed.error =
                        "option --draw takes a whole number from 0 to 18446744073709551615, not '" + value + "'";
                    return parsed;
                }
            } else if (argument == "--column") {
                const std::size_t equals = value.find('=');
                const auto field = text::utf8ToGb18030(value.substr(0, std::min(equals, value.size())));
                const auto title = text::utf8ToGb18030(equals == std::string::npos ? "" : value.substr(equals + 1));
                if (equals == std::string::npos || !field || !title || !import::rosterFieldIndex(*field)) {
                    parsed.error =
                        "option --column takes FIELD=TITLE with FIELD one of 学号, 姓名, 性别, 指标分数一, "
                        "指标分数二, 总分, not '" +
                        value + "'";
                    return parsed;
                }
                options.columns.columns.emplace_back(*field, *title);
            } else if (argument == "--move") {
                const std::size_t equals = value.rfind('=');
                if (equals == std::string::npos || equals == 0 || !isPromptAnswer(value.substr(equals + 1))) {
                    parsed.error = "option --move takes NUMBER=CLASS (a 学号 and a whole number), not '" + value + "'";
                    return parsed;
                }
                options.moves.push_back({value.substr(0, equals), value.substr(equals + 1)});
            } else if (argument == "--classes") {
                options.classes = value;
            } else if (argument == "--method") {
                options.method = value == "balanced" ? DivideOptions::Method::Balanced : DivideOptions::Method::Plain;
            } else if (argument == "--view") {
                options.viewClass = value;
            } else if (argument == "--overrides") {
                options.overrideFile = core::pathFromUtf8(value);
            } else if (argument == "--data-dir") {
                options.dataDirectory = core::pathFromUtf8(value);
            } else if (argument == "--export") {
                options.exportFile = core::pathFromUtf8(value);
            } else if (argument == "--export-classes") {
                options.exportClassesFile = core::pathFromUtf8(value);
            } else if (argument == "--pdf") {
                options.pdfFile = core::pathFromUtf8(value);
            } else {
                options.exportClassFile = core::pathFromUtf8(value);
            }
        } else if (argument == "--strict") {
            options.strict = true;
        } else if (argument == "--total-from-scores") {
            options.columns.totalFromScores = true;
        } else if (argument == "--help" || argument == "-h") {
            parsed.command = ParsedArguments::Command::Help;
            return parsed;
        } else if (argument.size() > 1 && argument[0] == '-') {
            parsed.error = "unknown option '" + argument + "'";
            return parsed;
        } else if (options.roster) {
            parsed.error = "more than one roster given";
            return parsed;
        } else {
            options.roster = core::pathFromUtf8(argument);
        }
    }
    if (options.drawNumber && options.method != DivideOptions::Method::Balanced) {
        parsed.error = "option --draw needs --method balanced";
        return parsed;
    }
    if (options.exportClassFile && !options.viewClass) {
        // The class list is filled only by --view; without it the export would be an empty workbook.
        parsed.error = "option --export-class needs --view";
    }
    return parsed;
}

std::string listAsTsv(const ui::ReportList& list) {
    std::string out;
    out.reserve(static_cast<std::size_t>(list.rowCount() + 1) * static_cast<std::size_t>(list.columnCount()) * 8);
    for (int column = 0; column < list.columnCount(); ++column) {
        out += column ? "\t" : "";
        out += utf8(list.columnTitle(column));
    }
    out += '\n';
    for (int row = 0; row < list.rowCount(); ++row) {
        for (int column = 0; column < list.columnCount(); ++column) {
            out += column ? "\t" : "";
            const std::string_view gbk = list.cellText(row, column);
            // Converted straight onto the output; only a cell that needs escaping takes a detour.
            const std::size_t start = out.size();
            text::appendGb18030AsUtf8Lossy(out, gbk);
            if (std::string_view(out).substr(start).find_first_of("\t\r\n\\") != std::string_view::npos) {
                const std::string cell = out.substr(start);
                out.resize(start);
                out += escapeForLine(cell);
            }
        }
        out += '\n';
    }
    return out;
}

std::string summaryAsText(const std::string& summaryGbk) {
    std::string out = utf8(summaryGbk);
    std::string lf;
    lf.reserve(out.size());
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (out[i] == '\r' && i + 1 < out.size() && out[i + 1] == '\n') {
            continue;
        }
        lf += out[i];
    }
    return lf;
}

int runDivide(const DivideOptions& options, const std::filesystem::path& programDirectory, std::ostream& out,
              std::ostream& err) {
    // A class count nobody means is refused before anything is read or written.
    if (const std::int32_t classes = text::toInteger(options.classes); classes > division::kMaxClassCount) {
        err << utf8(division::classCountRefusal(classes)) << '\n';
        return kFailure;
    }
    if (!namedRulesReadable(options.overrideFile, err)) {
        return kFailure;
    }
    std::optional<std::filesystem::path> roster = options.roster;
    bool temporaryRoster = false;
    // The roster is read before anything is touched: the import command would empty the roster
    // table before its window finds the workbook unreadable. The window is handed this read.
    std::optional<import::StampedWorkbook> read;
    if (roster) {
        std::error_code statusError;
        const auto status = std::filesystem::status(*roster, statusError);
        if (status.type() == std::filesystem::file_type::not_found) {
            err << "quorvel-cli: no such roster file: " << core::utf8FromPath(*roster) << '\n';
            return kFailure;
        }
        if (statusError) {
            err << "quorvel-cli: cannot reach the roster " << core::utf8FromPath(*roster) << ": "
                << statusError.message() << '\n';
            return kFailure;
        }
        if (std::filesystem::is_directory(status)) {
            err << "quorvel-cli: the roster is a directory, not a workbook: " << core::utf8FromPath(*roster) << '\n';
            return kFailure;
        }
        read = import::readStampedWorkbook(*roster);
        if (!read->result.ok()) {
            err << "quorvel-cli: " << oneLine(read->result.message) << '\n';
            return kFailure;
        }
    }

    // The chosen columns are checked against the titles the window will list, before anything is touched.
    import::ColumnMapping mapping;
    if (!options.columns.columns.empty() || options.columns.totalFromScores) {
        const std::vector<std::string> titles = import::columnTitlesOf(
            read ? read->result : workbook::readWorkbookBytes(workbook::rosterTemplateImage(), "template.xls"));
        import::ResolvedMapping resolved = import::resolveColumnRequest(titles, options.columns);
        if (!resolved.error.empty()) {
            err << "quorvel-cli: " << oneLine(resolved.error) << '\n';
            return kFailure;
        }
        mapping = resolved.mapping;
    }

    std::error_code error;
    const core::DataFolderChoice choice = core::chooseDataFolder(programDirectory, options.dataDirectory);
    if (choice.folder.empty()) {
        err << "quorvel-cli: " << choice.error << '\n';
        return kFailure;
    }
    const std::filesystem::path& dataDirectory = choice.folder;
    if (const std::string failure = core::createDataFolder(dataDirectory); !failure.empty()) {
        err << "quorvel-cli: " << failure << '\n';
        return kFailure;
    }

    const tables::DataPaths paths{dataDirectory};
    const tables::DataFilesReport created =
        tables::createMissingDataFiles(paths, [] { return workbook::rosterTemplateImage(); });
    for (const std::string& failure : created.failures) {
        err << "quorvel-cli: " << oneLine(failure) << '\n';
    }
    if (!created.failures.empty()) {
        return kFailure;
    }
    tables::TableStore store;

    if (!roster) {
        roster = writeTemplateRoster(dataDirectory, err);
        if (!roster) {
            return kFailure;
        }
        temporaryRoster = true;
    }

    core::MainWindowState window;
    DivideDesktop desktop(err);
    BatchImportHost importHost(*roster, std::move(read), mapping);
    core::CommandContext context{
        window, desktop, store, paths, options.overrideFile.value_or(rules::defaultRulesFile()), &importHost, false};

    const core::Outcome imported = import::runImportCommand(context);
    if (temporaryRoster) {
        std::filesystem::remove(*roster, error);
    }
    if (!importHost.workbookError.empty()) {
        err << "quorvel-cli: " << oneLine(importHost.workbookError) << '\n';
        return kFailure;
    }
    // The import command has run the roster check already, and held its message when it found
    // anything. Only then is it run again for the lines: on a clean roster of 100,000 students a
    // second pass would cost as much as the staging.
    import::RosterFindings findings;
    findings.checked = true;
    if (imported.isDone() && (desktop.holdsAny() || options.strict)) {
        findings = import::checkRoster(store, context.paths, window.missingRosterColumns);
    }
    desktop.releaseHeld(imported.isDone() ? import::rosterCheckMessage(findings) : std::string());
    if (!imported.isDone()) {
        return notDone(imported, err, "nothing was staged or divided");
    }

    for (const std::string& line : import::rosterFindingLines(findings)) {
        err << utf8(line) << '\n';
    }
    if (!findings.checked) {
        err << "quorvel-cli: the roster check cannot read the tables: " << findings.error << '\n';
    }
    if (options.strict && (findings.any() || !findings.checked)) {
        err << "quorvel-cli: --strict: the roster check "
            << (findings.checked ? "found " + std::to_string(findings.findings.size()) + " problem(s)"
                                 : std::string("could not run"))
            << "; nothing divided\n";
        return kFailure;
    }

    desktop.inputAnswers.push_back(text::utf8ToGb18030(options.classes).value_or("2"));
    division::BalanceOptions balance;
    balance.drawNumber = options.drawNumber;
    const core::Outcome divided = options.method == DivideOptions::Method::Balanced
                                      ? division::runBalancedDivision(context, balance)
                                      : division::runDivisionCommand(context);
    if (!divided.isDone()) {
        return notDone(divided, err, "nothing was divided, the division table keeps the earlier division");
    }
    if (const int moved = applyMoves(context, options.moves, err); moved != kSuccess) {
        return moved;
    }
    if (options.viewClass) {
        desktop.inputAnswers.push_back(*options.viewClass);
        if (const core::Outcome viewed = exporting::runClassChoiceCommand(context); !viewed.isDone()) {
            return notDone(viewed, err, "no class shown");
        }
    }
    // A table whose write-back failed keeps its old content, which the lists were then reloaded from.
    for (const std::string& lost : store.lostChanges()) {
        err << "quorvel-cli: " << oneLine(lost) << '\n';
    }
    if (!store.lostChanges().empty()) {
        return kFailure;
    }

    // Both exports or neither: each workbook is checked against its target before the first file
    // is written, so a class export that cannot be made leaves no division export behind. (The
    // first is checked by its own save before anything is written; its folder is checked here.)
    std::vector<std::pair<std::filesystem::path, workbook::OutWorkbook>> exports;
    for (const auto& [file, list] :
         {std::pair{options.exportFile, &window.divisionList}, std::pair{options.exportClassFile, &window.classList}}) {
        if (file) {
            exports.emplace_back(*file, exporting::listWorkbook(*list));
            const workbook::WriteResult refused = checkExport(exports.back().second, *file, exports.size() > 1);
            if (!refused.ok()) {
                err << oneLine(workbook::describe(refused)) << '\n';
                return kFailure;
            }
        }
    }
    // The class lists: their folders are checked with the others, before anything is written.
    const std::pair<const std::optional<std::filesystem::path>*, exporting::ExportFormat> classOutputs[] = {
        {&options.exportClassesFile, exporting::ExportFormat::ClassWorkbook},
        {&options.pdfFile, exporting::ExportFormat::ClassListPdf}};
    for (const auto& [file, format] : classOutputs) {
        if (*file) {
            if (const workbook::WriteResult refused = checkExport({}, **file, false); !refused.ok()) {
                err << oneLine(workbook::describe(refused)) << '\n';
                return kFailure;
            }
        }
    }
    for (const auto& [file, book] : exports) {
        const workbook::WriteResult result = workbook::saveWorkbook(book, file);
        if (!result.ok()) {
            err << oneLine(workbook::describe(result)) << '\n';
            return kFailure;
        }
    }

    for (const auto& [file, format] : classOutputs) {
        if (*file) {
            if (const std::string failed = exporting::exportClassLists(context, format, **file); !failed.empty()) {
                err << oneLine(utf8(failed)) << '\n';
                return kFailure;
            }
        }
    }

    out << listAsTsv(window.divisionList) << '\n' << summaryAsText(window.summaryBox.text());
    if (options.viewClass) {
        out << '\n' << listAsTsv(window.classList);
    }
    out.flush();
    if (!out) {
        err << "quorvel-cli: cannot write the division to standard output\n";
        return kFailure;
    }
    return kSuccess;
}

int runRules(const std::optional<std::filesystem::path>& rulesFile, std::ostream& out, std::ostream& err) {
    if (!namedRulesReadable(rulesFile, err)) {
        return kFailure;
    }
    const std::filesystem::path file = rulesFile.value_or(rules::defaultRulesFile());
    std::error_code error;
    out << "file\t" << escapeForLine(core::utf8FromPath(file))
        << (std::filesystem::exists(file, error) ? "" : "\tabsent") << '\n';
    const rules::DivisionRules rules = rules::readRules(file);
    for (const rules::Lock& lock : rules.locks) {
        out << "lock\t" << cell(lock.key) << '\t' << cell(lock.number) << '\t' << lock.classNumber << '\n';
    }
    for (const auto& [kind, groups] :
         {std::pair{"together", &rules.groups.together}, std::pair{"apart", &rules.groups.apart}}) {
        for (const rules::StudentGroup& group : *groups) {
            std::string numbers;
            for (const std::string& number : group.numbers) {
                numbers += (numbers.empty() ? "" : ",") + number;
            }
            out << kind << '\t' << cell(group.key) << '\t' << cell(numbers) << '\n';
        }
    }
    out.flush();
    if (!out) {
        err << "quorvel-cli: cannot write the rules to standard output\n";
        return kFailure;
    }
    return kSuccess;
}

int runCommandLine(const std::vector<std::string>& arguments, const std::filesystem::path& programDirectory,
                   std::ostream& out, std::ostream& err) {
    const ParsedArguments parsed = parseArguments(arguments);
    if (!parsed.error.empty()) {
        err << "quorvel-cli: " << parsed.error << " (see quorvel-cli --help)\n";
        return kUsage;
    }
    // The last line of defence: whatever escapes the routines (a roster too large for memory, a
    // file-system call that throws) ends the run with one line, never an abort with a trace.
    try {
        switch (parsed.command) {
            case ParsedArguments::Command::Help:
                out << usageText();
                return kSuccess;
            case ParsedArguments::Command::Version:
                out << "quorvel-cli " << QUORVEL_VERSION << '\n';
                return kSuccess;
            case ParsedArguments::Command::Divide:
                return runDivide(parsed.divide, programDirectory, out, err);
            case ParsedArguments::Command::Read:
                return runRead(parsed.read, out, err);
            case ParsedArguments::Command::Rules:
                return runRules(parsed.divide.overrideFile, out, err);
        }
    } catch (const std::exception& exception) {
        err << "quorvel-cli: " << oneLine(exception.what()) << '\n';
        return kFailure;
    }
    return kUsage;
}

}  // namespace quorvel::batch
