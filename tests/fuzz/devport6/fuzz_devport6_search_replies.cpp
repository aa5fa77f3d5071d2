// Devport6's search and export objects over any reply the SDK could hand
// them (36 header bytes and exactly the data length at offset 4): the first
// input byte picks the reader: a timeline with the device's DST end from the
// next four bytes, an event, text or analytics list or count, overlap ids,
// a backup size, a recorded frame or thumbnail, an export packet, or a
// backup progress reply through the dispatcher to the export object. What
// reaches the host stays inside the block.
#include <devport6/core/devport6export.h>
#include <devport6/core/devport6search.h>
#include <pdi/pdirecordmaps.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace devport6;

namespace {

struct Bounds {
    const unsigned char *begin, *end;
};

void Check(const Bounds &b, const _PDISTREAMDATA &d)
{
    if (d.dataLength < 0 || d.data < b.begin || d.data + d.dataLength > b.end || !d.mediaHeader)
        abort();
    volatile unsigned char sink = 0;
    for (int i = 0; i < d.dataLength; ++i)
        sink ^= d.data[i];
    (void)sink;
}

void OnStream(PDIHANDLE, _PDISTREAMDATA *d, void *user) { Check(*static_cast<const Bounds *>(user), *d); }

void OnNotify(PDIHANDLE, _PDINOTIFYMSG *msg, void *)
{
    // The maps hold what the reply held: no more channels than the SDK numbers.
    if (msg->code == PDI_NOTIFY_MINUTE_MAP) {
        const auto *map = reinterpret_cast<const MinuteRecordMap *>(msg->payload);
        if (map->entries.size() > std::size_t(SdkDevice::kMaxChannel + 1))
            abort();
        for (const MinuteRecordEntry &e : map->entries)
            if (e.minutes.size() != e.second.size())
                abort();
    }
}

std::vector<unsigned char> Block(std::uint32_t code, const uint8_t *data, size_t size)
{
    std::vector<unsigned char> block(36 + size, 0);
    const std::uint32_t length = std::uint32_t(size);
    std::memcpy(block.data(), &code, 4);
    std::memcpy(block.data() + 4, &length, 4);
    if (size)
        std::memcpy(block.data() + 36, data, size);
    return block;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 5)
        return 0;
    const int which = data[0] % 12;
    std::int32_t dstEnd;
    std::memcpy(&dstEnd, data + 1, 4);
    data += 5;
    size -= 5;
    static const std::uint32_t codes[] = {0x80002000, 0x80002100, 0x80002101, 0x80002300, 0x80002300, 0x80002102,
                                          0x80002102, 0x80007000, 0x80004000, 0x80001001, 0x80002200, 0x80001002};
    const std::vector<unsigned char> block = Block(codes[which], data, size);
    const Bounds bounds{block.data(), block.data() + block.size()};
    const std::vector<SdkReplyBuffer> replies{std::make_shared<const std::vector<unsigned char>>(block)};
    const std::size_t lineCap = block.size() / 40 + 1;

    switch (which) {
    case 0: {
        CPDISearch search;
        search.RegisterNotifyHandler(&OnNotify, nullptr);
        SdkDevice device(SdkDevice::OwnerSearch);
        std::vector<unsigned char> info(836, 0);
        const std::uint32_t infoLength = 800;
        std::memcpy(info.data() + 4, &infoLength, 4);
        std::memcpy(info.data() + 244, &dstEnd, 4);
        device.StoreDeviceInformation(info.data());
        search.ReportTimeline(device, block.data());
        break;
    }
    case 1:
        if (std::size_t(CPDISearch::ReadLines(CPDISearch::Ordinary, replies).size()) > lineCap)
            abort();
        break;
    case 2:
    case 4:
    case 6:
        CPDISearch::ReadCount(which == 2 ? CPDISearch::Ordinary : which == 4 ? CPDISearch::Text : CPDISearch::Analytics,
                              replies);
        break;
    case 3:
    case 5:
        if (std::size_t(CPDISearch::ReadLines(which == 3 ? CPDISearch::Text : CPDISearch::Analytics, replies).size())
            > lineCap)
            abort();
        break;
    case 7:
        if (CPDISearch::ReadOverlapIds(replies).size() > block.size() / 4)
            abort();
        break;
    case 8:
        CPDISearch::ReadSizeMiB(replies);
        break;
    case 9:
    case 10: {
        _PDISTREAMDATA record;
        _PDIDATAVIDEO video;
        _PDIDATAAUDIO audio;
        if (CPDISearch::ReadFrame(block.data(), record, video, audio))
            Check(bounds, record);
        break;
    }
    default: {
        // An export packet, then a progress reply of the same bytes through
        // the dispatcher to the export object's end of transfer.
        CPDIExport exporter;
        exporter.RegisterStreamHandler(&OnStream, const_cast<Bounds *>(&bounds));
        CPDIExport::OnStreamPacket(block.data(), &exporter);
        const auto device = std::make_shared<SdkDevice>(SdkDevice::OwnerExport);
        device->SetExportHandlers(&CPDIExport::OnStreamPacket, nullptr, &exporter, &exporter, 0,
                                  &CPDIExport::OnTransferDone);
        std::vector<unsigned char> progress = Block(0x80004001, data, size);
        _KeyToValues record(20, 1024);
        record.Add("COMMAND", "2147500033");
        record.Add("RESULT", "SUCCESSED");
        device->OnResponse(&record, progress.data());
        device->SetExportHandlers(nullptr, nullptr, nullptr);
        break;
    }
    }
    return 0;
}
