// Diagnostics of Devport1's live manager: category "devport1.live". Debug lines are off
// unless the program's logging rules turn them on ("devport1.live.debug=true").
#pragma once

#include <QLoggingCategory>

namespace devport1 {

Q_DECLARE_LOGGING_CATEGORY(lcD1Live)

} // namespace devport1
