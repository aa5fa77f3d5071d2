/*
 * Defines the setup registration logging category, with messages below info level off by default.
 */
#include "registrationlog.h"

Q_LOGGING_CATEGORY(lcSetupRegistration, "orvalite.setup.registration", QtInfoMsg)
