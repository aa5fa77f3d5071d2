// Diagnostics of the device records: category "orvalite.devices". Debug lines are off unless
// the program's logging rules turn them on ("orvalite.devices.debug=true").
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcDevices)
