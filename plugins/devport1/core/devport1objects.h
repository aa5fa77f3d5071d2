// Devport1's live, search, export and setup objects. The live object works;
// the device work behind the others comes later: until then each one exists,
// carries its registry and refuses what it cannot do with its failure value.
#pragma once

#include "corelog.h"

#include <devport1/live/livemanager.h>
#include <pdiplugin/camerahandlermanager.h>
#include <pdiplugin/pdiobjects.h>

#include <atomic>
#include <functional>
#include <memory>

// A session that has no device behind it yet: it connects and opens
// nothing, and says so in the log.
template <class Family>
class CPDIRefusingSession : public Family, public CCameraHandlerManager {
public:
    bool Connect(const QString &) override { return Refused("Connect"); }
    void Disconnect() override {}
    bool IsConnected() override { return false; }
    bool OpenStream(const QString &) override { return Refused("OpenStream"); }
    void CloseStream(const QString &) override {}
    void CloseStreamAll(const QString &) override {}
    bool IsStreamOpened(const QString &) override { return false; }

protected:
    bool Refused(const char *what)
    {
        qCDebug(lcD1Core, "[Devport1] %s of object kind %d is not available yet\n", what, this->GetType());
        return false;
    }
};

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
    bool ToggleRelay(const QString &) override { return false; }
    int GetChannelStatus(const QString &request, QString *reply) override;
    bool ToggleManualRecording(int) override { return false; }
    const char16_t *GetStreamName(int) override { return nullptr; }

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
    void NotifyStreamState(int code, int channel, int streamDataType);
    void NotifyFromManager(_PDINOTIFYMSG *msg) override { NotifyMesasge(GetHandle(), msg); }
    void StreamFromManager(_PDISTREAMDATA *data) override { NotifyStream(GetHandle(), data); }

    Clock m_clock;
    std::unique_ptr<CLiveManager> m_manager;
    // Read by the live manager on the HTTP worker thread.
    std::atomic<quint64> m_openedTypes{4};
    int m_maxChannels = 1;
    int m_streamType = 1;
    qint64 m_lastStatusTime = 0;
    bool m_largeLayout = true;
    bool m_autoStreamType = true;
    bool m_audioTwoWay = false;
    int m_eventChannel = 0;
};

class CPDISearch : public CPDIRefusingSession<CPDISearchCamera> {
public:
    bool GetRecordStatus(const QString &, QString *) override { return false; }
    void DoPlayback(const QString &) override {}
    int GetOverlappedInfo(const QString &, QString *) override { return 0; }
    bool SelectOverlappedSection(const QString &) override { return true; }
    int QueryEventCount(const QString &) override { return 0; }
    bool QueryEvents(const QString &, QString *) override { return false; }
    long long CalcExportDataSize(const QString &) override { return 0; }

    bool GetEventCount(const QString &xml, int *count) override;
    bool GetEvents(const QString &xml, QString *text) override;
};

class CPDIExport : public CPDIRefusingSession<CPDIExportCamera> {
public:
    bool Start(const QString &) override { return Refused("Start"); }
    void Stop() override {}
    bool IsStarted() override { return false; }
    long long CalcDataSize(const QString &) override { return 0; }
    long long CalcExportDataSize(const QString &) override { return 0; }
};

class QPDIFWUpgradeStatusCallback {
public:
    virtual ~QPDIFWUpgradeStatusCallback() = default;
    virtual void OnUpgradeProgress(int percent) = 0;
    virtual void OnUpgradeResult(int result) = 0;
};

class CPDISetup : public CPDISetupBase,
                  public CCameraHandlerManager,
                  public QPDIFWUpgradeStatusCallback {
public:
    bool Connect(const QString &xml) override;
    void Disconnect() override {}
    bool IsConnected() override { return false; }
    bool ShowSetup() override { return false; }
    bool UpgradeFirmware(const QString &path) override;

    // Notifications 80 (progress) and 81 (result) to the host.
    void OnUpgradeProgress(int percent) override;
    void OnUpgradeResult(int result) override;
};

// Makes the Devport1 object of a kind; null for an unknown kind.
CPDIObjectBase *CreateDevport1Object(unsigned int kind);
