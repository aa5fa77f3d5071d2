// One playback RTSP client on a thread of its own ("devport1_CRTSPManager"),
// in playback mode (play, step, seek) or range mode (one clip played once),
// with the play state recorded in the client.
#pragma once

#include "playbackrtsp.h"

#include <QDateTime>
#include <QObject>
#include <QThread>

#include <cstdint>
#include <memory>
#include <string>

namespace devport1 {

// What CRTSPManager::Connect opens.
struct PlaybackConnection
{
    std::string address; // host[:port][/path], host may be "[v6]"
    uint16_t port = 0;   // 0: from the address (default 554)
    std::string user;
    std::string password;
    int32_t transportMode = CRTSP::kTransportTcp;
};

class CRTSPManager : public QObject
{
public:
    enum Mode { kPlaybackMode = 1, kRangeMode = 2 };

    CRTSPManager(Mode mode, QObject *owner, PlaybackTimings timings = PlaybackTimings());
    ~CRTSPManager() override;

    bool Init();

    bool IsRtspConnected() const;
    bool IsRtspPlaying() const;
    bool IsRtspConnecting() const;
    bool IsThreadReady() const;
    int GetPlayState() const;

    // Each returns false, changing nothing, when the client is not active,
    // the mode does not have the command or the client refused it.
    bool PlayForward(int speed);
    bool PlayBackward(int speed);
    bool StepForward(const QDateTime &time);
    bool StepBackward(const QDateTime &time);
    bool PlayNormal();
    bool PauseAndSeek(const QDateTime &time, bool seek);
    bool PauseRange();
    bool PlayRange(const QDateTime &start, const QDateTime &end);

    bool Connect(const PlaybackConnection &connection);
    bool Reconnect();
    void DisconnectRtsp();
    void SetNotifyCallback(NOTIFY_CALLBACK *callback);
    void SetDataCallback(PlaybackDataCallback callback);
    void SetTimeRange(const QDateTime &start, const QDateTime &end);
    void SetPlayTime(const QDateTime &time);

    Mode GetMode() const { return m_mode; }
    CRTSP *Client() const { return m_client.get(); }

private:
    bool Active(Mode mode) const;
    bool Record(int result, int command);

    PlaybackConnection m_connection;
    std::unique_ptr<QThread> m_thread;
    std::unique_ptr<CRTSP> m_client;
    QObject *m_playbackOwner = nullptr;
    QObject *m_rangeOwner = nullptr;
    const Mode m_mode;
    const PlaybackTimings m_timings;
};

} // namespace devport1
