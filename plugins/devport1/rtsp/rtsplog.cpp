#include "rtsplog.h"

namespace devport1 {

Q_LOGGING_CATEGORY(lcD1Rtsp, "devport1.rtsp", QtInfoMsg)

} // namespace devport1
