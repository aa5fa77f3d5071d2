// Diagnostics of Devport4's live manager and device checker: category
// "devport4.core" (the RTSP client logs as "devport4.rtsp").
#pragma once

#include <QLoggingCategory>

namespace devport4 {

Q_DECLARE_LOGGING_CATEGORY(lcD4Core)

} // namespace devport4
