/*
 * The setters fill three parallel arrays indexed by look, and painting asks look() once for the
 * index and reads colour, margins and picture from that slot. The flags are public and set by the
 * owning view, which also has to trigger the repaint.
 */
#include "viewstatelook.h"

#include <QPainter>
#include <QPixmap>

namespace UI {

// Only the pointers are kept and they are read at paint time, so the pixmaps must outlive their
// use here. Null means no picture for that look.
void ViewStateLook::setImages(QPixmap *normal, QPixmap *hover, QPixmap *focus)
{
    m_pixmaps[Normal] = normal;
    m_pixmaps[Hover] = hover;
    m_pixmaps[Focus] = focus;
}

void ViewStateLook::setMargins(int normalLeft, int normalTop, int normalRight, int normalBottom,
                               int hoverLeft, int hoverTop, int hoverRight, int hoverBottom,
                               int focusLeft, int focusTop, int focusRight, int focusBottom)
{
    m_margins[Normal] = QMargins(normalLeft, normalTop, normalRight, normalBottom);
    m_margins[Hover] = QMargins(hoverLeft, hoverTop, hoverRight, hoverBottom);
    m_margins[Focus] = QMargins(focusLeft, focusTop, focusRight, focusBottom);
}

void ViewStateLook::setColors(const QColor &normal, const QColor &hover, const QColor &focus)
{
    m_colors[Normal] = normal;
    m_colors[Hover] = hover;
    m_colors[Focus] = focus;
}

ViewStateLook::Look ViewStateLook::look() const
{
    // Focus outranks hover: with hover and pressed both set the result is Focus.
    if (focus || pressed)
        return Focus;
    return hover ? Hover : Normal;
}

void ViewStateLook::paint(QPainter *painter, const QRect &rect) const
{
    const Look current = look();
    if (m_colors[current].isValid())
        painter->fillRect(rect, m_colors[current]);
    const QPixmap *pixmap = m_pixmaps[current];
    // Margins shrink the picture, not the fill: in a 200 by 100 rect with margins of 5 the picture
    // is scaled to 190 by 90.
    if (pixmap && !pixmap->isNull())
        painter->drawPixmap(rect.marginsRemoved(m_margins[current]), *pixmap);
}

} // namespace UI
