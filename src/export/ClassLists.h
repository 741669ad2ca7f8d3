#pragma once
// Every class of the last division at once, as the class lists for the first school day are made from:
// each class as the class view shows it, the figures of its summary line and, after a balanced
// division, the balance figures. The per-class workbook and the printable lists both start here.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/CommandContext.h"
#include "division/ClassSummary.h"
#include "division/balanced/Command.h"
#include "ui/ReportList.h"

namespace quorvel::exporting {

struct ClassListing {
    std::int32_t number = 0;
    ui::ReportList list{ui::studentColumns()};  // the class view of this class, highest total first
    division::ClassFigures figures;             // as its summary line shows them
    // The roster's extra cells of each row of `list` (UTF-8, in the order of ClassLists::extraColumns);
    // empty when the lists carry no extra column.
    std::vector<std::vector<std::string>> extraCells;
};

// A column of the roster beyond the six fields, as the class lists carry it.
struct ExtraHeading {
    std::string title;  // UTF-8
    bool subject = false;  // a subject's cells are numbers (or missing); a category's are texts
};

struct ClassLists {
    std::vector<ClassListing> classes;  // classes 1…N of the last division, in order
    // Set when the summary box ends its class lines with the balance line of a balanced division.
    std::optional<division::BalanceFigures> balance;
    // The summary's lines after the class lines and the balance line, GBK without line ends: the rules
    // a balanced division could not meet, hints, the draw number, the head-teacher draw.
    std::vector<std::string> notes;
    // The students in no class of 1…N (locked to a class that does not exist), as the class view lists.
    ui::ReportList unplaced{ui::studentColumns()};
    // After a balanced division with extra columns: a column per subject (its class averages) and per
    // value of each category (its counts), titles UTF-8; and each item's spread.
    struct ItemColumn {
        std::string title;
        std::vector<std::optional<double>> perClass;  // classes 1…N; none for an average without scores
        bool counts = false;  // a category value's head-counts, else a subject's averages
    };
    std::vector<ItemColumn> itemColumns;
    std::vector<std::pair<std::string, double>> itemSpreads;  // "语文极差", 0.23
    // Every column of the data folder's extra table, in its order, whatever the division method: set
    // only when that table belongs to the staged roster, since another roster's cells name other students.
    std::vector<ExtraHeading> extraColumns;
};

// The head-count of a summary line: boys and girls.
inline std::int64_t headCount(const division::ClassFigures& figures) {
    return static_cast<std::int64_t>(figures.boys) + figures.girls;
}

// Reads the division table for classes 1…classCount of the window's last division. nullopt, with
// `error` set (GBK, a sentence for a message box), when there has been no division yet, the division
// table cannot be opened, or the extra table is there but cannot be read (the lists would lack its
// columns without a word).
std::optional<ClassLists> collectClassLists(core::CommandContext& context, std::string& error);

}  // namespace quorvel::exporting
