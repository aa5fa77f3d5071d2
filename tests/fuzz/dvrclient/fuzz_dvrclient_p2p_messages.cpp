// The P2P client's handlers over a sequence of messages cut from any bytes:
// each is [which][length, 2 bytes little-endian][bytes] where which picks
// the master peer's handler, the traversal peer's (from the relay's port or
// another) or the reassembly straight away. Texts stay within their
// fields, a frame is returned only whole and within the 16 MiB limit.
#include <dl_common.h>
#include <p2p_client.h>
#include <vrk_ra.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace qelint;

namespace {

void checkFrame(const uint8_t *f)
{
    if (!f)
        return;
    vrk_hdr h;
    memcpy(&h, f, sizeof h);
    if (h.magic != kMagicBe || h.len > kMaxFrameBytes)
        abort();
    // Every byte of the body is there.
    volatile uint8_t sink = 0;
    for (uint32_t i = 0; i < h.len; i += 4096)
        sink = sink ^ f[kFrameHeader + i];
    if (h.len)
        sink = sink ^ f[kFrameHeader + h.len - 1];
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool quiet = [] {
        dl_set_log_sink([](const char *) {});
        return true;
    }();
    (void)quiet;
    CP2PClient client;
    size_t at = 0;
    for (int turn = 0; turn < 4096 && at + 3 <= size; ++turn) {
        const uint8_t which = data[at];
        size_t length = size_t(data[at + 1]) | size_t(data[at + 2]) << 8;
        at += 3;
        if (length > size - at)
            length = size - at;
        // A buffer of exactly the message's size.
        std::vector<uint8_t> message(data + at, data + at + length);
        at += length;
        RakNet::Packet p;
        p.data = message.data();
        p.length = unsigned(message.size());
        p.systemAddress.FromStringExplicitPort("127.0.0.1", (which & 4) ? 40000 : 50123);
        switch (which & 3) {
        case 0:
            client.OnMasterPacket(message.empty() ? nullptr : &p);
            break;
        case 1:
            client.OnPeerPacket(message.empty() ? nullptr : &p);
            break;
        case 2:
            checkFrame(client.Reassemble(message.data(), message.size()));
            break;
        default:
            client.OnProxyResult(which >> 4, "127.0.0.1", 40100);
            break;
        }
        for (int k = 0; k < 16; ++k) {
            uint8_t *f = client.Poll(nullptr);
            if (!f)
                break;
            checkFrame(f);
        }
        if (client.RelayAddress().size() > 32 || client.PeerGuid().size() > 128)
            abort();
    }
    return 0;
}
