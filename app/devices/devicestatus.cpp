#include "devicestatus.h"

DEVSTATUS_TIME StatusTimeOfMs(qint64 ms)
{
    DEVSTATUS_TIME t;
    t.seconds = ms / 1000;
    t.milliseconds = quint16(ms % 1000);
    return t;
}

bool ElapsedAtLeast(const DEVSTATUS_TIME &from, const DEVSTATUS_TIME &to, int milliseconds)
{
    // Wrapping arithmetic done in unsigned, then read as signed.
    const quint32 seconds = quint32(quint64(to.seconds)) - quint32(quint64(from.seconds));
    const quint32 elapsed = seconds * 1000u + quint32(to.milliseconds) - quint32(from.milliseconds);
    return qint32(elapsed) >= milliseconds;
}
