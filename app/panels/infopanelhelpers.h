// Interim: the dialogs the info tabs open, until the panels' seams land.
#pragma once

#include <widgets/colormessagebox.h>

#include <QDateTime>
#include <QFileDialog>
#include <functional>

namespace ORVALITEV2 {
namespace infohelpers {

// The static inside an inline function is one object for the whole program, so a hook set through
// this reference holds for every includer. It starts empty, which means the real dialog opens.
inline std::function<QString(const QString &, const QString &, const QString &)> &saveHook()
{
    static std::function<QString(const QString &, const QString &, const QString &)> hook;
    return hook;
}

inline QString askSaveFileName(QWidget *parent, const QString &caption, const QString &dir,
                               const QString &filter)
{
    if (saveHook())
        return saveHook()(caption, dir, filter);
    return QFileDialog::getSaveFileName(parent, caption, dir, filter);
}

inline std::function<void(const QString &)> &messageHook()
{
    static std::function<void(const QString &)> hook;
    return hook;
}

inline void showMessage(QWidget *parent, const QString &text)
{
    // A set hook replaces the box altogether: parent is unused and no modal loop runs here.
    if (messageHook()) {
        messageHook()(text);
        return;
    }
    QColorMessageBox box(1, QString(), text, QColorMessageBox::Done, parent, nullptr);
    box.exec();
}

} // namespace infohelpers
} // namespace ORVALITEV2
