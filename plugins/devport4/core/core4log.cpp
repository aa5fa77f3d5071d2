/*
 * Defines the logging category lcD4Core that the header declares.
 */
#include "core4log.h"

namespace devport4 {

Q_LOGGING_CATEGORY(lcD4Core, "devport4.core")

} // namespace devport4
