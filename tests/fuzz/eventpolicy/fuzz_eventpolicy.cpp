// The event-policy BLOB decoders on arbitrary bytes: no crash, no large
// allocation from a claimed count, and a decoded value survives re-encoding.
#include <database/eventpolicy.h>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(size));

    const QMap<QString, QString> map = Database::decodeValueMap(bytes);
    if (Database::decodeValueMap(Database::encodeValueMap(map)) != map)
        std::abort();

    const EventSchedule schedule = Database::decodeSchedule(bytes);
    if (Database::decodeSchedule(Database::encodeSchedule(schedule)) != schedule)
        std::abort();
    return 0;
}
