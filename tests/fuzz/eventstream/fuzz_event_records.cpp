// An event stream cut into chunks as the network may deliver it: the first
// byte seeds the chunk sizes, the rest is the stream.
#include <devport1/event/eventrecords.h>

#include <cstddef>
#include <cstdint>

using namespace devport1;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const int maxPending = 512;
    CEventRecordSplitter splitter(maxPending);
    const QByteArray stream(reinterpret_cast<const char *>(data) + 1, int(size - 1));
    QByteArray joined;
    bool dropped = false;
    unsigned seed = data[0] | 1u;
    for (int pos = 0; pos < stream.size();) {
        seed = seed * 1103515245u + 12345u;
        const int n = std::min(int(1 + (seed >> 16) % 64), int(stream.size()) - pos);
        splitter.Feed(stream.constData() + pos, n, [&](const QByteArray &record) {
            if (!record.endsWith("\r\n\r\n") || record.indexOf("\r\n\r\n") != record.size() - 4 ||
                record.size() > maxPending)
                __builtin_trap();
            EventRecordKind(record, "--b");
            joined += record;
        });
        dropped = dropped || splitter.Discarding();
        if (splitter.Pending() > maxPending + 64)
            __builtin_trap();
        pos += n;
    }
    // Nothing is lost or made up while no record overran the bound.
    if (!dropped && stream.size() <= maxPending && joined + stream.right(splitter.Pending()) != stream)
        __builtin_trap();
    return 0;
}
