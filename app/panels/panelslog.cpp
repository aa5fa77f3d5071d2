/*
 * Defines the panels' logging category, with info as its default threshold.
 */
#include "panelslog.h"

Q_LOGGING_CATEGORY(lcPanels, "orvalite.panels", QtInfoMsg)
