// Diagnostics of RTP depacketising and SDP: category "orv.rtp". Debug lines are off
// unless the program's logging rules turn them on ("orv.rtp.debug=true").
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcRtp)
