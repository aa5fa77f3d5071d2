/*
 * Sorts a push button's mouse events: right presses and releases stop here unaccepted, and the
 * rest reach QPushButton through passMouseEvent, as a copy when m_passMouseEvents is set.
 */
#include "kitpushbutton.h"

#include "kitstates.h"

#include <QMouseEvent>

namespace UI {

KitPushButton::KitPushButton(QWidget *parent) : KitHover(parent) {}

KitPushButton::~KitPushButton() = default;

void KitPushButton::setPassMouseEvents(bool pass) { m_passMouseEvents = pass; }

void KitPushButton::mousePressEvent(QMouseEvent *event)
{
    if (refuseRightClick(event))
        return;
    onPress();
    passMouseEvent(event, m_passMouseEvents,
                   [this](QMouseEvent *e) { QPushButton::mousePressEvent(e); });
}

void KitPushButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (refuseRightClick(event))
        return;
    passMouseEvent(event, m_passMouseEvents,
                   [this](QMouseEvent *e) { QPushButton::mouseReleaseEvent(e); });
}

// No right-click test here: a move event's button() is Qt::NoButton, so refuseRightClick would
// never match.
void KitPushButton::mouseMoveEvent(QMouseEvent *event)
{
    passMouseEvent(event, m_passMouseEvents,
                   [this](QMouseEvent *e) { QPushButton::mouseMoveEvent(e); });
}

void KitPushButton::hoverChanged(bool hovered) { emit signalMouseOver(hovered); }

} // namespace UI
