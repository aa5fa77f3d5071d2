/*
 * Defines the one category object behind every lcPwt message.
 */
#include "pwtlog.h"

namespace devport3 {

Q_LOGGING_CATEGORY(lcPwt, "orv.devport3.pwt")

} // namespace devport3
