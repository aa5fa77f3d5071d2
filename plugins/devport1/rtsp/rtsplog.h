// Diagnostics of Devport1's live RTSP client and its manager: category "devport1.rtsp". Debug lines are off
// unless the program's logging rules turn them on ("devport1.rtsp.debug=true").
#pragma once

#include <QLoggingCategory>

namespace devport1 {

Q_DECLARE_LOGGING_CATEGORY(lcD1Rtsp)

} // namespace devport1
