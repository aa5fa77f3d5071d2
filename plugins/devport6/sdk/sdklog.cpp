/*
 * Defines the SDK's logging category, with debug messages off by default.
 */
#include "sdklog.h"

namespace devport6 {

Q_LOGGING_CATEGORY(lcDevport6Sdk, "orv.devport6.sdk", QtInfoMsg)

} // namespace devport6
