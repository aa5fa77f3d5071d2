// A device's "/config.txt" as the Devices page's poller reads it: every key
// and value comes from one line and holds neither a line break nor "=".
#include <setup/devices/qpollingcamerastatus.h>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    const QByteArray text(reinterpret_cast<const char *>(data), int(size));
    const QMap<QString, QString> map = parseKeyValueLines(text);
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        if (it.key().contains(QLatin1Char('\n')) || it.key().contains(QLatin1Char('='))
            || it.value().contains(QLatin1Char('\n')) || it.value().contains(QLatin1Char('=')))
            __builtin_trap();
    }
    return 0;
}
