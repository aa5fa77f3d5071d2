/*
 * Joins the work directory, the fixed snapshot folder and the file name; only the file name goes
 * through SafeFileName.
 */
#include "snapshotpath.h"

#include "hubinterfaces.h"

#include <common/filename.h>

QString snapshotFilePath(const IHubPreferences &preferences, const QString &address, int channel)
{
    return preferences.getWorkDirectory() + QStringLiteral("/images/snapshot/")
           + SafeFileName(QStringLiteral("%1-%2.jpg").arg(address).arg(channel));
}
