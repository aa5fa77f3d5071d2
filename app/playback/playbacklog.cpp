/*
 * Defines the playback logging category, enabled from info level up.
 */
#include "playbacklog.h"

Q_LOGGING_CATEGORY(lcPlayback, "orvalite.playback", QtInfoMsg)
