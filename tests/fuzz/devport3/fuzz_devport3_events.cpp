// The live object's event callback over any sequence of event-session
// records. Each step starts with a byte whose low two bits choose it:
//   0  a status record: three masks and the flag (4 bytes each), then the
//      six date bytes
//   1  a text record: a channel byte (200 and above stand for channels far
//      beyond 31), a 16-bit length, then up to that many text bytes
//   2  the clock moves by the next byte's seconds
//   3  the device flag is cleared (a lost link, the watchdog)
// Every event must name a known type and a channel of 0 to 31, its
// analytics block must be whole, and no channel may keep more unterminated
// text than its bound.
#include <devport3/core/liveevents.h>
#include <devport3/pwt/pwteventcmdmanager.h>
#include <devport3/pwt/pwtprotocol.h>

#include <QtGlobal>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>

using namespace devport3;

namespace {

size_t g_seen = 0;

void Check(_PDIEVENTDATA *e)
{
    static const std::set<int> types{2, 3, 6, 11, 14, 15, 16, 17, 18, 19, 20, 21, 22};
    if (!types.count(e->eventType) || e->channel < 0 || e->channel > 31)
        abort();
    if (e->eventType != 14)
        return;
    if (!e->vaData || (e->subKind != 0 && e->subKind != 1))
        abort();
    const auto *block = reinterpret_cast<const VcaData *>(e->vaData);
    // a rule set carries rules, an object set objects, never the other
    const bool rules = e->subKind == 0;
    if (block->rules.isEmpty() == rules || block->objects.isEmpty() != rules)
        abort();
    for (const VcaRule &r : block->rules)
        g_seen += size_t(r.points.size()) + size_t(r.name.size());
    for (const VcaObject &o : block->objects)
        g_seen += size_t(o.points.size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool quiet = false;
    if (!quiet) {
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
        quiet = true;
    }
    qint64 now = 1780000000000;
    CDevport3Events events(&Check, [&now] { return now; });
    size_t i = 0;
    while (i < size) {
        const uint8_t op = data[i++];
        switch (op & 3) {
        case 0: {
            if (size - i < 22)
                return 0;
            _PWTEVENTRECORD record{};
            pwt::PutU32(record.header, 8, 5);
            pwt::PutU32(record.header, 12, 35);
            std::memcpy(record.header + 20, data + i, 16);
            std::memcpy(record.header + 36, data + i + 16, 6);
            i += 22;
            events.OnRecord(record);
            break;
        }
        case 1: {
            if (size - i < 3)
                return 0;
            const uint32_t channel = data[i] >= 200 ? 0xFFFFFF00u | data[i] : data[i] & 31u;
            size_t length = size_t(data[i + 1]) | size_t(data[i + 2]) << 8;
            i += 3;
            if (length > size - i)
                length = size - i;
            // the text in a buffer of its own size, so a read past it shows
            std::vector<uint8_t> text(data + i, data + i + length);
            i += length;
            _PWTEVENTRECORD record{};
            pwt::PutU32(record.header, 8, 5);
            pwt::PutU32(record.header, 12, 82);
            pwt::PutU32(record.header, 20, channel);
            pwt::PutU32(record.header, 24, uint32_t(length));
            record.payload = text.data();
            events.OnRecord(record);
            break;
        }
        case 2:
            if (i < size)
                now += qint64(data[i++]) * 1000;
            break;
        default:
            events.ClearDeviceFlag();
            break;
        }
        for (int c = 0; c < CDevport3Events::kChannels; ++c) {
            if (events.PendingText(c) > CDevport3Events::kMaxPendingText)
                abort();
        }
    }
    return 0;
}
