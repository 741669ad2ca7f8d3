// The page canvas drawn with Qt's own PDF writer (QPdfWriter and QPainter, in Qt GUI), the backend the
// Windows build uses: Qt is shipped with the program there anyway, where cairo, pango and glib would be
// a dozen libraries more.
//
// The canvas works in points; the writer draws at its resolution (1200 dots per inch), so every length is
// scaled by 1200 / 72 and every font's size is given in points, which the writer turns into dots itself.

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QCoreApplication>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QMessageLogContext>
#include <QtGlobal>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QPen>
#include <QString>
#include <QStringList>

#include <mutex>

#include "platform/pdf/PageCanvas.h"

namespace quorvel::pdf {
namespace {

constexpr int kResolution = 1200;  // dots per inch
constexpr double kScale = kResolution / 72.0;

// Chinese families first, Windows' own then Linux's: Qt takes the first one installed for each character.
const QStringList& fontFamilies() {
    static const QStringList families = {"Microsoft YaHei", "SimSun", "WenQuanYi Micro Hei", "Noto Sans CJK SC"};
    return families;
}

class QtCanvas final : public PageCanvas {
public:
    QtCanvas(QPdfWriter& writer, QPainter& painter) : m_writer(writer), m_painter(painter) {}

    void setColour(double red, double green, double blue) override { m_colour = QColor::fromRgbF(red, green, blue); }
    void setLineWidth(double width) override { m_lineWidth = width; }
    void fillRectangle(double x, double y, double width, double height) override {
        onPage();
        m_painter.fillRect(QRectF(x * kScale, y * kScale, width * kScale, height * kScale), m_colour);
    }
    void moveTo(double x, double y) override { m_path.moveTo(x * kScale, y * kScale); }
    void lineTo(double x, double y) override { m_path.lineTo(x * kScale, y * kScale); }
    void stroke() override {
        onPage();
        // As cairo strokes by default: square ends cut at the end points, sharp corners.
        m_painter.strokePath(m_path, QPen(m_colour, m_lineWidth * kScale, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
        m_path = QPainterPath();
    }

    void text(double x, double y, double width, const std::string& utf8, double size, bool bold,
              Align align) override {
        onPage();
        QFont font;
        font.setFamilies(fontFamilies());
        font.setStyleHint(QFont::SansSerif);
        font.setPointSizeF(size);
        font.setWeight(bold ? QFont::Bold : QFont::Normal);
        const QFontMetricsF metrics(font, &m_writer);
        const QString whole = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
        // Qt sizes the font in whole dots, up to half a dot larger than asked: a text that fits the box at the
        // size asked (the lists shrink a long cell's text to just that) is not cut for it (a dot's slack).
        const double room = width * kScale * (1 + 1 / (size * kScale));
        const QString line = metrics.horizontalAdvance(whole) <= room
                                 ? whole
                                 : metrics.elidedText(whole, Qt::ElideRight, width * kScale);
        m_painter.setFont(font);
        m_painter.setPen(m_colour);
        const Qt::Alignment horizontal = align == Align::Left     ? Qt::AlignLeft
                                         : align == Align::Centre ? Qt::AlignHCenter
                                                                  : Qt::AlignRight;
        // A box as high as the line; the text's top at y as pango puts it.
        m_painter.drawText(QRectF(x * kScale, y * kScale, width * kScale, metrics.height()),
                           static_cast<int>(horizontal | Qt::AlignTop | Qt::TextSingleLine | Qt::TextDontClip), line);
    }

    // Qt's writer begins with a page and adds one when asked; the next page is begun only when something is
    // drawn on it, so the last page's end adds none.
    void endPage() override { m_pageEnded = true; }

private:
    void onPage() {
        if (m_pageEnded) {
            m_writer.newPage();
            m_pageEnded = false;
        }
    }

    QPdfWriter& m_writer;
    QPainter& m_painter;
    QColor m_colour = Qt::black;
    double m_lineWidth = 2;  // cairo's default
    QPainterPath m_path;
    bool m_pageEnded = false;
};

QtMessageHandler g_qtMessages = nullptr;

// Qt's own notes (a runtime folder missing, a font substituted) are no part of the command line's
// output, which scripts read; its critical and fatal messages still go out.
void onlySeriousQtMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtCriticalMsg || type == QtFatalMsg) {
        g_qtMessages(type, context, message);
    }
}

// Qt's fonts need a QGuiApplication. The window has one; the batch command line, which does not link Qt
// otherwise, gets one for the rest of the process when it first writes a PDF (never deleted: Qt's own
// clean-up at exit comes after it). On Linux it runs on Qt's offscreen platform unless QT_QPA_PLATFORM
// says otherwise, and finds the fonts through fontconfig all the same; no display is needed.
bool guiApplicationReady(std::string& reason) {
    static std::once_flag once;
    std::call_once(once, [] {
        if (QCoreApplication::instance() != nullptr) {
            return;
        }
        g_qtMessages = qInstallMessageHandler(&onlySeriousQtMessages);
        static int argc = 1;
        static char program[] = "quorvel";
        static char platformOption[] = "-platform";
        static char offscreen[] = "offscreen";
        static char* argv[] = {program, nullptr, nullptr, nullptr};
#ifndef _WIN32
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
            argv[1] = platformOption;
            argv[2] = offscreen;
            argc = 3;
        }
#else
        (void)platformOption;
        (void)offscreen;
#endif
        new QGuiApplication(argc, argv);
    });
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) {
        reason = "PDF 生成失败：程序没有可用的字体环境（QGuiApplication）。";
        return false;
    }
    return true;
}

}  // namespace

std::optional<std::string> renderPdf(const PdfDocument& document, const std::function<void(PageCanvas&)>& draw,
                                     std::string& reason) {
    if (!guiApplicationReady(reason)) {
        return std::nullopt;
    }
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setResolution(kResolution);
        writer.setTitle(QString::fromStdString(document.title));
        writer.setCreator(QStringLiteral("Quorvel"));
        writer.setPageLayout(QPageLayout(QPageSize(QSizeF(document.pageWidth, document.pageHeight), QPageSize::Point,
                                                   QString(), QPageSize::ExactMatch),
                                         QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Point));
        QPainter painter;
        if (!painter.begin(&writer)) {
            reason = "PDF 生成失败：Qt 的 PDF 写入器无法开始。";
            return std::nullopt;
        }
        QtCanvas canvas(writer, painter);
        draw(canvas);
        if (!painter.end()) {
            reason = "PDF 生成失败：Qt 的 PDF 写入器无法完成文件。";
            return std::nullopt;
        }
    }
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

}  // namespace quorvel::pdf
