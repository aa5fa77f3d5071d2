#pragma once
// The window-mode steps the main window and detached main panels share.
#include <QRect>
#include <QWidget>

namespace ORVALITEV2 {

// A geometry that was ever set (QRect() and the (0, 0, -1, -1) start are not).
inline bool isValidRect(const QRect &rect)
{
    return rect.left() <= rect.right() && rect.top() <= rect.bottom();
}

// Leaves full screen for the mode it was entered from: 2 maximised to the
// available area, 1 minimised, else normal at its last normal geometry (full
// screen entered from normal mode never stays full screen). Returns the mode.
inline int leaveFullScreen(QWidget *window, int previousMode, const QRect &available,
                           const QRect &normal)
{
    if (previousMode == 2) {
        window->setWindowState(Qt::WindowActive);
        window->setGeometry(available);
        return 2;
    }
    if (previousMode == 1) {
        window->setWindowState(Qt::WindowMinimized | Qt::WindowActive);
        return 1;
    }
    window->setWindowState(Qt::WindowActive);
    if (isValidRect(normal))
        window->setGeometry(normal);
    return 0;
}

} // namespace ORVALITEV2
