// Device address splitting on arbitrary text: a split that succeeds has a
// host and a port a connection can use.
#include <common/httprequest.h>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    _HTTP_URL_T url;
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), int(size));
    if (QHttpRequest::ParseUrl(text, url) && (url.host.isEmpty() || url.port == 0))
        __builtin_trap();
    return 0;
}
