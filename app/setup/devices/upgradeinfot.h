// One row of the firmware upgrade: the device, where it is, how far its
// upgrade has come and whether it ended well, and the firmware file sent.
#pragma once

#include <devices/deviceinfo.h>

#include <QMetaType>
#include <QString>

struct UPGRADE_INFO_T {
    QString address;          // DEVICE_INFO::GetAddress
    QString zeroConfAddress;  // DEVICE_INFO::GetZeroConfAddress
    QString name;             // DEVICE_INFO::GetDeviceName
    QString guid;             // DEVICE_INFO::GetUuid: identifies the row
    int progress = 0;         // percent, 0 to 100
    int success = 0;          // 1 when the upgrade ended well
    TySpDeviceInfo device;    // shared, not copied
    QString firmwareFile;

    UPGRADE_INFO_T() = default;
    UPGRADE_INFO_T(const UPGRADE_INFO_T &other) = default;
    UPGRADE_INFO_T &operator=(const UPGRADE_INFO_T &other) = default;
    ~UPGRADE_INFO_T() = default;
};

Q_DECLARE_METATYPE(UPGRADE_INFO_T)
