/*
 * Posts a SOAP envelope over HTTP and collects the reply, with one time budget covering connect,
 * write and read. PostSoap runs these phases in turn on a socket local to the call and polls for
 * interruption and time-out in each. PostSoapWithLogin wraps it: when the reply is a 401,
 * DigestAuthorization turns one of its challenges into a header value, and the request is repeated
 * on a new connection with the time that is left. No socket or login state outlives a call.
 */
#include "soaphttp.h"

#include "qredavo.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QEventLoop>
#include <QMap>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <functional>

namespace redavo {

namespace {

// Longest single wait, and so roughly the delay before an interruption or time-out is noticed.
constexpr int kSliceMs = 50;

// An interruption request only sets a flag and wakes no waiting socket, so the wait loops have to
// poll it.
bool Interrupted()
{
    QThread *t = QThread::currentThread();
    return t && t->isInterruptionRequested();
}

// Refuses empty text, spaces, control characters and DEL. A space would end the path early in the
// request line, and a line break would start a header of its own. Characters above 0x7f pass and
// are sent as UTF-8.
bool CleanHeaderText(const QString &text)
{
    for (QChar c : text) {
        if (c.unicode() <= 0x20 || c.unicode() == 0x7f)
            return false;
    }
    return !text.isEmpty();
}

// Waits for the connection until the time-out, looking at the interruption
// every slice. QAbstractSocket::waitForConnected abandons the attempt when its
// own wait runs out, so waiting in slices with it would never reach a device
// whose handshake takes longer than a slice (a distant or lossy network, a
// loaded machine); the socket's own signals end this wait instead.
int WaitConnected(QTcpSocket &socket, const std::function<int()> &left)
{
    QEventLoop loop;
    QTimer tick;
    QObject::connect(&socket, &QAbstractSocket::connected, &loop, &QEventLoop::quit);
    QObject::connect(&socket, &QAbstractSocket::errorOccurred, &loop, &QEventLoop::quit);
    // The tick only wakes the loop; the checks in the while loop below decide which result is
    // returned.
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        if (Interrupted() || left() <= 0)
            loop.quit();
    });
    tick.start(kSliceMs);
    // The state is tested before each exec, because a quit that comes while the loop is not
    // running is lost.
    while (socket.state() != QAbstractSocket::ConnectedState) {
        if (Interrupted())
            return REDAVO_ERR_ABORTED;
        if (left() <= 0)
            return REDAVO_ERR_TIMEOUT;
        // After connectToHost, a return to the unconnected state means that the attempt failed,
        // for example by a refusal or a failed name lookup.
        if (socket.state() == QAbstractSocket::UnconnectedState)
            return REDAVO_ERR_NETWORK;
        loop.exec();
    }
    return REDAVO_OK;
}

} // namespace

void ReadAvailable(QTcpSocket &socket, QByteArray &data)
{
    const qint64 n = socket.bytesAvailable();
    if (n > 0)
        data += socket.read(n);
}

int PostSoap(const QString &host, quint16 port, const QString &path, const QByteArray &action,
             const QByteArray &envelope, int timeoutMs, HttpReply *reply, const QByteArray &authorization)
{
    // A value that could end its header line is not sent.
    if (authorization.contains('\r') || authorization.contains('\n'))
        return REDAVO_ERR_ARGUMENT;
    // Texts that go into the request head must not be able to split it.
    if (!CleanHeaderText(host) || !CleanHeaderText(path) || !path.startsWith(QLatin1Char('/')) || port == 0)
        return REDAVO_ERR_ARGUMENT;

    QElapsedTimer clock;
    clock.start();
    // The remaining time never goes below 0, and a slice never below 1 ms. With a time-out of
    // 3000, at 2980 ms both are 20; at 3100 ms left is 0 and the slice 1.
    auto left = [&]() { return int(qMax<qint64>(0, timeoutMs - clock.elapsed())); };
    auto slice = [&]() { return qMin(kSliceMs, qMax(1, left())); };

    QTcpSocket socket;
    socket.connectToHost(host, port);
    if (const int r = WaitConnected(socket, left); r != REDAVO_OK)
        return r;

    // An IPv6 literal needs brackets to keep its colons apart from the port: ::1 with port 80
    // gives "Host: [::1]:80".
    const QString hostField = host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host;
    QByteArray request = "POST " + path.toUtf8() + " HTTP/1.1\r\nHost: " + hostField.toUtf8() + ':'
                       + QByteArray::number(port) + "\r\nContent-Type: application/soap+xml; charset=utf-8; action=\""
                       + action + "\"\r\n" + (authorization.isEmpty() ? QByteArray() : "Authorization: " + authorization + "\r\n")
                       + "Content-Length: " + QByteArray::number(envelope.size())
                       + "\r\nConnection: close\r\n\r\n" + envelope;
    socket.write(request);
    // A request that fits the send buffer goes out without a wait.
    socket.flush();
    while (socket.bytesToWrite() > 0) {
        if (Interrupted())
            return REDAVO_ERR_ABORTED;
        if (left() <= 0)
            return REDAVO_ERR_TIMEOUT;
        // waitForBytesWritten also returns false when a slice merely runs out, so only a lost
        // connection counts as a network error.
        if (!socket.waitForBytesWritten(slice()) && socket.state() != QAbstractSocket::ConnectedState)
            return REDAVO_ERR_NETWORK;
    }

    QByteArray data;
    bool eof = false;
    while (true) {
        ReadAvailable(socket, data);
        if (socket.state() != QAbstractSocket::ConnectedState) {
            // Takes what is still buffered after the disconnect, so that the parser gets the whole
            // reply together with eof.
            ReadAvailable(socket, data);
            eof = true;
        }
        // The parser is given everything received so far each time, not just the newest bytes.
        const HttpParse p = ParseHttpReply(data, eof, reply);
        if (p == HttpParse::Complete)
            return REDAVO_OK;
        // A connection closed without a single byte is a network failure; bytes that do not parse
        // are the device's fault.
        if (p == HttpParse::Bad)
            return eof && data.isEmpty() ? REDAVO_ERR_NETWORK : REDAVO_ERR_DEVICE;
        if (Interrupted())
            return REDAVO_ERR_ABORTED;
        if (left() <= 0)
            return REDAVO_ERR_TIMEOUT;
        // The result can be ignored: new data, a disconnect and an expired slice are all sorted
        // out by the next pass.
        socket.waitForReadyRead(slice());
    }
}

namespace {

// The parameters of one challenge after its scheme: key=value or
// key="quoted value", separated by commas.
QMap<QByteArray, QByteArray> ChallengeParams(const QByteArray &text)
{
    QMap<QByteArray, QByteArray> out;
    int i = 0;
    const int n = text.size();
    while (i < n) {
        while (i < n && (text[i] == ' ' || text[i] == ','))
            ++i;
        const int eq = text.indexOf('=', i);
        // A rest without an equals sign holds no further parameter and ends the parse.
        if (eq < 0)
            break;
        // Lower-case keys make the later lookups independent of the server's spelling.
        const QByteArray key = text.mid(i, eq - i).trimmed().toLower();
        i = eq + 1;
        QByteArray value;
        if (i < n && text[i] == '"') {
            ++i;
            while (i < n && text[i] != '"') {
                // A backslash makes the next character literal, so "a\"b" yields a"b and the inner
                // quote does not end the value.
                if (text[i] == '\\' && i + 1 < n)
                    ++i;
                value += text[i++];
            }
            // Steps over the closing quote. If it was missing, i passes n and the outer loop ends.
            ++i;
        } else {
            const int end = text.indexOf(',', i);
            value = text.mid(i, end < 0 ? -1 : end - i).trimmed();
            i = end < 0 ? n : end;
        }
        out.insert(key, value);
    }
    return out;
}

// Backslashes are doubled first; in the other order the ones added before quotes would be doubled
// too.
QByteArray Quoted(const QByteArray &v)
{
    QByteArray out = v;
    out.replace('\\', "\\\\").replace('"', "\\\"");
    return '"' + out + '"';
}

} // namespace

QByteArray DigestAuthorization(const QByteArray &challenge, const QString &user, const QString &password,
                               const QByteArray &method, const QByteArray &uri, const QByteArray &cnonce,
                               unsigned nonceCount)
{
    const QByteArray trimmed = challenge.trimmed();
    // The scheme is matched in any case, and the 7 cut off below is the length of "digest " with
    // its space.
    if (!trimmed.toLower().startsWith("digest ") || user.isEmpty())
        return {};
    const QMap<QByteArray, QByteArray> p = ChallengeParams(trimmed.mid(7));
    const QByteArray realm = p.value("realm"), nonce = p.value("nonce"), algorithm = p.value("algorithm");
    const QByteArray alg = algorithm.toUpper();
    QCryptographicHash::Algorithm hash = QCryptographicHash::Md5;
    if (alg == "SHA-256" || alg == "SHA-256-SESS")
        hash = QCryptographicHash::Sha256;
    else if (!alg.isEmpty() && alg != "MD5" && alg != "MD5-SESS")
        return {};
    if (nonce.isEmpty())
        return {};
    const auto h = [hash](const QByteArray &v) { return QCryptographicHash::hash(v, hash).toHex(); };
    QByteArray ha1 = h(user.toUtf8() + ':' + realm + ':' + password.toUtf8());
    // The session variants mix both nonces into the first hash, so cnonce matters here even
    // without qop.
    if (alg.endsWith("-SESS"))
        ha1 = h(ha1 + ':' + nonce + ':' + cnonce);
    const QByteArray ha2 = h(method + ':' + uri);
    bool qop = false;
    // The offer may be a list: "auth-int, auth" is split and trimmed, and its second entry
    // matches.
    for (const QByteArray &offer : p.value("qop").split(','))
        qop |= offer.trimmed() == "auth";
    // The count is sent as eight hex digits: 1 becomes 00000001. The same text must go into the
    // hash and the header.
    const QByteArray nc = QByteArray::number(nonceCount, 16).rightJustified(8, '0');
    const QByteArray response = qop ? h(ha1 + ':' + nonce + ':' + nc + ':' + cnonce + ":auth:" + ha2)
                                    : h(ha1 + ':' + nonce + ':' + ha2);
    QByteArray out = "Digest username=" + Quoted(user.toUtf8()) + ", realm=" + Quoted(realm) + ", nonce="
                     + Quoted(nonce) + ", uri=" + Quoted(uri) + ", response=\"" + response + '"';
    if (!algorithm.isEmpty())
        out += ", algorithm=" + algorithm;
    // Tests for presence, not content, so an empty opaque value is echoed as well.
    if (p.contains("opaque"))
        out += ", opaque=" + Quoted(p.value("opaque"));
    if (qop)
        out += ", qop=auth, nc=" + nc + ", cnonce=" + Quoted(cnonce);
    return out;
}

int PostSoapWithLogin(const QString &host, quint16 port, const QString &path, const QByteArray &action,
                      const QByteArray &envelope, int timeoutMs, const QString &user, const QString &password,
                      HttpReply *reply)
{
    QElapsedTimer clock;
    clock.start();
    const int first = PostSoap(host, port, path, action, envelope, timeoutMs, reply);
    // The status is looked at only after REDAVO_OK, when the reply has been filled in.
    if (first != REDAVO_OK || reply->status != 401 || user.isEmpty())
        return first;
    // Only a Digest offer is answered: Basic would send the password in the
    // clear, and nothing asked for it here before.
    const QList<QByteArray> challenges = reply->challenges;
    // The first challenge that yields a value decides. Its outcome is final: a second 401 goes
    // back to the caller in the reply and is not answered again.
    for (const QByteArray &challenge : challenges) {
        // The client nonce is fresh for each answer, and the count is 1 because the server's nonce
        // is used for this one request.
        const QByteArray cnonce = QByteArray::number(QRandomGenerator::global()->generate64(), 16);
        const QByteArray value = DigestAuthorization(challenge, user, password, "POST", path.toUtf8(), cnonce, 1);
        if (value.isEmpty())
            continue;
        // The retry gets the rest of the same budget: of 5000 ms, a first round of 1200 leaves
        // 3800.
        const int left = int(qMax<qint64>(1, timeoutMs - clock.elapsed()));
        return PostSoap(host, port, path, action, envelope, left, reply, value);
    }
    return first;
}

} // namespace redavo
