// Diagnostics of the maps: category "orvalite.maps". Debug lines are off unless the program's
// logging rules turn them on ("orvalite.maps.debug=true").
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcMaps)
