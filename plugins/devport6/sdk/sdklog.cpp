#include "sdklog.h"

Q_LOGGING_CATEGORY(lcDevport6Sdk, "orv.devport6.sdk", QtInfoMsg)
