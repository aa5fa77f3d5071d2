// Everything a DVR sends on a live connection after the login, read in
// pieces as the receive loop reads it (the first byte picks the piece size,
// as in fuzz_pwt_live_records), and every frame handed up turned into the
// host's stream record as the live object does. Must hold: the record's
// data lies inside the bytes the session received (only those can be read
// on a pass, and every byte is read), its media
// header is the record's own, and its type matches the header's kind.
#include "recordingowner.h"

#include <devport3/core/liveframes.h>
#include <devport3/pwt/pwtlivecmdmanager.h>

#include <QtGlobal>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>
#include "../devport3pwt/pwt_pieces.h"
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
    const size_t piece = std::max<size_t>(1 + size_t(data[0]) * 61u, size / 200 + 1);
    RecordingOwner owner;
    std::shared_ptr<CPwtLiveCmdManager> live = CPwtLiveCmdManager::Create();
    live->SetOwner(&OnFrame, static_cast<IPwtLiveOwner *>(&owner));
    // Only the bytes held can be read: a payload past them is caught.
    pwtfuzz::Pieces bytes(data + 1, size - 1);
    while (bytes.Receive(piece)) {
        const PwtCutResult cut = live->ParseBytes(bytes.Held(), bytes.HeldSize());
        if (cut.consumed > bytes.HeldSize())
            std::abort();
        if (cut.failed)
            break;
        bytes.Consume(cut.consumed);
    }
    live->SetOwner(nullptr, nullptr);
    return 0;
}
