// Configuration text, option tokens and PTZ option texts a device reports.
#include <devices/deviceinfo.h>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), int(size));
    // One record for every input (each field read below is set anew first)
    // rather than a QObject made and freed per input.
    static DEVICE_INFO d;
    d.SetConfigTxt(text);
    (void)d.GetConfigValue(text.left(8));
    d.SetConfigOptions(text);
    d.SetPtzOptions(text);
    (void)d.HasManualTrigger();
    for (int type : {2, 6})
    {
        d.SetDeviceType(type);
        d.ParsePtzOptions();
        if (d.IsPtzEnable() != (d.IsPtz() || d.IsManualPtz() || d.IsBuiltinPtz()))
            __builtin_trap();
    }
    return 0;
}
