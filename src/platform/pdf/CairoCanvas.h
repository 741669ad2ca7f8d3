#pragma once
// The page canvas drawn with cairo's PDF surface and pango for the text (PageCanvas.h), the libraries
// loaded at run time (PdfLibraries.h). pdf::renderPdf(document, draw, reason) draws with the system's
// libraries; this one with the libraries given (a test names libraries that are not there).

#include "platform/pdf/PageCanvas.h"
#include "platform/pdf/PdfLibraries.h"

namespace quorvel::pdf {

// The families the text asks for, a Chinese one first on each system; pango takes the first installed.
inline constexpr const char* kCairoFontFamilies =
    "WenQuanYi Micro Hei, Microsoft YaHei, SimHei, Noto Sans CJK SC, sans-serif";

// The surface and its drawing context, `draw` called with a canvas on them, both finished. A reason names
// the library or function missing, or cairo's own status.
std::optional<std::string> renderPdf(const Libraries& libraries, const PdfDocument& document,
                                     const std::function<void(PageCanvas&)>& draw, std::string& reason);

}  // namespace quorvel::pdf
