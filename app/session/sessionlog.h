// Diagnostics of the device sessions and the host side of the plug-ins: category
// "orvalite.session". Debug lines are off unless the program's logging rules turn them on
// ("orvalite.session.debug=true").
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcSession)
