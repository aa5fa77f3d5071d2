// Diagnostics of the discovery library: category "devsearch".
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcDevSearch)
