// The live object's channel-status copy and item builder over any channel
// information: the first byte picks the form, the next four the count, the
// rest are the entries (short form) or the block (long form), texts with
// or without a NUL. Nothing is read past what the block holds, and the
// items keep to the counts the forms allow and to the DVR's 32 channels.
#include <devport3/core/liveframes.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

using namespace devport3;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 5)
        return 0;
    PwtChannelStatusBlock block;
    block.form = data[0] & 1;
    std::memcpy(&block.count, data + 1, 4);
    block.version = QStringLiteral("fw");
    // exact-size buffers, so that AddressSanitizer sees any read past them
    std::vector<uint8_t> &bytes = block.form ? block.extended : block.entries;
    bytes.assign(data + 5, data + size);
    const Devport3StatusCopy copy = CopyChannelStatus(block);
    const size_t entry = block.form ? 144 : 88;
    if (copy.entries.size() != copy.count * entry || copy.count > block.count)
        abort();
    if (block.form && copy.count > 32)
        abort();
    const QList<CPDIChannelStatus> items = ChannelStatusItems(copy);
    // Entries naming a channel 1..32 give items; the others none.
    int named = 0;
    for (uint32_t i = 0; i < copy.count; ++i) {
        uint32_t channel;
        std::memcpy(&channel, copy.entries.data() + i * entry + (block.form ? 12 : 4), 4);
        named += channel >= 1 && channel <= 32 ? 1 : 0;
    }
    const int most = named * (block.form ? 14 : 10);
    if (items.size() > most || items.size() < named * 9)
        abort();
    for (const CPDIChannelStatus &item : items)
        if (item.GetChannel() < 0 || item.GetChannel() > 31)
            abort();
    return 0;
}
