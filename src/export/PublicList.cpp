/*
 * Makes the list for posting out of the division list and saves it as a workbook or a PDF.
 * savePublicList drives the work: publicEntries turns the rows into sorted entries, masked as the
 * settings ask, and publicListWorkbook or publicListPdf lays them out, so both formats show the
 * same students in the same order. Both take their closing lines from publicFooterLines. For the
 * PDF, a PublicPainter draws one page after another on the canvas, using the measures in points
 * set below.
 */
#include "export/PublicList.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <tuple>

#include "export/PdfFile.h"
#include "export/SheetLayout.h"
#include "platform/pdf/PageCanvas.h"
#include "text/AsciiCase.h"
#include "text/Convert.h"
#include "text/Gb18030.h"

namespace quorvel::exporting {

// Relies on the column order of the division list: 学号 first, 姓名 second, the class last. The cells
// are GB18030 and become UTF-8 before masking, since the mask functions read UTF-8.
std::vector<PublicEntry> publicEntries(const ui::ReportList& divisionList, const PublicListSettings& settings) {
    std::vector<PublicEntry> entries;
    entries.reserve(static_cast<std::size_t>(divisionList.rowCount()));
    const int classColumn = divisionList.columnCount() - 1;
    for (int row = 0; row < divisionList.rowCount(); ++row) {
        const std::string number = text::gb18030ToUtf8Lossy(divisionList.cellText(row, 0));
        const std::string name = text::gb18030ToUtf8Lossy(divisionList.cellText(row, 1));
        entries.push_back({settings.maskNumbers ? maskedNumber(number) : number,
                           settings.maskNames ? maskedName(name) : name,
                           text::toInteger(divisionList.cellText(row, classColumn))});
    }
    // On what is shown only: the division list's own order (boys first, by score) and a hidden 学号 or
    // name must not show through the order of the rows.
    std::sort(entries.begin(), entries.end(), [&](const PublicEntry& a, const PublicEntry& b) {
        // With byClass the class number decides first, compared as a number, so class 2 comes
        // before class 10.
        if (settings.byClass && a.classNumber != b.classNumber) {
            return a.classNumber < b.classNumber;
        }
        // 学号 compare as text, so "10" sorts before "9". Masked ones often tie, as 2024001 and
        // 2024101 both show 20***01, and then the shown name and the class decide. Rows equal in
        // all three look the same, so an unstable sort does no harm.
        return std::tie(a.number, a.name, a.classNumber) < std::tie(b.number, b.name, b.classNumber);
    });
    return entries;
}

// A draw number of 0 is printed as 0; 无 stands only for a missing one.
std::vector<std::string> publicFooterLines(const PublicListSettings& settings) {
    return {"名册指纹：" + settings.rosterFingerprint,
            "摇号号码：" + (settings.drawNumber ? std::to_string(*settings.drawNumber) : std::string("无")),
            "日期：" + settings.date};
}

workbook::OutWorkbook publicListWorkbook(const std::vector<PublicEntry>& entries, const PublicListSettings& settings) {
    using workbook::OutCell;
    workbook::OutSheet sheet{"公示名单", {}};
    sheet.rows.push_back({OutCell::ofText("学号"), OutCell::ofText("姓名"), OutCell::ofText("班级")});
    for (const PublicEntry& entry : entries) {
        // The 学号 as text: a leading zero is part of it.
        sheet.rows.push_back({OutCell::ofText(entry.number), OutCell::ofText(entry.name),
                              OutCell::ofNumber(static_cast<double>(entry.classNumber))});
    }
    // An empty row sets the footer apart from the table.
    sheet.rows.emplace_back();
    for (const std::string& line : publicFooterLines(settings)) {
        sheet.rows.push_back({OutCell::ofText(line)});
    }
    // The count takes in the title row: 30 students make 31 table rows.
    layOutTable(sheet, entries.size() + 1);  // the footer's long lines are no part of the table
    workbook::OutWorkbook book;
    book.sheets.push_back(std::move(sheet));
    return book;
}

namespace {

// A4 portrait in points; three columns of students side by side would crowd a name, so one table.
constexpr double kPageWidth = 595.276;
constexpr double kPageHeight = 841.89;
constexpr double kMargin = 48;
constexpr double kRowHeight = 15;
constexpr double kTableTop = kMargin + 36;
// Leaves 70 points for the three footer lines and the page number, 11 points apart: they start at
// 771.89, 782.89, 793.89 and 804.89.
constexpr double kFooterTop = kPageHeight - 70;
constexpr double kColumnWidths[] = {170, 170, 100};
// The sum repeats kColumnWidths, so a changed width must be changed here too, or the table is no
// longer centred.
constexpr double kTableLeft = (kPageWidth - (170 + 170 + 100)) / 2;  // the table centred on the page

int rowsPerPage() { return static_cast<int>(std::floor((kFooterTop - 8 - kTableTop) / kRowHeight)) - 1; }

// Holds the canvas by reference only, so it must not outlive the draw callback that receives the
// canvas.
class PublicPainter {
public:
    explicit PublicPainter(pdf::PageCanvas& canvas) : m_canvas(canvas) {}
    PublicPainter(const PublicPainter&) = delete;
    PublicPainter& operator=(const PublicPainter&) = delete;

    void text(double x, double y, double width, const std::string& utf8, double size, bool bold, pdf::Align align) {
        // Set for each text, because row leaves the canvas on the grey of its rules.
        m_canvas.setColour(0.1, 0.1, 0.1);
        m_canvas.text(x, y, width, utf8, size, bold, align);
    }

    // Expects a cell for each column width, as the loop runs over the widths and not over the
    // cells.
    void row(double y, const std::vector<std::string>& cells, bool header) {
        double x = kTableLeft;
        for (std::size_t c = 0; c < std::size(kColumnWidths); ++c) {
            text(x + 3, y + 2, kColumnWidths[c] - 6, cells[c], 10, header, pdf::Align::Centre);
            x += kColumnWidths[c];
        }
        // Comes after the cells, whose text sets its own colour. By now x has reached the table's
        // right edge, where the rule ends.
        m_canvas.setColour(0.55, 0.55, 0.55);
        m_canvas.setLineWidth(header ? 0.8 : 0.3);
        m_canvas.moveTo(kTableLeft, y + kRowHeight);
        m_canvas.lineTo(x, y + kRowHeight);
        m_canvas.stroke();
    }

    // Draws the entries from `from` up to but not including `to`; with both equal, the page shows
    // the titles and footer alone.
    void page(const std::vector<PublicEntry>& entries, std::size_t from, std::size_t to,
              const std::vector<std::string>& footer, int pageNumber, int pages) {
        text(kMargin, kMargin, kPageWidth - 2 * kMargin, "公示名单", 16, true, pdf::Align::Centre);
        row(kTableTop, {"学号", "姓名", "班级"}, true);
        double y = kTableTop + kRowHeight;
        for (std::size_t i = from; i < to; ++i, y += kRowHeight) {
            row(y, {entries[i].number, entries[i].name, std::to_string(entries[i].classNumber) + "班"}, false);
        }
        double footerY = kFooterTop;
        for (const std::string& line : footer) {
            text(kMargin, footerY, kPageWidth - 2 * kMargin, line, 8, false, pdf::Align::Left);
            footerY += 11;
        }
        text(kMargin, footerY, kPageWidth - 2 * kMargin,
             "第 " + std::to_string(pageNumber) + " 页，共 " + std::to_string(pages) + " 页", 8, false,
             pdf::Align::Centre);
        // Closes the page, so the next call starts on a fresh one.
        m_canvas.endPage();
    }

private:
    pdf::PageCanvas& m_canvas;
};

}  // namespace

std::optional<std::string> publicListPdf(const std::vector<PublicEntry>& entries, const PublicListSettings& settings,
                                         std::string& reason) {
    return pdf::renderPdf({kPageWidth, kPageHeight, "公示名单"},
                     [&](pdf::PageCanvas& canvas) {
                         PublicPainter painter(canvas);
                         const auto perPage = static_cast<std::size_t>(rowsPerPage());
                         // Rounds up: 44 entries fill one page and 45 need two. No entries would
                         // give 0, so the maximum keeps one page with titles and footer.
                         const int pages = std::max(1, static_cast<int>((entries.size() + perPage - 1) / perPage));
                         const std::vector<std::string> footer = publicFooterLines(settings);
                         for (int page = 0; page < pages; ++page) {
                             const std::size_t from = static_cast<std::size_t>(page) * perPage;
                             // The last page stops at the end of the entries: with 45 of them,
                             // page 2 covers 44 to 45, a single student.
                             painter.page(entries, from, std::min(entries.size(), from + perPage), footer, page + 1,
                                          pages);
                         }
                     },
                     reason);
}

// The comparison ignores ASCII case, so .PDF passes too, while .xls does not. savePublicList does
// not repeat this test.
bool isPublicListPath(const std::filesystem::path& target) {
    const std::string extension = text::asciiLowered(target.extension().string());
    return extension == ".pdf" || extension == ".xlsx";
}

workbook::WriteResult savePublicList(const ui::ReportList& divisionList, const PublicListSettings& settings,
                                     const std::filesystem::path& target) {
    const std::vector<PublicEntry> entries = publicEntries(divisionList, settings);
    // Every extension other than .pdf takes the workbook path, so a caller that wants to turn
    // others down must ask isPublicListPath first.
    if (text::asciiLowered(target.extension().string()) != ".pdf") {
        return workbook::saveWorkbook(publicListWorkbook(entries, settings), target);
    }
    std::string reason;
    const std::optional<std::string> bytes = publicListPdf(entries, settings, reason);
    // When rendering failed, `bytes` is empty and savePdf passes `reason` on in its result.
    return savePdf(bytes, reason, target);
}

// The date is the computer's local one, not UTC, so it changes at local midnight.
std::string todayText() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
#ifdef _WIN32
    // The Windows function takes its arguments in the opposite order to localtime_r; both fill the
    // caller's own struct rather than a shared one.
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    // A date such as 2026-09-01 needs 10 characters and the closing zero.
    char buffer[16];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%d", &local);
    return buffer;
}

}  // namespace quorvel::exporting
