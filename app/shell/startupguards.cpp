#include "startupguards.h"

#include <QSharedMemory>
#include <QtGlobal>

namespace Shell {

bool wantsAutoHighDpiScaling()
{
    for (const char *name : {"QT_DEVICE_PIXEL_RATIO", "QT_AUTO_SCREEN_SCALE_FACTOR",
                             "QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS"}) {
        if (qEnvironmentVariableIsSet(name))
            return false;
    }
    return true;
}

bool acquireSingleInstance(QSharedMemory &segment)
{
    // Qt removes a segment when its last user detaches, so a segment whose
    // owner died goes here; a running instance keeps its own attached.
    const auto dropDeadSegment = [&segment] {
        if (segment.attach(QSharedMemory::ReadOnly))
            segment.detach();
    };
    dropDeadSegment();
    if (segment.attach(QSharedMemory::ReadOnly)) {
        segment.detach();
        return false;
    }
    if (segment.create(1, QSharedMemory::ReadWrite))
        return true;
    // The key is the inode of a file in the temporary folder. Without that
    // file no attach finds anything; create() has just made it, and a
    // killed process's segment may hold the same key (its file went with
    // its folder and the inode came back).
    if (segment.error() != QSharedMemory::AlreadyExists)
        return false;
    dropDeadSegment();
    return segment.create(1, QSharedMemory::ReadWrite);
}

QPoint centredTopLeft(const QRect &available, const QSize &size)
{
    auto centre = [](const QRect &rect) {
        return QPoint(int((qint64(rect.left()) + rect.right()) / 2),
                      int((qint64(rect.top()) + rect.bottom()) / 2));
    };
    return centre(available) - centre(QRect(QPoint(0, 0), size));
}

} // namespace Shell
