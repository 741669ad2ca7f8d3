#include "cli/DivideCommand.h"

#include <cstdint>
#include <fstream>
#include <system_error>
#include <tuple>

#include "cli/BatchDesktop.h"
#include "cli/ExitStatus.h"
#include "cli/Output.h"
#include "cli/RecordSteps.h"
#include "cli/RulesCommand.h"
#include "core/CommandContext.h"
#include "core/DataFolder.h"
#include "core/Paths.h"
#include "division/DivisionSteps.h"
#include "division/PlainDivision.h"
#include "division/adjust/Adjustment.h"
#include "division/balanced/Command.h"
#include "division/balanced/PlacementHelper.h"
#include "export/ClassExports.h"
#include "export/ClassView.h"
#include "export/TeacherDrawCommand.h"
#include "export/WorkbookExport.h"
#include "import/ImportWindow.h"
#include "import/RosterCheck.h"
#include "import/Staging.h"
#include "rules/RulesFile.h"
#include "tables/DataFiles.h"
#include "text/Convert.h"
#include "text/Gb18030.h"
#include "workbook/read/WorkbookReader.h"
#include "workbook/write/Validate.h"
#include "workbook/write/WorkbookWriter.h"

namespace quorvel::batch {
namespace {

// The import window, driven as a user would: choose the workbook (every column checked), start.
class BatchImportHost : public core::ImportWindowHost {
public:
    // `read`: the roster as read before the import command ran, used while the file is unchanged.
    // `choices`: the columns chosen for fields the titles do not name and the kinds chosen for extra
    // columns, resolved against this roster.
    BatchImportHost(std::filesystem::path roster, std::optional<import::StampedWorkbook> read,
                    import::ResolvedMapping choices)
        : m_roster(std::move(roster)), m_read(std::move(read)), m_choices(std::move(choices)) {}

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
        window.columnMapping = m_choices.mapping;
        // As the person switches them in the column list: after the titles are read, which finds the kinds.
        for (const import::ColumnKind& chosen : m_choices.kinds) {
            window.setColumnKind(chosen.column, chosen.kind);
        }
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
    import::ResolvedMapping m_choices;
};

// The user of a divide. The roster check's message box is held back: its findings go to standard
// error one a line once the import is over, and the grouped message would only repeat them.
class DivideDesktop : public BatchDesktop {
public:
    explicit DivideDesktop(std::ostream& messages) : BatchDesktop(&messages), m_messages(messages) {}

    bool messageBox(std::string_view message, std::string_view title, ui::MessageButtons buttons) override {
        if (title == import::rosterCheckTitle()) {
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

// Each step below either does its part or writes one line on `err` and returns false (nullopt);
// the run then ends with kFailure.

// A class count nobody means is refused before anything is read or written.
bool classCountAcceptable(const std::string& classes, std::ostream& err) {
    if (const std::int32_t count = text::toInteger(classes); count > division::kMaxClassCount) {
        err << utf8(division::classCountRefusal(count)) << '\n';
        return false;
    }
    return true;
}

// The roster is read before anything is touched: the import command would empty the roster table
// before its window finds the workbook unreadable. The window is handed this read.
std::optional<import::StampedWorkbook> readRoster(const std::filesystem::path& roster, std::ostream& err) {
    std::error_code statusError;
    const auto status = std::filesystem::status(roster, statusError);
    if (status.type() == std::filesystem::file_type::not_found) {
        err << "quorvel-cli: no such roster file: " << core::utf8FromPath(roster) << '\n';
        return std::nullopt;
    }
    if (statusError) {
        err << "quorvel-cli: cannot reach the roster " << core::utf8FromPath(roster) << ": " << statusError.message()
            << '\n';
        return std::nullopt;
    }
    if (std::filesystem::is_directory(status)) {
        err << "quorvel-cli: the roster is a directory, not a workbook: " << core::utf8FromPath(roster) << '\n';
        return std::nullopt;
    }
    import::StampedWorkbook read = import::readStampedWorkbook(roster);
    if (!read.result.ok()) {
        err << "quorvel-cli: " << oneLine(read.result.message) << '\n';
        return std::nullopt;
    }
    return read;
}

// The chosen columns and kinds, checked against the titles the window will list (of `read`, else of
// the template roster), before anything is touched.
std::optional<import::ResolvedMapping> chosenColumns(const import::ColumnRequest& request,
                                                     const std::optional<import::StampedWorkbook>& read,
                                                     std::ostream& err) {
    if (request.columns.empty() && !request.totalFromScores && request.kinds.empty()) {
        return import::ResolvedMapping();
    }
    const std::vector<std::string> titles = import::columnTitlesOf(
        read ? read->result : workbook::readWorkbookBytes(workbook::rosterTemplateImage(), "template.xls"));
    import::ResolvedMapping resolved = import::resolveColumnRequest(titles, request);
    if (!resolved.error.empty()) {
        err << "quorvel-cli: " << oneLine(resolved.error) << '\n';
        return std::nullopt;
    }
    return resolved;
}

// The data folder, created with its missing tables as the window's start-up would.
std::optional<std::filesystem::path> preparedDataFolder(const std::filesystem::path& programDirectory,
                                                        const std::optional<std::filesystem::path>& named,
                                                        std::ostream& err) {
    const core::DataFolderChoice choice = core::chooseDataFolder(programDirectory, named);
    if (choice.folder.empty()) {
        err << "quorvel-cli: " << choice.error << '\n';
        return std::nullopt;
    }
    if (const std::string failure = core::createDataFolder(choice.folder); !failure.empty()) {
        err << "quorvel-cli: " << failure << '\n';
        return std::nullopt;
    }
    const tables::DataFilesReport created = tables::createMissingDataFiles(
        tables::DataPaths{choice.folder}, [] { return workbook::rosterTemplateImage(); });
    for (const std::string& failure : created.failures) {
        err << "quorvel-cli: " << oneLine(failure) << '\n';
    }
    if (!created.failures.empty()) {
        return std::nullopt;
    }
    return choice.folder;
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

// After the import command: the reader's reason when the roster could not be read, the roster
// check's findings one a line, and with `strict` the stop when it found anything.
bool rosterImported(const core::Outcome& imported, const BatchImportHost& importHost, DivideDesktop& desktop,
                    core::CommandContext& context, bool strict, std::ostream& err) {
    if (!importHost.workbookError.empty()) {
        err << "quorvel-cli: " << oneLine(importHost.workbookError) << '\n';
        return false;
    }
    // The import command has run the roster check already, and held its message when it found
    // anything. Only then is it run again for the lines: on a clean roster of 100,000 students a
    // second pass would cost as much as the staging.
    import::RosterFindings findings;
    findings.checked = true;
    if (imported.isDone() && (desktop.holdsAny() || strict)) {
        findings = import::checkRoster(context.store, context.paths, context.window.missingRosterColumns);
    }
    desktop.releaseHeld(imported.isDone() ? import::rosterCheckMessage(findings) : std::string());
    if (!imported.isDone()) {
        notDone(imported, err, "nothing was staged or divided");
        return false;
    }
    for (const std::string& line : import::rosterFindingLines(findings)) {
        err << utf8(line) << '\n';
    }
    if (!findings.checked) {
        err << "quorvel-cli: the roster check cannot read the tables: " << findings.error << '\n';
    }
    if (strict && (findings.any() || !findings.checked)) {
        err << "quorvel-cli: --strict: the roster check "
            << (findings.checked ? "found " + std::to_string(findings.findings.size()) + " problem(s)"
                                 : std::string("could not run"))
            << "; nothing divided\n";
        return false;
    }
    return true;
}

// The extra columns and class sizes asked for the balanced division (--balance, --spread, --size).
division::BalanceRequest balanceRequestOf(const DivideOptions& options) {
    division::BalanceRequest request;
    request.items = {options.balanceSubjects, options.spreadCategories};
    for (const DivideOptions::ClassSize& size : options.classSizes) {
        request.classSizes.emplace_back(size.classNumber, size.students);
    }
    return request;
}

// The division of the chosen method, for the class count as typed; `unmetRules` counts the rules a
// balanced division could not meet.
bool divided(core::CommandContext& context, const DivideOptions& options, std::size_t& unmetRules,
             std::ostream& err) {
    const std::string classes = text::utf8ToGb18030(options.classes).value_or("2");
    division::BalanceOptions balance;
    balance.drawNumber = options.drawNumber;
    const division::BalanceRequest request = balanceRequestOf(options);
    std::vector<division::RuleIssue> issues;
    const core::Outcome outcome = options.method == DivideOptions::Method::Balanced
                                      ? division::divideBalancedInto(context, classes, balance, &issues, request)
                                      : division::divideInto(context, classes);
    unmetRules = division::unmetRuleCount(issues);
    if (!outcome.isDone()) {
        notDone(outcome, err, "nothing was divided, and no earlier division is shown or exported");
        return false;
    }
    return true;
}

// The --move options, after the division: every one is checked (a 学号 that names a student, a class
// of the division) before the first is made, so a refused one leaves the division as it was made.
bool movesApplied(core::CommandContext& context, const std::vector<DivideOptions::Move>& moves, std::ostream& err) {
    if (moves.empty()) {
        return true;
    }
    std::vector<division::StudentCells> records;
    if (const core::Outcome read = division::readDivisionRecords(context, records); !read.isDone()) {
        notDone(read, err, "nothing was moved");
        return false;
    }
    std::vector<std::vector<std::int32_t>> students;
    for (const auto& move : moves) {
        const std::string number = text::utf8ToGb18030(move.number).value_or(std::string());
        students.push_back(division::recordsWithNumber(records, number));
        const std::int32_t to = text::toInteger(move.classNumber);
        const std::string option = "--move " + move.number + "=" + move.classNumber;
        if (students.back().empty()) {
            err << "quorvel-cli: " << option << ": no student has the 学号 " << move.number << '\n';
            return false;
        }
        if (to < 1 || to > context.window.classCount) {
            err << "quorvel-cli: " << option << ": " << utf8(text::gbk("您输入的班级数字超出了分班范围！")) << " (1-"
                << context.window.classCount << ")\n";
            return false;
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
            notDone(moved, err, "the division table keeps the moves before this one");
            return false;
        }
        for (const std::int32_t record : moving) {
            records[static_cast<std::size_t>(record)][6] = classText;
        }
    }
    return true;
}

// --rebalance: after the moves, the balanced division again with every moved student held where it
// was put; one line on standard error says what changed.
bool rebalanced(core::CommandContext& context, const DivideOptions& options, std::size_t& unmetRules,
                std::ostream& err) {
    if (!options.rebalance) {
        return true;
    }
    std::vector<division::StudentCells> records;
    if (const core::Outcome read = division::readDivisionRecords(context, records); !read.isDone()) {
        notDone(read, err, "nothing was rebalanced");
        return false;
    }
    std::vector<std::int32_t> pinned(records.size(), 0);
    for (const DivideOptions::Move& move : options.moves) {
        const std::string number = text::utf8ToGb18030(move.number).value_or(std::string());
        for (const std::int32_t record : division::recordsWithNumber(records, number)) {
            pinned[static_cast<std::size_t>(record)] = text::toInteger(records[static_cast<std::size_t>(record)][6]);
        }
    }
    division::BalanceOptions balance;
    balance.drawNumber = options.drawNumber;
    const division::BalanceRequest request = balanceRequestOf(options);
    division::RebalanceReport report;
    std::vector<division::RuleIssue> issues;
    if (const core::Outcome done = division::rebalanceAround(context, pinned, balance, request, report, &issues);
        !done.isDone()) {
        notDone(done, err, "the division keeps the moves");
        return false;
    }
    unmetRules = division::unmetRuleCount(issues);
    err << "quorvel-cli: --rebalance: " << report.pinned << " student(s) held where they were put, " << report.moved
        << " other(s) moved; before: " << utf8(division::balanceSpreadsText(report.before))
        << "; after: " << utf8(division::balanceSpreadsText(report.after))
        << '\n';
    return true;
}

// --view: the class shown as the class choice command shows it, for the class as typed.
bool classViewed(core::CommandContext& context, const std::optional<std::string>& viewClass, std::ostream& err) {
    if (!viewClass) {
        return true;
    }
    if (const core::Outcome viewed = exporting::showClass(context, viewClass); !viewed.isDone()) {
        notDone(viewed, err, "no class shown");
        return false;
    }
    return true;
}

// A table whose write-back failed keeps its old content, which the lists were then reloaded from.
bool tablesWritten(const tables::TableStore& store, std::ostream& err) {
    for (const std::string& lost : store.lostChanges()) {
        err << "quorvel-cli: " << oneLine(lost) << '\n';
    }
    return store.lostChanges().empty();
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

// Every export asked for, all or none: each workbook is checked against its target before the first
// file is written, so a class export that cannot be made leaves no division export behind. (The
// first is checked by its own save before anything is written; its folder is checked here.)
bool exportsWritten(const DivideOptions& options, core::CommandContext& context, std::ostream& err) {
    std::vector<std::pair<std::filesystem::path, workbook::OutWorkbook>> exports;
    for (const auto& [file, list, option] :
         {std::tuple{options.exportFile, &context.window.divisionList, "--export: the division"},
          std::tuple{options.exportClassFile, &context.window.classList, "--export-class: the class"}}) {
        if (file && list->rowCount() == 0) {
            // An empty workbook would look like an export that worked.
            err << "quorvel-cli: " << option << " has no students; nothing exported\n";
            return false;
        }
        if (file) {
            exports.emplace_back(*file, exporting::listWorkbookFor(*list, *file));
            const workbook::WriteResult refused = checkExport(exports.back().second, *file, exports.size() > 1);
            if (!refused.ok()) {
                err << oneLine(workbook::describe(refused)) << '\n';
                return false;
            }
        }
    }
    // The class lists: their folders are checked with the others, before anything is written.
    const std::pair<const std::optional<std::filesystem::path>*, exporting::ExportFormat> classOutputs[] = {
        {&options.exportClassesFile, exporting::ExportFormat::ClassWorkbook},
        {&options.pdfFile, exporting::ExportFormat::ClassListPdf}};
    // So are those of the record and the list for posting, written after these (RecordSteps.h).
    for (const std::optional<std::filesystem::path>* file :
         {classOutputs[0].first, classOutputs[1].first, &options.recordFile, &options.publicListFile}) {
        if (*file) {
            if (const workbook::WriteResult refused = checkExport({}, **file, false); !refused.ok()) {
                err << oneLine(workbook::describe(refused)) << '\n';
                return false;
            }
        }
    }
    for (const auto& [file, book] : exports) {
        if (const workbook::WriteResult result = workbook::saveWorkbook(book, file); !result.ok()) {
            err << oneLine(workbook::describe(result)) << '\n';
            return false;
        }
    }
    for (const auto& [file, format] : classOutputs) {
        if (*file) {
            if (const std::string failed = exporting::exportClassLists(context, format, **file); !failed.empty()) {
                err << oneLine(utf8(failed)) << '\n';
                return false;
            }
        }
    }
    return true;
}

// --suggest: after the division as printed, a blank line and the proposals as tab-separated lines:
// a title line, the balance as it is ("当前"), then per proposal its rank, the partner's 学号 and name
// and the balance after the swap.
std::string suggestionLines(const division::SwapSuggestions& suggested) {
    const ui::ChoiceTable table = division::proposalTable(suggested);
    std::string lines;
    for (const auto* row : {&table.headers, &table.shownRow}) {
        for (std::size_t k = 0; k < row->size(); ++k) {
            lines += (k ? "\t" : "") + oneLine(utf8((*row)[k]));
        }
        lines += '\n';
    }
    for (const std::vector<std::string>& row : table.rows) {
        for (std::size_t k = 0; k < row.size(); ++k) {
            lines += (k ? "\t" : "") + oneLine(utf8(row[k]));
        }
        lines += '\n';
    }
    return lines;
}

// --suggest: the placement helper's proposals for the division as it now is.
bool suggestionMade(core::CommandContext& context, const DivideOptions::Move& suggestion,
                    division::SwapSuggestions& suggested, std::ostream& err) {
    const std::string number = text::utf8ToGb18030(suggestion.number).value_or(std::string());
    const core::Outcome asked =
        division::suggestSwaps(context, number, text::toInteger(suggestion.classNumber), suggested);
    if (!asked.isDone()) {
        notDone(asked, err, "no proposal printed");
        return false;
    }
    return true;
}

// `teacherLine`, when not empty, follows the summary's own lines (UTF-8, without its line end).
int printDivision(const core::MainWindowState& window, bool withClass, const std::string& teacherLine,
                  std::ostream& out, std::ostream& err) {
    out << listAsTsv(window.divisionList) << '\n' << summaryAsText(window.summaryBox.text());
    if (!teacherLine.empty()) {
        out << teacherLine << '\n';
    }
    if (withClass) {
        out << '\n' << listAsTsv(window.classList);
    }
    out.flush();
    if (!out) {
        err << "quorvel-cli: cannot write the division to standard output\n";
        return kFailure;
    }
    return kSuccess;
}

}  // namespace

int runDivision(const DivideOptions& options, const std::filesystem::path& programDirectory, std::ostream& err,
                RunUntil until, const AfterRun& then, const std::optional<core::HeadTeacherDraw>& headTeachers) {
    if (!classCountAcceptable(options.classes, err) || !namedRulesReadable(options.rulesFile, err)) {
        return kFailure;
    }
    std::optional<import::StampedWorkbook> read;
    if (options.roster && !(read = readRoster(*options.roster, err))) {
        return kFailure;
    }
    std::optional<import::ResolvedMapping> choices = chosenColumns(options.columns, read, err);
    if (!choices) {
        return kFailure;
    }
    const std::optional<std::filesystem::path> dataDirectory =
        preparedDataFolder(programDirectory, options.dataDirectory, err);
    if (!dataDirectory) {
        return kFailure;
    }
    const bool temporaryRoster = !options.roster;
    const std::optional<std::filesystem::path> roster =
        temporaryRoster ? writeTemplateRoster(*dataDirectory, err) : options.roster;
    if (!roster) {
        return kFailure;
    }

    const tables::DataPaths paths{*dataDirectory};
    tables::TableStore store;
    core::MainWindowState window;
    DivideDesktop desktop(err);
    BatchImportHost importHost(*roster, std::move(read), std::move(*choices));
    core::CommandContext context{
        window, desktop, store, paths, options.rulesFile.value_or(rules::defaultRulesFile()), &importHost, false};

    const core::Outcome imported = import::runImportCommand(context);
    if (temporaryRoster) {
        std::error_code error;
        std::filesystem::remove(*roster, error);
    }
    if (!rosterImported(imported, importHost, desktop, context, options.strict, err)) {
        return kFailure;
    }
    if (until == RunUntil::Imported) {
        return then(context, 0);
    }
    std::size_t unmetRules = 0;
    const auto teachersDrawn = [&] {
        context.window.divisionSettings.headTeachers = headTeachers;
        return true;
    };
    if (!divided(context, options, unmetRules, err) || !movesApplied(context, options.moves, err) ||
        !rebalanced(context, options, unmetRules, err) || !teachersDrawn() ||
        !classViewed(context, options.viewClass, err) ||
        !tablesWritten(store, err) || !exportsWritten(options, context, err)) {
        return kFailure;
    }
    return then(context, unmetRules);
}

int runDivide(const DivideOptions& options, const std::filesystem::path& programDirectory, std::ostream& out,
              std::ostream& err) {
    std::optional<TeacherList> teachers;
    if (options.teachersFile && !(teachers = teachersFor(options, err))) {
        return kFailure;
    }
    return runDivision(options, programDirectory, err, RunUntil::Divided,
                       [&](core::CommandContext& context, std::size_t unmetRules) -> int {
                           const std::optional<RunFingerprints> fingerprints =
                               fingerprintsTold(context, options.recordFile || options.publicListFile, err);
                           if (!fingerprints || !afterDivision(options, context, *fingerprints, teachers, err)) {
                               return kFailure;
                           }
                           division::SwapSuggestions suggested;
                           if (options.suggestion && !suggestionMade(context, *options.suggestion, suggested, err)) {
                               return kFailure;
                           }
                           int printed = printDivision(context.window, options.viewClass.has_value(),
                                                       teachers ? teachers->line : std::string(), out, err);
                           if (printed == kSuccess && options.suggestion) {
                               out << '\n' << suggestionLines(suggested);
                               out.flush();
                               printed = out ? kSuccess : kFailure;
                           }
                           if (printed == kSuccess && options.strict && unmetRules > 0) {
                               // The division is written and shown as made; the run still tells a script it is
                               // not what was asked.
                               err << "quorvel-cli: --strict: " << unmetRules << " rule(s) not met, see the summary\n";
                               return kFailure;
                           }
                           return printed;
                       },
                       teachers ? std::optional(exporting::headTeacherDraw(teachers->names, teachers->drawNumber))
                                : std::nullopt);
}

}  // namespace quorvel::batch
