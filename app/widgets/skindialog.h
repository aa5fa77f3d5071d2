// The dialog counterpart of the pixmap-state widget: a dialog that paints
// itself from five state pictures, background and border colours, tracks
// hover, focus and pressed, and deletes itself when closed.
#pragma once

#include "statelook.h"

#include <QColor>
#include <QDialog>
#include <QRect>
#include <QString>

class QPixmap;

namespace UI {

class QSkinDialog : public QDialog
{
    Q_OBJECT

public:
    explicit QSkinDialog(QWidget *parent = nullptr, const QString &text = QString(),
                         Qt::WindowFlags flags = Qt::WindowFlags());
    ~QSkinDialog() override;

    // Five-value setters take state-code order: normal, pressed, hover,
    // disabled, focused. Pictures are borrowed.
    virtual void setStatePixmaps(QPixmap *normal, QPixmap *pressed, QPixmap *hover,
                                 QPixmap *disabled, QPixmap *focused, quint8 mode);
    virtual void setStatePixmap(QPixmap *pixmap, quint8 mode);
    virtual void setBackgroundColors(const QColor &normal, const QColor &pressed,
                                     const QColor &hover, const QColor &disabled,
                                     const QColor &focused);
    virtual void setBackgroundColor(const QColor &color);

    void setBorderColors(const QColor &normal, const QColor &pressed, const QColor &hover,
                         const QColor &disabled, const QColor &focused);
    void setBorderColor(const QColor &color);
    void setBorderWidth(int width);
    void setAlignment(Qt::Alignment alignment);
    void setOpacity(double opacity);

    bool isHovered() const { return m_hovered; }
    bool isFocused() const { return m_focused; }
    bool isPressed() const { return m_pressed; }

    // Disabled, then focused, then pressed, hover, normal.
    int currentState() const;
    QPixmap *currentPixmap() const;
    QColor currentBackgroundColor() const;
    QColor currentBorderColor() const;
    QSize pixmapSize() const;

signals:
    void clicked();

protected:
    // The text given at construction; the base never draws it.
    QString text() const { return m_text; }
    QRect paintRect() const { return m_paintRect; }

    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    CStateLook m_look;
    QString m_text;
    QRect m_paintRect;
    bool m_hovered = false;
    bool m_focused = false;
    bool m_pressed = false;
};

} // namespace UI
