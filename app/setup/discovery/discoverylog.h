// Diagnostics of Smart Discovery: category "orvalite.setup.discovery". Debug lines are off unless
// the program's logging rules turn them on ("orvalite.setup.discovery.debug=true").
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcSetupDiscovery)
