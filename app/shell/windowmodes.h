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

// Before a window leaves normal mode: one that is normal now (previous mode
// neither minimised nor maximised) keeps its geometry as its normal one and
// counts normal as its previous mode.
inline void keepNormalGeometry(const QWidget *window, quint8 &previousMode, QRect &normal)
{
    if (previousMode == 1 || previousMode == 2)
        return;
    normal = window->geometry();
    previousMode = 0;
}

// Maximises window to available, which it keeps in kept.
inline void maximiseTo(QWidget *window, const QRect &available, quint8 &previousMode,
                       QRect &normal, QRect &kept)
{
    keepNormalGeometry(window, previousMode, normal);
    previousMode = 2;
    kept = available;
    window->setGeometry(kept);
}

// Moves window to the middle of available, keeping its size.
inline void centreIn(QWidget *window, const QRect &available)
{
    const QRect own = window->geometry();
    const int left =
        available.left() + ((available.right() - available.left()) - (own.right() - own.left())) / 2;
    const int top =
        available.top() + ((available.bottom() - available.top()) - (own.bottom() - own.top())) / 2;
    window->move(left, top);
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
