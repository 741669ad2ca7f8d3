#pragma once
// The roster's extra columns in a balanced division (均衡项目): which ones it evens (the dialog's page,
// or --balance and --spread), the students' cells as the division takes them, and the summary's words
// about them: each item's spread on the balance line and a line per class with the items' figures.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/CommandContext.h"
#include "division/balanced/Division.h"
#include "division/balanced/ItemFigures.h"
#include "tables/DataFiles.h"
#include "tables/ExtraTable.h"
#include "tables/TableStore.h"
#include "ui/ReportList.h"

namespace quorvel::division {

// A category with more values than this shows only its spread in the summary and on the 统计 sheet:
// 40 primary schools per class would not make a readable line.
inline constexpr std::size_t kMostValuesShown = 8;

// Titles (GBK) of the extra columns to even; nullopt takes every subject, or every category.
struct ItemRequest {
    std::optional<std::vector<std::string>> subjects;
    std::optional<std::vector<std::string>> categories;
};

// The chosen extra columns, resolved against the extra table of the staged roster.
struct ChosenItems {
    std::vector<std::string> subjectTitles;
    std::vector<std::string> categoryTitles;
    std::vector<std::vector<std::string>> categoryValues;  // per category, its values in first-seen order
    std::vector<std::vector<std::int32_t>> subjects;       // [student][subject], hundredths or kMissingSubject
    std::vector<std::vector<std::int32_t>> categories;     // [student][category], an index of its values

    bool empty() const { return subjectTitles.empty() && categoryTitles.empty(); }
};

// Whether the extra table's rows are the staged students (the same 学号 in the staged order): a table
// left from another roster describes other students.
bool ofTheStagedRoster(const tables::ExtraTable& table, const ui::ReportList& staging);

// Reads the data folder's extra table for the staged students and takes the requested columns.
// nullopt with `problem` (a GBK sentence) when a title names no extra column of that kind, or the table
// cannot be read. No items when the roster has no extra column; none either, with `note` (a GBK line
// for the summary), when the table is not of the staged roster.
std::optional<ChosenItems> chooseItems(const tables::DataPaths& paths, const ui::ReportList& staging,
                                       const ItemRequest& request, std::string& problem, std::string& note);

// Gives each student (in staging order) the chosen subjects and categories.
void addItems(std::vector<BalancedStudent>& students, const ChosenItems& items);

// The items of the balanced division on show (the window's balancedSubjects and spreadCategories), read
// again from the extra table; none when it is gone or no longer of the staged roster.
ChosenItems itemsOnShow(const core::CommandContext& context);

// The name of a category's spread in the balance line, the sheets and the PDF (GBK): "住校人数差", or
// with set class sizes "住校人数差（按班级人数折算）", since its counts are then scaled to the sizes.
std::string categorySpreadName(const std::string& title, bool sizesSet);

// The class of every record of the division table (`store` has it current; left at its first record).
std::vector<std::int32_t> classesOfTheTable(tables::TableStore& store);

// The items' figures for the division table's classes (`store` has it current; left at its first
// record).
ItemFigures itemFiguresOfTable(tables::TableStore& store, std::int32_t classCount, const ui::ReportList& staging,
                               const ChosenItems& items, bool sizesSet);

// The summary's lines after the class lines for a balanced division: the balance line, with each
// chosen item's spread when there are items (with set class sizes the counts' spreads named as scaled,
// categorySpreadName), then a line per class with the items' figures: each subject's average, each
// category's values with their counts, however many. `store` has the division table current; it is
// left at its first record.
std::string balanceAndItemLines(tables::TableStore& store, std::int32_t classCount, const ui::ReportList& staging,
                                const ChosenItems& items, bool sizesSet);

}  // namespace quorvel::division
