#include "commonlog.h"

Q_LOGGING_CATEGORY(lcCommon, "orv.common", QtInfoMsg)
