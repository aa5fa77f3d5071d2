#include "netlog.h"

Q_LOGGING_CATEGORY(lcNet, "orv.net", QtInfoMsg)
