// Diagnostics of the User tab: category "orvalite.setup.users". Debug lines are off unless the
// program's logging rules turn them on ("orvalite.setup.users.debug=true").
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcSetupUsers)
