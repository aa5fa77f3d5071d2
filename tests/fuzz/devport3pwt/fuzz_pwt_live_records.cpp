// Everything a DVR sends on a live connection after the login, read in
// pieces as the receive loop reads it: the first byte picks the piece size.
// The receive buffer stays bounded, every pass makes progress or waits on a
// record that starts with the magic, and every frame handed up lies inside
// the bytes received (the recording owner copies each payload).
#include "recordingowner.h"

#include <devport3/pwt/pwtlivecmdmanager.h>

#include <QtGlobal>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include "../fuzz_flags.h"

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
    const size_t piece = 1 + size_t(data[0]) * 61u;
    RecordingOwner owner;
    std::shared_ptr<CPwtLiveCmdManager> live = CPwtLiveCmdManager::Create();
    live->SetOwner(&RecordingOwner::OnFrame, &owner);
    std::vector<uint8_t> buffer;
    for (size_t at = 1; at < size;) {
        const size_t n = std::min(piece, size - at);
        buffer.insert(buffer.end(), data + at, data + at + n);
        at += n;
        const PwtCutResult cut = live->ParseBytes(buffer.data(), buffer.size());
        if (cut.consumed > buffer.size())
            std::abort();
        if (cut.failed)
            break;  // the connection takes its failure path
        buffer.erase(buffer.begin(), buffer.begin() + long(cut.consumed));
        if (buffer.size() >= pwt::kHeaderSize && std::memcmp(buffer.data(), pwt::kMagic, 8) != 0)
            std::abort();
        if (buffer.size() > pwt::kMaxRecordBytes)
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
