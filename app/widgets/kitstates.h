// What the kit's controls share: the state codes of their five-state looks
// and the handing on of mouse events.
#pragma once

#include <QBrush>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QPalette>
#include <QWidget>

#include <initializer_list>

namespace UI {

// State codes of the five-state looks: the five images of a skin button
// image and the five colours of a skin colour set follow the same order.
enum KitState { StateNormal = 0, StatePressed = 1, StateHover = 2, StateDisabled = 3,
                StateSelected = 4, StateCount = 5 };

inline bool isKitState(int state) { return state >= 0 && state < StateCount; }

// Stores five values given in index order.
template <typename T>
void storeFive(T (&to)[StateCount], const T &v0, const T &v1, const T &v2, const T &v3,
               const T &v4)
{
    to[0] = v0;
    to[1] = v1;
    to[2] = v2;
    to[3] = v3;
    to[4] = v4;
}


// The buttons' and boxes' five-value setters take normal, hover, pressed,
// selected, disabled; this stores them under their state codes.
template <typename T>
void storeInSetterOrder(T (&to)[StateCount], const T &normal, const T &hover, const T &pressed,
                        const T &selected, const T &disabled)
{
    to[StateNormal] = normal;
    to[StateHover] = hover;
    to[StatePressed] = pressed;
    to[StateSelected] = selected;
    to[StateDisabled] = disabled;
}

// Gives event to handler. With asCopy the handler gets a copy and event is
// left unaccepted, so the parent receives it as well.
template <typename Handler>
void passMouseEvent(QMouseEvent *event, bool asCopy, Handler handler)
{
    if (!asCopy) {
        handler(event);
        return;
    }
    QMouseEvent copy(event->type(), event->localPos(), event->button(), event->buttons(),
                     event->modifiers());
    handler(&copy);
    event->ignore();
}

// A right click never presses or toggles the kit's buttons and boxes: it is
// left unaccepted, for the parent (its context menu). True when it was one.
inline bool refuseRightClick(QMouseEvent *event)
{
    if (event->button() != Qt::RightButton)
        return false;
    event->ignore();
    return true;
}

// Sends event at once to widget's parent as a non-spontaneous event (the
// line edits let the window around them see their clicks and focus). The
// event keeps the accepted flag it had, so that Qt does not hand it to the
// parent a second time.
inline void forwardToParent(QWidget *widget, QEvent *event)
{
    QWidget *parent = widget->parentWidget();
    if (!parent)
        return;
    const bool accepted = event->isAccepted();
    QCoreApplication::sendEvent(parent, event);
    event->setAccepted(accepted);
}

// Sets the brush of each role for all colour groups on a copy of the
// widget's palette and gives the widget the copy: one palette change.
inline void setRoleBrush(QWidget *widget, std::initializer_list<QPalette::ColorRole> roles, const QBrush &brush)
{
    QPalette pal = widget->palette();
    for (const QPalette::ColorRole role : roles)
        pal.setBrush(QPalette::All, role, brush);
    widget->setPalette(pal);
}

inline void setRoleBrush(QWidget *widget, int role, const QBrush &brush)
{
    setRoleBrush(widget, {QPalette::ColorRole(role)}, brush);
}

// The entry of state, or an empty value for a state outside 0 to 4.
template <typename T>
T kitEntry(const T (&values)[StateCount], int state)
{
    return isKitState(state) ? values[state] : T();
}

} // namespace UI
