#pragma once
// The main window as the commands see it: its three report lists, the texts of the controls that
// commands read and write (hidden ones included), and the two class counts kept between commands.
// The Qt window shows this state; the batch command line and the tests use it without a display.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/AdjustmentHistory.h"
#include "tables/ExtraTable.h"
#include "ui/ReportList.h"
#include "ui/TextControl.h"

namespace quorvel::core {

// The head-teacher draw (班主任抽签) made for the division on show: the names as given, which the
// draw shuffles, the draw's own number, and who got which class (UTF-8).
struct HeadTeacherDraw {
    std::uint64_t drawNumber = 0;
    std::vector<std::string> listed;
    std::vector<std::string> byClass;  // class k's head teacher at k - 1
    std::string summaryLine;           // "班主任：1班 张三  2班 李四 …", without its line end
};

// How the division on show was made, beyond the class count: what its record (分班记录) names so that
// it can be made again. A new division starts it afresh.
struct DivisionSettings {
    bool balanced = false;
    std::optional<std::uint64_t> drawNumber;
    std::vector<std::string> subjects;  // the extra columns evened (GBK), balanced only
    std::vector<std::string> categories;
    std::vector<std::pair<std::int32_t, std::int32_t>> classSizes;  // class, students; balanced only
    // Drawn after the division, for its classes; the changes by hand leave it as it is.
    std::optional<HeadTeacherDraw> headTeachers;
};

struct MainWindowState {
    MainWindowState();
    MainWindowState(const MainWindowState&) = delete;
    MainWindowState& operator=(const MainWindowState&) = delete;

    ui::ReportList stagingList;   // 超级列表框1, hidden: the hand-over from the staging to the division
    ui::ReportList divisionList;  // 超级列表框2
    ui::ReportList classList;     // 超级列表框3

    ui::TextControl classCountBox;   // 编辑框1, hidden, "2" at start
    ui::TextControl classNumberBox;  // 编辑框2, hidden, empty at start
    ui::TextControl classHeading;    // 透明标签5, follows the class-number box
    ui::TextControl summaryBox;      // 编辑框3
    ui::TextControl statusLine;      // 透明标签4

    // From an import until the next division: the division table still holds the division of the earlier
    // roster, which is no longer shown, viewed, adjusted or exported (the tables keep their bytes).
    bool rosterImportedSinceDivision = false;
    // From an import that emptied the roster table but failed before the staged roster table was written
    // until the next import that is finished: the staged table is not the roster's, and nothing is divided.
    bool importUnfinished = false;
    // The integer last confirmed at the division command's prompt; only fills the class-count box.
    std::int32_t requestedClassCount = 0;
    // The class count of the last division: 0 before the first division of the run, else at least 2.
    std::int32_t classCount = 0;
    // The roster fields (GBK names) that the last import filled from no column, for the roster check.
    std::vector<std::string> missingRosterColumns;
    // The records the import window wrote to the roster table, for the import command to announce
    // once the staging is written too; empty when there is no success to tell.
    std::optional<int> importedRecords;
    // The checked columns beyond the six that the import window read, one row per roster record in
    // roster order (no 学号 yet): the staging writes them in the staged order. Empty without such columns.
    tables::ExtraTable importedExtras;
    // The column choices of the last import made in this run (field and column title, GBK; 总分 as the
    // sum of the two scores), which the division's record names so that the roster can be read again.
    std::vector<std::pair<std::string, std::string>> importedColumnChoices;
    bool importedTotalFromScores = false;
    // The extra columns of that import kept as another kind than their cells suggest (title GBK, kind),
    // in column order: the record names them too, or the roster read again would be kept otherwise.
    std::vector<std::pair<std::string, tables::ExtraColumn::Kind>> importedKindSwitches;

    // The changes made by hand to the division on show.
    AdjustmentHistory adjustments;
    // The extra columns the balanced division on show evens (titles, GBK) and whether it was given class
    // sizes: its summary lines about them are worked out again after each change by hand.
    std::vector<std::string> balancedSubjects;
    std::vector<std::string> spreadCategories;
    bool classSizesSet = false;
    DivisionSettings divisionSettings;
};

// The refusal of every command that needs the division of the roster on show, after an import (GBK).
std::string reimportedRosterMessage();
// After an import: the lists of the earlier division are emptied and the division is marked as of the
// earlier roster; the status line says what the lists now hold.
void forgetDivisionAfterImport(MainWindowState& window);
// After an import that failed once it had emptied the roster table: every list is emptied (the staging
// too, whose table no longer belongs to the roster), the division is marked as of the earlier roster and
// no division is made until the roster is imported again. The status line is the failure's.
void forgetDivisionAfterFailedImport(MainWindowState& window);
// The refusal of the divisions after such an import (GBK).
std::string unfinishedImportMessage();
// The status line after it (GBK).
std::string unfinishedImportStatus();
// What the lists are left with when a division was not made (GBK): the earlier division, or none.
std::string listsLeftWithoutDivision(const MainWindowState& window);

// The line the summary box ends with after a head-teacher draw (GBK, with its line end); empty without one.
std::string headTeacherSummaryLine(const MainWindowState& window);

// "查看(" + box text + ")班信息"; the start text has one blank between the brackets.
std::string classHeadingFor(const std::string& classNumberBoxText);

}  // namespace quorvel::core
