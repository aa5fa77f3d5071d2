// Diagnostics of the PTZ library: category "redavo". Debug lines are off
// unless the program's logging rules turn them on ("redavo.debug=true").
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcRedavo)
