// Diagnostics of the configuration hub: category "orvalite.config". Debug lines are off unless
// the program's logging rules turn them on ("orvalite.config.debug=true").
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcConfig)
