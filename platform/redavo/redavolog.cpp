/*
 * Defines the redavo logging category, enabled from info level upward.
 */
#include "redavolog.h"

Q_LOGGING_CATEGORY(lcRedavo, "redavo", QtInfoMsg)
