/*
 * Defines the logging category, which passes messages from info level upward by default.
 */
#include "eventlog.h"

namespace devport1 {

Q_LOGGING_CATEGORY(lcD1Event, "devport1.event", QtInfoMsg)

} // namespace devport1
