/*
 * Defines the framework's logging category, whose default threshold is info.
 */
#include "pdipluginlog.h"

Q_LOGGING_CATEGORY(lcPdiPlugin, "orv.pdiplugin", QtInfoMsg)
