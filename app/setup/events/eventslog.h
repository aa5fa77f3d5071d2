// Diagnostics of the Event tab: category "orvalite.setup.events". Debug lines are off unless the
// program's logging rules turn them on ("orvalite.setup.events.debug=true").
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcSetupEvents)
