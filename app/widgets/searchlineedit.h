// A plain-Qt text field of the kit: frameless and translucent, with an
// optional stretched background picture, a text colour that switches
// between a focused colour and an empty-text colour, signals of its own for
// Escape, Shift+Return and double clicks, and mouse and focus events passed
// on to its parent.
#pragma once

#include <QColor>
#include <QLineEdit>
#include <QPalette>

class QPixmap;

namespace UI {

class SearchLineEdit : public QLineEdit
{
    Q_OBJECT

public:
    explicit SearchLineEdit(QWidget *parent = nullptr);
    ~SearchLineEdit() override;

    void setOpacity(double opacity);
    // Borrowed; no repaint.
    void setBackgroundPixmap(QPixmap *pixmap);
    void setBackgroundColor(const QColor &color);
    // The focused text colour; also the palette's text colour at once while
    // there is no empty-text colour.
    void setTextColor(const QColor &color);
    void setEmptyTextColor(const QColor &color);
    void setHighlightColor(const QColor &color);
    void setHighlightedTextColor(const QColor &color);
    void setPaletteColor(QPalette::ColorRole role, const QColor &color);

signals:
    void escPressed();
    void shiftReturnPressed();
    void doubleClicked();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    double m_opacity = 1.0;
    QPixmap *m_backgroundPixmap = nullptr;
    QColor m_focusedTextColor;
    QColor m_emptyTextColor;
};

} // namespace UI
