#include "livelog.h"

Q_LOGGING_CATEGORY(lcD1Live, "devport1.live", QtInfoMsg)
