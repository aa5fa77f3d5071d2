/*
 * Gives the adapters' log category its single definition.
 */
#include "pdihostlog.h"

Q_LOGGING_CATEGORY(lcPdiHost, "orvalite.pdihost", QtInfoMsg)
