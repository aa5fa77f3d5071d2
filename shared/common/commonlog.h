// Diagnostics of the common runtime (HTTP requests, thread pool, cipher): category
// "orv.common". Debug lines are off unless the program's logging rules turn them on
// ("orv.common.debug=true").
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcCommon)
