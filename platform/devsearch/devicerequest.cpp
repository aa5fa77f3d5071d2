/*
 * Sends one HTTP request to a device and folds the outcome into a _RT_DEVICEINFO status. CgiGet
 * drives GetOnce up to twice: a 401 reply supplies the challenges from which CHttpAuth builds the
 * Authorization header of the second try. SoapCall puts the login into the envelope instead, so it
 * posts once and judges the answer by its XML. Both take the host from HostOf, use port 80 when
 * the connection has port 0, and refuse an SSL connection before anything is sent. No state
 * outlives a call.
 */
#include "devicerequest.h"

#include "devsearchlog.h"

#include <net/httpauth.h>
#include <net/tcpconnect.h>
#include <redavo/onvifsoap.h>
#include <redavo/qredavo.h>
#include <redavo/soaphttp.h>

#include <QElapsedTimer>
#include <QTcpSocket>

#include <functional>

namespace devsearch {

namespace {

// Upper bound of a single socket wait, so that the loops in GetOnce look at the remaining time
// again at least this often.
constexpr int kSliceMs = 50;

QString HostOf(const _CONNECTION_INFO_T &c)
{
    return c.address.isEmpty() ? c.zeroConfAddress : c.address;
}

bool CleanHeaderText(const QByteArray &text)
{
    // The limit 0x20 takes in space, tab, CR and LF, so a text that passes can neither end the
    // request line early nor add a header line. The cast matters where char is signed: byte 0xC3
    // would compare as -61 and be refused, while as uchar it is 195 and passes.
    for (char ch : text) {
        if (uchar(ch) <= 0x20 || uchar(ch) == 0x7f)
            return false;
    }
    return !text.isEmpty();
}

// One GET on a fresh connection; 0 with the parsed reply, 102 or 109.
_RT_DEVICEINFO GetOnce(const QString &host, quint16 port, const QByteArray &path, const std::string &authorization,
                       const std::function<int()> &left, redavo::HttpReply *reply)
{
    QTcpSocket socket;
    if (orvnet::ConnectTcp(socket, host, port, left()) != orvnet::ConnectResult::Connected)
        return RT_DEVICEINFO_NO_CONNECTION;
    // An IPv6 literal needs brackets to keep its colons apart from the port: fe80::1 becomes
    // [fe80::1]:80.
    const QString hostField = host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host;
    QByteArray request = "GET " + path + " HTTP/1.1\r\nHost: " + hostField.toUtf8() + ':' + QByteArray::number(port)
                       + "\r\n";
    if (!authorization.empty())
        request += "Authorization: " + QByteArray::fromStdString(authorization) + "\r\n";
    request += "Connection: close\r\n\r\n";
    socket.write(request);
    // A request that fits the send buffer goes out without a wait.
    socket.flush();
    while (socket.bytesToWrite() > 0) {
        if (left() <= 0)
            return RT_DEVICEINFO_NO_CONNECTION;
        // A false result may just mean that the slice ran out, so the socket state decides whether
        // the connection is really lost.
        if (!socket.waitForBytesWritten(qMin(kSliceMs, qMax(1, left())))
            && socket.state() != QAbstractSocket::ConnectedState)
            return RT_DEVICEINFO_NO_CONNECTION;
    }
    QByteArray data;
    while (true) {
        redavo::ReadAvailable(socket, data);
        bool eof = false;
        // Bytes can arrive together with the close, after the read above. The second read picks
        // them up before the parser is told that no more will come.
        if (socket.state() != QAbstractSocket::ConnectedState) {
            redavo::ReadAvailable(socket, data);
            eof = true;
        }
        const redavo::HttpParse p = redavo::ParseHttpReply(data, eof, reply);
        if (p == redavo::HttpParse::Complete)
            return RT_DEVICEINFO_OK;
        // A peer that closed without sending a byte counts as no connection; bytes that do not
        // parse count as a failed answer.
        if (p == redavo::HttpParse::Bad)
            return data.isEmpty() ? RT_DEVICEINFO_NO_CONNECTION : RT_DEVICEINFO_FAILED;
        if (left() <= 0)
            return RT_DEVICEINFO_NO_CONNECTION;
        // The time may run out between the check above and this call. The lower bound keeps the
        // wait at 1 ms or more: 30 ms left waits 30, 4000 left waits 50.
        socket.waitForReadyRead(qMin(kSliceMs, qMax(1, left())));
    }
}

} // namespace

_RT_DEVICEINFO CgiGet(const _CONNECTION_INFO_T &connection, const QByteArray &pathAndQuery, int timeoutMs,
                      DeviceReply *out)
{
    const QString host = HostOf(connection);
    // Host and path are pasted into the request text as they are, so they are checked before a
    // socket is opened.
    if (host.isEmpty() || !CleanHeaderText(host.toUtf8()) || !CleanHeaderText(pathAndQuery)
        || !pathAndQuery.startsWith('/'))
        return RT_DEVICEINFO_NO_CONNECTION;
    if (connection.ssl) {
        qCWarning(lcDevSearch) << "HTTPS requests are not supported; not asking" << host;
        return RT_DEVICEINFO_NO_CONNECTION;
    }
    const quint16 port = connection.port ? connection.port : 80;
    QElapsedTimer clock;
    clock.start();
    // Both attempts draw on one clock: with 5000 ms given and 1200 used by the first, the second
    // has 3800 left.
    const std::function<int()> left = [&]() { return int(qMax<qint64>(0, timeoutMs - clock.elapsed())); };

    CHttpAuth auth;
    std::string authorization;
    // The first request goes without credentials; a challenge is answered once.
    for (int attempt = 0; attempt < 2; ++attempt) {
        redavo::HttpReply reply;
        const _RT_DEVICEINFO r = GetOnce(host, port, pathAndQuery, authorization, left, &reply);
        if (r != RT_DEVICEINFO_OK)
            return r;
        // Statuses such as 404 or 500 also end here with RT_DEVICEINFO_OK, so callers have to look
        // at httpStatus themselves.
        if (reply.status != 401) {
            out->httpStatus = reply.status;
            out->body = reply.body;
            return RT_DEVICEINFO_OK;
        }
        if (attempt == 1)
            break;
        for (const QByteArray &c : reply.challenges)
            auth.AddChallenge(c.toStdString());
        // Digest hashes the method and the URI, so both must be exactly what GetOnce sends.
        authorization = auth.Authorization(connection.loginId.toStdString(), connection.password.toStdString(), "GET",
                                           pathAndQuery.toStdString());
        if (authorization.empty())
            break;
    }
    qCInfo(lcDevSearch) << "login refused by" << host;
    return RT_DEVICEINFO_LOGIN_REFUSED;
}

_RT_DEVICEINFO SoapCall(const _CONNECTION_INFO_T &connection, const QString &path, const char *service,
                        const char *operation, const QByteArray &body, int timeoutMs, QByteArray *replyBody)
{
    const QString host = HostOf(connection);
    if (host.isEmpty())
        return RT_DEVICEINFO_NO_CONNECTION;
    if (connection.ssl) {
        qCWarning(lcDevSearch) << "HTTPS requests are not supported; not asking" << host;
        return RT_DEVICEINFO_NO_CONNECTION;
    }
    redavo::SoapLogin login;
    login.user = connection.loginId;
    login.password = connection.password;
    const QByteArray envelope = redavo::BuildEnvelope(body, login);
    redavo::HttpReply reply;
    // REDAVO_ERR_DEVICE is kept apart as a failed answer; the other errors all become 102.
    const int r = redavo::PostSoap(host, connection.port ? connection.port : 80, path,
                                   redavo::SoapAction(service, operation), envelope, timeoutMs, &reply);
    if (r == REDAVO_ERR_DEVICE)
        return RT_DEVICEINFO_FAILED;
    if (r != REDAVO_OK)
        return RT_DEVICEINFO_NO_CONNECTION;
    if (reply.status == 401)
        return RT_DEVICEINFO_LOGIN_REFUSED;
    const QByteArray response = QByteArray(operation) + "Response";
    // HTTP statuses other than 401 are not looked at, since a SOAP fault normally comes with an
    // error status and its body tells more. For GetProfiles the element looked for is
    // GetProfilesResponse.
    const redavo::SoapReply what = redavo::ReadReply(reply.body, response.constData());
    switch (what.kind) {
    case redavo::SoapReply::Ok:
        *replyBody = reply.body;
        return RT_DEVICEINFO_OK;
    case redavo::SoapReply::NotAuthorized:
        qCInfo(lcDevSearch) << "login refused by" << host;
        return RT_DEVICEINFO_LOGIN_REFUSED;
    case redavo::SoapReply::Fault:
        qCInfo(lcDevSearch) << operation << "refused by" << host << ":" << what.faultText;
        return RT_DEVICEINFO_FAILED;
    default:
        return RT_DEVICEINFO_FAILED;
    }
}

} // namespace devsearch
