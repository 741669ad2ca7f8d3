/*
 * Draws pages into a PDF held in memory, calling cairo and pango through pointers loaded at run
 * time. renderPdf checks that the libraries loaded, creates a surface that appends its output to a
 * string, lets the caller draw on a canvas, then finishes the surface and checks for errors before
 * returning the bytes. The canvas borrows the function table and the cairo context, so a caller
 * must not keep it after draw returns.
 */
#include "platform/pdf/CairoCanvas.h"

namespace quorvel::pdf {
namespace {

// One line of text through pango on a font map, context and layout of its own, released with the canvas,
// since pango's shared default map would keep its fontconfig patterns for the rest of the program.
class CairoCanvas final : public PageCanvas {
public:
    CairoCanvas(const Functions& f, cairo_t* cr)
        : m_f(f), m_cr(cr), m_fontMap(f.pango_cairo_font_map_new()), m_context(f.pango_font_map_create_context(m_fontMap)) {
        // Matches the pango context to the cairo target before any text is laid out.
        m_f.pango_cairo_update_context(cr, m_context);
        m_layout = m_f.pango_layout_new(m_context);
    }
    ~CairoCanvas() override {
        m_f.g_object_unref(m_layout);
        m_f.g_object_unref(m_context);
        m_f.g_object_unref(m_fontMap);
    }
    CairoCanvas(const CairoCanvas&) = delete;
    CairoCanvas& operator=(const CairoCanvas&) = delete;

    void setColour(double red, double green, double blue) override { m_f.cairo_set_source_rgb(m_cr, red, green, blue); }
    void setLineWidth(double width) override { m_f.cairo_set_line_width(m_cr, width); }
    void fillRectangle(double x, double y, double width, double height) override {
        // cairo_fill fills and clears the whole current path, so lines not yet stroked would be
        // filled along with the rectangle.
        m_f.cairo_rectangle(m_cr, x, y, width, height);
        m_f.cairo_fill(m_cr);
    }
    void moveTo(double x, double y) override { m_f.cairo_move_to(m_cr, x, y); }
    void lineTo(double x, double y) override { m_f.cairo_line_to(m_cr, x, y); }
    void stroke() override { m_f.cairo_stroke(m_cr); }

    void text(double x, double y, double width, const std::string& utf8, double size, bool bold,
              Align align) override {
        PangoFontDescription* font = m_f.pango_font_description_from_string(kCairoFontFamilies);
        // Pango counts in 1/1024 of a unit, so size 12 becomes 12288. An absolute size is not
        // scaled by the font map's resolution, which keeps it in page points.
        m_f.pango_font_description_set_absolute_size(font, size * PANGO_SCALE);
        m_f.pango_font_description_set_weight(font, bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
        m_f.pango_layout_set_font_description(m_layout, font);
        // The layout took its own copy of the description, so this one can go.
        m_f.pango_font_description_free(font);
        // The layout is reused, so each call sets every property again and nothing carries over
        // from the last text. The ellipsis needs this width to take effect.
        m_f.pango_layout_set_width(m_layout, static_cast<int>(width * PANGO_SCALE));
        m_f.pango_layout_set_ellipsize(m_layout, PANGO_ELLIPSIZE_END);
        m_f.pango_layout_set_alignment(m_layout, align == Align::Left     ? PANGO_ALIGN_LEFT
                                                 : align == Align::Centre ? PANGO_ALIGN_CENTER
                                                                          : PANGO_ALIGN_RIGHT);
        m_f.pango_layout_set_text(m_layout, utf8.c_str(), -1);
        // The layout's top left corner goes at cairo's current point, the same one moveTo and
        // lineTo use, so stroke a line under way before drawing text.
        m_f.cairo_move_to(m_cr, x, y);
        m_f.pango_cairo_show_layout(m_cr, m_layout);
    }

    void endPage() override { m_f.cairo_show_page(m_cr); }

private:
    const Functions& m_f;
    cairo_t* m_cr;
    // Members are initialised in declaration order: m_fontMap must stay above m_context, which is
    // created from it.
    PangoFontMap* m_fontMap;
    PangoContext* m_context;
    PangoLayout* m_layout = nullptr;
};

cairo_status_t appendTo(void* closure, const unsigned char* data, unsigned int length) {
    // PDF data may contain zero bytes, so the length given decides how much is appended.
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

}  // namespace

std::optional<std::string> renderPdf(const Libraries& libraries, const PdfDocument& document,
                                     const std::function<void(PageCanvas&)>& draw, std::string& reason) {
    if (!libraries.ok()) {
        reason = "PDF 生成失败，缺少生成 PDF 所需的程序库：" + describe(libraries);
        return std::nullopt;
    }
    const Functions& f = *libraries.functions;
    // The surface writes here through the pointer it is given, so the string must outlive the
    // surface's finishing.
    std::string bytes;
    cairo_surface_t* surface =
        f.cairo_pdf_surface_create_for_stream(&appendTo, &bytes, document.pageWidth, document.pageHeight);
    f.cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE, document.title.c_str());
    // cairo returns an object in an error state rather than null, so a failure up to here shows in
    // the status read below.
    cairo_t* cr = f.cairo_create(surface);
    {
        // The canvas and its pango objects go before the context and the surface.
        CairoCanvas canvas(f, cr);
        draw(canvas);
    }
    // Read before the context is destroyed, as its errors go with it.
    cairo_status_t status = f.cairo_status(cr);
    f.cairo_destroy(cr);
    // Finishing writes out the rest of the PDF, so the surface's status is final, and the bytes
    // complete, only after this call.
    f.cairo_surface_finish(surface);
    if (status == CAIRO_STATUS_SUCCESS) {
        status = f.cairo_surface_status(surface);
    }
    f.cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS) {
        reason = std::string("PDF 生成失败：") + f.cairo_status_to_string(status);
        return std::nullopt;
    }
    return bytes;
}

std::optional<std::string> renderPdf(const PdfDocument& document, const std::function<void(PageCanvas&)>& draw,
                                     std::string& reason) {
    return renderPdf(systemLibraries(), document, draw, reason);
}

}  // namespace quorvel::pdf
