/*
 * Dresses a QLineEdit by keeping two text colours and a borrowed picture, and applying them as
 * events arrive. The colour setters go through setPaletteColor(), and focus changes then choose
 * which stored text colour the palette holds. A key press is offered to handleReturnKeys() before
 * the base sees it, while the mouse press, move, release and focus handlers run both
 * forwardToParent() and the base handler.
 */
#include "searchlineedit.h"

#include "fieldkeys.h"
#include "kitstates.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPixmap>

namespace UI {

SearchLineEdit::SearchLineEdit(QWidget *parent) : QLineEdit(parent)
{
    setWindowOpacity(m_opacity);
    setAttribute(Qt::WA_TranslucentBackground, true);
    setAttribute(Qt::WA_NoSystemBackground, true);
    setFrame(false);
}

SearchLineEdit::~SearchLineEdit() = default;

void SearchLineEdit::setOpacity(double opacity)
{
    m_opacity = opacity;
    setWindowOpacity(opacity);
    update();
}

// The pointer is read again at each paint, so the picture must outlive the field or be replaced
// with null first.
void SearchLineEdit::setBackgroundPixmap(QPixmap *pixmap) { m_backgroundPixmap = pixmap; }

void SearchLineEdit::setBackgroundColor(const QColor &color)
{
    setPaletteColor(QPalette::Base, color);
}

void SearchLineEdit::setTextColor(const QColor &color)
{
    m_focusedTextColor = color;
    // Once an empty-text colour is set, the palette is left alone here: with grey for empty text
    // and black passed in, black waits for focusInEvent().
    if (!m_emptyTextColor.isValid())
        setPaletteColor(QPalette::Text, color);
}

void SearchLineEdit::setEmptyTextColor(const QColor &color)
{
    m_emptyTextColor = color;
    setPaletteColor(QPalette::Text, color);
}

void SearchLineEdit::setHighlightColor(const QColor &color)
{
    setPaletteColor(QPalette::Highlight, color);
}

void SearchLineEdit::setHighlightedTextColor(const QColor &color)
{
    setPaletteColor(QPalette::HighlightedText, color);
}

void SearchLineEdit::setPaletteColor(QPalette::ColorRole role, const QColor &color)
{
    setRoleBrush(this, role, QBrush(color));
}

void SearchLineEdit::keyPressEvent(QKeyEvent *event)
{
    // The keypad's Enter is not among these: the base handles it and emits
    // returnPressed() itself when the input is acceptable.
    if (!handleReturnKeys(this, event, false))
        QLineEdit::keyPressEvent(event);
}

// The base is not called, so a double click does not select the word under it.
void SearchLineEdit::mouseDoubleClickEvent(QMouseEvent *) { emit doubleClicked(); }

void SearchLineEdit::mousePressEvent(QMouseEvent *event)
{
    forwardToParent(this, event);
    QLineEdit::mousePressEvent(event);
}

void SearchLineEdit::mouseMoveEvent(QMouseEvent *event)
{
    forwardToParent(this, event);
    QLineEdit::mouseMoveEvent(event);
}

void SearchLineEdit::mouseReleaseEvent(QMouseEvent *event)
{
    forwardToParent(this, event);
    QLineEdit::mouseReleaseEvent(event);
}

void SearchLineEdit::focusInEvent(QFocusEvent *event)
{
    if (m_focusedTextColor.isValid())
        setPaletteColor(QPalette::Text, m_focusedTextColor);
    QLineEdit::focusInEvent(event);
    forwardToParent(this, event);
}

void SearchLineEdit::focusOutEvent(QFocusEvent *event)
{
    // A field left with text in it keeps the focused colour; only an empty one goes back.
    if (m_emptyTextColor.isValid() && text().isEmpty())
        setPaletteColor(QPalette::Text, m_emptyTextColor);
    QLineEdit::focusOutEvent(event);
    forwardToParent(this, event);
}

void SearchLineEdit::paintEvent(QPaintEvent *event)
{
    // The block ends this painter because a widget takes one active painter at a time. m_opacity
    // therefore fades the picture alone, not the text.
    if (m_backgroundPixmap) {
        // Closed before the base paints over it.
        QPainter painter(this);
        painter.setOpacity(m_opacity);
        painter.setBackgroundMode(Qt::TransparentMode);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.drawPixmap(rect(), *m_backgroundPixmap);
    }
    QLineEdit::paintEvent(event);
}

} // namespace UI
