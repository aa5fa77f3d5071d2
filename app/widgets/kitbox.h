// The size and opacity the colour controls keep for themselves: a button
// size that places the control at its origin and fixes it there, and the
// opacity their painting uses.
#pragma once

#include <QSize>

class QWidget;

namespace UI {

class KitBox
{
public:
    explicit KitBox(int width = 0, int height = 0) : m_width(width), m_height(height) {}

    QSize size() const { return QSize(m_width, m_height); }
    double opacity() const { return m_opacity; }

    // Puts control at the origin at that size, fixes the size and repaints.
    void resize(QWidget *control, int width, int height);
    // For the painting; with toWindow also the window's opacity. Repaints.
    void setOpacity(QWidget *control, double opacity, bool toWindow);

private:
    int m_x = 0;
    int m_y = 0;
    int m_width;
    int m_height;
    double m_opacity = 1.0;
};

} // namespace UI
