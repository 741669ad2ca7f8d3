#include "import/Staging.h"

#include <array>
#include <utility>
#include <vector>

#include "core/Paths.h"
#include "division/DivisionSteps.h"
#include "import/ImportWindow.h"
#include "import/RosterCheck.h"
#include "platform/pinyin/Pinyin.h"
#include "text/Convert.h"
#include "text/Gb18030.h"
#include "ui/ReportSort.h"

namespace quorvel::import {
namespace {

// Opens a table for a step, or finds it already open and current. False when neither: the step
// then does nothing rather than work on whatever other table is current.
bool openForStep(tables::TableStore& store, const std::filesystem::path& path) {
    return store.open(path) || store.isCurrent(path);
}

// The staging list's 班级 column stays empty until a division, and the staged roster table is written
// without it. Until then it carries each student's position in the roster table, so that the sort
// takes it along and the extra table can follow the staged order.
constexpr int kRosterPositionColumn = 6;

}  // namespace

bool passesGenderTest(const std::string& genderText, const std::string& gender) {
    return pinyin::soundsLike(gender, genderText);
}

void collectGroup(core::CommandContext& context, const std::string& gender) {
    auto& store = context.store;
    auto& staging = context.window.stagingList;
    const bool opened = openForStep(store, context.paths.roster());
    staging.deleteAllRows();
    if (opened) {
        static const std::string kGenderField = text::gbk("性别");
        const tables::TableData& table = *store.currentData();
        const tables::FieldDef* genderField = table.field(kGenderField);
        // A roster writes its genders a handful of ways: each is compared by sound once, not per student.
        std::vector<std::pair<std::string, bool>> genderSeen;
        const auto isOfGender = [&](const char* record) {
            const std::string genderText = tables::fieldTextIn(record, genderField);
            for (const auto& [seen, passes] : genderSeen) {
                if (seen == genderText) {
                    return passes;
                }
            }
            const bool passes = passesGenderTest(genderText, gender);
            genderSeen.emplace_back(genderText, passes);
            return passes;
        };
        const std::array<const tables::FieldDef*, 6> fields = {table.field(1), table.field(2), table.field(3),
                                                               table.field(4), table.field(5), table.field(6)};
        const bool keepsPositions = !context.window.importedExtras.empty();
        for (std::size_t i = 0; i < table.recordCount(); ++i) {
            const char* record = table.record(i);
            if (!isOfGender(record)) {
                continue;
            }
            const int row = staging.insertRow(staging.rowCount());
            for (int column = 0; column < 6; ++column) {
                staging.setCellText(row, column, tables::fieldTextIn(record, fields[static_cast<std::size_t>(column)]));
            }
            if (keepsPositions) {
                staging.setCellText(row, kRosterPositionColumn, text::fromInteger(static_cast<std::int64_t>(i)));
            }
        }
        store.close();
    }
    if (staging.rowCount() >= 1) {
        ui::reportSort(
            staging, 5,
            ui::SortOptions{.ascending = false, .caseSensitive = std::nullopt, .sortKind = ui::SortKind::Integer},
            context.desktop);
    }
}

namespace {

// Writes the boys (sorted before) and then the girls of the staging list into the staged roster
// table, emptied first, in one write-back: a disk that fills leaves the earlier staging whole, never
// half a roster.
core::Outcome writeStaging(core::CommandContext& context, const ui::ReportList& boys) {
    auto& store = context.store;
    const auto& table = context.paths.staged();
    const auto failed = [&](const char* doing) {
        return core::Outcome::failed(
            {table,
             text::gbk(doing),
             text::gbk("学生已导入名册，但没有写入分班名册，各列表已清空。"),
             store.lastError().empty() ? core::utf8FromPath(table) + ": failed" : store.lastError(),
             {}, {}});
    };
    if (!store.openEmptied(table)) {
        return failed("打开分班名册表");
    }
    static const std::string kFields[6] = {text::gbk("学号"),       text::gbk("姓名"),       text::gbk("性别"),
                                           text::gbk("指标分数一"), text::gbk("指标分数二"), text::gbk("总分")};
    std::array<int, 6> numbers{};
    for (std::size_t column = 0; column < numbers.size(); ++column) {
        numbers[column] = store.fieldNumber(kFields[column]);
    }
    const auto& girls = context.window.stagingList;
    store.reserveRecords(boys.rowCount() + girls.rowCount());
    for (const ui::ReportList* group : {&boys, &girls}) {
        for (int row = 0; row < group->rowCount(); ++row) {
            store.addBlank();
            for (int column = 0; column < 3; ++column) {
                store.writeText(numbers[static_cast<std::size_t>(column)], group->cellText(row, column));
            }
            for (int column = 3; column < 6; ++column) {
                store.writeNumber(numbers[static_cast<std::size_t>(column)],
                                  text::toNumber(group->cellText(row, column)));
            }
        }
    }
    store.close();
    if (!store.lastError().empty()) {
        return failed("写入分班名册表");
    }
    return core::Outcome::done();
}

core::Outcome extrasFailed(core::CommandContext& context, const char* doing, const char* leftAs, std::string reason) {
    return core::Outcome::failed(
        {context.paths.extras(), text::gbk(doing), text::gbk(leftAs), std::move(reason), {}, {}});
}

// The import's extra columns in the staged order (the boys, then the girls of the staging list), each
// row with its 学号, written whole or not at all. Nothing is written for a roster without extra columns.
core::Outcome writeExtras(core::CommandContext& context, const ui::ReportList& boys) {
    const tables::ExtraTable& imported = context.window.importedExtras;
    if (imported.empty()) {
        return core::Outcome::done();
    }
    tables::ExtraTable staged;
    staged.columns = imported.columns;
    const auto& girls = context.window.stagingList;
    staged.numbers.reserve(static_cast<std::size_t>(boys.rowCount() + girls.rowCount()));
    staged.cells.reserve(staged.numbers.capacity());
    for (const ui::ReportList* group : {&boys, &girls}) {
        for (int row = 0; row < group->rowCount(); ++row) {
            const auto position =
                static_cast<std::size_t>(text::toInteger(group->cellText(row, kRosterPositionColumn)));
            staged.numbers.emplace_back(group->cellText(row, 0));
            staged.cells.push_back(position < imported.cells.size()
                                       ? imported.cells[position]
                                       : std::vector<std::string>(imported.columns.size()));
        }
    }
    std::string error;
    if (!tables::writeExtraTable(context.paths, staged, error, context.store.diskSpace())) {
        return extrasFailed(context, "写入附加列表",
                            "学生已导入名册，但没有写入附加列表和分班名册，各列表已清空。", error);
    }
    return core::Outcome::done();
}

// A roster without extra columns leaves no extra table of an earlier roster behind.
core::Outcome removeEarlierExtras(core::CommandContext& context) {
    std::string error;
    if (!context.window.importedExtras.empty() || tables::removeExtraTable(context.paths, error)) {
        return core::Outcome::done();
    }
    return extrasFailed(context, "删除上一次的附加列表", "名册已导入并写入分班名册。", error);
}

}  // namespace

core::Outcome reloadStagingList(core::CommandContext& context) {
    return division::reloadListFromTable(context, context.window.stagingList, context.paths.staged(), false);
}

core::Outcome runImportCommand(core::CommandContext& context) {
    auto& store = context.store;
    auto& window = context.window;
    const auto& roster = context.paths.roster();
    const std::string nothingImported = text::gbk("没有导入任何记录，各列表保持不变。");
    const bool opened = store.openEmptied(roster);
    if (!opened && !store.isCurrent(roster)) {
        return core::Outcome::failed({roster, text::gbk("打开学生名册表"), nothingImported, store.lastError(), {}, {}});
    }
    if (!opened && !store.empty()) {
        store.close();
        return core::Outcome::failed({roster, text::gbk("清空学生名册表"), nothingImported, store.lastError(), {}, {}});
    }
    store.close();
    if (!store.lastError().empty()) {
        return core::Outcome::failed({roster, text::gbk("清空学生名册表"), nothingImported, store.lastError(), {}, {}});
    }
    window.importedRecords.reset();
    window.importedExtras = {};
    // From here on the roster table no longer holds the roster the staging and the division were made
    // of: an import that fails now leaves no list and no division current, and nothing to divide.
    const auto unfinished = [&](core::Outcome failed, const char* leftAs) {
        core::forgetDivisionAfterFailedImport(window);
        core::Failure failure = failed.failure();
        if (leftAs != nullptr) {
            failure.leftAs = text::gbk(leftAs);
        }
        failure.status = core::unfinishedImportStatus();
        return core::Outcome::failed(std::move(failure));
    };
    core::Outcome imported = context.importWindow ? context.importWindow->runModal(context) : core::Outcome::done();
    const std::optional<int> importedRecords = std::exchange(window.importedRecords, std::nullopt);
    if (imported.isFailed()) {
        return unfinished(std::move(imported), "没有导入任何记录。学生名册表已清空，各列表也已清空。");
    }

    collectGroup(context, text::gbk("男"));
    // The boys' rows, moved out: the next group replaces them in the list.
    ui::ReportList boys(ui::stagingColumns());
    boys.swapRows(window.stagingList);
    collectGroup(context, text::gbk("女"));
    // The extra table first: when it cannot be written, the earlier staging stays whole with its own.
    core::Outcome staged = writeExtras(context, boys);
    if (staged.isDone()) {
        staged = writeStaging(context, boys);
    }
    if (!staged.isDone()) {
        return unfinished(std::move(staged), nullptr);
    }
    // The staging list shows what the staged roster table holds.
    const core::Outcome reloaded = reloadStagingList(context);
    // The division on show belongs to the earlier roster: it is no longer shown, viewed or exported.
    core::forgetDivisionAfterImport(window);
    if (!reloaded.isDone()) {
        core::Failure failure = reloaded.failure();
        failure.leftAs = text::gbk("名册已导入，但分班名册没有读进列表，各列表已清空。");
        failure.status = text::gbk("名册已导入，但分班名册没有读进列表。");
        window.importUnfinished = true;  // an empty staging list is not the roster to divide
        return core::Outcome::failed(std::move(failure));
    }
    if (const core::Outcome removed = removeEarlierExtras(context); !removed.isDone()) {
        return removed;
    }
    if (importedRecords) {
        showImportSuccess(context.desktop, *importedRecords);
    }

    // The staging drops students and zeroes scores without a word; say so before anyone divides.
    const std::string findings = rosterCheckMessage(checkRoster(store, context.paths, window.missingRosterColumns));
    if (!findings.empty()) {
        context.desktop.messageBox(findings, rosterCheckTitle(), ui::MessageButtons::Ok);
    }
    return imported;
}

}  // namespace quorvel::import
