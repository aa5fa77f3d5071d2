#include "globalconfig.h"

bool QGlobalConfig::isSameDevice(const TySpDeviceInfo &a, const TySpDeviceInfo &b)
{
    // The connection fields (with the RTSP port of cameras) are the stored
    // configuration; the shown name counts with its fallback.
    return isEqualDeviceConnection(a, b) && a->GetDeviceName(true) == b->GetDeviceName(true);
}
