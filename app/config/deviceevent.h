// A device event as the event engine hands it to the windows through the
// configuration hub. Crosses threads in queued signals.
#pragma once

#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <QStringList>

struct VKDEVICE_EVENT_INFO_T {
    QDateTime time = QDateTime::currentDateTime();
    int type = 0;
    QString device;  // the device record's unique key
    int value = 0;
    QString text;
    int number = -1;
    QStringList policyKeys;  // run-time keys of the policies that fired
};

Q_DECLARE_METATYPE(VKDEVICE_EVENT_INFO_T)
