#pragma once
// A picture button: a 208 × 75 picture with an icon at the left and its caption, and a highlighted
// form of the same picture while the mouse pointer is over it. Both pictures are drawn by the
// program, so no image file of unknown origin is needed.

#include <QAbstractButton>
#include <QPixmap>

namespace quorvel::qt {

enum class ButtonIcon { Import, Divide, View, Export, Balance };

class PictureButton : public QAbstractButton {
    Q_OBJECT
public:
    PictureButton(const QString& caption, ButtonIcon icon, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {208, 75}; }
    bool isHighlighted() const { return m_hover; }

    static QPixmap drawPicture(const QString& caption, ButtonIcon icon, bool highlighted);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QPixmap m_normal;
    QPixmap m_highlighted;
    bool m_hover = false;
};

}  // namespace quorvel::qt
