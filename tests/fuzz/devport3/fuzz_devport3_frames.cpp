// Everything a DVR sends on a live connection after the login, read in
// pieces as the receive loop reads it (the first byte picks the piece size,
// as in fuzz_pwt_live_records), and every frame handed up turned into the
// host's stream record as the live object does. Must hold: the record's
// data lies inside the bytes the session received (each pass reads them
// from a buffer of exactly their size, and every byte is read), its media
// header is the record's own, and its type matches the header's kind.
#include "recordingowner.h"

#include <devport3/core/liveframes.h>
#include <devport3/pwt/pwtlivecmdmanager.h>

#include <QtGlobal>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>
#include "../fuzz_flags.h"

using namespace devport3;

namespace {

volatile uint8_t g_sink = 0;

void OnFrame(_PWTFRAMEDATA *frame, void *)
{
    Devport3Frame out;
    if (!PwtFrameToStream(*frame, 1797508800000LL, out))
        return;
    const _PDISTREAMDATA &d = out.data;
    if (d.mediaType == 1 && d.mediaHeader != &out.video)
        __builtin_trap();
    if (d.mediaType == 2 && d.mediaHeader != &out.audio)
        __builtin_trap();
    if (d.mediaType != 1 && d.mediaType != 2)
        __builtin_trap();
    if (d.dataLength < 0 || !d.data)
        __builtin_trap();
    // What the host reads: every byte of the record's data.
    uint8_t sum = 0;
    for (int32_t i = 0; i < d.dataLength; ++i)
        sum ^= d.data[i];
    g_sink = sum;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzzflags::noLeakCheckPerInput(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool quiet = false;
    if (!quiet) {
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
        quiet = true;
    }
    if (size < 1)
        return 0;
    const size_t piece = 1 + size_t(data[0]) * 61u;
    RecordingOwner owner;
    std::shared_ptr<CPwtLiveCmdManager> live = CPwtLiveCmdManager::Create();
    live->SetOwner(&OnFrame, static_cast<IPwtLiveOwner *>(&owner));
    std::vector<uint8_t> buffer;
    buffer.reserve(size);
    for (size_t at = 1; at < size;) {
        const size_t n = std::min(piece, size - at);
        buffer.insert(buffer.end(), data + at, data + at + n);
        at += n;
        // A buffer of exactly the bytes held: a payload past them is caught.
        std::vector<uint8_t> held(buffer);
        const PwtCutResult cut = live->ParseBytes(held.data(), held.size());
        if (cut.consumed > held.size())
            std::abort();
        if (cut.failed)
            break;
        buffer.erase(buffer.begin(), buffer.begin() + long(cut.consumed));
    }
    live->SetOwner(nullptr, nullptr);
    return 0;
}
