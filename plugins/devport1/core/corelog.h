// Diagnostics of Devport1's session objects: category "devport1.core". Debug lines are off
// unless the program's logging rules turn them on ("devport1.core.debug=true").
#pragma once

#include <QLoggingCategory>

namespace devport1 {

Q_DECLARE_LOGGING_CATEGORY(lcD1Core)

} // namespace devport1
