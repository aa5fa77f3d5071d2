// One live RTSP 1.0 session (RFC 2326) over one TCP connection on asio:
// optional HTTP tunnel request (single connection), OPTIONS, DESCRIBE, SETUP
// per media with interleaved TCP transport, PLAY or PAUSE, keep-alive
// OPTIONS, TEARDOWN, and G.711 back-channel audio. UDP transport is asked
// for in other modes but not received.
//
// Every piece of session state lives on the client's strand; the public
// operations post their work there, so callers never block on the network.
// The I/O service a client is created on is run by a single thread.
#pragma once

#include <rtp/rtsp_framing.h>

#include <net/httpauth.h>
#include <rtp/rtp_depacketizer.h>
#include <rtp/sdp.h>

#include <asio.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace devport1 {

struct RtspOpenParams {
    const char *address = nullptr;  // host[:port][/path][?query], host may be "[v6]"
    uint16_t port = 0;              // 0: from the address (default 554)
    const char *user = nullptr;
    const char *password = nullptr;
    int32_t mode = 1;  // 0 nothing, 1 RTSP/TCP interleaved, 2 HTTP tunnel first, else UDP
};

// Time-outs of a session; tests shorten them. Only progress moves a
// deadline: a complete answer while answers are due, an RTP packet of the
// description's media while playing. Bytes that complete nothing do not, so
// a peer that trickles them is ended like a silent one.
struct RtspTimings {
    int connectMs = 20000;  // connection set-up
    int answerMs = 10000;   // for each answer, from its request or the last progress
    int silenceMs = 10000;  // no media while playing
};

enum RtspStateEvent { kRtspConnected = 0, kRtspFailed = 1 };

class CRtspClient : public std::enable_shared_from_this<CRtspClient>, private IRtpDepacketizerOwner {
public:
    using StateCallback = std::function<void(const std::string &key, int32_t event, int32_t value)>;

    // kNoStep: no request waits for an HTTP answer.
    enum Step { kNoStep = -2, kTunnel = -1, kOptions = 0, kDescribe = 1, kSetup = 2, kPlay = 3, kPause = 4, kKeepAlive = 5,
                kTeardown = 6 };

    static std::shared_ptr<CRtspClient> Create(asio::io_context &io, const std::string &key,
                                               RtspTimings timings = RtspTimings());
    ~CRtspClient() override;

    bool Open(const RtspOpenParams *params);  // null: again with the kept settings
    void Close();                             // no callback runs after it returns
    void Stop();                              // TEARDOWN and disconnect
    bool Play();
    bool Pause();
    void KeepAlive();
    bool EnableBackChannel(bool on);
    int SendBackChannelAudio(const uint8_t *bytes, int32_t length);

    void SetStateCallback(StateCallback cb);
    void SetFrameCallback(RtpStreamCallback cb);

    void RequestReconnect() { m_reconnect = true; }
    bool IsReconnectRequested() const { return m_reconnect; }
    std::string GetHost() const;
    bool IsConnected() const override { return m_connected; }
    const std::string &GetKey() const { return m_key; }
    bool CheckFrameTime(const RtpFrameTime *) override { return false; }

    // A transport of the caller's instead of the socket (tests, the fuzz
    // target): the session starts as over a connection that is up, every
    // message goes to write and Receive hands in what the peer sent; the
    // same session logic runs on the caller's thread, which must not run the
    // I/O service meanwhile.
    using Write = std::function<void(const std::string &bytes)>;
    void AttachTransport(const RtspOpenParams &params, Write write);
    void Receive(const uint8_t *data, std::size_t length);

    // Media of the last description: (media type, control URL) pairs.
    std::vector<std::pair<std::string, std::string>> GetMediaList();

    // Largest receive buffer; a peer that fills it is dropped.
    static constexpr std::size_t kMaxReceiveBytes = 4u << 20;

private:
    CRtspClient(asio::io_context &io, const std::string &key, RtspTimings timings);

    struct Settings {
        std::string address, user, password;
        uint16_t port = 0;
        int32_t mode = 1;
    };
    std::string StreamName() const override { return m_key; }
    CSdpSession *SdpSession() override { return &m_sdp; }

    void doOpen(bool withSettings, Settings settings);
    void applySettings(Settings settings);
    void reset(bool keepPlay);
    void connect();
    void onResolved(unsigned gen, const asio::error_code &ec, asio::ip::tcp::resolver::results_type results);
    void onConnected(unsigned gen, const asio::error_code &ec);
    void fail(const char *why);
    void doStop(bool closing);
    void drop();  // closes the connection at once
    void arm(int ms);
    void startTimer(std::chrono::steady_clock::time_point at);
    void stopTimer();
    void onTimer(unsigned id, const asio::error_code &ec);

    void send(std::string text);
    void writeNext();
    bool makeRoom();
    class Reader;
    void startRead();
    void onRead(unsigned gen, const asio::error_code &ec, std::size_t n);
    bool takeReceived(unsigned gen);
    bool frame();  // false: unusable data
    void takeMedia();
    bool stepOf(int cseq, int *step) const;
    void dispatch(int step, int result);

    int nextCSeq();
    std::string authLine(const char *method, const std::string &uri);
    void sendTunnel();
    void sendRequest(int step);
    void sendSetup(CSdpMedia *media);
    void setupNext();
    void doPlay();
    void doPause();
    void doKeepAlive();
    void notify(int32_t event, int32_t value);
    // The service is run by one thread: on it, no handler of ours runs but
    // the one calling.
    bool onService() const { return m_io.get_executor().running_in_this_thread(); }
    template <class F> void post(F &&f);

    const std::string m_key;
    const RtspTimings m_timings;
    asio::io_context &m_io;
    asio::strand<asio::io_context::executor_type> m_strand;
    asio::ip::tcp::socket m_socket;
    asio::ip::tcp::resolver m_resolver;
    asio::steady_timer m_timer;

    // Connection settings.
    Settings m_settings;
    std::atomic<int32_t> m_mode{1};  // m_settings.mode for callers off the strand
    std::string m_host;
    uint16_t m_port = 554;
    std::string m_url;        // rtsp://host:port/path?query
    std::string m_pathQuery;  // for the tunnel request
    mutable std::mutex m_hostMutex;

    CHttpAuth m_auth;
    std::string m_authPeer;  // host:port whose consent m_auth holds
    int m_retries = 0;

    int m_cseq = -1;
    std::map<int, int> m_pending;  // CSeq -> step of each request not yet answered
    void addPending(int cseq, int step);

    std::chrono::steady_clock::time_point m_deadline;
    std::chrono::steady_clock::time_point m_timerExpiry;
    bool m_timerPending = false;
    unsigned m_timerId = 0;

    unsigned m_gen = 0;  // bumped per connection; late handlers of an old one return
    std::atomic<bool> m_closed{false};
    std::atomic<bool> m_connected{false};
    std::atomic<bool> m_reconnect{false};
    bool m_connecting = false;
    bool m_stoppedByOwner = false;
    bool m_leaving = false;  // stopped: the TEARDOWN goes out, then the connection closes
    bool m_tunnel = false;
    bool m_interleaved = false;
    bool m_allMediaSetUp = false;
    bool m_playRequested = false;
    bool m_playAcked = false;
    bool m_setupComplete = false;

    CSdpSession m_sdp;
    RtpDepacketizer m_depacketizer;
    RtspReceiveState m_rs;  // framing state: session line, challenges, last body

    std::atomic<bool> m_backEnabled{false};
    std::atomic<int> m_audioMedia{-1};  // index of the first "audio" media, -1 none
    uint16_t m_backSeq = 0;
    uint32_t m_backTimestamp = 0;

    std::deque<std::string> m_writeQueue;  // one write in flight keeps messages whole
    bool m_writing = false;
    std::vector<uint8_t> m_rx;
    std::size_t m_rxHead = 0, m_rxTail = 0;
    std::size_t m_rxOffered = 0;  // space given to the read in flight

    std::mutex m_callbackMutex;
    StateCallback m_stateCallback;
    Write m_transport;  // set: messages go there, not to the socket
};

} // namespace devport1
