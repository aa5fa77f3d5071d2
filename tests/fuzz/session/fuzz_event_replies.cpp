// The event-search replies a session reads: the first byte picks the
// format (events, video analytics, POS) and the event limit, the rest is
// the reply text as the plug-in handed it over.

#include <session/eventreplies.h>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QString reply = QString::fromUtf8(reinterpret_cast<const char *>(data) + 1, int(size - 1));
    QList<EVENT_REPLY_CHANNEL> channels;
    for (int i = 0; i < 4; ++i)
        channels.append({i, QStringLiteral("key%1").arg(i), i});
    const QList<PB_EVENT_ITEM> events =
        ParseEventReply(data[0] % 3, reply, channels, (data[0] & 0x80) ? 9 : -1, QStringLiteral("NVR"));
    long long seen = 0;
    for (const PB_EVENT_ITEM &e : events)
        seen += e.channel + e.time.isValid() + e.text1.size();
    return seen == -1;
}
