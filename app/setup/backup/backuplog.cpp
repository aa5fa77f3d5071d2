/*
 * Defines the Backup tab's logging category with info as the default threshold.
 */
#include "backuplog.h"

Q_LOGGING_CATEGORY(lcSetupBackup, "orvalite.setup.backup", QtInfoMsg)
