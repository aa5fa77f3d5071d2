// Diagnostics of Devport1's event stream receiver and device checker: category "devport1.event". Debug lines are off
// unless the program's logging rules turn them on ("devport1.event.debug=true").
#pragma once

#include <QLoggingCategory>

namespace devport1 {

Q_DECLARE_LOGGING_CATEGORY(lcD1Event)

} // namespace devport1
