// RTSP 1.0 client for recorded video over a Qt socket: one session on a
// recorder with the replay extensions ("Require: onvif-replay", Range clock,
// Rate-Control, Frames, Scale), media interleaved on the RTSP connection and
// handed to the playback variant of the depacketiser. Optional HTTP tunnel
// request first (single connection). Not supported: media over UDP, RTCP,
// requests from the server.
//
// The object lives in a thread of its own (the playback RTSP manager starts
// it): the set-up runs there with blocking reads, and after it every request
// is queued and written there. Play, Pause and the time setters may be
// called from another thread.
#pragma once

#include <rtp/rtsp_framing.h>

#include <net/httpauth.h>
#include <pdi/pdirecords.h>
#include <rtp/rtp_depacketizer.h>
#include <rtp/sdp.h>

#include <QByteArray>
#include <QDateTime>
#include <QObject>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class QTcpSocket;
class QTimer;

namespace devport1 {

// How a playback client reports to its search manager: a notification code
// and the value 0.
class NOTIFY_CALLBACK
{
public:
    virtual ~NOTIFY_CALLBACK() = default;
    virtual void notify(int code, int value) = 0;
};

// Receives every playback frame as the plug-in's stream record, valid
// during the call.
using PlaybackDataCallback = std::function<void(_PDISTREAMDATA *record)>;

// Waits of a session; tests shorten them.
struct PlaybackTimings
{
    int connectStepMs = 300; // the TCP connection is given connectSteps of these
    int connectSteps = 21;
    int answerStepMs = 300; // one wait for an answer during the set-up
    int answerSteps = 21;
    int keepAliveMs = 30000;
};

class CRTSP : public QObject, private IRtpDepacketizerOwner
{
    Q_OBJECT
public:
    enum Mode { kPlaybackMode = 1, kRangeMode = 2 };
    // What the manager writes into the play command.
    enum PlayCommand {
        kPlayPaused = 0,
        kPlayForward = 1,
        kPlayBackward = 2,
        kPlayStepForward = 3,
        kPlayStepBackward = 4,
        kPlayNormal = 5,
        kPlayRangePaused = 6,
        kPlayRange = 7,
    };
    // Transport kinds of Open.
    enum Transport { kTransportNone = 0, kTransportTcp = 1, kTransportTunnel = 2 };

    static constexpr int kMaxRequestBytes = 8192;
    // Largest receive buffer; a peer that fills it is dropped.
    static constexpr std::size_t kMaxReceiveBytes = 4u << 20;

    CRTSP(Mode mode, QObject *owner, PlaybackTimings timings = PlaybackTimings());
    ~CRTSP() override;

    // Keeps the target and has the client's thread connect and set up; true
    // unless the address has no host. Nothing while a target waits to be
    // connected.
    bool Open(const std::string &url, uint16_t port, const std::string &user, const std::string &password,
              int transport);
    // direction 1 or -1; flagA: resume or step (the speed is not clamped
    // into the scale then); flagB: refresh at a paused position; withEnd: the
    // range runs to the end time. 0 when the request was queued.
    int Play(int direction, int speed, bool flagA, bool flagB, bool withEnd);
    int Pause();
    // Plays from time (when valid) in direction; mode 1 only.
    int ResumePlay(const QDateTime &time, int direction);
    // Normal play again after a seek, with notification 5; mode 1 only.
    int RestartPlay(int direction);
    void SetPlaybackTimes(const QDateTime &start, const QDateTime &end);
    void SetStartTime(const QDateTime &start);

    // Takes the session description the media belong to (the DESCRIBE
    // answer's body); false when it has no media.
    bool LoadDescription(const char *sdp);
    // Received bytes once the session is set up: answers, and interleaved
    // media for the depacketiser. False when the connection is to be dropped.
    bool InputStream(const uint8_t *data, std::size_t length);

    bool EnableAudioBackChannel();
    int SendBackChannelAudio(const uint8_t *data, int length);

    void SetNotifyCallback(NOTIFY_CALLBACK *callback);
    void SetDataCallback(PlaybackDataCallback callback);

    bool IsActive() const { return m_active; }
    bool IsInitialised() const { return m_initialised; }
    bool IsConnecting() const { return m_connecting; }
    bool IsReady() const { return m_ready; }
    int GetPlayCommand() const { return m_playCommand; }
    void SetPlayCommand(int command) { m_playCommand = command; }
    int GetSpeed() const { return m_speed; }
    void SetSpeed(int speed) { m_speed = speed; }
    // Clears the active flag (and ready: the session is going); the caller
    // then emits DoDisconnect().
    bool Deactivate()
    {
        m_ready = false;
        return m_active.exchange(false);
    }
    Mode GetMode() const { return m_mode; }

    // Taken by OnDestroySlot as the thread ends and by the manager after its
    // join, which the thread checker does not see through Qt.
    std::mutex &ExitMutex() { return m_exitMutex; }

    // The start and end clocks of the next request ("yyyyMMddThhmmss.000Z").
    std::string StartClock() const;

signals:
    void DoConnect();
    void DoDisconnect();
    void DoSendBuffer();
    void DoDestroy();

public slots:
    void OnInitSlot();
    void OnDisconnectedSlot();
    void OnReadyReadSlot();
    void DoSendBufferSlot();
    void OnKeepAlive();
    void OnReadyReadSlotHTTP() {}
    void OnDestroySlot();
    // 0 success; -1 connecting or connected already (or not active); -2 no
    // socket; -3 TCP connection failed; -4 the RTSP set-up failed.
    int DoConnectSlot();
    int DoDisconnectSlot();

private:
    enum Step { kStepTunnel = -1, kStepOptions = 0, kStepDescribe = 1, kStepSetup = 2, kStepPlay = 3,
                kStepPause = 4, kStepKeepAlive = 5 };

    // IRtpDepacketizerOwner
    bool IsConnected() const override { return m_active; }
    std::string StreamName() const override { return std::string(); }
    bool CheckFrameTime(const RtpFrameTime *time) override;
    CSdpSession *SdpSession() override { return &m_sdp; }

    int SetUp();
    // Play, with the step time (ms since 1970, 0 for none) its frames are
    // decoded up to without being drawn.
    int SendPlay(int direction, int speed, bool flagA, bool flagB, bool withEnd, qint64 stepAfterMs);
    bool DecodeOnly(const RtpFrame &frame);
    void ResetSession();
    void FailConnection(const char *why);
    // Text, CSeq and step of one request; false when it is too long to send.
    bool SendRequest(std::string text, int cseq, int step);
    // The set-up's blocking exchange of the request sent last: 0 answered,
    // 2 challenged, -1 refused (or not sent), -2 no answer in time.
    int Exchange(std::string (CRTSP::*build)(int cseq), int step);
    // Exchange, answering one challenge with the credentials.
    int ExchangeAuthorised(std::string (CRTSP::*build)(int cseq), int step);
    int ExchangeTunnel();
    void TakeChallenges();
    int NextCSeq();

    std::string AuthLine(const char *method, const std::string &uri);
    std::string BuildOptions(int cseq);
    std::string BuildDescribe(int cseq);
    std::string BuildSetup(int cseq);
    std::string BuildPlay(int cseq, int direction, int speed, bool flagA, bool flagB, bool withEnd);
    std::string BuildPause(int cseq);
    std::string BuildTunnel();
    void UpdatePath();

    bool ParseStream();
    void InstallStreamHandlers();
    void OnAnswer(int step, int result);
    void OnFrame(const RtpFrame &frame);
    void Notify(int code);

    const Mode m_mode;
    QObject *const m_owner;
    const PlaybackTimings m_timings;

    std::unique_ptr<QTcpSocket> m_socket;
    std::unique_ptr<QTimer> m_keepAlive;
    std::unique_ptr<RtpDepacketizer> m_depacketizer;

    std::atomic<bool> m_active{false};
    std::atomic<bool> m_initialised{false};
    std::atomic<bool> m_connecting{false};
    std::atomic<bool> m_ready{false};
    std::atomic<bool> m_opened{false};
    std::atomic<bool> m_async{false};
    bool m_interleaved = false;
    std::atomic<int> m_playCommand{0};
    std::atomic<int> m_speed{1};

    std::vector<uint8_t> m_rx;     // client thread only
    QByteArray m_sendBuffer;       // under m_sendMutex
    std::mutex m_sendMutex;

    // Request state, shared by the client thread and callers of Play/Pause.
    mutable std::mutex m_stateMutex;
    std::string m_host;
    uint16_t m_port = 554;
    std::string m_user, m_password;
    int m_transport = kTransportTcp;
    std::string m_url;   // rtsp://host:port[/path][?query]
    std::string m_path;  // 1/<date>/<time>/1/to/recording
    std::string m_startClock, m_endClock;
    std::string m_sessionLine;
    CHttpAuth m_auth;
    std::string m_authPeer;
    int m_cseq = 1;
    std::map<int, int> m_pending;  // CSeq -> step of requests not yet answered
    QDateTime m_startTime, m_endTime;
    bool m_skipLateFrames = false;
    // A forward step's time: the recorder plays from its second, and the
    // pictures up to it are the one shown already and those before it.
    qint64 m_stepAfterMs = 0;
    // The last play asked while the session was still being set up: sent
    // once it is (ready is set under the same lock, so none is lost).
    struct DeferredPlay {
        int direction, speed;
        bool flagA, flagB, withEnd;
        qint64 stepAfterMs;
    };
    std::optional<DeferredPlay> m_deferredPlay;
    CSdpMedia *m_setupMedia = nullptr;  // client thread, during the set-up

    // Framing of the client thread.
    RtspReceiveState m_rs;
    CSdpSession m_sdp;

    // Back channel, under m_stateMutex.
    std::atomic<bool> m_backEnabled{false};
    bool m_haveAudio = false;
    int m_backChannel = 0;
    int m_backPayloadType = 0;
    uint32_t m_backSsrc = 0;
    uint16_t m_backSeq = 0;
    std::atomic<qint64> m_lastFrameSeconds{0};

    std::mutex m_exitMutex;
    std::mutex m_callbackMutex;
    NOTIFY_CALLBACK *m_notify = nullptr;
    PlaybackDataCallback m_data;
};

} // namespace devport1
