/*
 * Defines the logging category that the RTP and RTSP code shares.
 */
#include "rtplog.h"

Q_LOGGING_CATEGORY(lcRtp, "orv.rtp", QtInfoMsg)
