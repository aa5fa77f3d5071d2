// Bytes as a DVR sends them on a connection, read by the connection's own
// receive loop from a socket: the login reply (76 bytes), then records in
// whatever pieces the socket hands over, until the DVR closes. The session's
// connect takes one end of a socket pair holding the DVR's bytes (no
// listener, no handshake). The first byte picks the session (bit 0: live or
// export) and, for the export, its delivery mask. The next few connections
// the session makes (the plain retry of a refused scrambled login) find the
// DVR gone at once, any later one is refused.
// Must hold: the session ends in the closed state, every frame handed up
// lies inside the bytes received (the owners copy each payload).
#include "pwtexportowner.h"
#include "recordingowner.h"

#include "../dvrclient/fuzz_dvr_connect.h"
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

// Waits until the session is closed: a session still open half a minute
// after it connected is a hang (a loaded machine takes seconds). A ring
// comes just before the state changes: the workers get the processor a few
// times before the next wait, so the change is mostly seen at once, else a
// millisecond later.
void AwaitClosed(Connection &session)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (session.GetState() != Connection::kClosed) {
        if (std::chrono::steady_clock::now() > until)
            __builtin_trap();
        pollfd p{g_wake, POLLIN, 0};
        if (poll(&p, 1, 1) != 1)
            continue;
        uint64_t rings = 0;
        (void)!read(g_wake, &rings, sizeof rings);
        for (int turn = 0; turn < 16 && session.GetState() != Connection::kClosed; ++turn)
            std::this_thread::yield();
    }
}

// The DVR's bytes for the first connect, then sides whose DVR has gone for
// the retries; the DVR's end of the first, -1 when none could be made.
int OfferDvr(const uint8_t *data, size_t size)
{
    const int dvr = fuzzdvr::offer(data, size);
    for (int retry = 0; dvr >= 0 && retry < 3; ++retry) {
        const int gone = fuzzdvr::offer(nullptr, 0);
        if (gone >= 0)
            close(gone);
    }
    return dvr;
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
    const int dvr = OfferDvr(data + 1, size - 1);
    if (dvr < 0)
        return 0;
    if (data[0] & 1) {
        ExportSessionOwner owner;
        std::shared_ptr<ExportSession> session = ExportSession::Create();
        session->SetCallback(&ExportOwner::OnFrame, &owner);
        session->SetDeliveryMask(uint32_t(data[0] >> 1) * 0x01010101u);
        if (session->Connect(QStringLiteral("127.0.0.1"), fuzzdvr::kDvrPort, QStringLiteral("admin"),
                             QStringLiteral("secret")))
            AwaitClosed(*session);
        session->SetCallback(nullptr, nullptr);
        session->Disconnect();
    } else {
        LiveOwner owner;
        std::shared_ptr<LiveSession> session = LiveSession::Create();
        session->SetOwner(&RecordingOwner::OnFrame, &owner);
        if (session->Connect(QStringLiteral("127.0.0.1"), fuzzdvr::kDvrPort, 80, "admin", "secret", 100))
            AwaitClosed(*session);
        session->SetOwner(nullptr, nullptr);
        session->Disconnect(false);
    }
    fuzzdvr::done(dvr);
    // The workers are stopped at exit before the Qt statics a connection
    // made go (their thread data refers to them): registered once those exist.
    static const int stopAtExit = std::atexit(&StopPool);
    (void)stopAtExit;
    return 0;
}
