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
#include "pdibase.h"
#include "vastate.h"

#include <common/messagesender.h>
#include <pdi/pdirecords.h>

#include <QString>
#include <QStringList>
#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

class CLiveStream;
class CPDIChannelStatus;
class CPDILiveStream;
class IDisplayPanel;
class QGlobalConfig;
class QObject;

using TySpLiveStream = std::shared_ptr<CLiveStream>;

class CPDIManage : public CPDIBase, public CMessageSender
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
    bool SetChannel(int a, int b, int c, int d);
    virtual void SetViewLayout(int layout, int target);
    int GetCameraConfig(int a, int b, int c, int d);
    // Decoder devices only; true without a call for every other type.
    bool SetChannelConfig(int a, void *p, int b, int c, int d);
    bool SetDivisionControl(int a, int b, int c, int d, int e, int f, void *p);
    bool GetPath(std::string *out, void *p);
    // A decoder's storage listing for command ("ls\t/mmc/..."); true and
    // nothing listed for any other device; false when the plug-in can't list.
    bool GetPath(const QByteArray &command, DEC_FILE_ENTRIES &entries);
    bool GetSatelliteState(void *p);
    bool GetAlarmCount(void *p, void *q);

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

    // Entries of the plug-in's handler threads.
    void OnLiveStreamData(PDIHANDLE handle, _PDISTREAMDATA *record);
    virtual void OnLiveNotify(PDIHANDLE handle, _PDINOTIFYMSG *msg);
    virtual void OnSearchNotify(PDIHANDLE handle, _PDINOTIFYMSG *msg) {}
    virtual void OnSearchStreamData(PDIHANDLE handle, _PDISTREAMDATA *record) {}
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
    const bool m_cameraEvent;
    // Serialises Connect and Disconnect; no plug-in thread takes it.
    std::mutex m_connectMutex;
    // The setup session and firmware upload.
    std::mutex m_setupMutex;

    // The handler gate: the plug-in is given this id, never the address,
    // so a call that arrives late finds no session instead of a freed one.
    quintptr m_gateId = 0;
    std::mutex m_callsMutex;
    std::condition_variable m_callsDone;
    int m_callsInFlight = 0;
};
