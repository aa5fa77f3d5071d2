// What a panel of views does when the logged-in user lacks the right it
// shows under.
#pragma once

#include <config/globalconfig.h>

#include <QMetaObject>

namespace ORVALITEV2 {

// For a logged-in user without right the panel goes: its close signal goes
// out from the event loop (run from the constructor, it would otherwise go
// before the tab widget has connected it; the creator still holds the
// panel and learns of the close first) and the panel is deleted after.
// Without a logged-in user's record the panel stays. True when it goes.
template <class Panel>
bool closeWithoutRight(Panel *panel, quint64 right)
{
    QGlobalConfig *config = panel->hub();
    if (!config || !config->loginUser() || config->loginUserHolds(right))
        return false;
    QMetaObject::invokeMethod(panel, &Panel::signalChangeLiveClose, Qt::QueuedConnection);
    panel->deleteLater();
    return true;
}

} // namespace ORVALITEV2
