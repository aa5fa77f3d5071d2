/*
 * Defines the logging category that the session objects' debug output goes to.
 */
#include "devport3log.h"

namespace devport3 {

Q_LOGGING_CATEGORY(lcDevport3, "orv.devport3")

} // namespace devport3
