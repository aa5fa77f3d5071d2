/*
 * Defines the logging category declared in the header, with info as its default threshold.
 */
#include "widgetslog.h"

Q_LOGGING_CATEGORY(lcWidgets, "orvalite.widgets", QtInfoMsg)
