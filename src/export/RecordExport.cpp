/*
 * Turns the division held in the window state into two files others can check: a sealed record of
 * how it was made, and a masked list for posting. windowRecord gathers the fingerprints, settings,
 * import choices and head teachers into one record; saveWindowRecord writes it, and
 * saveWindowPublicList takes its own path through savePublicList. Both start from the fingerprint
 * of stagingList, which ties either file to the same roster. The window keeps its texts in GBK
 * while the record holds UTF-8, so titles are converted on the way in and messages on the way out.
 */
#include "export/RecordExport.h"

#include "export/PublicList.h"
#include "record/Fingerprints.h"
#include "rules/DivisionRules.h"
#include "text/Gb18030.h"

#ifndef QUORVEL_VERSION
#define QUORVEL_VERSION "0"
#endif

namespace quorvel::exporting {
namespace {

// The conversion is the lossy one, so a title with bad bytes does not stop the record from being
// made.
std::vector<std::string> utf8Titles(const std::vector<std::string>& gbk) {
    std::vector<std::string> titles;
    for (const std::string& title : gbk) {
        titles.push_back(text::gb18030ToUtf8Lossy(title));
    }
    return titles;
}

std::string gbkOf(const std::string& utf8) { return text::utf8ToGb18030(utf8).value_or(std::string()); }

}  // namespace

std::optional<record::DivisionRecord> windowRecord(core::CommandContext& context, std::string& refusal) {
    const core::MainWindowState& window = context.window;
    if (window.divisionList.rowCount() == 0 || window.classCount == 0) {
        refusal = text::gbk("列表中没有分班结果，没有导出。请先分班。");
        return std::nullopt;
    }
    // The undo history is the test for changes by hand: as long as one can be undone, the record
    // is refused.
    if (window.adjustments.canUndo()) {
        refusal = text::gbk("分班后已手工调整，分班记录只能记下分班时的结果，重新分班后再导出分班记录。");
        return std::nullopt;
    }
    std::string error;
    record::DivisionRecord made;
    const std::optional<std::string> roster = record::rosterFingerprint(window.stagingList, context.paths, error);
    made.rules = record::ruleLines(rules::readRules(context.rulesFile));
    // Each fingerprint is taken only if the one before it succeeded, so `error` still holds the
    // reason of the first failure when it is reported below.
    const std::optional<std::string> rules =
        roster ? record::fingerprintOf(record::rulesCanonicalForm(made.rules), error) : std::nullopt;
    made.result = record::resultOf(window.divisionList);
    const std::optional<std::string> result =
        rules ? record::fingerprintOf(record::resultCanonicalForm(made.result), error) : std::nullopt;
    // A result implies the roster and rules fingerprints too, so this one test covers the three
    // dereferences below.
    if (!result) {
        refusal = gbkOf("无法计算指纹：" + error);
        return std::nullopt;
    }
    made.programVersion = QUORVEL_VERSION;
    made.madeAt = record::currentTimeText();
    made.rosterFingerprint = *roster;
    // Counted in stagingList, the list the fingerprint was taken over, not in divisionList.
    made.rosterRows = static_cast<std::size_t>(window.stagingList.rowCount());
    made.rulesFingerprint = *rules;
    made.resultFingerprint = *result;
    made.classes = std::to_string(window.classCount);
    const core::DivisionSettings& settings = window.divisionSettings;
    made.balanced = settings.balanced;
    // Without balancing these fields keep their defaults, so the record does not claim subjects,
    // sizes or a draw number that played no part.
    if (settings.balanced) {
        made.balanceSubjects = utf8Titles(settings.subjects);
        made.spreadCategories = utf8Titles(settings.categories);
        made.classSizes = settings.classSizes;
        made.drawNumber = settings.drawNumber;
    }
    for (const auto& [field, title] : window.importedColumnChoices) {
        made.columns.emplace_back(text::gb18030ToUtf8Lossy(field), text::gb18030ToUtf8Lossy(title));
    }
    made.totalFromScores = window.importedTotalFromScores;
    for (const auto& [title, kind] : window.importedKindSwitches) {
        made.columnKinds.emplace_back(text::gb18030ToUtf8Lossy(title), kind);
    }
    if (settings.headTeachers) {
        made.teacherDrawNumber = settings.headTeachers->drawNumber;
        made.teacherList = settings.headTeachers->listed;
        for (std::size_t k = 0; k < settings.headTeachers->byClass.size(); ++k) {
            // byClass is indexed from 0 and classes count from 1: byClass[0] is the teacher of
            // class 1.
            made.teachers.push_back({static_cast<std::int32_t>(k + 1), settings.headTeachers->byClass[k]});
        }
    }
    return made;
}

std::string saveWindowRecord(core::CommandContext& context, const std::filesystem::path& target, std::string* seal) {
    std::string refusal;
    std::optional<record::DivisionRecord> made = windowRecord(context, refusal);
    if (!made) {
        return refusal;
    }
    const std::string failed = gbkOf(record::writeRecord(target, *made));
    if (failed.empty() && seal != nullptr) {
        *seal = made->seal;
    }
    return failed;
}

std::string saveWindowPublicList(core::CommandContext& context, const std::filesystem::path& target) {
    const core::MainWindowState& window = context.window;
    if (window.divisionList.rowCount() == 0) {
        return text::gbk("列表中没有分班结果，没有导出。请先分班。");
    }
    std::string error;
    const std::optional<std::string> roster = record::rosterFingerprint(window.stagingList, context.paths, error);
    if (!roster) {
        return gbkOf("无法计算名册指纹：" + error);
    }
    PublicListSettings settings;
    // maskNumbers and byClass stay false, which leaves the 学号 whole and sorts by it.
    settings.maskNames = true;
    settings.rosterFingerprint = *roster;
    settings.drawNumber = window.divisionSettings.drawNumber;
    settings.date = todayText();
    const workbook::WriteResult written = savePublicList(window.divisionList, settings, target);
    return written.ok() ? std::string() : gbkOf(workbook::describe(written));
}

}  // namespace quorvel::exporting
