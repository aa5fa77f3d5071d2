#include "devicelist_p.h"

namespace Database {

QString deviceIndexText(const QList<TySpDeviceInfo> &devices)
{
    // Filled in with the device record; until then no device list is built.
    Q_UNUSED(devices);
    return QString();
}

} // namespace Database
