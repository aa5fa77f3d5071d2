// The hover flag of the kit's controls: set when the pointer comes in,
// cleared when it leaves, with a repaint once the base has seen the event.
#pragma once

#include <QEvent>

namespace UI {

template <class Base>
class KitHover : public Base
{
public:
    using Base::Base;

    bool isHovered() const { return m_hover; }

protected:
    void setHovered(bool hovered) { m_hover = hovered; }

    // Whether the pointer coming in gives the hover look: a focused or
    // selected control keeps the look it has.
    virtual bool takesHover() const { return true; }
    // The flag has just changed; the base has not seen the event yet.
    virtual void hoverChanged(bool hovered) { (void)hovered; }

    void enterEvent(QEvent *event) override
    {
        if (takesHover()) {
            m_hover = true;
            hoverChanged(true);
        }
        Base::enterEvent(event);
        this->update();
    }

    void leaveEvent(QEvent *event) override
    {
        m_hover = false;
        hoverChanged(false);
        Base::leaveEvent(event);
        this->update();
    }

private:
    bool m_hover = false;
};

} // namespace UI
