// Diagnostics of the Devices page: category "orvalite.setup.devices". Debug lines are off unless
// the program's logging rules turn them on ("orvalite.setup.devices.debug=true").
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcSetupDevices)
