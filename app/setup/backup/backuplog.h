// Diagnostics of the Backup tab: category "orvalite.setup.backup". Debug lines are off unless the
// program's logging rules turn them on ("orvalite.setup.backup.debug=true").
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcSetupBackup)
