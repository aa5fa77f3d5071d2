// What arrives on the RTSP connection of Devport4's client, in the pieces a
// read delivers: during the set-up one reply per request, afterwards
// interleaved media mixed with the keep-alive replies. A thin layer over
// the RTP library's receive framing that keeps the received bytes, bounds
// them and says what the client waits for.
#pragma once

#include <rtp/rtsp_framing.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

class CSdpSession;

namespace devport4 {

class CRtsp4Reader {
public:
    enum Reply {
        kReplyOk = 0,            // the reply is taken (a tunnel "200 OK" too)
        kReplyIncomplete = 1,    // wait for more bytes
        kReplyLoginRequired = 2, // a 401 with a challenge (in State().challenges)
        kReplyError = 255,       // another status, a stale CSeq or unusable bytes
    };

    // Received bytes kept at most; a reply's head (4 KiB), its body
    // (kRtspMaxBodyBytes) and one read fit in it, so only a broken or
    // hostile peer reaches it.
    static constexpr size_t kMaxBufferBytes = 1u << 20;
    // Largest piece taken from the socket at once.
    static constexpr size_t kReadBytes = 64u << 10;

    // rtp takes each RTP packet (even channel); RTCP frames are dropped.
    CRtsp4Reader(CSdpSession *sdp, std::function<int(const uint8_t *packet, int length)> rtp);

    // Set-up: the reply to the request of this CSeq comes next.
    void ExpectReply(int cseq);
    // Set-up: appends what was read and says whether the reply is there.
    int TakeReply(const uint8_t *data, size_t length);
    // Streaming: appends what was read and takes every whole unit (media,
    // keep-alive replies, garbage up to the next "$"). False when the bytes
    // can no longer be framed (a body over the bound, a head without end);
    // the buffer is then emptied.
    bool TakeStream(const uint8_t *data, size_t length);

    void Clear();
    size_t Buffered() const { return m_rx.size(); }
    const RtspReceiveState &State() const { return m_state; }
    RtspReceiveState &State() { return m_state; }
    // Replies taken while streaming (keep-alives, the PLAY reply), and
    // those among them with a challenge.
    uint64_t StreamReplies() const { return m_streamReplies; }
    uint64_t StreamChallenges() const { return m_streamChallenges; }

private:
    bool Append(const uint8_t *data, size_t length);

    std::vector<uint8_t> m_rx;
    RtspReceiveState m_state;
    bool m_streaming = false;
    bool m_replied = false;
    int m_replyResult = 0;
    uint64_t m_streamReplies = 0;
    uint64_t m_streamChallenges = 0;
};

} // namespace devport4
