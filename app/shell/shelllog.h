// Diagnostics of the main window, its panels' frame and start and exit: category
// "orvalite.shell". Debug lines are off unless the program's logging rules turn them on
// ("orvalite.shell.debug=true").
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcShell)
