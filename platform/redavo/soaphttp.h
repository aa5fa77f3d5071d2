// One SOAP request over plain HTTP/1.1 on a QTcpSocket, blocking the
// calling thread. The wait is cut into short slices so that a time-out or
// an interruption request of the calling thread ends it promptly.
#pragma once

#include "onvifsoap.h"

#include <QByteArray>
#include <QString>

namespace redavo {

// REDAVO_OK with the reply in *reply, or a negative REDAVO_RESULT.
int PostSoap(const QString &host, quint16 port, const QString &path, const QByteArray &action,
             const QByteArray &envelope, int timeoutMs, HttpReply *reply);

} // namespace redavo
