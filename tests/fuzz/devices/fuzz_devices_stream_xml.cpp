// Channel stream XML and the view information document of a device row.
#include <devices/deviceinfo.h>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), int(size));
    DEVICE_INFO d;
    d.SetStreamsFromXml(text);
    DEVICE_INFO back;
    back.SetStreamsFromXml(MakeChannelStreamXml(d));
    d.SetInfoXml(text);
    d.ParseInfoXml();
    (void)d.MakeInfoXml();
    return 0;
}
