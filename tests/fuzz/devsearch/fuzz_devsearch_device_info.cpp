// A device's answers to the device-information request, each on its own
// connection: byte 0 the channel (0 and 2 the CGI page, 1 the ONVIF calls),
// whether a login is given (bit 2) and a maintenance request that follows
// (bits 3-5: none, reboot, reset, factory default, a new address), then up to eight answers, each a
// u16 length (little-endian) and its bytes, read from socket pairs that
// stand in for the request's connections, in turn. Must hold: the request
// ends (a record or a status), a record's streams stay within their limit.
// A pair is made only when a request's socket is made or connected: most
// inputs carry more answers than their requests make connections. The
// socket a request makes is already the pair's end (its connect to the
// device succeeds at once), so no TCP socket is made only to be replaced.
// The target's own definitions of socket and connect stand before the C
// library's.
#include <devsearch/devsearch.h>
#include <devsearch/qdeviceinfo.h>

#include <QCoreApplication>

#include <arpa/inet.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

constexpr uint16_t kDevicePort = 9;  // nothing listens on it
constexpr int kAnswers = 8;

struct Answer {
    const uint8_t *data = nullptr;
    size_t size = 0;
};

// The input's answers in the order the connects take them, and the
// device's ends of the pairs made so far (open until the input is done,
// so that a request written after the answer still finds its buffer).
Answer g_answers[kAnswers];
int g_answerCount = 0;
int g_taken = 0;
int g_peers[kAnswers];
// The pair's end a socket call handed out, until its connect.
int g_made = -1;

// The product's end of a new pair holding the next answer (with the flags
// given), the device's end shut for writing; -1 with errno set when none
// is left.
int TakeAnswer(int flags)
{
    if (g_taken >= g_answerCount) {
        errno = ECONNREFUSED;
        return -1;
    }
    const Answer &a = g_answers[g_taken];
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | flags, 0, pair) != 0)
        return -1;
    if (a.size && write(pair[1], a.data, a.size) != ssize_t(a.size))
        abort();
    shutdown(pair[1], SHUT_WR);
    g_peers[g_taken++] = pair[1];
    return pair[0];
}

void EndInput()
{
    for (int i = 0; i < g_taken; ++i)
        close(g_peers[i]);
    g_answerCount = g_taken = 0;
    g_made = -1;
}

} // namespace

extern "C" int socket(int domain, int type, int protocol)
{
    // A socket made earlier and never connected is no longer looked for.
    g_made = -1;
    if (domain == AF_INET && (type & 0xf) == SOCK_STREAM && g_taken < g_answerCount) {
        g_made = TakeAnswer(type & (SOCK_NONBLOCK | SOCK_CLOEXEC));
        if (g_made >= 0)
            return g_made;
    }
    using Socket = int (*)(int, int, int);
    static const auto real = reinterpret_cast<Socket>(dlsym(RTLD_NEXT, "socket"));
    return real(domain, type, protocol);
}

extern "C" int connect(int fd, const struct sockaddr *address, socklen_t length)
{
    if (address && address->sa_family == AF_INET &&
        ntohs(reinterpret_cast<const sockaddr_in *>(address)->sin_port) == kDevicePort) {
        if (fd == g_made && fd >= 0) {
            g_made = -1;
            return 0;
        }
        const int side = TakeAnswer(0);
        if (side < 0)
            return -1;
        dup2(side, fd);
        close(side);
        return 0;
    }
    using Connect = int (*)(int, const struct sockaddr *, socklen_t);
    static const auto real = reinterpret_cast<Connect>(dlsym(RTLD_NEXT, "connect"));
    return real(fd, address, length);
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // Qt's own event dispatcher: glib's wakes its loop through an eventfd
    // write for every socket notifier a request's socket sets up or drops.
    setenv("QT_NO_GLIB", "1", 0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static DevSearch search;
    static const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    (void)previous;
    if (size < 1 || size > 65536)
        return 0;
    const quint16 channel = data[0] % 3;
    const bool login = data[0] & 4;
    size_t at = 1;
    for (int i = 0; i < kAnswers && at + 2 <= size; ++i) {
        size_t n = size_t(data[at]) | size_t(data[at + 1]) << 8;
        at += 2;
        if (n > size - at)
            n = size - at;
        g_answers[g_answerCount++] = {data + at, n};
        at += n;
    }
    _CONNECTION_INFO_T connection;
    connection.address = QStringLiteral("127.0.0.1");
    connection.port = kDevicePort;
    if (login) {
        connection.loginId = QStringLiteral("admin");
        connection.password = QStringLiteral("1234");
    }
    _RT_DEVICEINFO status = RT_DEVICEINFO_FAILED;
    std::unique_ptr<QDeviceInfo> info(search.GetDeviceInfo(&connection, channel, 5000, status));
    if (info && status != RT_DEVICEINFO_OK)
        __builtin_trap();
    switch ((data[0] >> 3) & 7) {
    case 1: search.RequestReboot(connection, channel); break;
    case 2: search.RequestReset(connection, channel); break;
    case 3: search.RequestFactoryDefault(connection, channel); break;
    case 4:
        search.RequestAssignIp(connection, QStringLiteral("192.168.1.20"), QStringLiteral("255.255.255.0"),
                               QStringLiteral("192.168.1.1"), channel);
        break;
    default: break;
    }
    EndInput();
    return 0;
}
