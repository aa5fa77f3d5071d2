/*
 * Stores a control's size or opacity, then applies it and asks for a repaint; the control is used
 * unchecked and must not be null.
 */
#include "kitbox.h"

#include <QWidget>

namespace UI {

void KitBox::resize(QWidget *control, int width, int height)
{
    m_width = width;
    m_height = height;
    control->setGeometry(m_x, m_y, width, height);
    control->setFixedSize(width, height);
    control->update();
}

void KitBox::setOpacity(QWidget *control, double opacity, bool toWindow)
{
    m_opacity = opacity;
    if (toWindow)
        control->setWindowOpacity(opacity);
    control->update();
}

} // namespace UI
