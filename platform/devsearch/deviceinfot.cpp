#include "deviceinfot.h"

#include <cstring>

namespace devsearch_detail {

QString ReadText(const char *field, size_t width)
{
    size_t n = 0;
    while (n < width && field[n] != '\0')
        ++n;
    return QString::fromUtf8(field, int(n));
}

void WriteText(char *field, size_t width, const QByteArray &utf8)
{
    if (width == 0)
        return;
    size_t n = qMin(size_t(utf8.size()), width - 1);
    // Back off to the start of a cut multi-byte sequence so the field holds
    // whole characters only.
    if (n < size_t(utf8.size())) {
        while (n > 0 && (uchar(utf8.at(int(n))) & 0xC0) == 0x80)
            --n;
    }
    std::memcpy(field, utf8.constData(), n);
    std::memset(field + n, 0, width - n);
}

} // namespace devsearch_detail

DEVICE_INFO_T MakeEmptyDeviceInfoT()
{
    DEVICE_INFO_T r;
    std::memset(&r, 0, sizeof r);
    return r;
}
