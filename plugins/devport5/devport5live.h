// Devport5's live object: one device over the SDK's watch instance. Host
// calls hand requests to the SDK; answers come back on SDK threads through
// the watch callbacks, which find the object by its channel id.
#pragma once

#include "gdkcontext.h"

#include <pdiplugin/camerahandlermanager.h>
#include <pdiplugin/channelstatusthrottle.h>
#include <pdiplugin/pdiobjects.h>

#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

class CPDILiveConnParam;

namespace devport5 {

class CPDILive : public CPDILiveCamera, public CCameraHandlerManager {
public:
    // Milliseconds since 1970 (UTC); the event filter and the status
    // interval read it, tests move it.
    typedef std::function<std::int64_t()> Clock;
    static constexpr int kCameras = 64;
    static constexpr std::int64_t kEventInterval = 3000;
    static constexpr int kConnectWaitMs = 1000;

    explicit CPDILive(Clock clock = Clock());
    ~CPDILive() override;

    // 1 connecting (the outcome comes as notify 1 or 2), 0 a channel already
    // held, -1 a bad text, -2 the SDK gave no channel.
    int ConnectResult(const QString &xml);
    // The same for parameters already read from their text.
    int ConnectResult(const CPDILiveConnParam &param);
    bool Connect(const QString &xml) override { return ConnectResult(xml) > 0; }
    void Disconnect() override;
    bool IsConnected() override;
    bool OpenStream(const QString &xml) override;
    void CloseStream(const QString &xml) override;
    void CloseStreamAll(const QString &xml) override;
    bool IsStreamOpened(const QString &xml) override;

    int GetChannelStatus(const QString &request, QString *reply) override;
    const char16_t *GetStreamName(int channel) override;

    void Pause(const std::list<int> &) override;
    void Resume(const std::list<int> &) override;

    int ChannelId() const;
    std::uint32_t VideoMask() const { return m_mask.load(); }

    // The watch callbacks.
    static intptr_t OnConnected(intptr_t, intptr_t channel, intptr_t, intptr_t);
    static intptr_t OnLost(intptr_t, intptr_t channel, intptr_t code, intptr_t);
    static intptr_t OnFrame(intptr_t, intptr_t channel, intptr_t frame, intptr_t);
    static intptr_t OnEvent(intptr_t, intptr_t channel, intptr_t event, intptr_t);
    static intptr_t OnStatus(intptr_t, intptr_t channel, intptr_t status, intptr_t);
    static intptr_t OnPresetList(intptr_t, intptr_t channel, intptr_t list, intptr_t);
    static intptr_t OnPtzResult(intptr_t, intptr_t channel, intptr_t code, intptr_t);

protected:
    int OnPanTilt(_PDIPTZBASE *ptz) override;
    int OnPreset(_PDIPTZBASE *ptz) override;

private:
    typedef CGDKChannelTable<CPDILive>::Gate Gate;
    template <class F>
    static intptr_t WithObject(intptr_t channel, F f);

    void WakeConnectWait();
    void Connected();
    void Lost(int code);
    void Frame(const g2_frame &frame);
    void Event(const g2_event &event);
    void Status(const g2_device_status &status);
    void PresetList(const g2_ptz_preset_list &list);
    bool SendPtz(int camera, int code, int parameter);
    std::int64_t Now() const;

    Clock m_clock;
    G2_HANDLE m_watch;
    Gate m_gate;

    mutable std::mutex m_mutex;  // the fields below up to the camera tables
    int m_channel = -1;
    QString m_address;
    int m_port = 0;
    QString m_product;
    CChannelStatusThrottle m_statusThrottle;
    QString m_names[kCameras];
    int m_state[kCameras] = {};
    int m_flag[kCameras] = {};
    int m_level[kCameras] = {};
    int m_lastDirection = 0;
    int m_lastSpeed = 0;
    int m_pendingPreset = -1;
    int m_pendingCamera = -1;
    std::int64_t m_lastEvent[4] = {};

    std::atomic<bool> m_stop{false};
    std::atomic<std::uint32_t> m_mask{0};

    std::mutex m_waitMutex;
    std::condition_variable m_wait;
    bool m_woken = false;
};

} // namespace devport5
