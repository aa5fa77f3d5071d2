// Diagnostics of the configuration, event and activity databases: category "orvalite.database".
// Debug lines are off unless the program's logging rules turn them on
// ("orvalite.database.debug=true").
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcDatabase)
