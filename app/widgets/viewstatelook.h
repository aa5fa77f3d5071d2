// What the kit's base views share: three looks (normal, hover, focus), each
// a borrowed background picture with margins and a fill colour, picked by
// focus or pressed, then hover, and painted under the cells.
#pragma once

#include <QColor>
#include <QMargins>

class QPainter;
class QPixmap;
class QRect;

namespace UI {

class ViewStateLook
{
public:
    enum Look { Normal = 0, Hover = 1, Focus = 2, LookCount = 3 };

    void setImages(QPixmap *normal, QPixmap *hover, QPixmap *focus);
    void setMargins(int normalLeft, int normalTop, int normalRight, int normalBottom,
                    int hoverLeft, int hoverTop, int hoverRight, int hoverBottom, int focusLeft,
                    int focusTop, int focusRight, int focusBottom);
    void setColors(const QColor &normal, const QColor &hover, const QColor &focus);

    Look look() const;
    // The look's fill (when valid), then its picture scaled into rect less
    // the margins.
    void paint(QPainter *painter, const QRect &rect) const;

    bool hover = false;
    bool focus = false;
    bool pressed = false;

private:
    QPixmap *m_pixmaps[LookCount] = {nullptr, nullptr, nullptr};
    QMargins m_margins[LookCount];
    QColor m_colors[LookCount];
};

} // namespace UI
