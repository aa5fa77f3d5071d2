/*
 * Defines the logging category lcD1Live, which starts at info level.
 */
#include "livelog.h"

namespace devport1 {

Q_LOGGING_CATEGORY(lcD1Live, "devport1.live", QtInfoMsg)

} // namespace devport1
