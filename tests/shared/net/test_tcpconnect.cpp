/*
 * Runs ConnectTcp against real loopback sockets and checks its result, the time it took and the
 * state in which it leaves the QTcpSocket. HeldListener makes the slow case: a connect to it hangs
 * until the stop callback, polled during the wait, calls Release(), or until the time-out or a
 * stop request ends it. The first test then sends data to show that the socket really carries the
 * connection; the other two run tables of cases with bounds on the elapsed time.
 */
#include <net/tcpconnect.h>

#include <testsupport.h>

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using orvnet::ConnectResult;
using orvnet::ConnectTcp;

namespace {

// A loopback listener whose queue of pending connections is full of its own
// connections: the kernel drops a client's handshake (the client tries again
// about a second later) until Release() takes them out.
class HeldListener {
public:
    // A failed step returns early and leaves m_port at 0, so a test must check port() before it
    // uses the listener.
    HeldListener()
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof a;
        // Port 0 in the address lets the kernel choose a free one; getsockname writes that port
        // back into the address, which the fillers then connect to.
        if (::bind(m_listener, reinterpret_cast<sockaddr *>(&a), size) != 0 || ::listen(m_listener, 1) != 0
            || ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&a), &size) != 0)
            return;
        // One more than the backlog fills the queue.
        for (int &f : m_fillers) {
            f = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (::connect(f, reinterpret_cast<sockaddr *>(&a), size) != 0)
                return;
        }
        m_port = ntohs(a.sin_port);
    }
    ~HeldListener()
    {
        Release();
        ::close(m_listener);
    }
    quint16 port() const { return m_port; }
    void Release()
    {
        // The fillers connected first, so these accepts take them and leave a later client in the
        // queue. Setting each entry to -1 makes a second call do nothing, which matters because
        // both the stop check and the destructor call it.
        for (int &f : m_fillers) {
            if (f < 0)
                continue;
            const int taken = ::accept(m_listener, nullptr, nullptr);
            if (taken >= 0)
                ::close(taken);
            ::close(f);
            f = -1;
        }
    }
    // The next connection in the queue, or -1.
    int Accept() { return ::accept(m_listener, nullptr, nullptr); }

private:
    int m_listener = -1;
    int m_fillers[2] = {-1, -1};
    quint16 m_port = 0;
};

} // namespace

TEST(ConnectTcp, AHandshakeDroppedOnceIsWaitedForAndTheSocketTakesTheConnection)
{
    HeldListener held;
    ASSERT_NE(held.port(), 0);
    QTcpSocket socket;
    QElapsedTimer clock;
    clock.start();
    // The stop check runs every 50 ms: it lets the listener go after 300 ms.
    auto releaseLater = [&] {
        // Returning false keeps ConnectTcp waiting: the callback serves here as a timer, not as a
        // stop request. It may run many times after 300 ms.
        if (clock.elapsed() >= 300)
            held.Release();
        return false;
    };
    ASSERT_EQ(ConnectTcp(socket, QStringLiteral("127.0.0.1"), held.port(), 10000, releaseLater),
              ConnectResult::Connected);
    // No handshake can complete before Release() at 300 ms, so a shorter time would mean that the
    // queue was not full.
    EXPECT_GT(clock.elapsed(), 300) << "the first handshake was dropped";
    EXPECT_EQ(socket.state(), QAbstractSocket::ConnectedState);

    // Release() has already taken out both fillers, so the next connection in the queue is the one
    // from the tested socket.
    const int peer = held.Accept();
    ASSERT_GE(peer, 0);
    ASSERT_EQ(::write(peer, "hello", 5), 5);
    ASSERT_TRUE(socket.waitForReadyRead(5000));
    EXPECT_EQ(socket.readAll(), "hello");
    ::close(peer);
}

TEST(ConnectTcp, TheTimeOutAndAStopRequestEndTheWait)
{
    const struct {
        const char *name;
        int timeoutMs;
        int stopAfterMs; // -1: never
        ConnectResult result;
        qint64 atLeastMs;
    } cases[] = {
        {"time-out", 400, -1, ConnectResult::TimedOut, 400},
        {"stop", 20000, 200, ConnectResult::Stopped, 200},
        {"no time", 0, -1, ConnectResult::TimedOut, 0},
    };
    // A fresh listener for each case keeps the queue full. "stop", for example, must end between
    // 200 and 1000 ms, far below its time-out of 20000 ms.
    for (const auto &c : cases) {
        HeldListener held;
        ASSERT_NE(held.port(), 0);
        QTcpSocket socket;
        QElapsedTimer clock;
        clock.start();
        // Without the check for a negative value, -1 would count as already passed and stop the
        // wait at once.
        auto stop = [&] { return c.stopAfterMs >= 0 && clock.elapsed() >= c.stopAfterMs; };
        EXPECT_EQ(ConnectTcp(socket, QStringLiteral("127.0.0.1"), held.port(), c.timeoutMs, stop), c.result)
            << c.name;
        EXPECT_GE(clock.elapsed(), c.atLeastMs) << c.name;
        // Ended by the time-out or the stop, not by the listener, which never lets go.
        EXPECT_LT(clock.elapsed(), c.atLeastMs + 800) << c.name;
        EXPECT_EQ(socket.state(), QAbstractSocket::UnconnectedState) << c.name;
    }
}

TEST(ConnectTcp, AddressesOfANameAreTriedInTurnAndARefusalFails)
{
    // The test does not accept the connection: the kernel completes the handshake for a listening
    // socket by itself.
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    const struct {
        QString host;
        quint16 port;
        ConnectResult result;
    } cases[] = {
        // The name may give ::1 first, where nothing listens.
        {QStringLiteral("localhost"), server.serverPort(), ConnectResult::Connected},
        {QStringLiteral("127.0.0.1"), orvtest::freeTcpPort(), ConnectResult::Failed},
        {QString(), server.serverPort(), ConnectResult::Failed},
    };
    for (const auto &c : cases) {
        QTcpSocket socket;
        QElapsedTimer clock;
        clock.start();
        EXPECT_EQ(ConnectTcp(socket, c.host, c.port, 10000), c.result) << c.host.toStdString();
        // Well below the 10000 ms allowed, so a refusal or an empty host must be reported when it
        // happens and not by waiting for the time-out.
        EXPECT_LT(clock.elapsed(), 2000) << c.host.toStdString();
        EXPECT_EQ(socket.state(), c.result == ConnectResult::Connected ? QAbstractSocket::ConnectedState
                                                                         : QAbstractSocket::UnconnectedState);
    }
}
