/*
 * Gives the declared category its one definition, enabled from info level up.
 */
#include "discoverylog.h"

Q_LOGGING_CATEGORY(lcSetupDiscovery, "orvalite.setup.discovery", QtInfoMsg)
