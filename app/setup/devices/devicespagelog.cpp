/*
 * Defines the Devices page's log category with info as its default threshold.
 */
#include "devicespagelog.h"

Q_LOGGING_CATEGORY(lcSetupDevices, "orvalite.setup.devices", QtInfoMsg)
