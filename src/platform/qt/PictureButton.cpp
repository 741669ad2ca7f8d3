/*
 * Draws a button's normal and highlighted pictures once, at construction, and afterwards only
 * chooses between them. drawPicture paints background, outline, icon and caption into a pixmap;
 * the enter and leave events set the hover flag and request a repaint, and paintEvent reads that
 * flag together with the pressed state.
 */
#include "platform/qt/PictureButton.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace quorvel::qt {
namespace {

// sizeHint in the header repeats 208 and 75 as plain numbers; change both places together, or the
// picture is scaled.
constexpr int kWidth = 208;
constexpr int kHeight = 75;

// Offsets are in pixels from the box's edges and laid out for the 42 × 42 box drawPicture passes.
// The painter keeps the pen and brush set here after the call.
void drawIcon(QPainter& p, ButtonIcon icon, const QRectF& box, const QColor& ink) {
    p.setPen(QPen(ink, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    const QPointF c = box.center();
    switch (icon) {
        case ButtonIcon::Import: {  // a sheet with an arrow into it
            // The sheet spans 14 to 38 across, so the arrow's tip at 26 lies in its middle.
            p.drawRect(QRectF(box.left() + 14, box.top() + 6, 24, 30));
            p.drawLine(QPointF(box.left() + 2, c.y()), QPointF(box.left() + 26, c.y()));
            p.drawLine(QPointF(box.left() + 20, c.y() - 6), QPointF(box.left() + 26, c.y()));
            p.drawLine(QPointF(box.left() + 20, c.y() + 6), QPointF(box.left() + 26, c.y()));
            break;
        }
        case ButtonIcon::Divide: {  // one stack dealt into three
            for (int i = 0; i < 3; ++i) {
                // Lefts of 2, 16 and 30 leave gaps of 4 between the stacks; the single stack
                // above, also at 16, stands over the middle one.
                p.drawRect(QRectF(box.left() + 2 + i * 14, box.top() + 22, 10, 14));
            }
            p.drawRect(QRectF(box.left() + 16, box.top() + 2, 10, 12));
            break;
        }
        case ButtonIcon::View: {  // a magnifier
            p.drawEllipse(QRectF(box.left() + 4, box.top() + 4, 24, 24));
            // The lens has its centre at 16, 16 and radius 12, so its rim crosses the diagonal at
            // about 24.5, where the handle begins.
            p.drawLine(QPointF(box.left() + 25, box.top() + 25), QPointF(box.left() + 38, box.top() + 38));
            break;
        }
        case ButtonIcon::Export: {  // a sheet with an arrow out of it
            p.drawRect(QRectF(box.left() + 2, box.top() + 6, 24, 30));
            p.drawLine(QPointF(box.left() + 14, c.y()), QPointF(box.left() + 40, c.y()));
            p.drawLine(QPointF(box.left() + 34, c.y() - 6), QPointF(box.left() + 40, c.y()));
            p.drawLine(QPointF(box.left() + 34, c.y() + 6), QPointF(box.left() + 40, c.y()));
            break;
        }
        case ButtonIcon::Balance: {  // a pair of scales
            p.drawLine(QPointF(c.x(), box.top() + 4), QPointF(c.x(), box.bottom() - 4));
            p.drawLine(QPointF(box.left() + 4, box.top() + 10), QPointF(box.right() - 4, box.top() + 10));
            // Qt counts arcs in sixteenths of a degree, counter-clockwise from three o'clock: half
            // a turn from 180° draws the lower half, a hanging pan.
            p.drawArc(QRectF(box.left() + 2, box.top() + 14, 14, 12), 180 * 16, 180 * 16);
            p.drawArc(QRectF(box.right() - 16, box.top() + 14, 14, 12), 180 * 16, 180 * 16);
            p.drawLine(QPointF(c.x() - 10, box.bottom() - 4), QPointF(c.x() + 10, box.bottom() - 4));
            break;
        }
    }
}

}  // namespace

QPixmap PictureButton::drawPicture(const QString& caption, ButtonIcon icon, bool highlighted) {
    QPixmap picture(kWidth, kHeight);
    // A new pixmap's contents are undefined, and the corners outside the rounded outline must let
    // the window show through.
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fill(0, 0, 0, kHeight);
    if (highlighted) {
        fill.setColorAt(0, QColor(255, 246, 214));
        fill.setColorAt(1, QColor(255, 214, 120));
    } else {
        fill.setColorAt(0, QColor(236, 243, 252));
        fill.setColorAt(1, QColor(190, 211, 238));
    }
    QPainterPath outline;
    // The 2-pixel pen reaches 1 pixel to each side of this path, so an inset of 2 keeps the whole
    // outline inside the picture.
    outline.addRoundedRect(QRectF(2, 2, kWidth - 4, kHeight - 4), 10, 10);
    p.fillPath(outline, fill);
    p.setPen(QPen(highlighted ? QColor(214, 140, 20) : QColor(96, 128, 176), 2));
    p.drawPath(outline);

    const QColor ink = highlighted ? QColor(150, 80, 0) : QColor(30, 70, 130);
    drawIcon(p, icon, QRectF(12, 16, 42, 42), ink);

    QFont font = p.font();
    // Sized in pixels, not points, so that the caption keeps its proportion to the fixed picture
    // at any screen resolution.
    font.setPixelSize(20);
    font.setBold(true);
    p.setFont(font);
    p.setPen(ink);
    p.drawText(QRectF(60, 0, kWidth - 66, kHeight), Qt::AlignVCenter | Qt::AlignHCenter, caption);
    return picture;
}

PictureButton::PictureButton(const QString& caption, ButtonIcon icon, QWidget* parent)
    : QAbstractButton(parent),
      m_normal(drawPicture(caption, icon, false)),
      m_highlighted(drawPicture(caption, icon, true)) {
    // paintEvent does not read this text; the caption is part of the pictures, and a later setText
    // leaves them as they are.
    setText(caption);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
}

void PictureButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The picture is stretched to whatever size the layout gives. isDown keeps the highlight
    // during a press from the keyboard, when the pointer may be elsewhere.
    p.drawPixmap(rect(), m_hover || isDown() ? m_highlighted : m_normal);
}

void PictureButton::enterEvent(QEnterEvent* event) {
    m_hover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void PictureButton::leaveEvent(QEvent* event) {
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

}  // namespace quorvel::qt
