// The debug log of Devport6's SDK sessions.
#pragma once

#include <QLoggingCategory>

namespace devport6 {

Q_DECLARE_LOGGING_CATEGORY(lcDevport6Sdk)

} // namespace devport6
