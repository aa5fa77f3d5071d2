#include "deviceslog.h"

Q_LOGGING_CATEGORY(lcDevices, "orvalite.devices", QtInfoMsg)
