/*
 * Turns the roster's extra columns into per-student figures for a balanced division and writes the
 * summary text about them. chooseItems resolves the requested titles against the extra table,
 * checks that the table belongs to the staged roster, and converts the cells; addItems copies the
 * result onto the students. After a division, itemsOnShow repeats that choice from the titles the
 * window remembers, and balanceAndItemLines recomputes the figures from the division table.
 * Students are matched by position throughout, so the staging list, the extra table and the
 * division table must keep the same row order.
 */
#include "division/balanced/ChosenItems.h"

#include <algorithm>

#include "division/balanced/Command.h"
#include "tables/ExtraTable.h"
#include "text/Convert.h"
#include "text/Gb18030.h"

namespace quorvel::division {
namespace {

using tables::ExtraColumn;

// The columns of `kind` that the request names (every one when it names none), or the problem.
std::optional<std::vector<std::size_t>> columnsOf(const tables::ExtraTable& table, ExtraColumn::Kind kind,
                                                  const std::optional<std::vector<std::string>>& titles,
                                                  std::string& problem) {
    std::vector<std::size_t> columns;
    // Without a list, the columns come in table order; with one, in the order of the titles. An
    // empty list is a valid request that takes no column and reports no problem.
    if (!titles) {
        for (std::size_t c = 0; c < table.columns.size(); ++c) {
            if (table.columns[c].kind == kind) {
                columns.push_back(c);
            }
        }
        return columns;
    }
    for (const std::string& title : *titles) {
        const auto found = std::find_if(table.columns.begin(), table.columns.end(), [&](const ExtraColumn& column) {
            // Kind and title must both match, so a subject's title asked for as a category is
            // refused as not found.
            return column.kind == kind && column.title == title;
        });
        if (found == table.columns.end()) {
            problem = text::gbk("名册中没有名为“") + title +
                      text::gbk(kind == ExtraColumn::Kind::Subject ? "”的学科列，没有分班。" : "”的类别列，没有分班。");
            return std::nullopt;
        }
        columns.push_back(static_cast<std::size_t>(found - table.columns.begin()));
    }
    return columns;
}

// "  语文极差0.05  住校人数差1": each item's spread, for the balance line; with set class sizes the
// counts are compared in proportion to the classes' sizes, and the name says so.
std::string spreadsText(const ChosenItems& items, const ItemFigures& figures, bool sizesSet) {
    std::string text;
    for (std::size_t s = 0; s < items.subjectTitles.size(); ++s) {
        text += "  " + items.subjectTitles[s] + text::gbk("极差") + hundredthsText(figures.subjectSpreads[s]);
    }
    for (std::size_t c = 0; c < items.categoryTitles.size(); ++c) {
        text += "  " + categorySpreadName(items.categoryTitles[c], sizesSet) +
                hundredthsText(figures.categorySpreads[c]);
    }
    return text;
}

// "1班    语文平均成绩为85.12分    住校：是12人 否38人".
std::string classLine(std::size_t classIndex, const ChosenItems& items, const ItemFigures& figures) {
    std::string line = text::fromInteger(static_cast<std::int64_t>(classIndex + 1)) + text::gbk("班");
    for (std::size_t s = 0; s < items.subjectTitles.size(); ++s) {
        // A class may have no average for a subject, and the line then says so instead of showing
        // a 0 that would read as a real score.
        const std::optional<std::int64_t>& average = figures.subjectAverages[classIndex][s];
        line += "    " + items.subjectTitles[s] + text::gbk("平均成绩为") +
                (average ? hundredthsText(*average) + text::gbk("分") : text::gbk("（无成绩）"));
    }
    for (std::size_t c = 0; c < items.categoryTitles.size(); ++c) {
        const std::vector<std::string>& values = items.categoryValues[c];
        // Every value with its count, a category of many values (原小学) as well.
        line += "    " + items.categoryTitles[c] + text::gbk("：");
        for (std::size_t v = 0; v < values.size(); ++v) {
            line += (v ? " " : "") + values[v] + text::fromInteger(figures.categoryCounts[classIndex][c][v]) +
                    text::gbk("人");
        }
    }
    return line + "\r\n";
}

}  // namespace

std::string categorySpreadName(const std::string& title, bool sizesSet) {
    return title + text::gbk(sizesSet ? "人数差（按班级人数折算）" : "人数差");
}

std::vector<std::int32_t> classesOfTheTable(tables::TableStore& store) {
    std::vector<std::int32_t> classes;
    // This walks the store's own cursor, so whatever position the caller had is lost; the cursor
    // is put back on the first record afterwards.
    for (store.goToFirst(); !store.afterLast(); store.skip()) {
        classes.push_back(text::truncateToInt32(tables::fieldNumber(store.read(7))));
    }
    store.goToFirst();
    return classes;
}

bool ofTheStagedRoster(const tables::ExtraTable& table, const ui::ReportList& staging) {
    // The counts are compared first because the loop indexes table.numbers by staging row.
    if (table.numbers.size() != static_cast<std::size_t>(staging.rowCount())) {
        return false;
    }
    for (int row = 0; row < staging.rowCount(); ++row) {
        if (table.numbers[static_cast<std::size_t>(row)] != staging.cellText(row, 0)) {
            return false;
        }
    }
    return true;
}

// Unknown titles are refused before the roster is compared, so a mistyped title is reported even
// when the table is from another roster. A mismatched roster merely adds a note, and the division
// goes on without items.
std::optional<ChosenItems> chooseItems(const tables::DataPaths& paths, const ui::ReportList& staging,
                                       const ItemRequest& request, std::string& problem, std::string& note) {
    std::string error;
    const std::optional<tables::ExtraTable> table = tables::readExtraTable(paths, error);
    if (!table) {
        // No table and an empty error means the roster has no extra columns. That is a refusal
        // just when the request names at least one title; a missing or empty list gets an empty
        // result.
        if (!error.empty()) {
            problem = text::gbk("无法读取附加列表“fujia.edb”，没有分班。");
            return std::nullopt;
        }
        const bool asked = (request.subjects && !request.subjects->empty()) ||
                           (request.categories && !request.categories->empty());
        if (asked) {
            problem = text::gbk("名册中没有学科列或类别列，没有分班。");
            return std::nullopt;
        }
        return ChosenItems{};
    }
    const auto subjects = columnsOf(*table, ExtraColumn::Kind::Subject, request.subjects, problem);
    // Categories are looked up only if the subjects were found, so `problem` keeps the message
    // about the first failure.
    const auto categories = subjects ? columnsOf(*table, ExtraColumn::Kind::Category, request.categories, problem)
                                     : std::nullopt;
    if (!subjects || !categories) {
        return std::nullopt;
    }
    if (!ofTheStagedRoster(*table, staging)) {
        note = text::gbk("提示：附加列与分班名册不一致，没有参与均衡，请重新导入名册。\r\n");
        return ChosenItems{};
    }
    ChosenItems items;
    // Both tables get one row per student even if just one kind was chosen, because addItems reads
    // the two at the same index.
    items.subjects.assign(table->cells.size(), {});
    items.categories.assign(table->cells.size(), {});
    for (const std::size_t column : *subjects) {
        items.subjectTitles.push_back(table->columns[column].title);
        for (std::size_t row = 0; row < table->cells.size(); ++row) {
            items.subjects[row].push_back(tables::subjectHundredths(table->cells[row][column]));
        }
    }
    for (const std::size_t column : *categories) {
        items.categoryTitles.push_back(table->columns[column].title);
        std::vector<std::string> values = tables::distinctValues(*table, column);
        for (std::size_t row = 0; row < table->cells.size(); ++row) {
            // The cell is stored as its position among the column's values: with values 是 and 否, a
            // cell 否 becomes 1. This relies on distinctValues listing each value of the column,
            // since a value not found would get the index one past the end.
            const auto at = std::find(values.begin(), values.end(), table->cells[row][column]);
            items.categories[row].push_back(static_cast<std::int32_t>(at - values.begin()));
        }
        // Moved only after the row loop, which still searches `values`.
        items.categoryValues.push_back(std::move(values));
    }
    return items;
}

void addItems(std::vector<BalancedStudent>& students, const ChosenItems& items) {
    if (items.empty()) {
        return;
    }
    // The loop stops at the shorter of the two lists, so students beyond the item rows keep their
    // subjects and categories unchanged.
    for (std::size_t i = 0; i < students.size() && i < items.subjects.size(); ++i) {
        students[i].subjects = items.subjects[i];
        students[i].categories = items.categories[i];
    }
}

ChosenItems itemsOnShow(const core::CommandContext& context) {
    const auto& window = context.window;
    if (window.balancedSubjects.empty() && window.spreadCategories.empty()) {
        return {};  // nothing chosen: no reason to read the extra table after every change
    }
    std::string problem, note;
    // Both lists are passed as set, even when one is empty. An empty list then takes no column of
    // that kind, where nullopt would take all of them.
    const ItemRequest request{window.balancedSubjects, window.spreadCategories};
    // The problem and the note are dropped on purpose: a table that can't be used just yields no
    // items here.
    return chooseItems(context.paths, window.stagingList, request, problem, note).value_or(ChosenItems{});
}

ItemFigures itemFiguresOfTable(tables::TableStore& store, std::int32_t classCount, const ui::ReportList& staging,
                               const ChosenItems& items, bool sizesSet) {
    std::vector<BalancedStudent> students = stagedStudents(staging);
    addItems(students, items);
    std::vector<std::int32_t> classes = classesOfTheTable(store);
    // Brings the classes to one per staged student: a student without a record in the table gets
    // class 0, and surplus records are cut off.
    classes.resize(students.size(), 0);
    return itemFigures(students, classes, classCount, sizesSet);
}

std::string balanceAndItemLines(tables::TableStore& store, std::int32_t classCount, const ui::ReportList& staging,
                                const ChosenItems& items, bool sizesSet) {
    std::string line = balanceLine(balanceFigures(store, classCount));
    // Without items the plain balance line is the whole answer, and a class count below 1 leaves
    // no class to compute figures for.
    if (items.empty() || classCount < 1) {
        return line;
    }
    const ItemFigures figures = itemFiguresOfTable(store, classCount, staging, items, sizesSet);
    // Relies on balanceLine ending in exactly two characters, CR and LF; a different ending there
    // would put the spreads in the wrong place.
    line.insert(line.size() - 2, spreadsText(items, figures, sizesSet));  // before the line's CR LF
    for (std::size_t c = 0; c < static_cast<std::size_t>(classCount); ++c) {
        line += classLine(c, items, figures);
    }
    return line;
}

}  // namespace quorvel::division
