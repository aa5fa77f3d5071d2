// Diagnostics of HTTP and RTSP authentication blocks: category "orv.net". Debug lines are off
// unless the program's logging rules turn them on ("orv.net.debug=true").
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcNet)
