#include "export/ClassListPdf.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "export/AverageAxis.h"
#include "export/PagePlan.h"
#include "export/PdfFile.h"
#include "platform/pdf/PageCanvas.h"
#ifdef QUORVEL_PDF_CAIRO
#include "platform/pdf/CairoCanvas.h"
#endif
#include "text/Convert.h"
#include "text/Gb18030.h"

namespace quorvel::exporting {
namespace {

// Page geometry in points (1/72 inch): A4 portrait.
constexpr double kPageWidth = 595.276;
constexpr double kPageHeight = 841.89;
constexpr double kMargin = 40;                    // left, right and top
constexpr double kBodyBottom = kPageHeight - 52;  // tables and charts end above this
constexpr double kFooterBaseline = kPageHeight - 30;
// A first page: heading (26), the counts line (16), a gap; a following page: one short line. At
// kRowHeight a class of 50 fits on one page (PagePlan.h).
constexpr double kFirstTableTop = kMargin + 50;
constexpr double kNextTableTop = kMargin + 22;
constexpr PageArea kTableArea{kFirstTableTop, kNextTableTop, kBodyBottom};
constexpr double kChartHeight = 250;
constexpr double kChartGap = 20;
constexpr double kBalanceHeight = 24;
// The summary's notes and the students in no class, below the balance line: as many lines as leave
// the two charts room on the page, the rest counted in the last line.
constexpr double kNoteHeight = 14;
constexpr double kNotesGap = 8;  // between the last note and the first chart's title
constexpr std::size_t kMaxNoteLines = 10;

// Column widths of the class table, relative: 学号 姓名 性别 指标分数一 指标分数二 总分 班级.
constexpr double kClassColumnWeights[] = {1.4, 1.4, 0.7, 1.2, 1.2, 1.0, 0.7};
constexpr double kSummaryColumnWeights[] = {0.8, 0.7, 0.7, 0.7, 1.4, 1.4, 1.2};
constexpr double kTableFont = 9;

// With the roster's extra columns (or the balance items on the summary) a table is drawn smaller and its
// columns at the narrowest widths they read well in (points, at kWideTableFont): the seven usual ones,
// then each further column. What does not fit beside them goes into a further band of columns on pages
// of its own, each band repeating the columns that say whose row it is (学号 and 姓名, or 班级), so
// no column is ever dropped.
constexpr double kWideTableFont = 8;
constexpr double kClassMinWidths[] = {52, 46, 26, 46, 46, 32, 28};
constexpr std::size_t kClassKeyColumns = 2;
constexpr double kExtraMinWidth = 40;
constexpr double kSummaryMinWidths[] = {34, 28, 28, 28, 58, 58, 48};
constexpr std::size_t kSummaryKeyColumns = 1;
constexpr double kItemMinWidth = 48;
// A cell text wider than its column is drawn smaller, down to this size; only a text that does not fit
// even then is cut, and the canvas shows the cut with an ellipsis. A cell's text has this much less room
// than its column.
constexpr double kSmallestFont = 6;
constexpr double kCellInset = 6;

struct Colour {
    double r, g, b;
};
constexpr Colour kInk{0.1, 0.1, 0.1};
constexpr Colour kRule{0.55, 0.55, 0.55};
constexpr Colour kHeaderFill{0.86, 0.89, 0.94};
constexpr Colour kStripeFill{0.96, 0.96, 0.96};
constexpr Colour kBoyBar{0.27, 0.47, 0.75};
constexpr Colour kGirlBar{0.87, 0.42, 0.47};
constexpr Colour kAverageBar{0.33, 0.60, 0.45};

// Without measuring: a CJK character takes about an em, a Latin letter or digit a little over half.
double estimatedWidth(const std::string& utf8, double size) {
    double ems = 0;
    for (unsigned char byte : utf8) {
        if (byte < 0x80) {
            ems += 0.56;
        } else if (byte >= 0xC0) {
            ems += 1.0;  // the first byte of a character beyond ASCII
        }
    }
    return ems * size;
}

// The columns of each band of a table whose columns need `minWidths`: the first band holds the first
// `leading` columns and as many after them as fit on the page, every further band the first `key`
// columns and as many of the rest as fit (always at least one).
// Columns that need at most this much more than the page's width are drawn narrower on one band (their
// texts smaller, as a cell too wide is drawn) rather than a further band for the last one or two: a
// page of its own for one column (原小学) doubles a class's pages for nothing.
constexpr double kMostSqueeze = 1.2;

std::vector<std::vector<std::size_t>> columnBands(const std::vector<double>& minWidths, std::size_t leading,
                                                  std::size_t key, const std::vector<double>& needWidths) {
    const double room = kPageWidth - 2 * kMargin;
    double all = 0, needed = 0;
    for (std::size_t c = 0; c < minWidths.size(); ++c) {
        all += minWidths[c];
        needed += c < needWidths.size() ? needWidths[c] : minWidths[c];
    }
    // Squeezed (bandWidths), every title and cell must still fit its column at the smallest print.
    if (all > room && all <= room * kMostSqueeze && needed <= room) {
        std::vector<std::vector<std::size_t>> one(1);
        for (std::size_t c = 0; c < minWidths.size(); ++c) {
            one.back().push_back(c);
        }
        return one;
    }
    std::vector<std::vector<std::size_t>> bands(1);
    double used = 0;
    for (std::size_t c = 0; c < leading && c < minWidths.size(); ++c) {
        bands.back().push_back(c);
        used += minWidths[c];
    }
    std::size_t ownInBand = 0;  // columns of this band beyond the repeated ones
    for (std::size_t c = leading; c < minWidths.size(); ++c) {
        if (ownInBand > 0 && used + minWidths[c] > room) {
            bands.emplace_back();
            used = 0;
            ownInBand = 0;
            for (std::size_t k = 0; k < key; ++k) {
                bands.back().push_back(k);
                used += minWidths[k];
            }
        }
        bands.back().push_back(c);
        used += minWidths[c];
        ++ownInBand;
    }
    return bands;
}

// Where a table ends on its last page.
double tableEnd(const PagePlan& plan) {
    const double top = plan.pages() == 1 ? kFirstTableTop : kNextTableTop;
    return top + plan.rowHeight * static_cast<double>(plan.rowsPerPage.back() + 1);
}

// The summary's notes (rules not met, hints, the draw number) and a line per student in no class.
std::vector<std::string> noteLines(const ClassLists& lists) {
    std::vector<std::string> lines;
    for (const std::string& note : lists.notes) {
        lines.push_back(text::gb18030ToUtf8Lossy(note));
    }
    for (int row = 0; row < lists.unplaced.rowCount(); ++row) {
        const auto cell = [&](int column) { return text::gb18030ToUtf8Lossy(lists.unplaced.cellText(row, column)); };
        lines.push_back("未分入任何班级：学号" + cell(0) + "（" + cell(1) + "），班级" + cell(6));
    }
    if (lines.size() > kMaxNoteLines) {
        const std::size_t more = lines.size() - (kMaxNoteLines - 1);
        lines.resize(kMaxNoteLines - 1);
        lines.push_back("……另有" + std::to_string(more) + "行，见分班结果。");
    }
    return lines;
}

// `entries` after `lead`, as many to a line as fit the page's width at `font`, so that none is cut.
std::vector<std::string> packedLines(const std::string& lead, const std::vector<std::string>& entries, double font) {
    std::vector<std::string> lines;
    for (const std::string& entry : entries) {
        if (lines.empty()) {
            lines.push_back(lead + entry);
        } else if (estimatedWidth(lines.back() + "　" + entry, font) > kPageWidth - 2 * kMargin) {
            lines.push_back(entry);
        } else {
            lines.back() += "　" + entry;
        }
    }
    return lines;
}

std::string hundredthsText(double value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.2f", value);
    return buffer;
}

constexpr double kBalanceFont = 10;

// The balance figures after a balanced division, then each balance item's spread as the 统计 sheet has
// them beside those (a category of more than 8 values only so).
std::vector<std::string> balanceLines(const ClassLists& lists) {
    if (!lists.balance) {
        return {};
    }
    const division::BalanceFigures& b = *lists.balance;
    const auto spread = [&](std::size_t score) {
        return division::spreadBelowHundredth(b, score)
                   ? std::string("<0.01")
                   : hundredthsText(static_cast<double>(b.spreadHundredths[score]) / 100);
    };
    std::vector<std::string> entries = {"总分极差 " + spread(0),
                                        "指标分数一极差 " + spread(1),
                                        "指标分数二极差 " + spread(2),
                                        "人数差 " + std::to_string(b.headCountDifference),
                                        "男生人数差 " + std::to_string(b.boysDifference),
                                        "分数段人数差 " + std::to_string(b.bandDifference),
                                        "全体分数段人数差 " + std::to_string(b.wholeBandDifference)};
    for (const auto& [title, value] : lists.itemSpreads) {
        entries.push_back(title + " " + text::fromNumber(value));
    }
    return packedLines("均衡度：", entries, kBalanceFont);
}

// The balance lines and the gap below them.
double balanceHeight(const ClassLists& lists) {
    const std::size_t lines = balanceLines(lists).size();
    return lines == 0 ? 0 : static_cast<double>(lines) * kNoteHeight + (kBalanceHeight - kNoteHeight);
}

double notesHeight(std::size_t lines) { return lines == 0 ? 0 : static_cast<double>(lines) * kNoteHeight + kNotesGap; }

double chartsBlockHeight(const ClassLists& lists) {
    return balanceHeight(lists) + notesHeight(noteLines(lists).size()) + 2 * (kChartHeight + kChartGap);
}

bool chartsOnOwnPage(const ClassLists& lists) {
    return tableEnd(fillPages(lists.classes.size(), kTableArea)) + kChartGap + chartsBlockHeight(lists) > kBodyBottom;
}

// A table as drawn: every column's title and cells, and how the columns are laid out.
struct TableLayout {
    std::vector<std::string> titles;
    std::vector<std::vector<std::string>> rows;
    std::vector<std::vector<std::size_t>> bands;  // the columns of each band, left to right
    std::vector<double> minWidths;                // the bands' columns at these widths, widened to the page
    std::vector<double> fixedWidths;              // or, for a table of one band, exactly these
    std::vector<double> needWidths;               // the least each column's title and cells need (kSmallestFont)
    double font = kTableFont;
};

std::vector<double> scaledWidths(const double* weights, std::size_t count) {
    double sum = 0;
    for (std::size_t i = 0; i < count; ++i) {
        sum += weights[i];
    }
    std::vector<double> widths;
    for (std::size_t i = 0; i < count; ++i) {
        widths.push_back((kPageWidth - 2 * kMargin) * weights[i] / sum);
    }
    return widths;
}

// The usual seven columns at `weights` when there is nothing more, else bands of columns at least
// `minWidths` wide (the further columns each `furtherWidth`).
void layOut(TableLayout& table, const double* weights, const double* minWidths, std::size_t usual, std::size_t key,
            double furtherWidth) {
    if (table.titles.size() <= usual) {
        table.fixedWidths = scaledWidths(weights, usual);
        table.bands = {{}};
        for (std::size_t c = 0; c < usual; ++c) {
            table.bands[0].push_back(c);
        }
        return;
    }
    table.font = kWideTableFont;
    table.minWidths.assign(minWidths, minWidths + usual);
    table.minWidths.resize(table.titles.size(), furtherWidth);
    // No title is cut: a column is at least as wide as its title at the smallest print ("道德与法治平均分"),
    // with a margin for the estimate, squeezed or not; the usual columns (学号 and the rest, whose
    // cells the reader looks up) are never squeezed. The bands hang on the titles alone, so every class
    // of a roster has the same.
    constexpr double kEstimateMargin = 1.15;
    for (std::size_t c = 0; c < table.titles.size(); ++c) {
        const double need = estimatedWidth(table.titles[c], kSmallestFont) * kEstimateMargin + kCellInset + 2;
        table.minWidths[c] = std::max(table.minWidths[c], need);
        table.needWidths.push_back(c < usual ? table.minWidths[c] : need);
    }
    table.bands = columnBands(table.minWidths, usual, key, table.needWidths);
}

// The widths of one band's columns, filling the page: each at least its narrowest width, the room left
// going first to the columns whose title or cells need more (a long remark), then to all alike.
std::vector<double> bandWidths(const TableLayout& table, std::size_t band) {
    if (!table.fixedWidths.empty()) {
        return table.fixedWidths;
    }
    constexpr double kPadding = 8;
    const double room = kPageWidth - 2 * kMargin;
    std::vector<double> least, wanted, needs;
    double leastSum = 0, wantedSum = 0, needSum = 0;
    for (std::size_t c : table.bands[band]) {
        needs.push_back(c < table.needWidths.size() ? table.needWidths[c] : table.minWidths[c]);
        needSum += needs.back();
        double need = estimatedWidth(table.titles[c], table.font);
        for (const std::vector<std::string>& cells : table.rows) {
            need = std::max(need, c < cells.size() ? estimatedWidth(cells[c], table.font) : 0.0);
        }
        least.push_back(table.minWidths[c]);
        wanted.push_back(std::max(table.minWidths[c], need + kPadding));
        leastSum += least.back();
        wantedSum += wanted.back();
    }
    std::vector<double> widths;
    for (std::size_t i = 0; i < least.size(); ++i) {
        if (leastSum > room) {
            // Squeezed onto one band (columnBands): each column gives up the same share of what it has
            // beyond its need.
            const double kept = leastSum > needSum ? (room - needSum) / (leastSum - needSum) : 1;
            widths.push_back(needs[i] + (least[i] - needs[i]) * kept);
            continue;
        }
        widths.push_back(wantedSum <= room ? wanted[i] * room / wantedSum
                                           : least[i] + (room - leastSum) * (wanted[i] - least[i]) /
                                                            (wantedSum - leastSum));
    }
    return widths;
}

TableLayout classTable(const ClassListing& listing, const std::vector<ExtraHeading>& extraColumns) {
    const ui::ReportList& list = listing.list;
    TableLayout table;
    for (int c = 0; c < list.columnCount(); ++c) {
        table.titles.push_back(text::gb18030ToUtf8Lossy(list.columnTitle(c)));
    }
    for (const ExtraHeading& heading : extraColumns) {
        table.titles.push_back(heading.title);
    }
    table.rows.reserve(static_cast<std::size_t>(list.rowCount()));
    for (int r = 0; r < list.rowCount(); ++r) {
        std::vector<std::string>& cells = table.rows.emplace_back();
        for (int c = 0; c < list.columnCount(); ++c) {
            cells.push_back(text::gb18030ToUtf8Lossy(list.cellText(r, c)));
        }
        if (!extraColumns.empty()) {
            // As the roster has it: a subject's text (such as 缺考) tells the reader more on paper than a blank.
            const std::vector<std::string>& extra = listing.extraCells[static_cast<std::size_t>(r)];
            cells.insert(cells.end(), extra.begin(), extra.end());
        }
    }
    layOut(table, kClassColumnWeights, kClassMinWidths, std::size(kClassColumnWeights), kClassKeyColumns,
           kExtraMinWidth);
    return table;
}

// The bands of every class's table: they hang on the columns alone.
std::size_t classBandCount(const ClassLists& lists) {
    TableLayout table;
    const ui::ReportList titled(ui::studentColumns());
    const ui::ReportList& list = lists.classes.empty() ? titled : lists.classes.front().list;
    for (int c = 0; c < list.columnCount(); ++c) {
        table.titles.push_back(text::gb18030ToUtf8Lossy(list.columnTitle(c)));
    }
    for (const ExtraHeading& heading : lists.extraColumns) {
        table.titles.push_back(heading.title);
    }
    layOut(table, kClassColumnWeights, kClassMinWidths, std::size(kClassColumnWeights), kClassKeyColumns,
           kExtraMinWidth);
    return table.bands.size();
}

// 班级 人数 男生 女生, the three averages, then each balance item's column as the 统计 sheet has it.
TableLayout summaryTable(const ClassLists& lists) {
    TableLayout table;
    table.titles = {"班级", "人数", "男生", "女生", "指标分数一平均分", "指标分数二平均分", "总分平均分"};
    for (const ClassLists::ItemColumn& column : lists.itemColumns) {
        table.titles.push_back(column.title);
    }
    for (std::size_t c = 0; c < lists.classes.size(); ++c) {
        const ClassListing& listing = lists.classes[c];
        const division::ClassFigures& f = listing.figures;
        table.rows.push_back({std::to_string(listing.number) + "班", std::to_string(headCount(f)),
                              std::to_string(f.boys), std::to_string(f.girls),
                              hundredthsText(division::floorToHundredths(f.average1)),
                              hundredthsText(division::floorToHundredths(f.average2)),
                              hundredthsText(division::floorToHundredths(f.average3))});
        for (const ClassLists::ItemColumn& column : lists.itemColumns) {
            const std::optional<double>& value = column.perClass[c];
            table.rows.back().push_back(!value          ? std::string()
                                        : column.counts ? std::to_string(static_cast<std::int64_t>(*value))
                                                        : hundredthsText(*value));
        }
    }
    layOut(table, kSummaryColumnWeights, kSummaryMinWidths, std::size(kSummaryColumnWeights), kSummaryKeyColumns,
           kItemMinWidth);
    return table;
}

// Every band of a class's or the summary's columns starts a page of its own.
int pageCount(const ClassLists& lists) {
    const int classBands = static_cast<int>(classBandCount(lists));
    int pages = 0;
    for (const ClassListing& listing : lists.classes) {
        pages += classBands *
                 static_cast<int>(classPages(static_cast<std::size_t>(listing.list.rowCount()), kTableArea).pages());
    }
    const std::size_t summaryBands = summaryTable(lists).bands.size();
    const auto summaryPages = static_cast<int>(fillPages(lists.classes.size(), kTableArea).pages());
    return pages + static_cast<int>(summaryBands) * summaryPages + (chartsOnOwnPage(lists) ? 1 : 0);
}

using pdf::Align;

struct Series {
    std::string name;
    Colour colour;
    std::vector<double> values;
};

class PdfPainter {
public:
    PdfPainter(pdf::PageCanvas& canvas, int totalPages) : m_canvas(canvas), m_totalPages(totalPages) {}
    PdfPainter(const PdfPainter&) = delete;
    PdfPainter& operator=(const PdfPainter&) = delete;

    // Ends the page under way (with its number) and starts the next.
    void newPage() {
        if (m_page > 0) {
            finishPage();
        }
        ++m_page;
    }
    void finishPage() {
        text(kMargin, kFooterBaseline - 12, kPageWidth - 2 * kMargin,
             "第 " + std::to_string(m_page) + " 页，共 " + std::to_string(m_totalPages) + " 页", 9, false,
             Align::Centre);
        m_canvas.endPage();
    }

    // One line of text in a box `width` wide from (x, y) (top), cut with an ellipsis when it is longer.
    void text(double x, double y, double width, const std::string& utf8, double size, bool bold, Align align,
              Colour colour = kInk) {
        setColour(colour);
        m_canvas.text(x, y, width, utf8, size, bold, align);
    }

    // A table row `height` high: cells centred in their columns at `font` (smaller where a cell needs it),
    // over a fill when `fill` is given, ruled below.
    void row(double y, double height, const std::vector<std::string>& cells, const std::vector<double>& widths,
             bool header, const Colour* fill, double font) {
        const double total = sumOf(widths);
        if (fill != nullptr) {
            setColour(*fill);
            m_canvas.fillRectangle(kMargin, y, total, height);
        }
        double x = kMargin;
        for (std::size_t c = 0; c < widths.size(); ++c) {
            const std::string& cell = c < cells.size() ? cells[c] : std::string();
            text(x + 3, y + 1.5, widths[c] - 6, cell, fittingFont(cell, widths[c] - 6, font), header, Align::Centre);
            x += widths[c];
        }
        setColour(kRule);
        m_canvas.setLineWidth(header ? 0.8 : 0.3);
        m_canvas.moveTo(kMargin, y + height);
        m_canvas.lineTo(kMargin + total, y + height);
        if (header) {
            m_canvas.moveTo(kMargin, y);
            m_canvas.lineTo(kMargin + total, y);
        }
        m_canvas.stroke();
    }

    // A table of rows over the pages of `plan`, starting on the current page at kFirstTableTop;
    // `continuation` is the short line above the titles on the pages after the first. Returns where the
    // table ends on its last page.
    double table(const std::vector<std::string>& titles, const std::vector<std::vector<std::string>>& rows,
                 const std::vector<double>& widths, const std::string& continuation, const PagePlan& plan,
                 double font = kTableFont) {
        const double height = plan.rowHeight;
        double y = kFirstTableTop;
        std::size_t r = 0;
        for (std::size_t page = 0; page < plan.pages(); ++page) {
            if (page > 0) {
                newPage();
                text(kMargin, kMargin, kPageWidth - 2 * kMargin, continuation, 11, true, Align::Left);
                y = kNextTableTop;
            }
            row(y, height, titles, widths, true, &kHeaderFill, font);
            y += height;
            for (std::size_t end = std::min(rows.size(), r + plan.rowsPerPage[page]); r < end; ++r) {
                row(y, height, rows[r], widths, false, r % 2 == 1 ? &kStripeFill : nullptr, font);
                y += height;
            }
        }
        return y;
    }

    // A column chart in the box (x, y, width, height): one bar per category, the series stacked. The value
    // axis runs from 0, or over `axis` when given (labelled to hundredths, its range printed under the
    // chart).
    void chart(double x, double y, double width, double height, const std::string& title,
               const std::vector<std::string>& categories, const std::vector<Series>& series, bool valueLabels,
               const std::optional<AverageAxis>& axis = std::nullopt) {
        text(x, y, width, title, 12, true, Align::Centre);
        double highest = 0;
        for (std::size_t c = 0; c < categories.size(); ++c) {
            double stacked = 0;
            for (const Series& s : series) {
                stacked += std::max(0.0, s.values[c]);
            }
            highest = std::max(highest, stacked);
        }
        const double step = axis ? axis->step : niceStep(highest);
        const double bottom = axis ? axis->min : 0;
        const double top = axis ? axis->max : step * std::max(1.0, std::ceil(highest / step));
        const auto heightOf = [&](double value) { return std::clamp((value - bottom) / (top - bottom), 0.0, 1.0); };
        const double plotLeft = x + 44;
        const double plotTop = y + 40;
        const double plotWidth = width - 54;
        const double plotHeight = height - 70;
        const double plotBottom = plotTop + plotHeight;
        if (series.size() > 1) {
            double legendX = x + width - 70.0 * static_cast<double>(series.size());
            for (const Series& s : series) {
                setColour(s.colour);
                m_canvas.fillRectangle(legendX, y + 22, 10, 10);
                text(legendX + 14, y + 20, 52, s.name, 9, false, Align::Left);
                legendX += 70;
            }
        }
        m_canvas.setLineWidth(0.3);
        const auto gridLines = static_cast<int>(std::lround((top - bottom) / step));
        for (int line = 0; line <= gridLines; ++line) {
            const double v = bottom + step * line;
            const double lineY = plotBottom - plotHeight * heightOf(v);
            setColour(kRule);
            m_canvas.moveTo(plotLeft, lineY);
            m_canvas.lineTo(plotLeft + plotWidth, lineY);
            m_canvas.stroke();
            text(x, lineY - 6, 40, axis ? hundredthsText(v) : axisText(v, step), 8, false, Align::Right);
        }
        const double slot = plotWidth / static_cast<double>(std::max<std::size_t>(categories.size(), 1));
        const double barWidth = slot * 0.6;
        // Category names under every bar while they fit, else under every k-th.
        const std::size_t labelEvery = static_cast<std::size_t>(std::max(1.0, std::ceil(30.0 / slot)));
        for (std::size_t c = 0; c < categories.size(); ++c) {
            const double barX = plotLeft + slot * static_cast<double>(c) + (slot - barWidth) / 2;
            double base = plotBottom;
            double stacked = 0;
            for (const Series& s : series) {
                const double value = std::max(0.0, s.values[c]);
                const double barTop = plotBottom - plotHeight * heightOf(stacked + value);
                setColour(s.colour);
                m_canvas.fillRectangle(barX, barTop, barWidth, base - barTop);
                base = barTop;
                stacked += value;
            }
            if (valueLabels && slot >= 34) {
                text(barX - 10, base - 12, barWidth + 20, hundredthsText(stacked), 7.5, false, Align::Centre);
            }
            if (c % labelEvery == 0) {
                text(plotLeft + slot * static_cast<double>(c) - 10, plotBottom + 4, slot + 20, categories[c], 8, false,
                     Align::Centre);
            }
        }
        setColour(kInk);
        m_canvas.setLineWidth(0.8);
        m_canvas.moveTo(plotLeft, plotTop);
        m_canvas.lineTo(plotLeft, plotBottom);
        m_canvas.lineTo(plotLeft + plotWidth, plotBottom);
        m_canvas.stroke();
        if (axis) {
            text(plotLeft, plotBottom + 18, plotWidth, axisRangeText(*axis), 8, false, Align::Left);
        }
    }

private:
    static double fittingFont(const std::string& utf8, double room, double font) {
        const double width = estimatedWidth(utf8, font);
        return width <= room ? font : std::max(kSmallestFont, font * room / width);
    }
    static double sumOf(const std::vector<double>& values) {
        double sum = 0;
        for (double v : values) {
            sum += v;
        }
        return sum;
    }
    // 1, 2 or 5 times a power of ten, giving four to ten grid lines up to `highest`.
    static double niceStep(double highest) {
        if (!(highest > 0) || !std::isfinite(highest)) {
            return 1;
        }
        const double rough = highest / 5;
        const double power = std::pow(10.0, std::floor(std::log10(rough)));
        for (double factor : {1.0, 2.0, 5.0, 10.0}) {
            if (factor * power >= rough) {
                return std::max(factor * power, 1e-9);
            }
        }
        return 10 * power;
    }
    static std::string axisText(double value, double step) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, step >= 1 ? "%.0f" : "%.2f", value);
        return buffer;
    }
    void setColour(Colour colour) { m_canvas.setColour(colour.r, colour.g, colour.b); }

    pdf::PageCanvas& m_canvas;
    int m_totalPages;
    int m_page = 0;
};

// The table's bands one after the other, each over the pages of `plan` and each further band from a new
// page under `heading` + "（续）"; `continuation` heads a band's pages after its first. Returns where the
// last band ends.
double drawBands(PdfPainter& painter, const TableLayout& table, const PagePlan& plan, const std::string& heading,
                 const std::string& continuation) {
    double end = 0;
    for (std::size_t band = 0; band < table.bands.size(); ++band) {
        if (band > 0) {
            painter.newPage();
            painter.text(kMargin, kMargin, kPageWidth - 2 * kMargin, heading + "（续）", 18, true, Align::Centre);
        }
        std::vector<std::string> titles;
        for (std::size_t c : table.bands[band]) {
            titles.push_back(table.titles[c]);
        }
        std::vector<std::vector<std::string>> rows;
        rows.reserve(table.rows.size());
        for (const std::vector<std::string>& cells : table.rows) {
            std::vector<std::string>& out = rows.emplace_back();
            for (std::size_t c : table.bands[band]) {
                out.push_back(c < cells.size() ? cells[c] : std::string());
            }
        }
        end = painter.table(titles, rows, bandWidths(table, band), continuation, plan, table.font);
    }
    return end;
}

void drawClass(PdfPainter& painter, const ClassListing& listing, const std::vector<ExtraHeading>& extraColumns) {
    const ui::ReportList& list = listing.list;
    const std::string name = std::to_string(listing.number) + "班";
    painter.newPage();
    painter.text(kMargin, kMargin, kPageWidth - 2 * kMargin, name + " 学生名单", 18, true, Align::Centre);
    std::int64_t boys = 0, girls = 0;
    const std::string boy = text::gbk("男"), girl = text::gbk("女");
    for (int r = 0; r < list.rowCount(); ++r) {
        boys += list.cellText(r, 2) == boy ? 1 : 0;
        girls += list.cellText(r, 2) == girl ? 1 : 0;
    }
    painter.text(kMargin, kMargin + 27, kPageWidth - 2 * kMargin,
                 "人数 " + std::to_string(list.rowCount()) + "　　男生 " + std::to_string(boys) + "　　女生 " +
                     std::to_string(girls),
                 11, false, Align::Centre);
    const PagePlan plan = classPages(static_cast<std::size_t>(list.rowCount()), kTableArea);
    drawBands(painter, classTable(listing, extraColumns), plan, name + " 学生名单", name + "（续）");
}

void drawSummary(PdfPainter& painter, const ClassLists& lists) {
    painter.newPage();
    painter.text(kMargin, kMargin, kPageWidth - 2 * kMargin, "分班统计", 18, true, Align::Centre);
    std::int64_t students = 0;
    for (const ClassListing& listing : lists.classes) {
        students += headCount(listing.figures);
    }
    painter.text(kMargin, kMargin + 27, kPageWidth - 2 * kMargin,
                 "共 " + std::to_string(lists.classes.size()) + " 个班，" + std::to_string(students) + " 名学生", 11,
                 false, Align::Centre);
    std::vector<std::string> categories;
    Series averages{"总分平均分", kAverageBar, {}};
    Series boys{"男生", kBoyBar, {}};
    Series girls{"女生", kGirlBar, {}};
    for (const ClassListing& listing : lists.classes) {
        const division::ClassFigures& f = listing.figures;
        categories.push_back(std::to_string(listing.number) + "班");
        averages.values.push_back(division::floorToHundredths(f.average3));
        boys.values.push_back(f.boys);
        girls.values.push_back(f.girls);
    }
    double y = drawBands(painter, summaryTable(lists), fillPages(lists.classes.size(), kTableArea), "分班统计",
                         "分班统计（续）");
    if (chartsOnOwnPage(lists)) {
        painter.newPage();
        painter.text(kMargin, kMargin, kPageWidth - 2 * kMargin, "分班统计（续）", 11, true, Align::Left);
        y = kNextTableTop;
    } else {
        y += kChartGap;
    }
    const std::vector<std::string> balance = balanceLines(lists);
    for (std::size_t at = 0; at < balance.size(); ++at) {
        painter.text(kMargin, y + static_cast<double>(at) * kNoteHeight, kPageWidth - 2 * kMargin, balance[at],
                     kBalanceFont, false, Align::Left);
    }
    y += balanceHeight(lists);
    const std::vector<std::string> notes = noteLines(lists);
    for (std::size_t at = 0; at < notes.size(); ++at) {
        painter.text(kMargin, y + static_cast<double>(at) * kNoteHeight, kPageWidth - 2 * kMargin, notes[at], 10, false,
                     Align::Left);
    }
    y += notesHeight(notes.size());
    const double width = kPageWidth - 2 * kMargin;
    painter.chart(kMargin, y, width, kChartHeight, "各班总分平均分", categories, {averages}, true,
                  averageAxis(averages.values));
    y += kChartHeight + kChartGap;
    painter.chart(kMargin, y, width, kChartHeight, "各班男女生人数", categories, {boys, girls}, false);
    painter.finishPage();
}

pdf::PdfDocument classListDocument() { return {kPageWidth, kPageHeight, "学生名单"}; }

std::function<void(pdf::PageCanvas&)> drawLists(const ClassLists& lists) {
    return [&lists](pdf::PageCanvas& canvas) {
        PdfPainter painter(canvas, pageCount(lists));
        for (const ClassListing& listing : lists.classes) {
            drawClass(painter, listing, lists.extraColumns);
        }
        drawSummary(painter, lists);
    };
}

}  // namespace

std::optional<std::string> classListPdf(const ClassLists& lists, std::string& reason) {
    return pdf::renderPdf(classListDocument(), drawLists(lists), reason);
}

workbook::WriteResult saveClassListPdf(const ClassLists& lists, const std::filesystem::path& target) {
    std::string reason;
    const std::optional<std::string> bytes = classListPdf(lists, reason);
    return savePdf(bytes, reason, target);
}

#ifdef QUORVEL_PDF_CAIRO
std::optional<std::string> classListPdf(const ClassLists& lists, const pdf::Libraries& libraries, std::string& reason) {
    return pdf::renderPdf(libraries, classListDocument(), drawLists(lists), reason);
}

workbook::WriteResult saveClassListPdf(const ClassLists& lists, const std::filesystem::path& target,
                                       const pdf::Libraries& libraries) {
    std::string reason;
    const std::optional<std::string> bytes = classListPdf(lists, libraries, reason);
    return savePdf(bytes, reason, target);
}
#endif

}  // namespace quorvel::exporting
