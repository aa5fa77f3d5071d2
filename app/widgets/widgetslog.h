// Diagnostics of the widget kit: category "orvalite.widgets". Debug lines are off unless the
// program's logging rules turn them on ("orvalite.widgets.debug=true").
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcWidgets)
