#include "rtsp4reader.h"

#include "rtsp4log.h"

#include <cstring>

namespace devport4 {

CRtsp4Reader::CRtsp4Reader(CSdpSession *sdp, std::function<int(const uint8_t *, int)> rtp)
{
    m_state.sdp = sdp;
    m_state.rtp = std::move(rtp);
    m_state.dispatch = [this](int, int result) {
        if (m_streaming) {
            ++m_streamReplies;
            if (result == kRtspReadChallenge)
                ++m_streamChallenges;
        } else {
            m_replied = true;
            m_replyResult = result;
        }
    };
}

void CRtsp4Reader::ExpectReply(int cseq)
{
    m_streaming = false;
    m_state.stepOf = nullptr;
    m_state.cseq = cseq;
    m_state.step = 0;
    m_replied = false;
}

bool CRtsp4Reader::Append(const uint8_t *data, size_t length)
{
    if (m_rx.size() + length > kMaxBufferBytes) {
        qCDebug(lcD4Rtsp, "receive buffer over %zu bytes, dropped", kMaxBufferBytes);
        Clear();
        return false;
    }
    if (length) {
        const size_t held = m_rx.size();
        m_rx.resize(held + length);
        std::memcpy(m_rx.data() + held, data, length);
    }
    return true;
}

int CRtsp4Reader::TakeReply(const uint8_t *data, size_t length)
{
    if (!Append(data, length))
        return kReplyError;
    // One reply is due; anything in front of it (media of an earlier PLAY)
    // is taken on the way.
    for (int round = 0; round < 64 && !m_rx.empty(); ++round) {
        const size_t before = m_rx.size();
        const int rc = RunRtspFraming(m_rx, m_state);
        if (m_replied) {
            m_replied = false;
            return m_replyResult == kRtspReadChallenge ? kReplyLoginRequired : kReplyOk;
        }
        switch (rc) {
        case kRtspReadUnusable:
        case kRtspReadTunnelRefused:
            Clear();
            return kReplyError;
        case kRtspReadRejected:
            return kReplyError;
        case kRtspReadIncomplete:
            return kReplyIncomplete;
        default:
            break;
        }
        if (m_rx.size() == before)
            break;
    }
    return kReplyIncomplete;
}

bool CRtsp4Reader::TakeStream(const uint8_t *data, size_t length)
{
    if (!m_streaming) {
        m_streaming = true;
        // Keep-alive replies and the PLAY reply answer requests sent without
        // waiting: any CSeq is one of ours.
        m_state.stepOf = [](int, int *step) {
            *step = 0;
            return true;
        };
    }
    if (!Append(data, length))
        return false;
    // A media unit still short of its length takes nothing: no pass for it
    // (small reads of a long unit would make one per read).
    if (m_rx.size() >= 4 && m_rx[0] == '$' && m_rx.size() < 4 + ((size_t(m_rx[2]) << 8) | m_rx[3]))
        return true;
    // Each pass takes the units that are whole; a pass that takes nothing
    // waits for more bytes.
    for (int round = 0; round < 1024 && !m_rx.empty(); ++round) {
        const size_t before = m_rx.size();
        const int rc = RunRtspFraming(m_rx, m_state);
        if (rc == kRtspReadUnusable) {
            Clear();
            return false;
        }
        if (rc == kRtspReadIncomplete || m_rx.size() == before)
            break;
    }
    return true;
}

void CRtsp4Reader::Clear()
{
    m_rx.clear();
    m_state.ForgetReceived();
}

} // namespace devport4
