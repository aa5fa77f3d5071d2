/*
 * Defines the logging category, with info as its lowest default level.
 */
#include "corelog.h"

namespace devport1 {

Q_LOGGING_CATEGORY(lcD1Core, "devport1.core", QtInfoMsg)

} // namespace devport1
