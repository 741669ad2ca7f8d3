#include "import/Staging.h"

#include "division/ReportSort.h"
#include "import/RosterCheck.h"
#include "platform/pinyin/Pinyin.h"
#include "text/Convert.h"
#include "text/Gb18030.h"

namespace quorvel::import {
namespace {

// Opens a table for a step, or finds it already open and current. False when neither: the step
// then does nothing rather than work on whatever other table is current.
bool openForStep(tables::TableStore& store, const std::filesystem::path& path) {
    return store.open(path) || store.isCurrent(path);
}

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
        const auto isOfGender = [&] { return passesGenderTest(tables::fieldText(store.read(kGenderField)), gender); };
        store.goToFirst();
        while (store.find(isOfGender)) {
            const int row = staging.insertRow(staging.rowCount());
            for (int field = 1; field <= 6; ++field) {
                staging.setCellText(row, field - 1, tables::fieldText(store.read(field)));
            }
            store.skip();
        }
        store.close();
    }
    if (staging.rowCount() >= 1) {
        division::reportSort(staging, 5,
                             division::SortOptions{.ascending = false, .caseSensitive = std::nullopt, .sortKind = 3},
                             context.desktop);
    }
}

void writeStagingList(core::CommandContext& context, bool emptyFirst) {
    auto& store = context.store;
    if (!store.open(context.paths.staged())) {
        return;
    }
    if (!emptyFirst || store.empty()) {
        static const std::string kFields[6] = {text::gbk("学号"),       text::gbk("姓名"),       text::gbk("性别"),
                                               text::gbk("指标分数一"), text::gbk("指标分数二"), text::gbk("总分")};
        const auto& staging = context.window.stagingList;
        for (int row = 0; row < staging.rowCount(); ++row) {
            store.addBlank();
            for (int column = 0; column < 3; ++column) {
                store.write(kFields[column], staging.cellText(row, column));
            }
            for (int column = 3; column < 6; ++column) {
                store.write(kFields[column], text::toNumber(staging.cellText(row, column)));
            }
        }
    }
    store.close();
}

void reloadStagingList(core::CommandContext& context) {
    auto& store = context.store;
    auto& staging = context.window.stagingList;
    const bool opened = store.open(context.paths.staged());
    staging.deleteAllRows();
    if (!opened) {
        return;
    }
    store.goToFirst();
    context.desktop.showWaitCursor();
    context.desktop.pumpEvents();
    for (int row = 0; !store.afterLast(); ++row) {
        staging.insertRow(row);
        for (int field = 1; field <= 7; ++field) {
            staging.setCellText(row, field - 1, tables::fieldText(store.read(field)));
        }
        store.skip();
    }
    store.close();
}

void runImportCommand(core::CommandContext& context) {
    auto& store = context.store;
    auto& window = context.window;
    const bool emptied = openForStep(store, context.paths.roster()) && store.empty();
    if (emptied) {
        store.close();
        if (context.importWindow) {
            context.importWindow->runModal(context);
        }
    }
    window.divisionList.deleteAllRows();
    window.classList.deleteAllRows();
    window.summaryBox.setText({});
    window.adjustments.clear();

    collectGroup(context, text::gbk("男"));
    writeStagingList(context, true);
    collectGroup(context, text::gbk("女"));
    writeStagingList(context, false);
    reloadStagingList(context);

    // The staging drops students and zeroes scores without a word; say so before anyone divides.
    const std::string findings = rosterCheckMessage(checkRoster(store, context.paths));
    if (!findings.empty()) {
        context.desktop.messageBox(findings, rosterCheckTitle(), ui::MessageButtons::Ok);
    }
}

}  // namespace quorvel::import
