// The device pages a session reads names from: the first byte picks the
// camera-name page or the device name of a configuration text or of an
// information page, the rest is the body as the device sent it.

#include <session/pdimanage.h>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray body(reinterpret_cast<const char *>(data) + 1, int(size - 1));
    long long seen = 0;
    switch (data[0] % 3) {
    case 0:
        for (const QString &name : CPDIManage::ParseCameraNames(body))
            seen += name.size();
        break;
    default:
        seen += CPDIManage::ParseDeviceName(QString::fromUtf8(body), data[0] % 3 == 2).size();
        break;
    }
    return seen == -1;
}
