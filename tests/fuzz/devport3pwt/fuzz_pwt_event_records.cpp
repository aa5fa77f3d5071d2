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
    const size_t piece = 1 + size_t(data[0] >> 1) * 53u;
    RecordingEventOwner owner;
    std::shared_ptr<CPwtEventCmdManager> events = CPwtEventCmdManager::Create();
    events->SetOwner(&RecordingEventOwner::OnEvent, &owner);
    events->SetEventChannel(data[0] & 1);
    pwtfuzz::Pieces bytes(data + 1, size - 1);
    while (bytes.Receive(piece)) {
        const PwtCutResult cut = events->ParseBytes(bytes.Held(), bytes.HeldSize());
        if (cut.consumed > bytes.HeldSize())
            std::abort();
        if (cut.failed)
            break;  // the connection takes its failure path
        bytes.Consume(cut.consumed);
        if (bytes.HeldSize() >= pwt::kHeaderSize && std::memcmp(bytes.Held(), pwt::kMagic, 8) != 0)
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
