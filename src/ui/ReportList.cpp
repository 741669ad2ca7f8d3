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
    m_rows.clear();
    m_selected.clear();
    if (m_observer) {
        m_observer->rowsReset();
    }
}

int ReportList::insertRow(int index, std::optional<std::int32_t> data) {
    index = std::clamp(index, 0, rowCount());
    m_rows.insert(m_rows.begin() + index, StoredRow{Row(m_columns.size()), data});
    m_selected.clear();
    if (m_observer) {
        m_observer->rowInserted(index);
    }
    return index;
}

const std::string& ReportList::cellText(int row, int column) const {
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount()) {
        return kEmpty;
    }
    return m_rows[static_cast<std::size_t>(row)].cells[static_cast<std::size_t>(column)];
}

void ReportList::setCellText(int row, int column, std::string text) {
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount()) {
        return;
    }
    m_rows[static_cast<std::size_t>(row)].cells[static_cast<std::size_t>(column)] = std::move(text);
    if (m_observer) {
        m_observer->cellChanged(row, column);
    }
}

std::optional<std::int32_t> ReportList::rowData(int row) const {
    if (row < 0 || row >= rowCount()) {
        return std::nullopt;
    }
    return m_rows[static_cast<std::size_t>(row)].data;
}

void ReportList::rewriteRows(std::vector<Row> rows) {
    const std::size_t n = std::min(rows.size(), m_rows.size());
    for (std::size_t i = 0; i < n; ++i) {
        rows[i].resize(m_columns.size());
        m_rows[i].cells = std::move(rows[i]);
    }
    m_selected.clear();
    if (m_observer) {
        m_observer->rowsReset();
    }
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
