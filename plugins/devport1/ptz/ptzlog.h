// Diagnostics of Devport1's PTZ command thread: category "devport1.ptz". Debug lines are off
// unless the program's logging rules turn them on ("devport1.ptz.debug=true").
#pragma once

#include <QLoggingCategory>

namespace devport1 {

Q_DECLARE_LOGGING_CATEGORY(lcD1Ptz)

} // namespace devport1
