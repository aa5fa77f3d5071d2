#include "soaphttp.h"

#include "qredavo.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <functional>

namespace redavo {

namespace {

constexpr int kSliceMs = 50;

bool Interrupted()
{
    QThread *t = QThread::currentThread();
    return t && t->isInterruptionRequested();
}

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
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        if (Interrupted() || left() <= 0)
            loop.quit();
    });
    tick.start(kSliceMs);
    while (socket.state() != QAbstractSocket::ConnectedState) {
        if (Interrupted())
            return REDAVO_ERR_ABORTED;
        if (left() <= 0)
            return REDAVO_ERR_TIMEOUT;
        if (socket.state() == QAbstractSocket::UnconnectedState)
            return REDAVO_ERR_NETWORK;
        loop.exec();
    }
    return REDAVO_OK;
}

} // namespace

int PostSoap(const QString &host, quint16 port, const QString &path, const QByteArray &action,
             const QByteArray &envelope, int timeoutMs, HttpReply *reply)
{
    // Texts that go into the request head must not be able to split it.
    if (!CleanHeaderText(host) || !CleanHeaderText(path) || !path.startsWith(QLatin1Char('/')) || port == 0)
        return REDAVO_ERR_ARGUMENT;

    QElapsedTimer clock;
    clock.start();
    auto left = [&]() { return int(qMax<qint64>(0, timeoutMs - clock.elapsed())); };
    auto slice = [&]() { return qMin(kSliceMs, qMax(1, left())); };

    QTcpSocket socket;
    socket.connectToHost(host, port);
    if (const int r = WaitConnected(socket, left); r != REDAVO_OK)
        return r;

    const QString hostField = host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host;
    QByteArray request = "POST " + path.toUtf8() + " HTTP/1.1\r\nHost: " + hostField.toUtf8() + ':'
                       + QByteArray::number(port) + "\r\nContent-Type: application/soap+xml; charset=utf-8; action=\""
                       + action + "\"\r\nContent-Length: " + QByteArray::number(envelope.size())
                       + "\r\nConnection: close\r\n\r\n" + envelope;
    socket.write(request);
    while (socket.bytesToWrite() > 0) {
        if (Interrupted())
            return REDAVO_ERR_ABORTED;
        if (left() <= 0)
            return REDAVO_ERR_TIMEOUT;
        if (!socket.waitForBytesWritten(slice()) && socket.state() != QAbstractSocket::ConnectedState)
            return REDAVO_ERR_NETWORK;
    }

    QByteArray data;
    bool eof = false;
    while (true) {
        data += socket.readAll();
        if (socket.state() != QAbstractSocket::ConnectedState) {
            data += socket.readAll();
            eof = true;
        }
        const HttpParse p = ParseHttpReply(data, eof, reply);
        if (p == HttpParse::Complete)
            return REDAVO_OK;
        if (p == HttpParse::Bad)
            return eof && data.isEmpty() ? REDAVO_ERR_NETWORK : REDAVO_ERR_DEVICE;
        if (Interrupted())
            return REDAVO_ERR_ABORTED;
        if (left() <= 0)
            return REDAVO_ERR_TIMEOUT;
        socket.waitForReadyRead(slice());
    }
}

} // namespace redavo
