// Mouse events at global positions through the window system entry point,
// so the application's button state follows them the way it does for real
// input (the frameless helper reads it).
#pragma once

#include <QPoint>
#include <QTest>
#include <QWidget>
#include <QWindow>

namespace mousedrive {

inline int &clock()
{
    static int t = 1000;
    return t;
}

// type is a press, release or move; buttons is the state after the event.
inline void send(QWidget *top, QEvent::Type type, const QPoint &global, Qt::MouseButtons buttons,
                 Qt::MouseButton button = Qt::NoButton)
{
    QWindow *window = top->window()->windowHandle();
    clock() += 500; // never a double-click by accident
    qt_handleMouseEvent(window, window->mapFromGlobal(global), global, buttons, button, type,
                        Qt::NoModifier, clock());
}

inline void press(QWidget *top, const QPoint &global, Qt::MouseButton button = Qt::LeftButton)
{
    send(top, QEvent::MouseButtonPress, global, button, button);
}

inline void move(QWidget *top, const QPoint &global, Qt::MouseButtons held = Qt::LeftButton)
{
    send(top, QEvent::MouseMove, global, held);
}

inline void release(QWidget *top, const QPoint &global, Qt::MouseButton button = Qt::LeftButton)
{
    send(top, QEvent::MouseButtonRelease, global, Qt::NoButton, button);
}

} // namespace mousedrive
