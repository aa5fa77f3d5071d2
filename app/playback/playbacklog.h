// Diagnostics of the playback pages: category "orvalite.playback". Debug lines are off unless
// the program's logging rules turn them on ("orvalite.playback.debug=true").
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcPlayback)
