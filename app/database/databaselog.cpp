/*
 * Defines the database logging category, enabled from info level upwards by default.
 */
#include "databaselog.h"

Q_LOGGING_CATEGORY(lcDatabase, "orvalite.database", QtInfoMsg)
