// Everything a recorder sends on an export connection after the login, read
// in pieces as the receive loop reads it: the first byte picks the piece
// size, the second the delivery mask. Every pass makes progress or waits on
// a record that starts with the magic, every frame handed up lies inside the
// bytes received (the owner copies each payload), and every size notified is
// the one the session keeps.
#include "pwt_pieces.h"
#include "pwtexportowner.h"

#include <QtGlobal>

#include <cstdint>
#include <cstdlib>
#include <cstring>

using namespace devport3;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool quiet = false;
    if (!quiet) {
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
        quiet = true;
    }
    if (size < 2)
        return 0;
    const size_t piece = 1 + size_t(data[0]) * 61u;
    ExportOwner owner;
    std::shared_ptr<CPwtExportCmdManager> session = CPwtExportCmdManager::Create();
    session->SetCallback(&ExportOwner::OnFrame, &owner);
    session->SetDeliveryMask(uint32_t(data[1]) * 0x01010101u);
    pwtfuzz::Pieces bytes(data + 2, size - 2);
    while (bytes.Receive(piece)) {
        const PwtCutResult cut = session->ParseBytes(bytes.Held(), bytes.HeldSize());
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
    const std::vector<int64_t> sizes = owner.Sizes();
    if (!sizes.empty() && sizes.back() != CPwtExportCmdManager::DataSize(session->GetSizeHigh(), session->GetSizeLow()))
        std::abort();
    for (const ExportedFrame &f : owner.Frames())
        if (f.channel >= 32 || !(session->GetDeliveryMask() >> f.channel & 1u))
            std::abort();
    session->SetCallback(nullptr, nullptr);
    return 0;
}
