// Devport6's live object: one control session and two stream sessions of
// the maker's SDK per device, found in the device registry for each
// operation. Frames and events arrive on the SDK's threads and go to the
// host's handlers at once.
#pragma once

#include "routedsession.h"

#include <devport6/sdk/sdkdeviceregistry.h>
#include <pdiplugin/camerahandlermanager.h>
#include <pdiplugin/channelstatusthrottle.h>
#include <pdiplugin/pdiobjects.h>

#include <pdi/decfileentry.h>

#include <QString>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class CPDIChannelStatusParam;

namespace devport6 {

class CPDILive : public CRoutedSession<CPDILiveCamera>, public CCameraHandlerManager {
public:
    // Milliseconds since 1970; tests give their own clock.
    typedef std::function<qint64()> Clock;

    static constexpr int kChannels = 512;

    explicit CPDILive(Clock clock = Clock());
    ~CPDILive() override;

    bool Connect(const QString &xml) override;
    void Disconnect() override;
    bool IsConnected() override;
    bool OpenStream(const QString &xml) override;
    void CloseStream(const QString &xml) override;
    void CloseStreamAll(const QString &xml) override;
    bool IsStreamOpened(const QString &xml) override;
    bool ToggleRelay(const QString &xml) override;
    int GetChannelStatus(const QString &request, QString *reply) override;
    bool ToggleManualRecording(int on) override;
    const char16_t *GetStreamName(int channel) override;

    int SetChannel(int channel, int enable, int useSub, int apply) override;
    void RemoveChannel(int channel) override;
    void RemoveAllChannel() override;
    bool SetStreamType(int type) override;
    void SetViewLayout(bool large) override;
    void GetDdvrlsAddress(QString *address) override { CopyDdvrlsAddress(address); }

    bool EnableAudioTwoWay(int on) override;
    int SetMicData(const unsigned char *data, int length) override;
    void SetEventChannel(int value) override;
    bool GetAlarmCount(void *inputs, void *outputs) override;
    bool GetSatelliteState(void *state) override;
    bool GetPath(std::string *path, void *entries) override;
    bool SetChannelConfig(int channel, void *records, int index, int value1, int value2) override;
    bool SetDivisionControl(int mode, int v1, int v2, int v3, int v4, int v5, void *list) override;

    // The SDK's handlers (its threads): a stream packet, a live event.
    static void OnStreamPacket(const unsigned char *payload, void *object);
    static void OnLiveEvent(const unsigned char *payload, int zero, void *object);

    // The channel-status items of the stored replies (whole entries only);
    // clears the video-loss latch of a channel whose entry says so.
    void AddStatusEntries(CPDIChannelStatusParam &param, const std::vector<SdkReplyBuffer> &buffers);
    // The entries of the shell listings in the stored replies.
    static void AddPathEntries(DEC_FILE_ENTRIES *entries, const std::vector<SdkReplyBuffer> &buffers);

    int ControlHandle() const { return m_controlHandle; }
    int MainStreamHandle() const { return m_mainStreamHandle; }
    int SubStreamHandle() const { return m_subStreamHandle; }
    int StreamType() const { return m_streamType; }
    int EventChannel() const { return m_eventChannel; }
    bool VideoLossLatched(int channel) const { return channel >= 0 && channel < kChannels && m_videoLossLatch[channel]; }

protected:
    int OnPanTilt(_PDIPTZBASE *ptz) override;
    int OnPreset(_PDIPTZBASE *ptz) override;
    int OnPresetSetting(_PDIPTZBASE *ptz) override;
    int OnTour(_PDIPTZBASE *ptz) override;

private:
    std::shared_ptr<SdkDevice> Session(int handle) const;
    std::shared_ptr<SdkDevice> Control() const { return Session(m_controlHandle); }
    // Logs the session in unless it is; waits up to 1001 passes of 1 ms.
    static bool LogIn(SdkDevice &session, const std::string &user, const std::string &password, int oemCode,
                      bool *sent);
    void ReleaseSessions();
    bool ApplyChannelSets(SdkDevice &main, SdkDevice &sub);
    bool SubStreamInUse() const { return m_streamType == 1 || (m_streamType == 2 && m_viewLayout == 1); }
    void DeliverPacket(const unsigned char *payload);
    void DeliverEvent(const unsigned char *payload);

    Clock m_clock;
    int m_controlHandle = -1;
    int m_mainStreamHandle = -1;
    int m_subStreamHandle = -1;
    int m_eventChannel = 0;
    CChannelStatusThrottle m_statusThrottle;
    // Written by the event function (SDK thread) and the status report
    // (host thread); a race only decides whether one event is reported.
    std::array<std::atomic<qint64>, kChannels> m_videoLossTime;
    std::array<std::atomic<int>, kChannels> m_videoLossLatch;
    std::uint8_t m_viewLayout = 0;
    int m_streamType = 2;
};

} // namespace devport6
