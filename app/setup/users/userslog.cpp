/*
 * Defines the category object, with info as its lowest default level.
 */
#include "userslog.h"

Q_LOGGING_CATEGORY(lcSetupUsers, "orvalite.setup.users", QtInfoMsg)
