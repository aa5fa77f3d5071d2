/*
 * Defines the trees' logging category with info as its default threshold.
 */
#include "treeslog.h"

Q_LOGGING_CATEGORY(lcTrees, "orvalite.trees", QtInfoMsg)
