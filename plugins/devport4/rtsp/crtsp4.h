// The RTSP 1.0 client (RFC 2326) of one live stream of an ONVIF camera:
// OPTIONS, DESCRIBE, SETUP per media with interleaved TCP transport and
// PLAY, optionally tunnelled in HTTP (a GET connection for answers and
// media, a POST connection for Base64-encoded requests), Basic and Digest
// authentication, and keep-alive OPTIONS while media flow. Its RTP packets
// become stream records through the RTP library's depacketiser.
//
// The client lives on its manager's thread: Connect, Disconnect, Reconnect,
// SetStreamCallback and the queries may be called from any thread; they
// touch flags and parameters only and emit signals, so the work runs on the
// client's thread. The set-up blocks that thread and reads its replies
// itself; afterwards the socket's readyRead drives the reader.
#pragma once

#include "rtp4dispatch.h"
#include "rtsp4reader.h"
#include "rtspconnectinfo.h"

#include <net/httpauth.h>
#include <pdi/pdirecords.h>
#include <rtp/rtp_depacketizer.h>
#include <rtp/sdp.h>

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

class QTcpSocket;

namespace devport4 {

class CPDILive;

// The client's waits; tests shorten them.
struct Rtsp4Timings
{
    int waitMs = 300;         // one wait for a connection or for reply bytes
    int moreWaits = 20;       // further waits while the run flag stays set
    int writeMs = 30000;      // for a request's bytes to leave
    int keepAliveMs = 10000;  // between keep-alive OPTIONS while media flow
};

class CRTSP4 : public QObject, private IRtpDepacketizerOwner {
    Q_OBJECT
public:
    using StreamCallback = std::function<void(_PDISTREAMDATA *)>;

    static constexpr const char *kUserAgent = "O2-RTSP-Agent";
    // Server texts we put into later requests, at most.
    static constexpr size_t kMaxSessionLine = 1024;
    static constexpr size_t kMaxControlUrl = 4096;
    static constexpr int kTunnelContentLength = 32767;

    explicit CRTSP4(CPDILive *live, QObject *parent = nullptr, const Rtsp4Timings &timings = Rtsp4Timings());
    ~CRTSP4() override;

    // Takes the parameters and asks for a connection; true, also when one
    // is pending already (which then keeps its parameters).
    bool Connect(const RtspConnectInfo &info);
    void Disconnect();
    // Connect again with the kept parameters.
    bool Reconnect();
    void SetStreamCallback(StreamCallback callback);
    // Clears the run flag at once, so that a set-up in progress ends at its
    // next wait; the manager's stop calls it before it ends the thread.
    void Abort() { m_run = false; }

    bool IsRunning() const { return m_run; }
    bool IsInitialised() const { return m_initialised; }
    bool IsConnecting() const { return m_connecting; }
    bool IsStreaming() const { return m_streaming; }
    // The RTSP URL of the last Connect.
    std::string Url() const;
    // Frames delivered, connect attempts run to their end, and set-ups that
    // reached PLAY.
    uint64_t Frames() const { return m_frames; }
    uint64_t Attempts() const { return m_attempts; }
    uint64_t SetUps() const { return m_setUps; }

    // The URL of an address: "rtsp://host:port", then the path (kept with
    // its "/", a trailing "/" removed) and, with a path, "?" and the query.
    // port 0 takes the address's port (554 when it names none). False when
    // the address has no host.
    static bool BuildUrl(const std::string &address, uint16_t port, std::string *url, std::string *host = nullptr,
                         uint16_t *usedPort = nullptr);
    // What the tunnel's GET and POST name: the URL from the first "/" after
    // the host (the whole URL when nothing follows it), without a trailing "/".
    static std::string TunnelPath(const std::string &url);
    // 23 lowercase hexadecimal characters.
    static std::string MakeSessionCookie();

signals:
    void DoConnect();
    void DoDisconnect();
    void DoSendBuffer();
    void DoDestroy();
    void sigClose();

public slots:
    void sltClose();
    void OnInitSlot();
    void OnDisconnectedSlot();
    void OnReadyReadSlot();
    void DoSendBufferSlot();
    void OnKeepAlive();
    void OnReadyReadSlotHTTP() {}
    void OnDestroySlot();
    void DoConnectSlot();
    void DoDisconnectSlot();

private:
    // What the depacketiser asks of its owner.
    bool IsConnected() const override { return m_run && m_streaming; }
    std::string StreamName() const override { return std::string(); }
    bool CheckFrameTime(const RtpFrameTime *) override { return false; }
    CSdpSession *SdpSession() override { return &m_sdp; }

    bool SetUp();
    bool OpenTunnel(const std::string &url);
    // Builds (with the authorisation line of the moment), sends and, when
    // asked, awaits one request; a challenge is answered once.
    using Build = std::function<std::string(const std::string &authLine)>;
    int Transact(const char *method, const std::string &uri, const Build &build, bool await = true);
    std::string AuthLine(const char *method, const std::string &uri);
    std::string Options(const std::string &url, const std::string &authLine) const;
    bool SendRequest(const std::string &text);
    int WaitReply();
    bool WaitConnected(QTcpSocket *socket);
    bool WriteAll(QTcpSocket *socket, const QByteArray &bytes);
    void DropPost();
    void ResetSession();
    void OnFrame(const RtpFrame &frame);
    void Deliver(_PDISTREAMDATA *record);

    CPDILive *m_live;
    const Rtsp4Timings m_timings;

    QTcpSocket *m_socket = nullptr;  // the RTSP (tunnel: GET) connection, a child
    QTcpSocket *m_post = nullptr;    // the tunnel's POST connection, a child
    CSdpSession m_sdp;
    std::unique_ptr<RtpDepacketizer> m_depacketizer;
    std::unique_ptr<CRtp4Dispatcher> m_dispatcher;
    std::unique_ptr<CRtsp4Reader> m_reader;

    // Connection parameters and the send buffer, shared with the callers'
    // threads.
    mutable std::mutex m_sendMutex;
    std::string m_address;
    uint16_t m_infoPort = 0;
    std::string m_host;
    uint16_t m_port = 554;
    std::string m_login;
    std::string m_password;
    int m_transport = RtspConnectInfo::kInterleaved;
    std::string m_url;
    QByteArray m_sendBuffer;

    std::atomic<bool> m_run{false};
    std::atomic<bool> m_initialised{false};
    std::atomic<bool> m_connecting{false};
    std::atomic<bool> m_streaming{false};
    std::atomic<bool> m_pending{false};
    std::atomic<uint64_t> m_frames{0};
    std::atomic<uint64_t> m_attempts{0};
    std::atomic<uint64_t> m_setUps{0};

    // Session state, on the client's thread.
    bool m_base64 = false;     // requests go Base64-encoded (tunnel)
    bool m_asyncSend = false;  // requests go through the send buffer (streaming)
    unsigned long m_cseq = 1;
    uint64_t m_requests = 0;
    CHttpAuth m_auth;
    std::string m_authPeer;  // host:port whose challenge m_auth holds
    std::string m_cookie;
    QElapsedTimer m_sinceKeepAlive;

    std::mutex m_callbackMutex;
    StreamCallback m_callback;
};

} // namespace devport4
