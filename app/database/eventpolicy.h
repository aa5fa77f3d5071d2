// Event policy record and the byte forms of its three BLOB columns.
//
// The BLOBs are Qt data-stream images (stream defaults: big-endian, no
// header). We write and read them by hand so that a damaged or hostile BLOB
// is checked against the bytes present before anything is allocated.
#pragma once

#include "records.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QMetaType>
#include <QSharedPointer>
#include <QString>

// Weekly schedule: day of week (1 Monday .. 7 Sunday) to 24 hourly flags.
typedef QMap<int, QList<int>> EventSchedule;

struct EVENTPOLICY_STRUCT {
    QString unique_key;
    QString key;  // run-time key in the hub's cache, never stored
    int event_policy_index = 0;
    int eventin_type = -1;
    QByteArray eventin_values;
    QMap<QString, QString> eventin_map;
    QString eventin_device_list;
    int eventout_type = -1;
    QByteArray eventout_values;
    QMap<QString, QString> eventout_map;
    QString eventout_device_list;
    EventSchedule schedule;
    QByteArray event_schedule;
    QList<TySpDeviceInfo> eventin_devices;
    QList<TySpDeviceInfo> eventout_devices;

    EVENTPOLICY_STRUCT();
};
typedef QSharedPointer<EVENTPOLICY_STRUCT> TySpEventPolicy;
Q_DECLARE_METATYPE(TySpEventPolicy)

// The event-in and event-out codes by their translated display names, made
// on first use (GUI thread). Event-in code 6 has no name and is never offered.
const QMap<QString, int> &eventInCodes();
const QMap<QString, int> &eventOutCodes();
// The display name of a code; empty for a code the table does not hold.
QString eventInName(int code);
QString eventOutName(int code);

namespace Database {

// Every hour of every day active.
EventSchedule defaultSchedule();

// QMap<QString, QString> as QDataStream writes it.
QByteArray encodeValueMap(const QMap<QString, QString> &map);
// Empty map when the bytes run out before the last counted entry; bytes
// after it are ignored; a repeated key keeps every entry.
QMap<QString, QString> decodeValueMap(const QByteArray &bytes);

// QMap<int, QList<int>> as QDataStream writes it (732 bytes for a full week).
QByteArray encodeSchedule(const EventSchedule &schedule);
// Reads that form, and also the older one with one byte per flag (228 bytes
// for a full week); a non-zero flag reads as 1. No days when neither fits.
EventSchedule decodeSchedule(const QByteArray &bytes);

} // namespace Database
