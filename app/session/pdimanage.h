// The session manager of one registered device: it binds the plug-in file
// of the device's model, registers the session's handlers with it, connects
// the live session and carries every live packet from the plug-in to the
// live stream of its channel.
//
// Lock order: the stream mutex, then a live stream's own mutex, then that
// stream's views lock. No session lock that a plug-in thread takes is held
// across a call into the plug-in that may block; plug-in threads reach the
// session only through the handler gate, which teardown closes and drains.
#pragma once

#include "decfileentry.h"

#include <common/messagesender.h>
#include <media/exportsession.h>
#include <media/playbacksession.h>
#include <media/vastate.h>
#include <pdi/pdirecords.h>
#include <session/pdihost/pdibase.h>

#include <QString>
#include <QStringList>
#include <array>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

class CDecoderInterface;
class CLiveStream;
class CPDIChannelStatus;
class CPDIClipStream;
class CPDILiveStream;
class CPDIRecManage;
class CPDISearchStream;
struct EVENT_REPLY_CHANNEL;
class IDisplayPanel;
class QGlobalConfig;
class QObject;

using TySpLiveStream = std::shared_ptr<CLiveStream>;
using TySpSearchStream = std::shared_ptr<CPDISearchStream>;
using TySpClipStream = std::shared_ptr<CPDIClipStream>;

class CPDIManage : public CPDIBase, public CMessageSender, public IPlaybackSession, public IExportSession
{
public:
    // The device type whose decoder-only operations reach the plug-in.
    static constexpr int kDecoderDeviceType = 22;

    // Binds the live, search, export and setup adapters to the plug-in file
    // of the model's protocol; a model that is not catalogued leaves them
    // unloaded, and construction never fails.
    CPDIManage(int index, int deviceType, const QString &deviceKey, int pdiModelId,
               QGlobalConfig *config, bool cameraEvent);
    ~CPDIManage() override;

    // The hosts of the location and relay services.
    static void SetDdnsServer(const QString &host);
    static QString GetDdnsServer();
    static void SetP2PServer(const QString &host);
    static QString GetP2PServer();

    // Connection.
    bool Connect(const QString &address, int port, int webPort, const QString &user,
                 const QString &password, int option, bool flag) override;
    void Disconnect() override;
    bool Reconnect() override;
    bool IsConnected() override;
    void SetConnectionInfo(const QString &address, int port, int webPort, const QString &user,
                           const QString &password);
    virtual QString ResolveDdnsAddress();
    void SetEventChannel(TySpDeviceInfo device) override;
    bool IsAutoReconnect() const { return m_autoReconnect.load(); }

    // Live streams by stream key (the device key of the channel record).
    // out receives the stream the key maps to afterwards; reuse, when
    // given, is opened instead of a new stream.
    virtual bool OpenStream(const QString &streamKey, int mediaSelector, int value,
                            TySpLiveStream *out = nullptr, TySpLiveStream reuse = nullptr);
    virtual bool OnStreamAlreadyOpen() { return true; }
    virtual void CloseStream(const QString &streamKey);
    void CloseAllStreams() override;
    void ClearStreams() override;
    // Stops the stream and takes it out of the maps; empty for an unknown key.
    virtual TySpLiveStream FindStream(const QString &streamKey);
    bool AttachView(const QString &streamKey, IDisplayPanel *panel, int view);
    int DetachView(const QString &streamKey, IDisplayPanel *panel, int view, bool clear, int extra);
    int GetViewCount(const QString &streamKey);
    virtual void GetStreamInfo(const QString &streamKey, int *audioType, int *parameter,
                               int *sampleRate);
    // The bits IsStreamOpened is asked with for a media selector.
    static int MediaBits(int mediaSelector) { return (mediaSelector & 3) | 4 | ((mediaSelector & 4) << 1); }
    // The path part of a stream URL: "rtsp://host:554/1/stream1" gives "/1/stream1".
    static QString UrlPath(const QString &url);

    // Commands.
    bool DoPTZCommand(const QString &xml) override;
    bool DoManualTrigger(int triggerNumber, int value) override;
    virtual bool StartTwoWayAudio(const QString &streamKey);
    virtual void StopTwoWayAudio(const QString &streamKey);

    // Pass-through calls.
    bool SetStreamType(int type) override;
    bool IsSupportDdvrls() override;
    void SetSupportDdvrls(bool on, QString server, QString id, QString protocol) override;
    bool SetChannel(int channel, int active, int large, int fourth);
    virtual void SetViewLayout(int layout, int target);
    // Sends the live view layout and the channel's SetChannel asked last
    // again: a view that joined a stream while the plug-in was still
    // setting it up made its choice before the stream was up.
    void ResendStreamChoice(int channel);
    int GetCameraConfig(int channel, bool *flag, QString *text);
    // Decoder devices only; true without a call for every other type.
    bool SetChannelConfig(int a, void *records, int output, int c, int d);
    bool SetDivisionControl(int kind, int output, int a, int b, int c, int d, void *list);
    bool GetPath(std::string *command, void *entries);
    // A decoder's storage listing for command ("ls\t/mmc/..."); true and
    // nothing listed for any other device; false when the plug-in can't list.
    bool GetPath(const QByteArray &command, DEC_FILE_ENTRIES &entries);
    bool GetSatelliteState(void *state);
    bool GetAlarmCount(void *inputs, void *outputs);

    // Notifications and channel status.
    // Queues a device event of a channel with the event manager; time is
    // seconds since 1970, 0 for now.
    void PostDeviceEvent(int type, int channel, int value, int subKind, int time, std::intptr_t vaData);
    // Asks the plug-in for the status of every channel and applies it.
    void GetChannelStatus() override;
    void ApplyChannelStatus(int channelType, const QList<CPDIChannelStatus> &items);
    // The fisheye lens models the rendering library knows by lens code.
    static QString DefaultLensModel(int lensCode);

    // Channel and device names over the devices' own web pages; the name
    // calls that take a record need no session.
    bool ReadCameraNames(const TySpDeviceInfo &device, QStringList &names);
    static bool SetCameraName(const TySpDeviceInfo &channel, const QString &name);
    static QString ReadDeviceName(const TySpDeviceInfo &device);
    static bool WriteDeviceName(const TySpDeviceInfo &device, const QString &name);
    // The names of a camera-name page: one per line feed, each cut at 1023 bytes.
    static QStringList ParseCameraNames(const QByteArray &body);
    // The value of the last "device_name" pair of a configuration text (one
    // pair a line) or of an information page (pairs joined by "&").
    static QString ParseDeviceName(const QString &body, bool informationPage);

    // Setup session and firmware upload.
    bool ConnectSetup(const QString &address, int port, const QString &user, const QString &password,
                      bool async, int asyncWaitTime);
    void DisconnectSetup();
    bool IsSetupConnected();
    bool UpgradeFirmware(QObject *receiver, int value, const QString &firmwarePath);
    bool UpgradeFirmwareOld();

    // The device record of the session's key; empty without one.
    TySpDeviceInfo GetDeviceInfo() const;

    // Queries of the emergency-recording registry.
    int GetStreamCount();
    bool IsRecordIdle(const QString &streamKey);
    QString GetRecordFileName(const QString &streamKey);
    QString GetRecordFolder(const QString &streamKey);
    bool IsModelKnown();

    // Codes of the live side's notifications.
    enum LiveNotifyCode : int {
        kNotifyConnected = 1,
        kNotifyDisconnected = 2,
        kNotifyStreamOpened = 3,
        kNotifyStreamClosed = 4,
        kNotifyDeviceEvent = 50,
    };

    // Entries of the plug-in's handler threads.
    void OnLiveStreamData(PDIHANDLE handle, _PDISTREAMDATA *record);
    virtual void OnLiveNotify(PDIHANDLE handle, _PDINOTIFYMSG *msg);
    virtual void OnSearchNotify(PDIHANDLE handle, _PDINOTIFYMSG *msg);
    virtual void OnSearchStreamData(PDIHANDLE handle, _PDISTREAMDATA *record);
    virtual void OnSetupNotify(PDIHANDLE handle, _PDINOTIFYMSG *msg);

    static void LiveNotifyHandler(PDIHANDLE handle, _PDINOTIFYMSG *msg, void *user);
    static void LiveStreamHandler(PDIHANDLE handle, _PDISTREAMDATA *record, void *user);
    static void SearchNotifyHandler(PDIHANDLE handle, _PDINOTIFYMSG *msg, void *user);
    static void SearchStreamHandler(PDIHANDLE handle, _PDISTREAMDATA *record, void *user);
    static void SetupNotifyHandler(PDIHANDLE handle, _PDINOTIFYMSG *msg, void *user);

    QGlobalConfig *GetConfig() const { return m_config; }
    int GetPDIModelID() const { return m_pdiModelId; }
    QString GetLoginUser() const { return m_loginUser; }
    // The channel's VA lock and state, made on first use; they live as long as the session.
    void GetChannelVA(int channel, std::shared_mutex **lock, CVAState **state);

    // ---- Search, playback and event searches (the search session) ----
    CMessageSender *GetMessageSender() override { return this; }
    // Connects the search side and opens the playback channels at time;
    // mode 1 then plays forward, 2 backward. The channel is not used.
    bool ConnectSearch(CPBManage *control, PDISearchMessageCallback *callback, const QDateTime &time, int mode,
                       int mediaSelector, int channel) override;
    // Closes the search side and lets its stream go, so that it can connect again.
    void DisconnectSearch() override;
    bool IsSearchOpen() override;
    // The deferred-work handler: message 0 disconnects the search side if
    // value still names the current search connection (a late report of an
    // earlier connection leaves a newer one alone).
    void ReleaseSearch(int message, intptr_t value);
    // Counts the search connections made; names the current one.
    quint64 SearchConnectionId() const { return m_searchConnectionId.load(); }
    // Shows channels (view position, channel key) in the playback; a key
    // already shown elsewhere trades places with what is at its new position.
    void OpenSearchStream(CPBManage *control, int mediaSelector, const QList<QPair<int, QString>> &entries);
    // Stops showing the position; the last one disconnects unless keep.
    void CloseSearchStream(int viewPosition, bool keep);
    void CloseAllSearchStreams() override;
    // Plays every shown channel from the time, in the playback control's
    // overlapped section; the control's selected channel is not used.
    bool PlayAt(int year, int month, int day, int hour, int minute, int second, int channel) override;
    bool PlayForward(int speed) override;
    bool PlayBackward(int speed) override;
    bool Play(int speed, bool forward) override;
    bool StepForward() override;
    bool StepBackward() override;
    bool PlaybackType5() override;
    bool PlaybackType6() override;
    bool StopPlayback(int value) override;
    bool ResumePlayback() override;
    void SetResumePending(bool pending) override { m_resumePending = pending; }
    bool QueryPlayState();
    // The playback control's speed while a search is open, else 1.
    int GetPlaybackSpeed();
    bool SetSearchStreamType(int type);
    int GetSearchStreamType() const { return m_searchStreamType.load(); }
    int SetSearchChannelEnable(int channel);
    int SetSearchChannelDisable(int channel);
    void SetSearchChannelChange(const std::list<int> &channels);
    bool GetOverlappedInfo(const QDateTime &time, QList<int> *sectionIds) override;
    bool GetEventCount(const PB_SEARCH_QUERY &query, int channel, int *count) override;
    bool SearchEvents(const PB_SEARCH_QUERY &query, int channel, QList<PB_EVENT_ITEM> *results) override;
    bool GetVAEventCount(const PB_SEARCH_QUERY &query, int channel, int *count) override;
    bool SearchVAEvents(const PB_SEARCH_QUERY &query, int channel, QList<PB_EVENT_ITEM> *results) override;
    bool GetPOSEventCount(const PB_SEARCH_QUERY &query, int *count) override;
    bool SearchPOSEvents(const PB_SEARCH_QUERY &query, QList<PB_EVENT_ITEM> *results) override;
    quint64 CalcExportDataSize(const QList<int> &channels, const QDateTime &start, const QDateTime &end,
                               bool startDst, bool endDst, int sectionId, bool includeViewer, int exportKind,
                               bool firstStream) override;
    TySpSearchStream GetSearchStream();
    // The channels of the search stream (0 without one).
    int SearchChannelCount();
    // The view positions shown and their channel keys.
    std::map<int, QString> GetSearchChannels();

    // ---- Export (the export session) ----
    // A session made for one export task: the task id is its session id.
    static IExportSession *CreateExportSession(qint64 sessionId, int deviceType, const QString &deviceKey,
                                               qint64 modelId, QGlobalConfig *config);
    qint64 GetSessionId() const override { return GetIndex(); }
    int GetKeptFlag() const override { return m_keptFlag.load(); }
    void SetKeptFlag(int flag) { m_keptFlag = flag; }
    // The stream choice (1 the main stream) is the export flag the next
    // ConnectExport sends as the first-stream flag.
    void SetExportOption(std::uint8_t streamChoice) override { SetExportFlag(streamChoice); }
    bool ConnectExport(std::uint8_t hashFlag) override;
    void CloseExport() override;
    // Asks for CloseExport on the deferred-work thread.
    void PostCloseExport();
    void OpenExportStream(const QString &channelKey, const QDateTime &start, int mediaSelector) override;
    void OpenExportStreams(const QStringList &channelKeys, const QDateTime &start, int mediaSelector) override;
    void CloseExportStream(const QString &channelKey, int mediaSelector);
    void CloseAllExportStreams(int mediaSelector);
    void SetExportPassword(const QString &password) override;
    void SetExportPath(const QString &path) override;
    void SetExportKind(int kind) override;
    void SetExportFlag(std::uint8_t flag) override;
    void SetExportValue(int value) override;
    // Starts the device export into the clip stream; false when the device
    // refused or the clip's writer could not open.
    bool StartExport(const QDateTime &start, const QDateTime &end, bool startDst, bool endDst, int sectionId,
                     bool includeViewer, const QList<int> &channels) override;
    void StopExport();
    bool HasClipStream();
    TySpClipStream GetClipStream();
    quint64 CalcDataSize(const QList<int> &channels, const QDateTime &start, const QDateTime &end, bool startDst,
                         bool endDst, int sectionId, bool includeViewer, int exportKind) override;
    static void ExportNotifyHandler(PDIHANDLE handle, _PDINOTIFYMSG *msg, void *user);
    static void ExportStreamHandler(PDIHANDLE handle, _PDISTREAMDATA *record, void *user);

    // ---- Decoders and record status for the panels and the playback ----
    CDecoderInterface *GetDecoderInterface(const QString &streamKey);
    unsigned int GetPlaybackFisheyeMode(int view);
    void SetFisheyeControl(const QString &streamKey, const void *control);
    bool SetVideoFilterOption(const QString &streamKey, unsigned int mode, const QString &option);
    // The fisheye filter mode on the decoder of the key's live stream; 0 without one.
    unsigned int GetVideoFilterMode(const QString &streamKey);
    void SetPlaybackFisheyeControl(int view, const void *control);
    bool SetPlaybackFilterOption(int view, unsigned int mode, const QString &option);
    void SetADUPLoginInfo(const QString &user, const QString &password);
    // Asks the search side for record status of a kind (6 to 9): its
    // answer comes as a search notification. False while the search is closed.
    bool GetRecordStatus(int kind, const QDateTime &time, int value);
    bool GetDayRecordStatus(const QDateTime &time, int value) override { return GetRecordStatus(9, time, value); }
    bool GetMinuteRecordStatus(const QDateTime &time, int value) override { return GetRecordStatus(7, time, value); }
    bool GetHalfHourRecordStatus(const QDateTime &time, int value) override { return GetRecordStatus(8, time, value); }
    bool GetRecordRange() override { return GetRecordStatus(6, QDateTime(), 0); }
    bool GetThumbnails(int channel, const QDateTime &start, int interval, int count) override;

private:
    friend class CSessionHandlerCall;

    // The catalogue's protocol entry of the session's model.
    bool GetModelProtocol(qint64 *protocolId, QString *fileName, QString *extension,
                          bool *useSearch);
    void BindAdapters();
    // Closes the handler gate and waits until no handler call is in progress.
    void DrainHandlerCalls();
    // Stops and detaches each stream and closes its channel in the plug-in.
    void CloseTakenStreams(const std::vector<TySpLiveStream> &streams);
    TySpLiveStream StreamOf(const QString &streamKey);
    // Streams the session made that may still be alive in the panels.
    void RememberStream(const TySpLiveStream &stream);
    void OnConnected();
    void OnDisconnected();
    void OnStreamClosed(std::intptr_t payload);
    void OnDeviceEvent(std::intptr_t payload);
    void UpdateVAMetadata(int channel, int subKind, std::intptr_t block);
    void LogDeviceActivity(int code, const TySpDeviceInfo &device);

    QGlobalConfig *m_config;
    QString m_loginUser;
    std::mutex m_vaMutex;  // guards the two maps, not the states
    std::map<int, std::unique_ptr<std::shared_mutex>> m_vaLocks;
    std::map<int, std::unique_ptr<CVAState>> m_vaStates;
    const int m_pdiModelId;
    std::atomic<bool> m_autoReconnect{false};
    std::recursive_mutex m_streamMutex;
    std::map<QString, TySpLiveStream> m_liveStreams;
    std::map<int, QString> m_channelKeys;
    std::vector<std::weak_ptr<CLiveStream>> m_madeStreams;
    // The stream choice asked last: the live view layout and each
    // channel's SetChannel values.
    std::mutex m_choiceMutex;
    int m_lastViewLayout = -1;
    std::map<int, std::array<int, 4>> m_lastChannelChoice;
    const bool m_cameraEvent;
    // Serialises Connect and Disconnect; no plug-in thread takes it.
    std::mutex m_connectMutex;
    // The setup session and firmware upload.
    std::mutex m_setupMutex;
    // The setup plug-in ends an upload with a success flag (1 or 0) and
    // reports 100 % when the file is sent, before the device has answered;
    // the others end it with a failure reason (0 for none).
    bool m_setupSendsSuccessFlag = false;

    // The handler gate: the plug-in is given this id, never the address,
    // so a call that arrives late finds no session instead of a freed one.
    quintptr m_gateId = 0;
    std::mutex m_callsMutex;
    std::condition_variable m_callsDone;
    int m_callsInFlight = 0;

    // ---- Search and export sides ----
    friend class CPDIRecManage;
    static void OnDeferredMessage(int code, intptr_t param1, intptr_t param2, void *user);
    static void OnClipStreamMessage(int code, intptr_t param1, intptr_t param2, void *user);
    void PostDeferred(int code, intptr_t value = 0);
    // Stops the deferred work and lets the search and clip streams go; the
    // destructor calls it before the adapters unload.
    void ReleaseRecordedSide();
    // Ends the deferred work, waiting for what is under way; nothing is taken after.
    void StopDeferredWork();
    CPBManage *SearchControl();
    // One playback command: false without a search; else the control's play
    // time is stored in the search adapter and command sends with it.
    bool SendPlayback(const std::function<void(const QDateTime &)> &command);
    void OpenPlaybackChannels(const TySpSearchStream &stream, const QDateTime &time, int mediaSelector);
    void OnExportNotify(PDIHANDLE handle, _PDINOTIFYMSG *msg);
    void OnExportStreamData(PDIHANDLE handle, _PDISTREAMDATA *record);
    void LogRecordedActivity(int code, const QString &text);
    // The channels of an event search: the keys asked for, or the ones shown.
    QList<EVENT_REPLY_CHANNEL> SearchChannelsOf(const QStringList &keys);
    // A search and its playback control are there (and, when asked, the device record).
    bool SearchReady(TySpDeviceInfo *device);
    // Asks for the reply of an event search (an EventReplyKind) and appends its events.
    bool SearchEventList(const PB_SEARCH_QUERY &query, int format,
                         const std::function<bool(const QList<int> &, QString *)> &ask, QList<PB_EVENT_ITEM> *results);
    QList<int> ChannelNumbers(const QList<EVENT_REPLY_CHANNEL> &channels) const;

    // Plug-in threads never take the search mutex; they read the stream
    // pointer under the stream-pointer mutex, which no plug-in call is made under.
    std::recursive_mutex m_searchMutex;
    std::recursive_mutex m_searchStreamMutex;
    TySpSearchStream m_searchStream;
    std::map<int, QString> m_searchChannels;  // under m_searchMutex
    std::atomic<int> m_searchStreamType{2};
    std::atomic<PDISearchMessageCallback *> m_searchCallback{nullptr};
    std::atomic<quint64> m_searchConnectionId{0};  // changed under m_searchMutex
    std::atomic<bool> m_resumePending{false};
    // One playback command at a time: each stores its time in the adapter first.
    std::mutex m_playbackMutex;
    std::recursive_mutex m_exportMutex;
    std::mutex m_clipMutex;  // the clip-stream pointer
    TySpClipStream m_clipStream;
    std::vector<std::pair<QString, int>> m_exportStreams;  // under m_exportMutex
    QString m_exportPath;
    QString m_exportPassword;
    int m_exportKind = 0;
    bool m_exportFlag = false;
    int m_exportValue = -1;
    std::atomic<int> m_keptFlag{0};
    // The second sender: work that must not run on a plug-in thread.
    std::mutex m_deferredMutex;
    std::condition_variable m_deferredIdle;
    std::unique_ptr<CMessageSender> m_deferred;
    bool m_deferredStopped = false;
    // Deferred work under way, and the thread it runs on.
    int m_deferredBusy = 0;
    std::thread::id m_deferredThread;
};
