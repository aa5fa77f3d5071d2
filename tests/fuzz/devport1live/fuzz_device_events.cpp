// Device event records as the event stream delivers them: the input is read
// as UTF-8 and handed to both parsers of one parser object, whose clock moves
// on by the first byte so repeat suppression is exercised too.

#include <devport1/live/deviceeventparser.h>

#include <cstddef>
#include <cstdint>

using namespace devport1;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static qint64 now = 1700000000000;
    static CDeviceEventParser parser([] { return now; });
    if (size == 0)
        return 0;
    now += data[0] * 40;
    const QString record = QString::fromUtf8(reinterpret_cast<const char *>(data) + 1, int(size - 1));
    long long seen = 0;
    auto send = [&](_PDIEVENTDATA *e) {
        seen += e->eventType;
        if (e->eventType == 14) {
            const auto *block = reinterpret_cast<const VcaData *>(e->vaData);
            for (const VcaRule &r : block->rules)
                seen += r.points.size() + r.name.size();
            for (const VcaObject &o : block->objects)
                seen += o.points.size();
            seen += block->fireObjects.size();
        }
    };
    parser.ParseEventRecord(record, send);
    parser.ParseVcaRecord(record, send);
    if (data[0] == 0xff)
        parser.ClearAll();
    return seen == -1;
}
