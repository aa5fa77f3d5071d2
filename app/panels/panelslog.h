// Diagnostics of the live, decoder, map, log and quick-view panels: category "orvalite.panels".
// Debug lines are off unless the program's logging rules turn them on
// ("orvalite.panels.debug=true").
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcPanels)
