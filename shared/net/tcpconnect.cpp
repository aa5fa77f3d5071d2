#include "tcpconnect.h"

#include <QAbstractSocket>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QString>
#include <QUrl>

#include <cerrno>
#include <memory>

#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace orvnet {

namespace {

constexpr int kStopCheckMs = 50;

struct FreeAddresses {
    void operator()(addrinfo *a) const { freeaddrinfo(a); }
};

// Waits for the handshake under way on fd until the deadline.
ConnectResult WaitHandshake(int fd, const QDeadlineTimer &deadline, const std::function<bool()> &stopRequested)
{
    do {
        if (stopRequested && stopRequested())
            return ConnectResult::Stopped;
        pollfd p{fd, POLLOUT, 0};
        const int n = ::poll(&p, 1, int(qMin<qint64>(kStopCheckMs, deadline.remainingTime())));
        if (n < 0 && errno != EINTR)
            return ConnectResult::Failed;
        if (n > 0) {
            int error = 0;
            socklen_t size = sizeof error;
            if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0)
                return ConnectResult::Failed;
            return ConnectResult::Connected;
        }
    } while (!deadline.hasExpired());
    return ConnectResult::TimedOut;
}

} // namespace

ConnectResult ConnectTcp(QAbstractSocket &socket, const QString &host, quint16 port, int timeoutMs,
                         const std::function<bool()> &stopRequested)
{
    const QDeadlineTimer deadline(qMax(0, timeoutMs));
    socket.abort();
    const QByteArray name = QHostAddress(host).isNull() ? QUrl::toAce(host) : host.toLatin1();
    if (name.isEmpty())
        return ConnectResult::Failed;
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo *found = nullptr;
    if (::getaddrinfo(name.constData(), QByteArray::number(port).constData(), &hints, &found) != 0)
        return ConnectResult::Failed;
    const std::unique_ptr<addrinfo, FreeAddresses> addresses(found);

    for (const addrinfo *a = addresses.get(); a; a = a->ai_next) {
        if (stopRequested && stopRequested())
            return ConnectResult::Stopped;
        if (deadline.hasExpired())
            return ConnectResult::TimedOut;
        const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0)
            continue;
        ConnectResult result = ConnectResult::Connected;
        if (::connect(fd, a->ai_addr, a->ai_addrlen) != 0)
            result = errno == EINPROGRESS || errno == EINTR ? WaitHandshake(fd, deadline, stopRequested)
                                                            : ConnectResult::Failed;
        if (result == ConnectResult::Connected) {
            // The socket owns the descriptor from here on.
            if (socket.setSocketDescriptor(fd, QAbstractSocket::ConnectedState, QIODevice::ReadWrite))
                return ConnectResult::Connected;
            result = ConnectResult::Failed;
        }
        ::close(fd);
        if (result != ConnectResult::Failed)
            return result;
    }
    return ConnectResult::Failed;
}

} // namespace orvnet
