// The networking kit's reader of datagrams over a sequence cut from any
// bytes: [0] the peer's set-up (bit 0 a password, bit 1 only announced peers
// may connect), then each datagram as [which][length, 2 bytes little-endian]
// [bytes]: which picks one of four senders (bits 0-1), announces it first
// (bit 2), runs the timers after it (bit 3) and takes the queued packets
// (bit 4). The peer dials sender 0 (as a client dials its relay), so that an
// acceptance from it opens a connection. Pieces held ahead stay within their
// bound and account for their bytes; the queue stays within its bounds.
#include <raknet.h>
#include <raknet_connection.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>

namespace RakNet {

struct DatagramFuzzer {
    static void check(RakPeerInterface &peer)
    {
        std::lock_guard<std::mutex> lock(peer.m_lock);
        for (auto &entry : peer.m_connections) {
            const auto &c = *entry.second;
            size_t held = 0;
            for (auto &e : c.early)
                held += e.second.second.size();
            if (held != c.earlyBytes || held > kMaxEarlyBytes || c.assembling.size() > kMaxMessageBytes)
                abort();
        }
        std::lock_guard<std::mutex> queue(peer.m_queueLock);
        if (peer.m_queue.size() > kMaxQueuedPackets)
            abort();
    }

    static void run(const uint8_t *data, size_t size)
    {
        if (size < 1)
            return;
        RakPeerInterface *peer = RakPeerInterface::GetInstance();
        std::unique_ptr<RakPeerInterface, void (*)(RakPeerInterface *)> owner(peer, RakPeerInterface::DestroyInstance);
        peer->m_maxConnections = 4;
        peer->m_maxIncoming = 4;
        if (data[0] & 1)
            peer->m_password = "K7WQMZTD";
        peer->m_onlyAnnounced = (data[0] & 2) != 0;
        SystemAddress from[4];
        for (int i = 0; i < 4; ++i)
            from[i].FromStringExplicitPort("127.0.0.1", uint16_t(40000 + i));
        peer->m_attempts[from[0]] = std::make_unique<RakPeerInterface::Attempt>();
        size_t at = 1;
        for (int turn = 0; turn < 4096 && at + 3 <= size; ++turn) {
            const uint8_t which = data[at];
            size_t length = size_t(data[at + 1]) | size_t(data[at + 2]) << 8;
            at += 3;
            if (length > size - at)
                length = size - at;
            const SystemAddress &sender = from[which & 3];
            if (which & 4)
                peer->AnnounceIncoming(sender);
            {
                std::lock_guard<std::mutex> lock(peer->m_lock);
                peer->onDatagram(sender, data + at, length);
                if (which & 8)
                    peer->timers();
            }
            at += length;
            if (which & 16)
                for (int k = 0; k < 64; ++k) {
                    Packet *p = peer->Receive();
                    if (!p)
                        break;
                    if (p->length == 0 || !p->data)
                        abort();
                    peer->DeallocatePacket(p);
                }
            check(*peer);
        }
    }
};

} // namespace RakNet

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    RakNet::DatagramFuzzer::run(data, size);
    return 0;
}
