// Diagnostics of the host's plug-in adapters: category "orvalite.pdihost". Debug lines
// are off unless the program's logging rules turn them on ("orvalite.pdihost.debug=true").
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcPdiHost)
