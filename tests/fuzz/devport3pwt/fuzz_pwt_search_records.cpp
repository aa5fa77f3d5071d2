// Everything a DVR sends on a search connection after the login, read in
// pieces as the receive loop reads it: the first byte picks the piece size
// (at least a 200th of the bytes, so that no input makes more passes; the
// loop reads up to 64 KB at a time, and at 256 passes over one record the
// 8-bit edge counters of its wait wrapped to zero, unreached to libFuzzer),
// the second which requests are pending (searches, record maps, a pause),
// the playback mask and whether the session writes its debug lines. The
// bytes after them are in the compact form (pwt_pieces.h): the record maps
// are runs of zeros there.
// Every pass makes progress or waits on a record that starts with the magic;
// every frame and callback handed up lies inside the bytes received (the
// recording owner copies them), and no result count passes the records held.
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

namespace {

// Puts the requests the setup byte picks in flight once the session says it
// is ready (code 1), from inside the read as a plug-in owner may: the replies
// later in the same piece find them pending, whatever the piece size.
class PrimingOwner : public RecordingSearchOwner {
public:
    PrimingOwner(CPwtSearchCmdManager &session, uint8_t setup) : m_session(session), m_setup(setup) {}
    void NotifyMessage(_PDINOTIFYMSG *msg) override
    {
        RecordingSearchOwner::NotifyMessage(msg);
        if (msg->code != 1 || primed || !m_session.IsReady())
            return;
        primed = true;
        const pwt::DateTime t;
        if (m_setup & 2)
            m_session.SearchEvents(1, 1, t, t, false, false, 0);
        if (m_setup & 4)
            m_session.SearchText(1, t, t, false, false, 0, QStringLiteral("Keyword=x"), 30);
        if (m_setup & 8)
            m_session.SearchVaEventsNext(1, {0}, 0, 9, t, t, false, false, 0);
        if (m_setup & 16) {
            m_session.RequestRecMinuteInfo(t, 1);
            m_session.RequestRecHourInfo(t, 1);
            m_session.RequestRec1DayInfo(t, 1);
        }
        if (m_setup & 32)
            m_session.RequestRecRange();
        if (m_setup & 64)
            m_session.SendControl(CPwtSearchCmdManager::kPause);
    }
    bool primed = false;  // under the session's receive lock

private:
    CPwtSearchCmdManager &m_session;
    const uint8_t m_setup;
};

} // namespace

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
    pwtfuzz::Pieces bytes(data + 2, size - 2, pwtfuzz::Form::Compact);
    const size_t piece = std::max<size_t>(1 + size_t(data[0]) * 131u, bytes.Size() / 200 + 1);
    const uint8_t setup = data[1];
    // Formatting lines nobody reads took most of a record map's time; the
    // inputs that log keep the formatting tested.
    const_cast<QLoggingCategory &>(lcPwt()).setEnabled(QtDebugMsg, setup & 128);
    std::shared_ptr<CPwtSearchCmdManager> session = CPwtSearchCmdManager::Create();
    PrimingOwner owner(*session, setup);
    session->SetNotifyCallback(&RecordingSearchOwner::OnNotify, &owner);
    session->SetStreamCallback(&RecordingSearchOwner::OnFrame, &owner);
    session->SetChannelMask(setup & 1 ? 0xFFFFFFFFu : 0x5u);
    bool requestsRun = false;
    unsigned taking = 0;
    while (bytes.Receive(piece)) {
        const PwtCutResult cut = session->ParseBytes(bytes.Held(), bytes.HeldSize());
        // A pass that took no record queued nothing; the requests' writes
        // run right after the pass that sent them.
        const bool requestsSent = owner.primed && !requestsRun;
        if ((cut.consumed && ++taking % 16 == 0) || requestsSent) {
            io.poll();
            requestsRun = owner.primed;
        }
        if (cut.consumed > bytes.HeldSize())
            std::abort();
        if (cut.failed)
            break;  // the connection takes its failure path
        bytes.Consume(cut.consumed);
        if (bytes.HeldSize() >= pwt::kHeaderSize && std::memcmp(bytes.Held(), pwt::kMagic, 8) != 0)
            std::abort();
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
