// Bytes as a DVR sends them on a connection, read by the connection's own
// receive loop from a socket: the login reply (76 bytes), then records in
// whatever pieces the socket hands over, until the DVR closes. The session's
// connect takes one end of a socket pair holding the DVR's bytes (no
// listener, no handshake). The first byte picks the session (bit 0: live or
// export) and, for the export, its delivery mask. The next few connections
// the session makes (the plain retry of a refused scrambled login) find the
// DVR gone at once, any later one is refused.
// No worker: the I/O service's handlers run on the fuzzer's thread, one at
// a time until the session is closed (as a worker would run them), so no
// input waits on a thread switch and nothing of it runs in the next.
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

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>

using namespace devport3;

namespace {

// The plug-in's names, in one place for a namespace of the plug-in's own.
using Connection = CPwtConnection;
using LiveSession = CPwtLiveCmdManager;
using ExportSession = CPwtExportCmdManager;
asio::io_context &Service() { return IoServicePool().Service(); }

// Runs the service's handlers until the session is closed: a session still
// open half a minute after it connected is a hang (a loaded machine takes
// seconds), whether it waits or keeps its handlers busy.
void AwaitClosed(Connection &session)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (session.GetState() != Connection::kClosed) {
        if (std::chrono::steady_clock::now() >= until)
            __builtin_trap();
        Service().run_one_until(until);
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
        ExportOwner owner;
        std::shared_ptr<ExportSession> session = ExportSession::Create();
        session->SetCallback(&ExportOwner::OnFrame, &owner);
        session->SetDeliveryMask(uint32_t(data[0] >> 1) * 0x01010101u);
        if (session->Connect(QStringLiteral("127.0.0.1"), fuzzdvr::kDvrPort, QStringLiteral("admin"),
                             QStringLiteral("secret")))
            AwaitClosed(*session);
        session->SetCallback(nullptr, nullptr);
        session->Disconnect();
        // What the close queued, and the session's end, run before the
        // owner goes.
        Service().poll();
        session.reset();
        Service().poll();
    } else {
        RecordingOwner owner;
        std::shared_ptr<LiveSession> session = LiveSession::Create();
        session->SetOwner(&RecordingOwner::OnFrame, &owner);
        if (session->Connect(QStringLiteral("127.0.0.1"), fuzzdvr::kDvrPort, 80, "admin", "secret", 100))
            AwaitClosed(*session);
        session->SetOwner(nullptr, nullptr);
        session->Disconnect(false);
        Service().poll();
        session.reset();
        Service().poll();
    }
    fuzzdvr::done(dvr);
    return 0;
}
