/*
 * Defines the shared logging category, enabled from info level upwards.
 */
#include "rtsp4log.h"

namespace devport4 {

Q_LOGGING_CATEGORY(lcD4Rtsp, "devport4.rtsp", QtInfoMsg)

} // namespace devport4
