#include "rtsp4log.h"

Q_LOGGING_CATEGORY(lcD4Rtsp, "devport4.rtsp", QtInfoMsg)
