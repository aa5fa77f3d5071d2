/*
 * Defines the logging category lcD1Http, which starts at info level.
 */
#include "httplog.h"

namespace devport1 {

Q_LOGGING_CATEGORY(lcD1Http, "devport1.http", QtInfoMsg)

} // namespace devport1
