// Bytes as a DVR sends them on a connection, read by the connection's own
// receive loop from a loopback socket: the login reply (76 bytes), then
// records in whatever pieces the socket hands over, until the DVR closes.
// The first byte picks the session (bit 0: live or export) and, for the
// export, its delivery mask. Every further connection the session makes
// (the plain retry of a refused scrambled login) is accepted and closed.
// Must hold: the session ends in the closed state, every frame handed up
// lies inside the bytes received (the owners copy each payload).
#include "pwtexportowner.h"
#include "recordingowner.h"

#include "../fuzz_flags.h"

#include <devport3/pwt/iopool.h>
#include <devport3/pwt/pwtexportcmdmanager.h>
#include <devport3/pwt/pwtlivecmdmanager.h>

#include <QtGlobal>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <thread>

using namespace devport3;

namespace {

// The plug-in's names, in one place for a namespace of the plug-in's own.
using Connection = CPwtConnection;
using LiveSession = CPwtLiveCmdManager;
using ExportSession = CPwtExportCmdManager;
void SetPoolWorkers(unsigned n) { IoServicePool().SetWorkersPerStart(n); }
void StartPool() { StartIoServicePool(); }
void StopPool() { StopIoServicePool(); }

// Rung by the owners on every notification and export stop, so that the
// wait for the session's end wakes when it may be over.
int g_wake = -1;

void Wake()
{
    const uint64_t one = 1;
    (void)!write(g_wake, &one, sizeof one);
}

struct LiveOwner : RecordingOwner {
    void NotifyMessage(_PDINOTIFYMSG *msg) override
    {
        RecordingOwner::NotifyMessage(msg);
        Wake();
    }
};

struct ExportSessionOwner : ExportOwner {
    void NotifyMessage(_PDINOTIFYMSG *msg) override
    {
        ExportOwner::NotifyMessage(msg);
        Wake();
    }
    void StopExport() override
    {
        ExportOwner::StopExport();
        Wake();
    }
};

// The DVR's side: a loopback listener of each input's own, so that nothing
// a session of an earlier input still does reaches this one.
struct Listener {
    int fd = -1;
    uint16_t port = 0;
    Listener()
    {
        fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t n = sizeof a;
        if (fd < 0 || bind(fd, reinterpret_cast<sockaddr *>(&a), n) != 0 || listen(fd, 8) != 0
            || getsockname(fd, reinterpret_cast<sockaddr *>(&a), &n) != 0)
            std::abort();
        port = ntohs(a.sin_port);
    }
    ~Listener() { close(fd); }
};

// The next connection within waitMs, -1 when none came. libFuzzer's
// timeout alarm interrupts a wait on this thread now and then: the wait goes
// on for what is left of it, as does an accept whose peer gave up first.
int Accept(int listener, int waitMs)
{
    using Clock = std::chrono::steady_clock;
    const auto until = Clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        pollfd p{listener, POLLIN, 0};
        const int ready = poll(&p, 1, int(std::max<long long>(0, left)));
        if (ready == 1) {
            const int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd >= 0 || (errno != EINTR && errno != ECONNABORTED && errno != EAGAIN))
                return fd;
        } else if (ready == 0 || errno != EINTR) {
            return -1;
        }
        if (Clock::now() >= until)
            return -1;
    }
}

// Feeds the DVR's bytes and waits until the session is closed; a session
// that has not connected in half a minute, or is still open half a minute
// after the DVR closed, is a hang (a loaded machine takes seconds).
void Serve(Connection &session, int listener, const uint8_t *data, size_t size)
{
    const int dvr = Accept(listener, 30000);
    if (dvr < 0)
        std::abort();
    // What does not fit the socket's buffer is cut off: a session that
    // stopped reading must not block the feed.
    for (size_t at = 0; at < size;) {
        const ssize_t n = send(dvr, data + at, size - at, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        at += size_t(n);
    }
    shutdown(dvr, SHUT_WR);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (session.GetState() != Connection::kClosed) {
        if (std::chrono::steady_clock::now() > until)
            __builtin_trap();
        // The plain retry's connection, or a ring; a close that rang before
        // the state changed is seen at the latest a millisecond later.
        pollfd p[2] = {{listener, POLLIN, 0}, {g_wake, POLLIN, 0}};
        if (poll(p, 2, 1) <= 0)
            continue;
        if (p[1].revents & POLLIN) {
            uint64_t rings = 0;
            (void)!read(g_wake, &rings, sizeof rings);
        }
        if (p[0].revents & POLLIN) {
            const int again = Accept(listener, 0);
            if (again >= 0)
                close(again);
        }
    }
    close(dvr);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // The I/O pool and its threads live as long as the process: two
    // workers, as many as the handlers of one connection can keep busy.
    g_wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (g_wake < 0)
        std::abort();
    SetPoolWorkers(2);
    StartPool();
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    fuzzflags::noLeakCheckPerInput(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > 64 * 1024)
        return 0;
    const Listener dvr;
    if (data[0] & 1) {
        ExportSessionOwner owner;
        std::shared_ptr<ExportSession> session = ExportSession::Create();
        session->SetCallback(&ExportOwner::OnFrame, &owner);
        session->SetDeliveryMask(uint32_t(data[0] >> 1) * 0x01010101u);
        if (session->Connect(QStringLiteral("127.0.0.1"), dvr.port, QStringLiteral("admin"), QStringLiteral("secret")))
            Serve(*session, dvr.fd, data + 1, size - 1);
        session->SetCallback(nullptr, nullptr);
        session->Disconnect();
    } else {
        LiveOwner owner;
        std::shared_ptr<LiveSession> session = LiveSession::Create();
        session->SetOwner(&RecordingOwner::OnFrame, &owner);
        if (session->Connect(QStringLiteral("127.0.0.1"), dvr.port, 80, "admin", "secret", 100))
            Serve(*session, dvr.fd, data + 1, size - 1);
        session->SetOwner(nullptr, nullptr);
        session->Disconnect(false);
    }
    // The workers are stopped at exit before the Qt statics a connection
    // made go (their thread data refers to them): registered once those exist.
    static const int stopAtExit = std::atexit(&StopPool);
    (void)stopAtExit;
    return 0;
}
