/*
 * Draws text with pango on a cairo context and collects a whole PDF in a string. renderPdf sets up
 * the surface and context and hands them to the `draw` callback, where a PdfText can be built on
 * that context; cairo passes the finished document to appendTo piece by piece. The context and the
 * function table must outlive a PdfText, which keeps both without owning them.
 */
#include "export/PdfText.h"

#include "workbook/write/AtomicFile.h"

namespace quorvel::exporting {

PdfText::PdfText(const pdf::Functions& f, cairo_t* cr)
    : m_f(f), m_cr(cr), m_fontMap(f.pango_cairo_font_map_new()), m_context(f.pango_font_map_create_context(m_fontMap)) {
    // Takes over the resolution and transformation of `cr`, so that the layout made next measures
    // text as cairo will draw it.
    m_f.pango_cairo_update_context(cr, m_context);
    m_layout = m_f.pango_layout_new(m_context);
}

PdfText::~PdfText() {
    m_f.g_object_unref(m_layout);
    m_f.g_object_unref(m_context);
    m_f.g_object_unref(m_fontMap);
}

// The one layout serves every call, so font, width, alignment and text are all set anew and
// nothing carries over from the line before.
void PdfText::show(double x, double y, double width, const std::string& utf8, double size, bool bold,
                   PangoAlignment align) {
    PangoFontDescription* font = m_f.pango_font_description_from_string(kPdfFontFamilies);
    // An absolute size is in pango units of 1/1024, free of any dpi conversion: size 10 becomes
    // 10240.
    m_f.pango_font_description_set_absolute_size(font, size * PANGO_SCALE);
    m_f.pango_font_description_set_weight(font, bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    m_f.pango_layout_set_font_description(m_layout, font);
    // The layout has made its own copy of the description, so this one can go at once.
    m_f.pango_font_description_free(font);
    m_f.pango_layout_set_width(m_layout, static_cast<int>(width * PANGO_SCALE));
    m_f.pango_layout_set_ellipsize(m_layout, PANGO_ELLIPSIZE_END);
    m_f.pango_layout_set_alignment(m_layout, align);
    m_f.pango_layout_set_text(m_layout, utf8.c_str(), -1);
    m_f.cairo_move_to(m_cr, x, y);
    m_f.pango_cairo_show_layout(m_cr, m_layout);
}

namespace {

// Cairo may call this many times. The length is passed on because PDF data can contain zero bytes.
cairo_status_t appendTo(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

}  // namespace

std::optional<std::string> renderPdf(const pdf::Libraries& libraries, double pageWidth, double pageHeight,
                                     const char* title, const std::function<void(const pdf::Functions&, cairo_t*)>& draw,
                                     std::string& reason) {
    if (!libraries.ok()) {
        reason = "PDF 生成失败，缺少生成 PDF 所需的程序库：" + pdf::describe(libraries);
        return std::nullopt;
    }
    const pdf::Functions& f = *libraries.functions;
    // The surface writes into this string until it is finished, so the string must live longer
    // than the surface.
    std::string bytes;
    cairo_surface_t* surface = f.cairo_pdf_surface_create_for_stream(&appendTo, &bytes, pageWidth, pageHeight);
    f.cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE, title);
    cairo_t* cr = f.cairo_create(surface);
    draw(f, cr);
    // Read before the context is destroyed; an error while drawing stays recorded in it.
    cairo_status_t status = f.cairo_status(cr);
    f.cairo_destroy(cr);
    f.cairo_surface_finish(surface);
    // Finishing writes out the rest of the document and can itself fail, so the surface is asked
    // after it, unless drawing had already failed.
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

workbook::WriteResult savePdf(const std::optional<std::string>& bytes, const std::string& reason,
                              const std::filesystem::path& target) {
    if (!bytes) {
        workbook::WriteResult result;
        result.error = workbook::WriteError::CannotWrite;
        result.path = target;
        result.reason = reason;
        return result;
    }
    return workbook::writeFileAtomically(target, *bytes);
}

}  // namespace quorvel::exporting
