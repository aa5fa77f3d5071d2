// Device-index texts of stored device lists.
#pragma once

#include "records.h"

namespace Database {

// The devices' device_index values in list order, joined by ",".
QString deviceIndexText(const QList<TySpDeviceInfo> &devices);

} // namespace Database
