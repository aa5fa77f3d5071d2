// One request to one device: a CGI GET with HTTP authentication (channels 0
// and 2) or a SOAP call of the ONVIF services with a UsernameToken
// (channel 1). Both block the calling thread, at most for the time given.
// Not supported: HTTPS (a connection with the SSL flag is not made).
#pragma once

#include "devsearch.h"

#include <QByteArray>
#include <QString>

namespace devsearch {

struct DeviceReply {
    int httpStatus = 0;
    QByteArray body;
};

// 0 with the reply (any status but 401), 102 no connection or no answer in
// time, 103 login refused (a 401 to the answer of the challenge, or a
// challenge that cannot be answered), 109 an unreadable answer.
_RT_DEVICEINFO CgiGet(const _CONNECTION_INFO_T &connection, const QByteArray &pathAndQuery, int timeoutMs,
                      DeviceReply *out);

// 0 with the reply body when it holds responseElement; 102, 103 (HTTP 401
// or a NotAuthorized fault) or 109 (another fault, an unreadable answer).
_RT_DEVICEINFO SoapCall(const _CONNECTION_INFO_T &connection, const QString &path, const char *service,
                        const char *operation, const QByteArray &body, int timeoutMs, QByteArray *replyBody);

} // namespace devsearch
