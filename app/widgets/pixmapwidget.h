// The kit's plain skinned surface: one of five state pictures on a state
// background colour, framed by a state border colour, with its own hover,
// focus, pressed and selected flags. Base of the check and radio boxes, the
// combo box parts, the title bar and many panels, which paint their own
// things on top.
#pragma once

#include "statelook.h"

#include <QColor>
#include <QMargins>
#include <QRect>
#include <QString>
#include <QWidget>

class QPixmap;
class QResizeEvent;

namespace UI {

class PixmapWidget : public QWidget
{
    Q_OBJECT

public:
    explicit PixmapWidget(QWidget *parent = nullptr, const QString &text = QString());
    ~PixmapWidget() override;

    // Five-value setters take state-code order: normal, pressed, hover,
    // disabled, selected. Pictures are borrowed.
    virtual void setStatePixmaps(QPixmap *normal, QPixmap *pressed, QPixmap *hover,
                                 QPixmap *disabled, QPixmap *selected, quint8 mode);
    virtual void setStatePixmap(QPixmap *pixmap, quint8 mode);
    virtual void setBackgroundColors(const QColor &normal, const QColor &pressed,
                                     const QColor &hover, const QColor &disabled,
                                     const QColor &selected);
    virtual void setBackgroundColor(const QColor &color);

    void setBorderColors(const QColor &normal, const QColor &pressed, const QColor &hover,
                         const QColor &disabled, const QColor &selected);
    void setBorderColor(const QColor &color);
    void setBorderWidth(int width);
    // Added to the widget rectangle's edges to give the paint rectangle;
    // the frame stays on the widget's edges.
    void setImageMargins(int left, int top, int right, int bottom);
    // Callers repaint.
    void setSelected(bool selected);
    void setAlignment(Qt::Alignment alignment);
    void setOpacity(double opacity);

    bool isSelected() const { return m_selected; }
    bool isHovered() const { return m_hovered; }
    bool isFocused() const { return m_focused; }
    bool isPressed() const { return m_pressed; }

    // Disabled, then focused or selected, then pressed, hover, normal.
    int currentState() const;
    QPixmap *currentPixmap() const;
    QColor currentBackgroundColor() const;
    QColor currentBorderColor() const;
    QSize pixmapSize() const;

signals:
    void clicked();
    void signalResizeEvent(QResizeEvent *event);

protected:
    // The text given at construction; the base never draws it.
    QString text() const { return m_text; }
    // Where the last paint put the background and picture.
    QRect paintRect() const { return m_paintRect; }

    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    CStateLook m_look;
    QString m_text;
    QRect m_paintRect;
    QMargins m_imageMargins;
    bool m_hovered = false;
    bool m_focused = false;
    bool m_pressed = false;
    bool m_selected = false;
};

} // namespace UI
