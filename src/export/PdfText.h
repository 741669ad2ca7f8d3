#pragma once
// One line of text on a cairo page through pango, for the printable lists (ClassListPdf.cpp, the
// list for posting in PublicList.cpp): a font map, context and layout of its own, released with it,
// since pango's shared default map would keep its fontconfig patterns for the rest of the program.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "platform/pdf/PdfLibraries.h"
#include "workbook/write/WorkbookWriter.h"

namespace quorvel::exporting {

// The families the lists ask for, a Chinese one first on each system.
inline constexpr const char* kPdfFontFamilies = "WenQuanYi Micro Hei, Microsoft YaHei, SimHei, Noto Sans CJK SC, sans-serif";

class PdfText {
public:
    PdfText(const pdf::Functions& f, cairo_t* cr);
    ~PdfText();
    PdfText(const PdfText&) = delete;
    PdfText& operator=(const PdfText&) = delete;

    // One line in a box `width` wide from (x, y) (top), in the colour already set, cut with an
    // ellipsis when it is longer.
    void show(double x, double y, double width, const std::string& utf8, double size, bool bold,
              PangoAlignment align);
    PangoLayout* layout() const { return m_layout; }

private:
    const pdf::Functions& m_f;
    cairo_t* m_cr;
    PangoFontMap* m_fontMap;
    PangoContext* m_context;
    PangoLayout* m_layout = nullptr;
};

// A PDF document made in memory: the surface and its drawing context, `draw` called with
// the context, both finished. The document's bytes, or nullopt with `reason` (UTF-8, for the user) when
// the libraries are missing or cairo failed.
std::optional<std::string> renderPdf(const pdf::Libraries& libraries, double pageWidth, double pageHeight,
                                     const char* title, const std::function<void(const pdf::Functions&, cairo_t*)>& draw,
                                     std::string& reason);

// Writes a document renderPdf made to `target`, whole or not at all; when it made none, the failure
// names `target` with renderPdf's reason.
workbook::WriteResult savePdf(const std::optional<std::string>& bytes, const std::string& reason,
                              const std::filesystem::path& target);

}  // namespace quorvel::exporting
