/*
 * Defines the lcConfig category with info as its lowest enabled level.
 */
#include "configlog.h"

Q_LOGGING_CATEGORY(lcConfig, "orvalite.config", QtInfoMsg)
