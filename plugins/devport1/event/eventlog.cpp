#include "eventlog.h"

Q_LOGGING_CATEGORY(lcD1Event, "devport1.event", QtInfoMsg)
