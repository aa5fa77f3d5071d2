// The P2P client that carries 0x5AA5 frames to a DVR found through a relay
// lookup. The relay transport is not part of this build yet, so creation
// fails and the P2P road of a connect fails with it.
#pragma once

#include <cstdint>

class CP2PClient {
public:
    // nullptr when no client can be made.
    static CP2PClient *Create();
    ~CP2PClient() = default;

    void SetServer(const char *path, const char *host, int port);
    // 0 when the DVR of that P2P name answers within wait_s seconds.
    int Connect(const char *name, int wait_s);
    // A 0x5AA5 frame with its header in host order; bytes sent or -1.
    int Send(const void *frame);
    // One reassembled 0x5AA5 frame (header in host order) or nullptr.
    uint8_t *Recv(int wait_s);
    int ClosePeer(int how);
    int Reason() const { return m_reason; }

private:
    CP2PClient() = default;
    int m_reason = 0;
};
