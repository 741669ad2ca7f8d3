/*
 * Stores a grid of texts as fixed-size cells that point into one shared string, m_text. Longer
 * texts are appended and the bytes they replace are counted in m_unusedText, until compactTexts
 * copies the live ones together. Sorting and swapping therefore move cells, not characters. The
 * methods that change rows or cells finish the data first, then count the change, then tell the
 * observer, so a view that reads back from its notification sees the new state.
 */
#include "ui/ReportList.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "text/Gb18030.h"

namespace quorvel::ui {
namespace {
// columnTitle returns a reference, so its out-of-range answer needs a string that outlives the
// call.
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
    m_text.clear();
    m_unusedText = 0;
    m_selected.clear();
    changed();
    if (m_observer) {
        m_observer->rowsReset();
    }
}

int ReportList::insertRow(int index, std::optional<std::int32_t> data) {
    index = std::clamp(index, 0, rowCount());
    const std::size_t columns = m_columns.size();
    // Cells lie row after row: with 7 columns, row 2 goes in before cell 14. The new cells have
    // length 0 and so need no bytes in m_text. m_data must grow along with them, since rowCount()
    // is its size.
    m_cells.insert(m_cells.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(index) * columns), columns,
                   Cell{});
    m_data.insert(m_data.begin() + index, data);
    m_selected.clear();
    changed();
    if (m_observer) {
        m_observer->rowInserted(index);
    }
    return index;
}

std::string_view ReportList::cellText(int row, int column) const {
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount()) {
        return {};
    }
    const Cell& cell = m_cells[static_cast<std::size_t>(row) * m_columns.size() + static_cast<std::size_t>(column)];
    return std::string_view(m_text).substr(cell.offset, cell.length);
}

void ReportList::setCellText(int row, int column, std::string_view text) {
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount()) {
        return;
    }
    // This reference survives compactTexts below, which rewrites offsets but does not resize
    // m_cells.
    Cell& cell = cellsOf(row)[column];
    if (text.size() <= cell.length) {
        // Fits where the old text was (memmove: the new text may be a part of the old one).
        std::memmove(m_text.data() + cell.offset, text.data(), text.size());
        // Writing "90" over "12345" leaves 3 bytes unused. They are not handed back to the cell: a
        // later text of 4 bytes is appended.
        m_unusedText += cell.length - text.size();
        cell.length = static_cast<std::uint32_t>(text.size());
    } else {
        // A text read from this list is copied first: growing m_text would move it.
        const bool ours =
            !m_text.empty() && text.data() >= m_text.data() && text.data() < m_text.data() + m_text.size();
        const std::string copy = ours ? std::string(text) : std::string();
        const std::string_view added = ours ? std::string_view(copy) : text;
        // Offsets are 32-bit, so unused bytes are reclaimed before the end of m_text would pass
        // that range.
        if (m_text.size() + added.size() > std::numeric_limits<std::uint32_t>::max()) {
            compactTexts();
        }
        // Must follow the compaction above, which still keeps this cell's old text and sets the
        // count to 0; counted earlier, those bytes would be forgotten.
        m_unusedText += cell.length;
        cell.offset = static_cast<std::uint32_t>(m_text.size());
        cell.length = static_cast<std::uint32_t>(added.size());
        m_text.append(added);
        // A compaction copies the whole text, so it waits until much is unused: at 100,000 bytes,
        // for more than 54,096. The 4096 spares small lists, as the test cannot hold at 8192 bytes
        // or fewer.
        if (m_unusedText > m_text.size() / 2 + 4096) {
            compactTexts();
        }
    }
    changed();
    if (m_observer) {
        m_observer->cellChanged(row, column);
    }
}

void ReportList::compactTexts() {
    std::string kept;
    // Relies on m_unusedText never exceeding the size of m_text; the subtraction is unsigned and
    // would wrap to a huge reservation.
    kept.reserve(m_text.size() - m_unusedText);
    for (Cell& cell : m_cells) {
        const auto offset = static_cast<std::uint32_t>(kept.size());
        kept.append(m_text, cell.offset, cell.length);
        cell.offset = offset;
    }
    m_text = std::move(kept);
    m_unusedText = 0;
}

// nullopt stands both for a row without a value and for an index that is no row.
std::optional<std::int32_t> ReportList::rowData(int row) const {
    if (row < 0 || row >= rowCount()) {
        return std::nullopt;
    }
    return m_data[static_cast<std::size_t>(row)];
}

ReportList::Row ReportList::row(int index) const {
    Row cells;
    for (int column = 0; column < columnCount(); ++column) {
        cells.emplace_back(cellText(index, column));
    }
    return cells;
}

void ReportList::rewriteRows(std::vector<Row> rows) {
    // Surplus rows are ignored, and rows beyond the end of a shorter `rows` keep their cells.
    const std::size_t n = std::min(rows.size(), m_data.size());
    const std::size_t columns = m_columns.size();
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t c = 0; c < columns; ++c) {
            Cell& cell = cellsOf(static_cast<int>(i))[c];
            m_unusedText += cell.length;
            // A row with too few texts leaves its remaining cells empty.
            const std::string_view text = c < rows[i].size() ? std::string_view(rows[i][c]) : std::string_view();
            cell.offset = static_cast<std::uint32_t>(m_text.size());
            cell.length = static_cast<std::uint32_t>(text.size());
            m_text.append(text);
        }
    }
    // Until here the old texts sit in m_text beside the new ones; this drops them all at once.
    compactTexts();
    m_selected.clear();
    changed();
    if (m_observer) {
        m_observer->rowsReset();
    }
}

void ReportList::reorderRows(const std::vector<int>& order) {
    // Only the cells' places move; their texts stay where they are.
    const std::size_t columns = m_columns.size();
    // A second block is needed because a row may be overwritten before it is read: with order {2,
    // 0, 1}, row 0 is replaced first and then wanted for row 1. A repeated index would make two
    // rows share the same bytes, so that a write in place to one would alter the other.
    std::vector<Cell> cells(m_cells.size());
    for (std::size_t i = 0; i < order.size() && i < m_data.size(); ++i) {
        const Cell* from = cellsOf(order[i]);
        std::copy(from, from + columns, cells.begin() + static_cast<std::ptrdiff_t>(i * columns));
    }
    m_cells = std::move(cells);
    m_selected.clear();
    changed();
    if (m_observer) {
        m_observer->rowsReset();
    }
}

void ReportList::reserveRows(int rows) {
    // A negative count would turn into a huge size when cast.
    if (rows > 0) {
        m_cells.reserve(static_cast<std::size_t>(rows) * m_columns.size());
        m_data.reserve(static_cast<std::size_t>(rows));
    }
}

// Offsets mean something only in their own m_text, so cells, text and unused count must go over
// together. Columns, busy flag, observer and change count stay with each list. Both hold their new
// rows before either observer is called.
void ReportList::swapRows(ReportList& other) {
    std::swap(m_cells, other.m_cells);
    std::swap(m_data, other.m_data);
    std::swap(m_text, other.m_text);
    std::swap(m_unusedText, other.m_unusedText);
    for (ReportList* list : {this, &other}) {
        list->m_selected.clear();
        list->changed();
        if (list->m_observer) {
            list->m_observer->rowsReset();
        }
    }
}

void ReportList::setSelectedRows(std::vector<int> rows) {
    std::erase_if(rows, [this](int row) { return row < 0 || row >= rowCount(); });
    // std::unique removes only neighbours, hence the sort first: in a list of five rows, {4, 1, 4,
    // -1} ends as {1, 4}. Selecting is not a change of rows, so neither the change count nor the
    // observer hears of it.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    m_selected = std::move(rows);
}

std::vector<ReportColumn> studentColumns() {
    return {{text::gbk("学号"), 50},       {text::gbk("姓名"), 50},       {text::gbk("性别"), 40},
            {text::gbk("指标分数一"), 80}, {text::gbk("指标分数二"), 80}, {text::gbk("总分"), 50},
            {text::gbk("班级"), 50}};
}

// Has seven columns like studentColumns(), so lists built from the two meet swapRows' condition of
// equal column counts.
std::vector<ReportColumn> stagingColumns() {
    return {{text::gbk("学号"), 50}, {text::gbk("姓名"), 50}, {text::gbk("性别"), 50}, {text::gbk("语文"), 50},
            {text::gbk("数学"), 50}, {text::gbk("总分"), 50}, {text::gbk("班级"), 50}};
}

}  // namespace quorvel::ui
