/*
 * Surrounds a division with what lets it be checked afterwards. The fingerprints come from the
 * staged roster and the rules file, the head-teacher draw from a list of its own, and both are
 * passed as finished values to the steps after the division, which do not work them out again.
 * Those steps gather the options, these values and the list on show into one record, and write it
 * before the list for posting. Table text is GBK and the record's text UTF-8, so titles are
 * converted on the way.
 */
#include "cli/RecordSteps.h"

#include "cli/Output.h"
#include "export/PublicList.h"
#include "record/Fingerprints.h"
#include "record/TeacherDraw.h"
#include "rules/DivisionRules.h"
#include "tables/ExtraTable.h"
#include "text/Convert.h"
#include "text/Gb18030.h"

#ifndef QUORVEL_VERSION
// Stands in when the build defines no version; the record then gives "0" as its program version.
#define QUORVEL_VERSION "0"
#endif

namespace quorvel::batch {

// Reads the roster from the staging list, so the import must have filled it before this is called.
std::optional<RunFingerprints> takeFingerprints(core::CommandContext& context, std::string& error) {
    RunFingerprints fingerprints;
    fingerprints.rosterRows = static_cast<std::size_t>(context.window.stagingList.rowCount());
    // The lines are kept as well as hashed, so the record lists exactly the rules its fingerprint
    // was taken from.
    fingerprints.ruleLines = record::ruleLines(rules::readRules(context.rulesFile));
    const auto roster = record::rosterFingerprint(context.window.stagingList, context.paths, error);
    // The rules are hashed only once the roster's fingerprint exists. So `error` still holds the
    // roster's reason when that step failed, and the one test of `rules` below covers both
    // failures.
    const auto rules =
        roster ? record::fingerprintOf(record::rulesCanonicalForm(fingerprints.ruleLines), error) : std::nullopt;
    if (!rules) {
        return std::nullopt;
    }
    fingerprints.roster = *roster;
    fingerprints.rules = *rules;
    return fingerprints;
}

std::optional<RunFingerprints> fingerprintsTold(core::CommandContext& context, bool required, std::ostream& err) {
    std::string error;
    std::optional<RunFingerprints> fingerprints = takeFingerprints(context, error);
    if (!fingerprints) {
        err << "quorvel-cli: no fingerprints: " << oneLine(error) << '\n';
        // Without `required` the caller gets a filled optional whose texts are empty and whose row
        // count is 0, so nullopt here means only that the run must stop.
        return required ? std::nullopt : std::optional(RunFingerprints{});
    }
    err << "名册指纹：" << fingerprints->roster << "（" << fingerprints->rosterRows << "人）\n";
    err << "规则指纹：" << fingerprints->rules << '\n';
    return fingerprints;
}

// `teachersFile` must be set, as it is dereferenced untested. The checks run from the file itself,
// to repeated names, to the count against the classes, and the first to fail gives the one line;
// nothing is drawn until all three pass.
std::optional<TeacherList> teachersFor(const DivideOptions& options, std::ostream& err) {
    std::string error;
    std::optional<std::vector<std::string>> names = record::readTeachers(*options.teachersFile, error);
    if (!names) {
        err << "quorvel-cli: " << oneLine(error) << '\n';
        return std::nullopt;
    }
    if (const std::string duplicate = record::duplicateTeacherRefusal(*names); !duplicate.empty()) {
        err << "quorvel-cli: " << duplicate << "，没有分班\n";
        return std::nullopt;
    }
    // The class count is still the text typed, so it is converted and read as a number here; text
    // that cannot be converted is read as it stands.
    const std::int32_t classCount = text::toInteger(text::utf8ToGb18030(options.classes).value_or(options.classes));
    if (const std::string refused = record::teacherCountRefusal(names->size(), classCount); !refused.empty()) {
        err << "quorvel-cli: " << refused << '\n';
        return std::nullopt;
    }
    TeacherList list;
    list.drawNumber = options.teacherDrawNumber.value_or(0);
    list.assignments = record::drawTeachers(*names, list.drawNumber);
    list.line = record::teacherLine(list.assignments);
    // Moved last, because the count check and the draw above still read `names`.
    list.names = std::move(*names);
    return list;
}

namespace {

// Keeps an absent list apart from an empty one: nullopt means every extra column takes part, while
// an empty list means none was chosen, and the record must not confuse the two.
std::optional<std::vector<std::string>> utf8Titles(const std::optional<std::vector<std::string>>& gbkTitles) {
    if (!gbkTitles) {
        return std::nullopt;
    }
    std::vector<std::string> titles;
    for (const std::string& title : *gbkTitles) {
        titles.push_back(utf8(title));
    }
    return titles;
}

}  // namespace

// Must run while the finished division is still in the window's division list, since the result is
// read from there. The record is returned even when the result cannot be hashed: its
// `resultFingerprint` is then empty and `error` says why, so the caller has to test that field
// before writing.
record::DivisionRecord recordOf(const DivideOptions& options, const core::CommandContext& context,
                                const RunFingerprints& fingerprints, const std::optional<TeacherList>& teachers,
                                std::string& error) {
    record::DivisionRecord made;
    made.programVersion = QUORVEL_VERSION;
    made.madeAt = record::currentTimeText();
    made.rosterFingerprint = fingerprints.roster;
    made.rosterRows = fingerprints.rosterRows;
    made.rulesFingerprint = fingerprints.rules;
    made.rules = fingerprints.ruleLines;
    made.balanced = options.method == DivideOptions::Method::Balanced;
    made.classes = options.classes;
    for (const auto& [field, title] : options.columns.columns) {
        made.columns.emplace_back(utf8(field), utf8(title));
    }
    made.totalFromScores = options.columns.totalFromScores;
    // The switches the import made, not those asked: a --kind naming the kind the cells suggest anyway
    // switches nothing, and the window's record names only switches too.
    for (const auto& [title, kind] : context.window.importedKindSwitches) {
        made.columnKinds.emplace_back(utf8(title), kind);
    }
    made.balanceSubjects = utf8Titles(options.balanceSubjects);
    made.spreadCategories = utf8Titles(options.spreadCategories);
    for (const DivideOptions::ClassSize& size : options.classSizes) {
        made.classSizes.emplace_back(size.classNumber, size.students);
    }
    made.drawNumber = options.drawNumber;
    // Copied without conversion, unlike the titles above: the numbers of --move are already UTF-8.
    for (const DivideOptions::Move& move : options.moves) {
        made.moves.emplace_back(move.number, move.classNumber);
    }
    // Without a draw these fields keep their defaults, and `afterDivision` looks at
    // `teacherDrawNumber` to decide whether to print the list's fingerprint.
    if (teachers) {
        made.teacherDrawNumber = teachers->drawNumber;
        made.teacherList = teachers->names;
        made.teachers = teachers->assignments;
    }
    made.result = record::resultOf(context.window.divisionList);
    made.resultFingerprint = record::fingerprintOf(record::resultCanonicalForm(made.result), error).value_or("");
    return made;
}

// The record comes first and a failure there returns at once, so the list for posting is not
// attempted; when that list fails instead, the record is already on disk.
bool afterDivision(const DivideOptions& options, core::CommandContext& context, const RunFingerprints& fingerprints,
                   const std::optional<TeacherList>& teachers, std::ostream& err) {
    if (options.recordFile) {
        std::string error;
        record::DivisionRecord made = recordOf(options, context, fingerprints, teachers, error);
        // Tested before the file is touched, so no record is written without the fingerprint of
        // its result.
        if (made.resultFingerprint.empty()) {
            err << "quorvel-cli: no record written: " << error << '\n';
            return false;
        }
        // `recordOf` sets neither the seal nor the teacher list's fingerprint; both are read from
        // `made` only after this call has succeeded, so the lines printing them must stay below
        // it.
        if (const std::string failed = record::writeRecord(*options.recordFile, made); !failed.empty()) {
            err << "quorvel-cli: " << oneLine(failed) << '\n';
            return false;
        }
        if (made.teacherDrawNumber) {
            err << "班主任名单指纹：" << made.teacherListFingerprint << '\n';
        }
        // The seal to announce: whoever holds the record can check it is this one, line for line.
        err << "记录指纹：" << made.seal << '\n';
    }
    if (options.publicListFile) {
        // A reminder only: the list is still written. With no mask it mentions full names and 学号,
        // with --mask number the names alone, and with --mask name nothing is said.
        if (!options.maskNames) {
            err << "quorvel-cli: 提示：没有 --mask name，公示名单上是完整的姓名"
                << (options.maskNumbers ? "" : "和学号") << '\n';
        }
        exporting::PublicListSettings settings;
        settings.maskNames = options.maskNames;
        settings.maskNumbers = options.maskNumbers;
        settings.byClass = options.publicOrderByClass;
        // Empty when `fingerprintsTold` let the run go on without fingerprints.
        settings.rosterFingerprint = fingerprints.roster;
        // Taken from the options rather than from the record, which exists only when --record was
        // given.
        settings.drawNumber = options.drawNumber;
        settings.date = exporting::todayText();
        const workbook::WriteResult written =
            exporting::savePublicList(context.window.divisionList, settings, *options.publicListFile);
        if (!written.ok()) {
            err << oneLine(workbook::describe(written)) << '\n';
            return false;
        }
    }
    return true;
}

}  // namespace quorvel::batch
