/*
 * Defines the logging category lcShell, enabled from info level upwards.
 */
#include "shelllog.h"

Q_LOGGING_CATEGORY(lcShell, "orvalite.shell", QtInfoMsg)
