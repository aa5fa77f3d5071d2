#include "ptzlog.h"

Q_LOGGING_CATEGORY(lcD1Ptz, "devport1.ptz", QtInfoMsg)
