// Diagnostics of the setup dialogs: category "orvalite.setup". Debug lines are off unless the
// program's logging rules turn them on ("orvalite.setup.debug=true").
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcSetup)
