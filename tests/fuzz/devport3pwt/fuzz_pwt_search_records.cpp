// Everything a DVR sends on a search connection after the login, read in
// pieces as the receive loop reads it: the first byte picks the piece size
// (at least a 4096th of the input, so that no input makes more passes),
// the second which requests are pending (searches, record maps, a pause),
// the playback mask and whether the session writes its debug lines. Every pass makes progress or waits on a record that
// starts with the magic; every frame and callback handed up lies inside the
// bytes received (the recording owner copies them), and no result count
// passes the records held.
#include "recordingsearchowner.h"

#include <devport3/pwt/iopool.h>
#include <devport3/pwt/pwtlog.h>
#include <devport3/pwt/pwtsearchcmdmanager.h>

#include <QtGlobal>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include "../fuzz_flags.h"
#include "pwt_pieces.h"

using namespace devport3;

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzzflags::noLeakCheckPerInput(argc, argv);
    // One fuzzer a folder: rereading it each second only hashes its large
    // inputs again.
    fuzzflags::add(argc, argv, {"-reload=0"});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool quiet = false;
    if (!quiet) {
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
        quiet = true;
    }
    // No worker: the queued writes, which hold their session, run on this
    // thread after every 16th pass that took a record (as a worker would
    // have run them meanwhile; each run also asks the reactor), so memory
    // stays bounded, and at the end, so nothing of this input runs in the
    // next.
    asio::io_context &io = IoServicePool().Service();
    if (size < 2)
        return 0;
    const size_t piece = std::max<size_t>(1 + size_t(data[0]) * 131u, size / 4096 + 1);
    const uint8_t setup = data[1];
    // Formatting lines nobody reads took most of a record map's time; the
    // inputs that log keep the formatting tested.
    const_cast<QLoggingCategory &>(lcPwt()).setEnabled(QtDebugMsg, setup & 128);
    RecordingSearchOwner owner;
    std::shared_ptr<CPwtSearchCmdManager> session = CPwtSearchCmdManager::Create();
    session->SetNotifyCallback(&RecordingSearchOwner::OnNotify, &owner);
    session->SetStreamCallback(&RecordingSearchOwner::OnFrame, &owner);
    session->SetChannelMask(setup & 1 ? 0xFFFFFFFFu : 0x5u);
    pwtfuzz::Pieces bytes(data + 2, size - 2);
    bool primed = false;
    unsigned taking = 0;
    while (bytes.Receive(piece)) {
        const PwtCutResult cut = session->ParseBytes(bytes.Held(), bytes.HeldSize());
        if (cut.consumed && ++taking % 16 == 0)
            io.poll();  // a pass that took no record queued nothing
        if (cut.consumed > bytes.HeldSize())
            std::abort();
        if (cut.failed)
            break;  // the connection takes its failure path
        bytes.Consume(cut.consumed);
        if (bytes.HeldSize() >= pwt::kHeaderSize && std::memcmp(bytes.Held(), pwt::kMagic, 8) != 0)
            std::abort();
        if (!primed && session->IsReady()) {
            // Once the bytes made the session ready, put requests in flight.
            primed = true;
            const pwt::DateTime t;
            if (setup & 2)
                session->SearchEvents(1, 1, t, t, false, false, 0);
            if (setup & 4)
                session->SearchText(1, t, t, false, false, 0, QStringLiteral("Keyword=x"), 30);
            if (setup & 8)
                session->SearchVaEventsNext(1, {0}, 0, 9, t, t, false, false, 0);
            if (setup & 16) {
                session->RequestRecMinuteInfo(t, 1);
                session->RequestRecHourInfo(t, 1);
                session->RequestRec1DayInfo(t, 1);
            }
            if (setup & 32)
                session->RequestRecRange();
            if (setup & 64)
                session->SendControl(CPwtSearchCmdManager::kPause);
            io.poll();
        }
    }
    io.poll();
    for (const PwtSearchResults &r : {session->GetEventResults(), session->GetVaResults()}) {
        if (r.records.size() < size_t(r.count) * CPwtSearchCmdManager::kEventRecord)
            std::abort();
    }
    const PwtSearchResults texts = session->GetTextResults();
    if (texts.records.size() < size_t(texts.count) * CPwtSearchCmdManager::kPosRecord)
        std::abort();
    for (const RecordedPlayFrame &f : owner.Frames()) {
        if (f.kind != 2 && f.kind != 19 && f.kind != 3 && f.kind != 16 && f.kind != 18)
            std::abort();
    }
    session->SetNotifyCallback(nullptr, nullptr);
    session->SetStreamCallback(nullptr, nullptr);
    // What the session's end queued runs now too.
    session.reset();
    io.poll();
    return 0;
}
