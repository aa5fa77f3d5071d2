#include "pdilog.h"

Q_LOGGING_CATEGORY(lcPdi, "orv.pdi", QtInfoMsg)
