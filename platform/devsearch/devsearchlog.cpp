#include "devsearchlog.h"

Q_LOGGING_CATEGORY(lcDevSearch, "devsearch", QtInfoMsg)
