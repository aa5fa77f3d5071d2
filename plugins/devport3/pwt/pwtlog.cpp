#include "pwtlog.h"

Q_LOGGING_CATEGORY(lcPwt, "orv.devport3.pwt")
