// Everything a DVR sends on an event connection after the login, read in
// pieces as the receive loop reads it: the first byte picks the piece size
// and whether the event channel is on. Every pass makes progress or waits
// on a record that starts with the magic, and every event text handed up
// lies inside the bytes received (the recording owner copies each one).
#include "recordingeventowner.h"

#include <devport3/pwt/pwteventcmdmanager.h>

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
    const size_t piece = 1 + size_t(data[0] >> 1) * 53u;
    RecordingEventOwner owner;
    std::shared_ptr<CPwtEventCmdManager> events = CPwtEventCmdManager::Create();
    events->SetOwner(&RecordingEventOwner::OnEvent, &owner);
    events->SetEventChannel(data[0] & 1);
    std::vector<uint8_t> buffer;
    for (size_t at = 1; at < size;) {
        const size_t n = std::min(piece, size - at);
        buffer.insert(buffer.end(), data + at, data + at + n);
        at += n;
        const PwtCutResult cut = events->ParseBytes(buffer.data(), buffer.size());
        if (cut.consumed > buffer.size())
            std::abort();
        if (cut.failed)
            break;  // the connection takes its failure path
        buffer.erase(buffer.begin(), buffer.begin() + long(cut.consumed));
        if (buffer.size() >= pwt::kHeaderSize && std::memcmp(buffer.data(), pwt::kMagic, 8) != 0)
            std::abort();
    }
    for (const RecordedEvent &e : owner.Events()) {
        if (e.command != CPwtEventCmdManager::kEventText && e.command != CPwtEventCmdManager::kEventStatus)
            std::abort();
        if ((data[0] & 1) == 0 && e.command == CPwtEventCmdManager::kEventStatus)
            std::abort();  // the channel is off: no status reaches the owner
    }
    events->SetOwner(nullptr, nullptr);
    return 0;
}
