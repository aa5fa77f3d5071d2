/*
 * Defines the session's logging category with info as the default threshold.
 */
#include "sessionlog.h"

Q_LOGGING_CATEGORY(lcSession, "orvalite.session", QtInfoMsg)
