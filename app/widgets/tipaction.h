// A menu action whose tool tip is its own text, for the kit's context menus.
#pragma once

#include <QAction>
#include <QString>

namespace UI {

// The action belongs to parent; its triggered signal reaches receiver's slot
// or signal.
template <class Receiver, class Slot>
QAction *tipAction(const QString &text, QObject *parent, const Receiver *receiver, Slot slot)
{
    auto *action = new QAction(text, parent);
    action->setToolTip(text);
    QObject::connect(action, &QAction::triggered, receiver, slot);
    return action;
}

// As above, the owner being the receiver.
template <class Owner, class Slot>
QAction *tipAction(const QString &text, Owner *owner, Slot slot)
{
    return tipAction(text, owner, owner, slot);
}

} // namespace UI
