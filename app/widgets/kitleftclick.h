// The kit's buttons and boxes with the hover flag that a right click never
// presses or toggles: a right press or release is left unaccepted, for the
// parent (its context menu); any other reaches the base.
#pragma once

#include "kithover.h"
#include "kitstates.h"

#include <QMouseEvent>

namespace UI {

template <class Base>
class KitLeftClick : public KitHover<Base>
{
public:
    using KitHover<Base>::KitHover;

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        if (!refuseRightClick(event))
            Base::mousePressEvent(event);
    }

    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (!refuseRightClick(event))
            Base::mouseReleaseEvent(event);
    }
};

} // namespace UI
