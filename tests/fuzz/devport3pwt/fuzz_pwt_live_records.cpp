// Everything a DVR sends on a live connection after the login, read in
// pieces as the receive loop reads it: the first byte picks the piece size,
// at least a 200th of the input (one-byte pieces made thousands of passes
// over the same waiting record; fewer than 256 keeps its 8-bit edge counters
// from wrapping to zero).
// The receive buffer stays bounded, every pass makes progress or waits on a
// record that starts with the magic, and every frame handed up lies inside
// the bytes received (the recording owner copies each payload).
#include "recordingowner.h"

#include <devport3/pwt/pwtlivecmdmanager.h>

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
    live->SetOwner(&RecordingOwner::OnFrame, &owner);
    pwtfuzz::Pieces bytes(data + 1, size - 1);
    while (bytes.Receive(piece)) {
        const PwtCutResult cut = live->ParseBytes(bytes.Held(), bytes.HeldSize());
        if (cut.consumed > bytes.HeldSize())
            std::abort();
        if (cut.failed)
            break;  // the connection takes its failure path
        bytes.Consume(cut.consumed);
        if (bytes.HeldSize() >= pwt::kHeaderSize && std::memcmp(bytes.Held(), pwt::kMagic, 8) != 0)
            std::abort();
        if (bytes.HeldSize() > pwt::kMaxRecordBytes)
            std::abort();
    }
    {
        QMutexLocker lock(&owner.StatusMutex());
        const PwtChannelStatusBlock &s = live->ChannelStatusLocked();
        if (s.form == 0 && s.entries.size() != size_t(s.count) * CPwtLiveCmdManager::kStatusEntry)
            std::abort();
        if (s.form == 1 && (s.count > CPwtLiveCmdManager::kMaxExtendedEntries
                            || s.extended.size() != CPwtLiveCmdManager::kExtendedBlock))
            std::abort();
    }
    const PwtLogBlock log = live->GetSystemLog();
    if (log.entries.size() != size_t(log.received) * CPwtLiveCmdManager::kLogEntry)
        std::abort();
    live->SetOwner(nullptr, nullptr);
    return 0;
}
