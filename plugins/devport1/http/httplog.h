// Diagnostics of Devport1's HTTP client: category "devport1.http". Debug lines are off
// unless the program's logging rules turn them on ("devport1.http.debug=true").
#pragma once

#include <QLoggingCategory>

namespace devport1 {

Q_DECLARE_LOGGING_CATEGORY(lcD1Http)

} // namespace devport1
