#include "rtsplog.h"

Q_LOGGING_CATEGORY(lcD1Rtsp, "devport1.rtsp", QtInfoMsg)
