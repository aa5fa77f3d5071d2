#include "ptzlog.h"

namespace devport1 {

Q_LOGGING_CATEGORY(lcD1Ptz, "devport1.ptz", QtInfoMsg)

} // namespace devport1
