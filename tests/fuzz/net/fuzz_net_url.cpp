// Device address splitting on arbitrary text.
#include "httpurl.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    HttpUrlInfo info;
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), int(size));
    if (SplitHttpUrl(text, info) && (info.host.isEmpty() || info.port <= 0 || info.port > 65535))
        __builtin_trap();
    return 0;
}
