#include "corelog.h"

Q_LOGGING_CATEGORY(lcD1Core, "devport1.core", QtInfoMsg)
