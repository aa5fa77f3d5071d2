/*
 * Defines the Event tab's logging category, enabled from info level upwards by default.
 */
#include "eventslog.h"

Q_LOGGING_CATEGORY(lcSetupEvents, "orvalite.setup.events", QtInfoMsg)
