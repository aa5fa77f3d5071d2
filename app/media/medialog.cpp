/*
 * Defines the media logging category, enabled from info level up by default.
 */
#include "medialog.h"

Q_LOGGING_CATEGORY(lcMedia, "orvalite.media", QtInfoMsg)
