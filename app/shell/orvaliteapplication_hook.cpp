// The application's process-wide input hook.
#include "orvaliteapplication.h"

#include "ovviewer.h"
#include "titlebarex.h"

#include <os/osidle.h>

#include <QKeyEvent>
#include <QMouseEvent>

namespace {
// Touch and tablet contacts count by their begin and move events; their end events are not listed.
bool isUserInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
        return true;
    default:
        return false;
    }
}
} // namespace

bool QOrvaliteApplication::notify(QObject *receiver, QEvent *event)
{
    const QEvent::Type type = event->type();
    // Only what the window system delivered is the user's input.
    if (event->spontaneous() && isUserInput(type))
        os::noteUserInput();

    // The type is compared first, so each cast is reached only for an event of the matching class.
    const bool escape = type == QEvent::KeyPress
                        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape;
    const bool rightRelease = type == QEvent::MouseButtonRelease
                              && static_cast<QMouseEvent *>(event)->button() == Qt::RightButton;
    // hasInstance() is asked first because instance() would build the window; an Escape pressed
    // before start-up must not do that.
    if ((escape || rightRelease) && Ovviewer::hasInstance()) {
        if (!m_window)
            m_window = Ovviewer::instance();
        ORVALITEV2::TitlebarEx *bar = m_window->titleBar();
        // Before the title bar exists, or while it is unlocked, both inputs have no extra effect
        // and take the normal path below.
        if (bar && bar->isLocked()) {
            if (escape)
                emit bar->lockScreen();
            else
                m_window->confirmUnlock();
        }
    }
    return QApplication::notify(receiver, event);
}
