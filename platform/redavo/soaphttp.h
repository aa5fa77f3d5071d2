// One SOAP request over plain HTTP/1.1 on a QTcpSocket, blocking the
// calling thread. The wait is cut into short slices so that a time-out or
// an interruption request of the calling thread ends it promptly.
#pragma once

#include "onvifsoap.h"

#include <QByteArray>
#include <QString>

class QTcpSocket;

namespace redavo {

// REDAVO_OK with the reply in *reply, or a negative REDAVO_RESULT.
// authorization, when given, is sent as the request's Authorization value.
int PostSoap(const QString &host, quint16 port, const QString &path, const QByteArray &action,
             const QByteArray &envelope, int timeoutMs, HttpReply *reply,
             const QByteArray &authorization = QByteArray());

// The Authorization value answering a Digest challenge (RFC 7616/2617):
// qop=auth with cnonce and nc when offered, the RFC 2069 form otherwise;
// MD5 or SHA-256. Empty when the challenge is not a Digest one we can answer.
QByteArray DigestAuthorization(const QByteArray &challenge, const QString &user, const QString &password,
                               const QByteArray &method, const QByteArray &uri, const QByteArray &cnonce,
                               unsigned nonceCount);

// PostSoap; a 401 whose challenges offer Digest is answered once with the
// login (a camera may guard its services with HTTP authentication besides
// the WS-Security token).
int PostSoapWithLogin(const QString &host, quint16 port, const QString &path, const QByteArray &action,
                      const QByteArray &envelope, int timeoutMs, const QString &user, const QString &password,
                      HttpReply *reply);

// What the socket holds, appended to data; nothing is allocated when it
// holds nothing (readAll sizes its result for a whole read chunk).
void ReadAvailable(QTcpSocket &socket, QByteArray &data);

} // namespace redavo
