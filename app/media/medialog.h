// Diagnostics of recording, export and playback media: category "orvalite.media". Debug lines
// are off unless the program's logging rules turn them on ("orvalite.media.debug=true").
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcMedia)
