// Diagnostics of the plug-in interface's library wrapper and parameter documents: category
// "orv.pdi". Debug lines are off unless the program's logging rules turn them on
// ("orv.pdi.debug=true").
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcPdi)
