// Receive framing of the RTSP clients: one TCP connection carries RTSP
// answers, the HTTP tunnel answer and interleaved RTP/RTCP frames ("$",
// channel, 16-bit length). After every read the client runs
// RunRtspFraming over its receive buffer; the framing takes complete units
// from the front, writes answer headers into RtspReceiveState, hands RTP
// packets to the depacketiser and calls the dispatcher once per complete
// answer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CSdpSession;
class RtpDepacketizer;

enum RtspReadResult {
    kRtspReadHandled = 0,       // unit handled (or unknown bytes left in place)
    kRtspReadUnusable = 1,      // no blank line within 4096 bytes, or a body too large: fail
    kRtspReadIncomplete = 2,    // wait for more bytes
    kRtspReadChallenge = 3,     // answer carries an authorisation challenge
    kRtspReadRtpRejected = 4,   // the depacketiser refused an RTP packet
    kRtspReadTunnelRefused = 5, // tunnel answer without "200 OK"
    kRtspReadRejected = 6,      // status other than 200/401, or a stale CSeq
};

// What the framing reads from and writes into the client.
struct RtspReceiveState
{
    // Read by the framing.
    int cseq = 0;  // CSeq of the request in flight
    int step = -1; // client's step code of that request, passed to dispatch
    // Optional: a client with several requests in flight maps an answer's
    // CSeq to the step of the request it answers (false: it answers nothing
    // pending). Without it only `cseq` is answered, with `step`.
    std::function<bool(int cseq, int *step)> stepOf;
    CSdpSession *sdp = nullptr;
    RtpDepacketizer *depacketizer = nullptr;
    // Optional: takes every RTP packet (even channel) in place of the
    // depacketiser, for a client that dispatches some media itself; its
    // result counts as the depacketiser's would.
    std::function<int(const uint8_t *packet, int length)> rtp;
    // Called once per complete answer with (step, result 0 or 3), and with
    // (step, 0) for a tunnel "200 OK".
    std::function<void(int step, int result)> dispatch;

    // Written by the framing from the answers.
    std::string scheme;      // "Basic" or "Digest" of the last challenge
    bool digest = false;     // a Digest challenge was seen
    std::string realm;
    std::string nonce;
    std::string qop;         // Digest qop options as offered ("auth", "auth,auth-int")
    std::string opaque;
    std::string algorithm;   // Digest algorithm as offered, empty for MD5
    std::string sessionLine; // "Session: id" without its parameters
    std::vector<std::string> challenges; // WWW-Authenticate values of the last answer
    int answerCSeq = -1;     // CSeq of the answer last dispatched
    uint64_t answers = 0;    // answers dispatched so far (the client's progress)
    std::vector<uint8_t> body; // body of the last answer followed by one zero byte, or empty

    // Kept by the framing between reads: how far it got in the answer at the
    // front of the buffer, so that the next read resumes there instead of
    // searching the head again from its start.
    size_t headScanned = 0; // bytes of the front answer searched without finding its blank line
    size_t answerBytes = 0; // whole length (head and body) of the front answer, once its head is read

    // The client drops received bytes itself (a new connection, a failure):
    // what the framing kept about the front of the buffer no longer holds.
    void ForgetReceived() { headScanned = answerBytes = 0; }
};

// Largest answer body we wait for; a larger Content-Length is unusable.
constexpr size_t kRtspMaxBodyBytes = 256u << 10;

// Frames data[0..length). *consumed receives how many bytes from the front
// the client must drop. Returns an RtspReadResult. Between calls the client
// keeps the bytes it did not drop at the front and only appends; otherwise
// it calls state.ForgetReceived().
int RunRtspFraming(const uint8_t *data, size_t length, RtspReceiveState &state, size_t *consumed);

// The same over a byte buffer, erasing what was consumed.
int RunRtspFraming(std::vector<uint8_t> &buffer, RtspReceiveState &state);
