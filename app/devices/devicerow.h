// A device record to and from one row of the device table: the 46 stored
// columns in load order. The configuration database reads and writes the
// values; the record's rules for them (deciphered passwords, type names,
// derived PTZ flag, events enabled, HTTP port) live here.
#pragma once

#include "deviceinfo.h"

#include <QStringList>
#include <QVariantList>

// Column names of the device table, in load order.
const QStringList &DeviceColumns();

// A new record from one row's values in DeviceColumns() order; missing
// trailing values keep the record's defaults.
TySpDeviceInfo DeviceInfoFromRow(const QVariantList &row);

// The row values of a record in DeviceColumns() order (passwords enciphered,
// type as its name).
QVariantList DeviceInfoToRow(const DEVICE_INFO &record);
