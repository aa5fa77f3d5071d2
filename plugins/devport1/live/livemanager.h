// The device side of one live session: binds the device to the shared
// services (two RTSP sessions, main and sub, the HTTP event stream, the
// configuration poll, PTZ) under one key, and routes what they report back
// to its owner, the live object.
//
// Threads: host threads call the operations; the RTSP I/O threads deliver
// frames and session states; the HTTP client's worker thread delivers event
// records, stream states and configuration replies. Every delivery passes a
// gate that the destructor closes and drains before it unregisters from the
// services, so no thread is inside the manager or its owner once it is gone.
#pragma once

#include "deviceeventparser.h"

#include <devport1/event/devicecheckinfo.h>
#include <devport1/event/livemanagersink.h>
#include <devport1/rtsp/rtspclient.h>

#include <QObject>
#include <QString>

#include <atomic>
#include <mutex>
#include <string>

namespace devport1 {

// What the manager needs of the live object that owns it.
class ILiveManagerOwner {
public:
    virtual ~ILiveManagerOwner() = default;
    // Both hand the record to the owner's registry with the owner as sender.
    virtual void NotifyFromManager(_PDINOTIFYMSG *msg) = 0;
    virtual void StreamFromManager(_PDISTREAMDATA *data) = 0;
    // The stream data types the host asked for; events are parsed only
    // while value 4 is in it.
    virtual quint64 OpenedTypes() const = 0;
};

class CLiveManager : public QObject, public ILiveManagerSink {
    Q_OBJECT
public:
    static constexpr int kStreams = 2;  // 0 main, 1 sub

    explicit CLiveManager(ILiveManagerOwner *owner, QObject *parent = nullptr,
                          CDeviceEventParser::Clock clock = CDeviceEventParser::Clock());
    ~CLiveManager() override;

    // Starts the event stream (unless it is connected) and the configuration
    // poll; results arrive later as notifications and check records.
    bool Connect(const QString &address, int rtspPort, int webPort, const QString &user,
                 const QString &password, const QString &ptzType);
    void Disconnect();
    bool IsConnected();
    QString GetStreamUrl() const;
    QString User() const;
    QString Password() const;

    // params' port is replaced by the RTSP or the HTTP port given to Connect.
    bool OpenStreamAt(int stream, RtspOpenParams params);
    void CloseStream(int stream);
    bool IsStreamOpenedAt(int stream);
    // Makes the stream the one that plays; its frames reach the host from its
    // next key frame on.
    void SelectStream(int stream);
    bool PauseStreamAt(int stream);
    bool ResumeStreamAt(int stream);
    void PauseStream();
    void ResumeStream();
    void EnableEventChannel(bool on);
    bool EnableAudioTwoWay(int streamType, bool on);
    int SendMicData(int stream, const unsigned char *data, int length);
    // True only when the checker sent the trigger request.
    bool SendManualTrigger(const _PDITRIGGERBASE *trigger);
    // True only when an action went to the PTZ thread's queue.
    bool DoPtzAction(const _PDIPTZBASE *ptz);
    DeviceCheckInfo GetChannelStatus();

    const QString &Key() const { return m_key; }
    int CurrentStream() const { return m_currentStream.load(); }
    int DeliveredStream() const { return m_deliveredStream.load(); }

    // Reports of the receiver and the checker (HTTP worker thread).
    void ClearEventState() override;
    void ParseEventRecord(const char *record, int length) override;
    void ParseVcaRecord(const char *record, int length) override;
    void SetDeviceCheckInfo(const DeviceCheckInfo &info) override;

    // Callbacks of the two RTSP sessions (I/O threads); stream is 0 main, 1 sub.
    void OnStreamData(int stream, const RtpFrame &frame);
    void OnRtspState(const std::string &key, int state, int value);

public slots:
    void OnNotifyMsg(int type, int error) override;

private:
    // One delivery from a service thread, counted in for its length; ok is
    // false once the destructor has closed the gate.
    class Delivery {
    public:
        explicit Delivery(CLiveManager *manager);
        ~Delivery();
        Delivery(const Delivery &) = delete;
        Delivery &operator=(const Delivery &) = delete;
        const bool ok;

    private:
        CLiveManager *const m_manager;
        const CLiveManager *const m_outer;
    };
    friend class Delivery;
    void Send(_PDIEVENTDATA *event);
    void Deliver(const RtpFrame &frame);

    DeviceCheckInfo m_deviceInfo;
    std::atomic<ILiveManagerOwner *> m_owner;
    // Stream open flags, device info, login, closing; taken before any
    // service lock. A standard mutex, so the thread checker sees it.
    mutable std::mutex m_mutex;
    std::atomic<int> m_currentStream{0};
    std::atomic<int> m_deliveredStream{0};
    QString m_address, m_user, m_password, m_ptzType;  // under m_mutex
    int m_rtspPort = 554;
    int m_webPort = 80;
    const QString m_key;
    std::string m_streamKey[kStreams];
    bool m_streamOpen[kStreams] = {false, false};
    bool m_closing = false;
    CDeviceEventParser m_events;
    std::atomic<bool> m_gateClosed{false};
    std::atomic<int> m_inside{0};
};

} // namespace devport1
