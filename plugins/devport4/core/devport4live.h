// Devport4's live object: one ONVIF camera. Its live manager holds the
// camera's ONVIF connection and its main and sub RTSP stream; the camera
// moves nothing on PTZ or triggers.
#pragma once

#include "livetimings.h"

#include <pdi/pdiparams.h>
#include <pdiplugin/camerahandlermanager.h>
#include <pdiplugin/channelstatusthrottle.h>
#include <pdiplugin/pdiobjects.h>

#include <QString>

#include <cstdint>
#include <memory>

namespace devport4 {

class CLiveManager;

class CPDILive : public CPDILiveCamera, public CCameraHandlerManager {
public:
    explicit CPDILive(const Devport4Timings &timings = Devport4Timings());
    ~CPDILive() override;
    CPDILive(const CPDILive &) = delete;
    CPDILive &operator=(const CPDILive &) = delete;

    bool Connect(const QString &xml) override;
    void Disconnect() override;
    bool IsConnected() override;
    bool OpenStream(const QString &xml) override;
    void CloseStream(const QString &xml) override;
    void CloseStreamAll(const QString &xml) override;
    bool IsStreamOpened(const QString &xml) override;

    int GetChannelStatus(const QString &request, QString *reply) override;
    bool SetStreamType(int type) override;
    void SetViewLayout(bool large) override;

    CLiveManager *Manager() const { return m_manager.get(); }

private:
    int64_t Now() const;

    Devport4Timings m_timings;
    std::shared_ptr<CLiveManager> m_manager;
    int m_openType = 4;
    int m_channelCount = 1;
    int m_streamType = 1;
    CChannelStatusThrottle m_statusThrottle;
    uint8_t m_viewLayout = 1;
    uint8_t m_autoStream = 1;
    CPDILiveConnParam m_conn;
};

} // namespace devport4
