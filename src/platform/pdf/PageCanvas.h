#pragma once
// The pages the printable lists are drawn on (the class lists, the list for posting), whoever writes
// the PDF: cairo with pango on Linux (CairoCanvas.cpp beside this, the libraries loaded at run time),
// Qt's own PDF writer on Windows (platform/qtpdf). The build chooses one (QUORVEL_PDF_BACKEND) and
// links it; the lists call only what is here, so they include neither's headers.
//
// Coordinates are points (1/72 inch) from the page's top left corner, y downwards.

#include <functional>
#include <optional>
#include <string>

namespace quorvel::pdf {

enum class Align { Left, Centre, Right };

class PageCanvas {
public:
    virtual ~PageCanvas() = default;

    // The colour of what is drawn next, fills, lines and text alike (each part from 0 to 1).
    virtual void setColour(double red, double green, double blue) = 0;
    // The width of the lines stroked next, in points.
    virtual void setLineWidth(double width) = 0;
    virtual void fillRectangle(double x, double y, double width, double height) = 0;
    // Straight lines: a path begun by moveTo and continued by lineTo (a moveTo may begin another piece),
    // drawn by stroke() in the colour and width of that moment, which also empties the path.
    virtual void moveTo(double x, double y) = 0;
    virtual void lineTo(double x, double y) = 0;
    virtual void stroke() = 0;
    // One line of text in a box `width` wide whose top is at (x, y), `size` points high, aligned in the box
    // and cut with an ellipsis when it is longer.
    virtual void text(double x, double y, double width, const std::string& utf8, double size, bool bold,
                      Align align) = 0;
    // Ends the page; whatever is drawn after goes on the next.
    virtual void endPage() = 0;
};

struct PdfDocument {
    double pageWidth = 0;  // points, every page alike
    double pageHeight = 0;
    std::string title;  // UTF-8, the document's title in its properties
};

// The document `draw` draws, made in memory by the backend the build chose: its bytes, or nullopt with
// `reason` (UTF-8, for the user) when it cannot be made (cairo or pango missing, the writer failing).
std::optional<std::string> renderPdf(const PdfDocument& document, const std::function<void(PageCanvas&)>& draw,
                                     std::string& reason);

}  // namespace quorvel::pdf
