// Diagnostics of adding a device (by hand, from a probe, through DVRNS): category
// "orvalite.setup.registration". Debug lines are off unless the program's logging rules turn them
// on ("orvalite.setup.registration.debug=true").
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcSetupRegistration)
