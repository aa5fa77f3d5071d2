// Diagnostics of Devport4's RTSP client and manager: category
// "devport4.rtsp". Debug lines are off unless the program's logging rules
// turn them on ("devport4.rtsp.debug=true").
#pragma once

#include <QLoggingCategory>

namespace devport4 {

Q_DECLARE_LOGGING_CATEGORY(lcD4Rtsp)

} // namespace devport4
