// The live object over any block the SDK could hand it (36 header bytes and
// exactly the data length at offset 4): the first input byte picks the
// stream function, the event function, the channel-status report or the
// shell listing; what reaches the host stays inside the block.
#include <devport6/core/devport6live.h>
#include <pdi/pdiparams.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace devport6;

namespace {

struct Bounds {
    const unsigned char *begin, *end;
};

void OnStream(PDIHANDLE, _PDISTREAMDATA *d, void *user)
{
    const auto *b = static_cast<const Bounds *>(user);
    if (d->dataLength < 0 || d->data < b->begin || d->data + d->dataLength > b->end)
        abort();
    volatile unsigned char sink = 0;
    for (int i = 0; i < d->dataLength; ++i)
        sink ^= d->data[i];
}

void OnNotify(PDIHANDLE, _PDINOTIFYMSG *, void *) {}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const int which = data[0] % 4;
    ++data;
    --size;
    std::vector<unsigned char> block(36 + size, 0);
    const std::uint32_t length = std::uint32_t(size);
    std::memcpy(block.data() + 4, &length, 4);
    if (size)
        std::memcpy(block.data() + 36, data, size);
    const std::uint32_t code = which == 1 ? 0x80005000u : 0x80001000u;
    std::memcpy(block.data(), &code, 4);

    static qint64 now = 1700000000000;
    CPDILive live([] { return now += 4000; });
    Bounds bounds{block.data(), block.data() + block.size()};
    live.RegisterStreamHandler(&OnStream, &bounds);
    live.RegisterNotifyHandler(&OnNotify, nullptr);
    const auto buffer = std::make_shared<const std::vector<unsigned char>>(block);
    switch (which) {
    case 0: CPDILive::OnStreamPacket(block.data(), &live); break;
    case 1: CPDILive::OnLiveEvent(block.data(), 0, &live); break;
    case 2: {
        CPDIChannelStatusParam param;
        live.AddStatusEntries(param, {buffer});
        if (std::size_t(param.GetStatusItems().size()) > 14 * (block.size() / 228 + 1))
            abort();
        break;
    }
    default: {
        DEC_FILE_ENTRIES entries;
        CPDILive::AddPathEntries(&entries, {buffer});
        if (std::size_t(entries.size()) > block.size())
            abort();
        break;
    }
    }
    return 0;
}
