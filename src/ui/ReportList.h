#pragma once
// A report list: a grid of text cells (GBK) under titled columns, rows and columns numbered from 0.
// This is the list itself; the Qt layer shows it through a view over this model, so a list of 100,000
// rows costs one block of cells, not one widget item per cell.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::ui {

struct ReportColumn {
    std::string title;  // GBK
    int width = 50;     // pixels
};

// Told of every change, so a view can follow. Notifications arrive after the change is made.
class ReportListObserver {
public:
    virtual ~ReportListObserver() = default;
    virtual void rowsReset() = 0;  // rows deleted, or rewritten wholesale
    virtual void rowInserted(int row) = 0;
    virtual void cellChanged(int row, int column) = 0;
};

class ReportList {
public:
    using Row = std::vector<std::string>;

    explicit ReportList(std::vector<ReportColumn> columns, bool reportStyle = true);

    bool isReportStyle() const { return m_reportStyle; }
    int rowCount() const { return static_cast<int>(m_data.size()); }
    int columnCount() const { return static_cast<int>(m_columns.size()); }
    const std::string& columnTitle(int column) const;
    int columnWidth(int column) const;

    void deleteAllRows();
    // Inserts an empty row at index (clamped to 0…rowCount), with an optional associated value that
    // nothing reads back. Returns the index used.
    int insertRow(int index, std::optional<std::int32_t> data = std::nullopt);
    // Out-of-range cells read as the empty text and ignore writes. A text read stays valid until the
    // list changes.
    std::string_view cellText(int row, int column) const;
    void setCellText(int row, int column, std::string_view text);
    std::optional<std::int32_t> rowData(int row) const;

    // A copy of one row's cells; index must be a row.
    Row row(int index) const;
    // Replaces every row's cells in one step: observers see one reset. `rows` must hold rowCount()
    // rows; associated values stay with their positions.
    void rewriteRows(std::vector<Row> rows);
    // The sort's rewrite: row i takes the cells row order[i] had. `order` must be a permutation of the
    // rows; associated values stay with their positions. Observers see one reset.
    void reorderRows(const std::vector<int>& order);
    // Room for this many rows without moving the cells again while they are added.
    void reserveRows(int rows);
    // Exchanges every row, cells and associated values, with `other`, which must have as many columns
    // (observers of both see a reset).
    void swapRows(ReportList& other);

    // Counts every change of rows or cells: a caller that read the list and pumped events can tell
    // whether it still holds what was read.
    std::uint64_t changeCount() const { return m_changes; }

    void setObserver(ReportListObserver* observer) { m_observer = observer; }

    // The rows the user has selected, ascending, each once; the view keeps it up to date. Any change
    // of rows (a refill, an insert, a sort's rewrite) clears it, since its indices would name other rows.
    const std::vector<int>& selectedRows() const { return m_selected; }
    // Out-of-range and repeated indices are dropped.
    void setSelectedRows(std::vector<int> rows);

    // Held while a sort runs on this list. A sort pumps events, and a second sort or a refill of the
    // same list started from the pump would mix rows of two orders; those are refused while busy.
    bool isBusy() const { return m_busy; }
    void setBusy(bool busy) { m_busy = busy; }

private:
    // A cell's text: `length` bytes of m_text from `offset`.
    struct Cell {
        std::uint32_t offset = 0;
        std::uint32_t length = 0;
    };
    Cell* cellsOf(int row) { return m_cells.data() + static_cast<std::size_t>(row) * m_columns.size(); }
    void changed() { ++m_changes; }
    // Drops the texts no cell refers to any more, once they outweigh the ones in use.
    void compactTexts();

    std::vector<ReportColumn> m_columns;
    // Row after row, columnCount() cells to a row, their texts one after another in m_text: a list of
    // 100,000 students is two blocks, not a string per cell.
    std::vector<Cell> m_cells;
    std::string m_text;
    std::size_t m_unusedText = 0;                     // bytes of m_text no cell refers to
    std::vector<std::optional<std::int32_t>> m_data;  // one per row
    std::uint64_t m_changes = 0;
    bool m_reportStyle;
    bool m_busy = false;
    std::vector<int> m_selected;
    ReportListObserver* m_observer = nullptr;
};

// The columns 学号 姓名 性别 指标分数一 指标分数二 总分 班级 of the division list and the class list.
std::vector<ReportColumn> studentColumns();
// The staging list's own (hidden) titles: 学号 姓名 性别 语文 数学 总分 班级, each 50 wide.
std::vector<ReportColumn> stagingColumns();

}  // namespace quorvel::ui
