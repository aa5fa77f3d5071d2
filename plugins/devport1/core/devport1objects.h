// Devport1's session objects: the live object here, the search, export and
// setup objects in their own files.
#pragma once

#include "corelog.h"
#include "pdiexport.h"
#include "pdisearch.h"
#include "pdisetup.h"

#include <devport1/live/livemanager.h>
#include <pdiplugin/camerahandlermanager.h>
#include <pdiplugin/channelstatusthrottle.h>
#include <pdiplugin/pdiobjects.h>

#include <atomic>
#include <functional>
#include <memory>

namespace devport1 {

// One live session with a camera or recorder of one channel, whose two
// RTSP streams (main and sub) run in the live manager. The object parses
// the host's documents, keeps the stream selection the host sets, answers
// channel-status requests and sends the stream notifications; every device
// operation goes to its live manager.
class CPDILive : public CPDILiveCamera, public CCameraHandlerManager, private ILiveManagerOwner {
public:
    // Milliseconds since 1970 UTC; tests give their own clock.
    using Clock = std::function<qint64()>;
    explicit CPDILive(Clock clock = Clock());
    ~CPDILive() override;

    bool Connect(const QString &xml) override;
    void Disconnect() override;
    bool IsConnected() override;
    bool OpenStream(const QString &xml) override;
    void CloseStream(const QString &xml) override;
    void CloseStreamAll(const QString &xml) override;
    bool IsStreamOpened(const QString &xml) override;
    int GetChannelStatus(const QString &request, QString *reply) override;

    bool EnableAudioTwoWay(int on) override;
    int SetMicData(const unsigned char *data, int length) override;
    void SetEventChannel(int on) override;
    // Always taken.
    bool SetStreamType(int type) override;
    void SetViewLayout(bool large) override;
    int SetChannel(int channel, int active, int large, int fourth) override;
    // The channel list is not read: the device has one channel.
    void Pause(const std::list<int> &) override;
    void Resume(const std::list<int> &) override;

    CLiveManager *Manager() const { return m_manager.get(); }
    int StreamType() const { return m_streamType; }
    bool AutoStreamType() const { return m_autoStreamType; }
    quint64 OpenedTypes() const override { return m_openedTypes.load(); }

protected:
    int OnPanTilt(_PDIPTZBASE *ptz) override { return Ptz(ptz); }
    int OnPreset(_PDIPTZBASE *ptz) override { return Ptz(ptz); }
    int OnPresetSetting(_PDIPTZBASE *ptz) override { return Ptz(ptz); }
    int OnTour(_PDIPTZBASE *ptz) override { return Ptz(ptz); }
    int OnAux(_PDIPTZBASE *ptz) override { return Ptz(ptz); }
    int OnManualTrigger(_PDITRIGGERBASE *trigger) override;

private:
    int Ptz(_PDIPTZBASE *ptz);
    void NotifyFromManager(_PDINOTIFYMSG *msg) override { NotifyMesasge(GetHandle(), msg); }
    void StreamFromManager(_PDISTREAMDATA *data) override { NotifyStream(GetHandle(), data); }

    Clock m_clock;
    std::unique_ptr<CLiveManager> m_manager;
    // Read by the live manager on the HTTP worker thread.
    std::atomic<quint64> m_openedTypes{4};
    int m_maxChannels = 1;
    int m_streamType = 1;
    CChannelStatusThrottle m_statusThrottle;
    bool m_largeLayout = true;
    bool m_autoStreamType = true;
    bool m_audioTwoWay = false;
    int m_eventChannel = 0;
};

// Makes the Devport1 object of a kind; null for an unknown kind.
CPDIObjectBase *CreateDevport1Object(unsigned int kind);

} // namespace devport1
