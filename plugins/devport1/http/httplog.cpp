#include "httplog.h"

Q_LOGGING_CATEGORY(lcD1Http, "devport1.http", QtInfoMsg)
