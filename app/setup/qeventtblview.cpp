/*
 * Turns an event policy into the short texts of its table row. makeTargetText picks the wording by
 * the event-out type and puts the text from makeDeviceListText in front of the parameter, which it
 * reads from the policy's string map.
 */
#include "qeventtblview.h"

#include <devices/deviceinfo.h>

#include <QCoreApplication>
#include <QFileInfo>

namespace {

// Free functions have no QObject::tr, so the context is given by hand; translations are looked up
// under exactly this name.
QString tr(const char *text)
{
    return QCoreApplication::translate("QEventTblView", text);
}

int valueOf(const QMap<QString, QString> &map, const char *key)
{
    // A missing key or a text that is no number gives 0, which the callers below show as 1.
    return map.value(QString::fromLatin1(key)).toInt();
}

} // namespace

QString makeDeviceListText(const QList<TySpDeviceInfo> &devices)
{
    if (devices.isEmpty())
        return QString();
    if (devices.size() == 1) {
        const TySpDeviceInfo &d = devices.first();
        return d ? QStringLiteral("%1(%2)").arg(d->GetDeviceName(true), d->GetAddress()) : QString();
    }
    int recorders = 0;
    int cameras = 0;
    for (const TySpDeviceInfo &d : devices) {
        if (d && DEVICE_INFO::IsRecorderType(d->GetDeviceType()))
            ++recorders;
        else
            ++cameras;
    }
    // Both parts appear only when both counts are above zero: two recorders and three cameras give
    // "2 NVR(s), 3 Camera(s)".
    if (recorders && cameras)
        return tr("%1 NVR(s), %2 Camera(s)").arg(recorders).arg(cameras);
    if (recorders)
        return tr("%1 NVR(s)").arg(recorders);
    return tr("%1 Camera(s)").arg(cameras);
}

QString makeTargetText(const TySpEventPolicy &policy)
{
    if (!policy)
        return QString();
    const QMap<QString, QString> &values = policy->eventout_map;
    // The sound case needs no device, so it must come before the test that returns an empty text
    // for an empty device list.
    if (policy->eventout_type == 4)
        return QFileInfo(values.value(QStringLiteral("SOUND_PATH"))).fileName();
    const QString devices = makeDeviceListText(policy->eventout_devices);
    if (devices.isEmpty())
        return QString();
    switch (policy->eventout_type) {
    case 0:
        // Parameters are stored from 0 and shown from 1: a stored "4" reads "Preset 5".
        return tr("%1 - Preset %2").arg(devices).arg(valueOf(values, "PTZ_PRESET") + 1);
    case 1:
        return tr("%1 - Monitor %2").arg(devices).arg(valueOf(values, "MONITOR") + 1);
    case 2:
        return tr("%1 - Live %2").arg(devices).arg(valueOf(values, "WINDOW") + 1);
    case 3:
        return tr("%1 - Trigger %2").arg(devices).arg(valueOf(values, "TRIGGER") + 1);
    case 5:
        return devices;
    default:
        return QString();
    }
}
