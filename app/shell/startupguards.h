// What main decides before and right after the application object exists:
// whether the toolkit scales for high-DPI screens itself, and whether this
// process is the one running instance.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

class QSharedMemory;

namespace Shell {

// True when none of the scaling variables is set; a variable that is set,
// even to an empty value, leaves scaling to it.
bool wantsAutoHighDpiScaling();

// Takes the single-instance segment. A segment that a crashed instance left
// behind (nobody attached) goes at an attach and detach, also when its key
// file was removed and the key comes back with a new file; an attach that
// succeeds means another instance runs. True when this process now holds
// the segment, false when it must give way.
bool acquireSingleInstance(QSharedMemory &segment);

// The top-left corner that centres a window of size in available: each
// centre is half the sum of the two edges, summed in 64 bits.
QPoint centredTopLeft(const QRect &available, const QSize &size);

} // namespace Shell
