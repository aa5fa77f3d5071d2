/*
 * Defines the logging category of the setup dialogs, enabled from info level up.
 */
#include "setuplog.h"

Q_LOGGING_CATEGORY(lcSetup, "orvalite.setup", QtInfoMsg)
