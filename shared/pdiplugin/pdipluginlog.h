// Diagnostics of the plug-in framework: category "orv.pdiplugin". Debug lines are off
// unless the program's logging rules turn them on ("orv.pdiplugin.debug=true").
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcPdiPlugin)
