#include "snapshotpath.h"

#include "globalconfig.h"

#include <common/filename.h>

QString snapshotFilePath(const QString &address, int channel)
{
    return QGlobalConfig::instance()->getWorkDirectory() + QStringLiteral("/images/snapshot/")
           + SafeFileName(QStringLiteral("%1-%2.jpg").arg(address).arg(channel));
}
