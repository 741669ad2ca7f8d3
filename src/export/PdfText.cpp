#include "export/PdfText.h"

namespace quorvel::exporting {

PdfText::PdfText(const pdf::Functions& f, cairo_t* cr)
    : m_f(f), m_cr(cr), m_fontMap(f.pango_cairo_font_map_new()), m_context(f.pango_font_map_create_context(m_fontMap)) {
    m_f.pango_cairo_update_context(cr, m_context);
    m_layout = m_f.pango_layout_new(m_context);
}

PdfText::~PdfText() {
    m_f.g_object_unref(m_layout);
    m_f.g_object_unref(m_context);
    m_f.g_object_unref(m_fontMap);
}

void PdfText::show(double x, double y, double width, const std::string& utf8, double size, bool bold,
                   PangoAlignment align) {
    PangoFontDescription* font = m_f.pango_font_description_from_string(kPdfFontFamilies);
    m_f.pango_font_description_set_absolute_size(font, size * PANGO_SCALE);
    m_f.pango_font_description_set_weight(font, bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    m_f.pango_layout_set_font_description(m_layout, font);
    m_f.pango_font_description_free(font);
    m_f.pango_layout_set_width(m_layout, static_cast<int>(width * PANGO_SCALE));
    m_f.pango_layout_set_ellipsize(m_layout, PANGO_ELLIPSIZE_END);
    m_f.pango_layout_set_alignment(m_layout, align);
    m_f.pango_layout_set_text(m_layout, utf8.c_str(), -1);
    m_f.cairo_move_to(m_cr, x, y);
    m_f.pango_cairo_show_layout(m_cr, m_layout);
}

}  // namespace quorvel::exporting
