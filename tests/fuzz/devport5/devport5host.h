// The host's side of the Devport5 fuzz targets: a notification handler that
// marks the session's end, and a stream handler that reads every byte it
// is handed (so a bad pointer or length shows under the sanitizers).
#pragma once

#include <pdi/pdiparams.h>
#include <pdi/pdirecords.h>

#include <QLoggingCategory>

#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <mutex>

namespace d5fuzz {

struct Seen {
    std::mutex lock;
    std::condition_variable cond;
    bool ended = false;
};

volatile uint8_t g_sink = 0;

void OnNotify(PDIHANDLE, _PDINOTIFYMSG *msg, void *user)
{
    auto *s = static_cast<Seen *>(user);
    if (msg->code == 2) {
        std::lock_guard<std::mutex> l(s->lock);
        s->ended = true;
        s->cond.notify_all();
    }
}

void OnStream(PDIHANDLE, _PDISTREAMDATA *d, void *)
{
    if (d->dataLength < 0 || (d->dataLength > 0 && !d->data))
        __builtin_trap();
    uint8_t sum = 0;
    for (int i = 0; i < d->dataLength; ++i)
        sum ^= d->data[i];
    g_sink = sum;
}

// Local time as the system has it, named: with no TZ, every conversion to
// local time (each object's status throttle makes one) stats and rereads
// the zone file.
inline void NameLocalZone()
{
    if (!getenv("TZ"))
        setenv("TZ", ":/etc/localtime", 1);
}

// True for the first input of a kind (0 to 3) and every 64th: those take
// the host's whole way (its texts, the plug-in's debug lines), the others
// the short one.
inline bool FullInput(unsigned kind = 0)
{
    static unsigned inputs[4] = {};
    return inputs[kind & 3]++ % 64 == 0;
}

// The plug-in's debug lines on or off (the filter is set again only when
// the choice changes).
inline void DebugLines(bool on)
{
    static int now = -1;
    if (now == int(on))
        return;
    now = int(on);
    QLoggingCategory::setFilterRules(on ? QStringLiteral("orv.devport5.debug=true")
                                        : QStringLiteral("orv.devport5.debug=false"));
}

} // namespace d5fuzz
