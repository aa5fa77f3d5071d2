// Devport3's session objects: the live object over one PWT DVR's live UI
// thread here, the search, export and setup objects in their own headers.
// The decoder and encoder are the framework's.
#pragma once

#include "attachedobject.h"
#include "devport3export.h"
#include "devport3search.h"
#include "devport3setup.h"
#include "liveevents.h"

#include <devport3/pwt/pwtliveuithread.h>
#include <devport3/pwt/pwtowner.h>
#include <pdiplugin/camerahandlermanager.h>
#include <pdiplugin/channelstatusthrottle.h>
#include <pdiplugin/pdiobjects.h>

#include <QDateTime>
#include <QMutex>

#include <atomic>
#include <functional>
#include <memory>

namespace devport3 {

struct _PWTFRAMEDATA;
struct _PWTEVENTRECORD;

class CPDILive : public CAttachedObject<CPDILiveCamera>,
                 public CCameraHandlerManager,
                 public IPwtLiveOwner,
                 public IPwtEventOwner,
                 public IPwtDdvrlsOwner {
public:
    // The clock the status watchdog reads (local time); tests move it.
    typedef std::function<QDateTime()> Clock;
    static constexpr int kSilenceLimit = 60;     // seconds without data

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

    bool EnableAudioTwoWay(int on) override;
    int SetMicData(const unsigned char *data, int length) override;
    bool SetStreamType(int type) override;
    void SetViewLayout(bool large) override;
    void Pause(const std::list<int> &channels) override;
    void Resume(const std::list<int> &channels) override;
    int SetChannel(int channel, int active, int large, int fourth) override;
    void RemoveChannel(int channel) override;
    void RemoveAllChannel() override;
    int GetCameraConfig(int channel, bool *flag, QString *text) override;

    bool IsSupportDdvrls() override;
    void SetSupportDdvrls(bool on, const QString &server, const QString &id, const QString &password) override;
    void GetDdvrlsAddress(QString *address) override;

    void SetEventChannel(int on) override;
    // 1 when the DVR offers analytics metadata (the mask sent only when it
    // changed), 0 otherwise.
    int RequestVCAMeta(int channel, int on) override;
    // The DVR's logs: -1 (counts) or false (listings) when it keeps none.
    int GetEventLogCount(int filter2, int filter, const QDateTime &from, const QDateTime &to, int count) override;
    bool GetEventLog(int filter2, int filter, int firstIndex, const QDateTime &from, const QDateTime &to, int count,
                     QString *text) override;
    int GetSystemLogCount(int filter, const QDateTime &from, const QDateTime &to, int count) override;
    bool GetSystemLog(int filter, int firstIndex, const QDateTime &from, const QDateTime &to, int count,
                      QString *text) override;

    // The session owner's side.
    void NotifyMessage(_PDINOTIFYMSG *msg) override;
    void ClearChannelStatusTables() override;
    QMutex &StatusMutex() override { return m_statusMutex; }
    void SetDdvrlsAddress(const QString &address) override;

    CPwtLiveUIThread &UIThread() { return *m_ui; }
    // The device-wide event flag (set by the event session's records).
    bool DeviceEventFlag() const { return m_events.DeviceFlag(); }
    const CDevport3Events &Events() const { return m_events; }

    static void OnFrame(_PWTFRAMEDATA *frame, void *owner);
    static void OnEvent(_PWTEVENTRECORD *record, void *owner);

protected:
    int OnPanTilt(_PDIPTZBASE *ptz) override;
    int OnPreset(_PDIPTZBASE *ptz) override;
    int OnPresetSetting(_PDIPTZBASE *ptz) override;
    int OnTour(_PDIPTZBASE *ptz) override;

private:
    void Withdraw() override;
    void NotifyClosed(int channel);
    void Lost(const char *which, const QDateTime &now, const QDateTime &last);
    void SendEvent(_PDIEVENTDATA *event);

    Clock m_clock;
    std::unique_ptr<CPwtLiveUIThread> m_ui;
    std::shared_ptr<CPwtLiveCmdManager> m_first;
    std::shared_ptr<CPwtLiveCmdManager> m_second;
    std::shared_ptr<CPwtEventCmdManager> m_event;
    std::shared_ptr<CPwtDdvrlsCmdManager> m_ddvrls;

    CChannelStatusThrottle m_statusThrottle;
    QMutex m_statusMutex;     // the sessions store channel information under it
    // Touched by the event session's receive path only (its flag aside).
    CDevport3Events m_events;
};

CPDIObjectBase *CreateDevport3Object(unsigned int kind);

} // namespace devport3
