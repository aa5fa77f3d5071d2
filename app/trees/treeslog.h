// Diagnostics of the device, group, favourite and map trees: category "orvalite.trees". Debug
// lines are off unless the program's logging rules turn them on ("orvalite.trees.debug=true").
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcTrees)
