// The five-state look on top of a widget class: its setters and getters,
// the hover, focus, pressed and selected flags, their event handlers and
// the painting. The pixmap-state widget and the skinned dialog are this
// over QWidget and over QDialog.
#pragma once

#include "kithover.h"
#include "statelook.h"

#include <QColor>
#include <QDialog>
#include <QMargins>
#include <QRect>
#include <QString>
#include <QWidget>

#include <utility>

class QPixmap;

namespace UI {

template <class Base>
class CStateSurface : public KitHover<Base>
{
public:
    // Five-value setters take state-code order: normal, pressed, hover,
    // disabled, selected (the dialog: focused). Pictures are borrowed.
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
    void setAlignment(Qt::Alignment alignment);
    void setOpacity(double opacity);

    bool isFocused() const { return m_focused; }
    bool isPressed() const { return m_pressed; }

    // Disabled, then focused or selected, then pressed, hover, normal.
    int currentState() const;
    QPixmap *currentPixmap() const;
    QColor currentBackgroundColor() const;
    QColor currentBorderColor() const;
    // The current picture's own size in mode 0, the widget's in mode 1,
    // else (0, 0); (0, 0) without a picture.
    QSize pixmapSize() const;

protected:
    template <typename... Args>
    explicit CStateSurface(const QString &text, Args &&...args)
        : KitHover<Base>(std::forward<Args>(args)...), m_text(text)
    {
    }

    // The text given at construction; the base never draws it.
    QString text() const { return m_text; }
    // Where the last paint put the background and picture.
    QRect paintRect() const { return m_paintRect; }
    // Emits the class's clicked().
    virtual void notifyClicked() = 0;
    // For subclasses that drive the flags themselves; callers repaint.
    void setPressedFlag(bool pressed) { m_pressed = pressed; }
    void setFocusedFlag(bool focused) { m_focused = focused; }

    bool takesHover() const override { return !m_focused; }
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

    CStateLook m_look;
    // Added to the widget rectangle's edges to give the paint rectangle.
    QMargins m_imageMargins;
    bool m_selected = false;
    // A press that loses the focus never sees its release.
    bool m_focusOutEndsPress = false;

private:
    QString m_text;
    QRect m_paintRect;
    bool m_focused = false;
    bool m_pressed = false;
};

extern template class CStateSurface<QWidget>;
extern template class CStateSurface<QDialog>;

} // namespace UI
