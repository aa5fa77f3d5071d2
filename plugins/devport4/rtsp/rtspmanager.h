// One live stream of a Devport4 camera: its RTSP client and the thread the
// client lives on ("devport4_CRTSPManager"), from construction to
// destruction. The live manager and the checker reach the client only
// through it.
#pragma once

#include "crtsp4.h"
#include "rtspconnectinfo.h"

#include <pdi/pdirecords.h>

#include <QObject>

#include <functional>
#include <memory>
#include <string>

class QThread;

namespace devport4 {

class CPDILive;

class CRTSPManager : public QObject {
public:
    using StreamCallback = std::function<void(_PDISTREAMDATA *)>;
    enum Mode { kLive = 0 };

    // Starts the thread and its client at once.
    explicit CRTSPManager(CPDILive *live, QObject *parent = nullptr, const Rtsp4Timings &timings = Rtsp4Timings());
    // Ends the client and its thread; no stream callback runs afterwards.
    ~CRTSPManager() override;
    CRTSPManager(const CRTSPManager &) = delete;
    CRTSPManager &operator=(const CRTSPManager &) = delete;

    bool ConnectRtsp(const RtspConnectInfo &info);
    void DisconnectRtsp();
    void ReconnectRtsp();
    void SetStreamCallback(StreamCallback callback);

    bool IsRtspRunning() const;
    bool IsRtspConnecting() const;
    bool IsRtspPlaying() const;
    bool IsRtspInitialised() const;

    // The client, for the live manager's statistics and the tests.
    const CRTSP4 *Client() const { return m_client.get(); }
    const QThread *Thread() const { return m_thread.get(); }
    int GetMode() const { return m_mode; }

private:
    void Start(const Rtsp4Timings &timings);
    void Stop();

    std::string m_address;
    std::string m_login;
    std::string m_password;
    uint16_t m_port = 0;
    int m_transport = RtspConnectInfo::kInterleaved;
    StreamCallback m_callback;
    std::shared_ptr<QThread> m_thread;
    std::shared_ptr<CRTSP4> m_client;
    CPDILive *m_live;
    int m_mode = kLive;
};

} // namespace devport4
