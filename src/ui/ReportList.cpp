#include "ui/ReportList.h"

#include <algorithm>

#include "text/Gb18030.h"

namespace quorvel::ui {
namespace {
const std::string kEmpty;
}

ReportList::ReportList(std::vector<ReportColumn> columns, bool reportStyle)
    : m_columns(std::move(columns)), m_reportStyle(reportStyle) {}

const std::string& ReportList::columnTitle(int column) const {
    if (column < 0 || column >= columnCount()) {
        return kEmpty;
    }
    return m_columns[static_cast<std::size_t>(column)].title;
}

int ReportList::columnWidth(int column) const {
    if (column < 0 || column >= columnCount()) {
        return 0;
    }
    return m_columns[static_cast<std::size_t>(column)].width;
}

void ReportList::deleteAllRows() {
    m_cells.clear();
    m_data.clear();
    m_selected.clear();
    changed();
    if (m_observer) {
        m_observer->rowsReset();
    }
}

int ReportList::insertRow(int index, std::optional<std::int32_t> data) {
    index = std::clamp(index, 0, rowCount());
    const std::size_t columns = m_columns.size();
    m_cells.insert(m_cells.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(index) * columns), columns,
                   std::string());
    m_data.insert(m_data.begin() + index, data);
    m_selected.clear();
    changed();
    if (m_observer) {
        m_observer->rowInserted(index);
    }
    return index;
}

const std::string& ReportList::cellText(int row, int column) const {
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount()) {
        return kEmpty;
    }
    return m_cells[static_cast<std::size_t>(row) * m_columns.size() + static_cast<std::size_t>(column)];
}

void ReportList::setCellText(int row, int column, std::string text) {
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount()) {
        return;
    }
    cellsOf(row)[column] = std::move(text);
    changed();
    if (m_observer) {
        m_observer->cellChanged(row, column);
    }
}

std::optional<std::int32_t> ReportList::rowData(int row) const {
    if (row < 0 || row >= rowCount()) {
        return std::nullopt;
    }
    return m_data[static_cast<std::size_t>(row)];
}

ReportList::Row ReportList::row(int index) const {
    const auto first =
        m_cells.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(index) * m_columns.size());
    return Row(first, first + static_cast<std::ptrdiff_t>(m_columns.size()));
}

void ReportList::rewriteRows(std::vector<Row> rows) {
    const std::size_t n = std::min(rows.size(), m_data.size());
    for (std::size_t i = 0; i < n; ++i) {
        rows[i].resize(m_columns.size());
        std::move(rows[i].begin(), rows[i].end(), cellsOf(static_cast<int>(i)));
    }
    m_selected.clear();
    changed();
    if (m_observer) {
        m_observer->rowsReset();
    }
}

void ReportList::reorderRows(const std::vector<int>& order) {
    // In place, cycle by cycle: a list of 100,000 rows is not copied to be reordered.
    const std::size_t columns = m_columns.size();
    const std::size_t rows = std::min(order.size(), m_data.size());
    std::vector<bool> placed(rows, false);
    std::vector<std::string> held(columns);
    for (std::size_t start = 0; start < rows; ++start) {
        if (placed[start]) {
            continue;
        }
        // Row `start` takes the cells of row order[start], that row those of order[order[start]]…
        std::move(cellsOf(static_cast<int>(start)), cellsOf(static_cast<int>(start)) + columns, held.begin());
        std::size_t at = start;
        for (;;) {
            placed[at] = true;
            const auto from = static_cast<std::size_t>(order[at]);
            if (from == start) {
                std::move(held.begin(), held.end(), cellsOf(static_cast<int>(at)));
                break;
            }
            std::move(cellsOf(static_cast<int>(from)), cellsOf(static_cast<int>(from)) + columns,
                      cellsOf(static_cast<int>(at)));
            at = from;
        }
    }
    m_selected.clear();
    changed();
    if (m_observer) {
        m_observer->rowsReset();
    }
}

void ReportList::reserveRows(int rows) {
    if (rows > 0) {
        m_cells.reserve(static_cast<std::size_t>(rows) * m_columns.size());
        m_data.reserve(static_cast<std::size_t>(rows));
    }
}

std::vector<std::string> ReportList::takeCells() {
    std::vector<std::string> cells = std::move(m_cells);
    deleteAllRows();
    return cells;
}

void ReportList::setSelectedRows(std::vector<int> rows) {
    std::erase_if(rows, [this](int row) { return row < 0 || row >= rowCount(); });
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    m_selected = std::move(rows);
}

std::vector<ReportColumn> studentColumns() {
    return {{text::gbk("学号"), 50},       {text::gbk("姓名"), 50},       {text::gbk("性别"), 40},
            {text::gbk("指标分数一"), 80}, {text::gbk("指标分数二"), 80}, {text::gbk("总分"), 50},
            {text::gbk("班级"), 50}};
}

std::vector<ReportColumn> stagingColumns() {
    return {{text::gbk("学号"), 50}, {text::gbk("姓名"), 50}, {text::gbk("性别"), 50}, {text::gbk("语文"), 50},
            {text::gbk("数学"), 50}, {text::gbk("总分"), 50}, {text::gbk("班级"), 50}};
}

}  // namespace quorvel::ui
