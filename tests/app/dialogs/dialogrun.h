// Acting on a dialog from inside its modal run.
#pragma once

#include <QDialog>
#include <QTimer>

#include <functional>

namespace dialogrun {

// Runs act on the dialog once its modal run has started.
inline void whenRunning(QDialog &dialog, std::function<void()> act)
{
    QTimer::singleShot(0, &dialog, [&dialog, act] {
        if (dialog.isVisible())
            act();
    });
}

} // namespace dialogrun
