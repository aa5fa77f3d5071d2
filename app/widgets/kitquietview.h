// The skinned tables' and trees' pointer handling: they have no hover look,
// so a move counts only while the left button drags out a selection, and a
// wheel turn repaints the ground their rows scroll over.
#pragma once

#include <QMouseEvent>
#include <QWheelEvent>

namespace UI {

template <class Base>
class KitQuietView : public Base
{
public:
    using Base::Base;

protected:
    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (event->buttons() & Qt::LeftButton)
            Base::mouseMoveEvent(event);
    }

    void wheelEvent(QWheelEvent *event) override
    {
        Base::wheelEvent(event);
        this->viewport()->update();
    }
};

} // namespace UI
