// Devport4's live manager: one camera's ONVIF connection (events and device
// status), its main (0) and sub (1) RTSP stream, which of them reaches the
// host, and the device checker that supervises both.
#pragma once

#include "devicechecker.h"
#include "livetimings.h"

#include <devport4/rtsp/rtspmanager.h>
#include <onvif.h>
#include <pdi/pdirecords.h>

#include <QObject>
#include <QString>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>

namespace devport4 {

class CPDILive;

// The device information texts the checker fills and the channel status
// reports: 0 codec, 1 resolution, 2 frame rate, 3 bit rate, 8 firmware.
struct LiveDeviceInfo
{
    QString slot[9];
};

class CLiveManager : public QObject, public OnvifCallback {
public:
    CLiveManager(CPDILive *live, const Devport4Timings &timings, QObject *parent = nullptr);
    ~CLiveManager() override;
    CLiveManager(const CLiveManager &) = delete;
    CLiveManager &operator=(const CLiveManager &) = delete;

    bool Connect(const QString &address, int webport, const QString &user, const QString &password);
    void Disconnect();
    bool IsConnected() const;

    // False when the stream's client did not get ready in time or refused
    // the request.
    bool OpenStream(int index, const RtspConnectInfo &info);
    void CloseStream(int index);
    bool IsStreamPlaying(int index);
    int SelectStream(int type);
    int GetSelectedStream() const { return m_selected; }
    void OnStreamData(_PDISTREAMDATA *data, int index);

    void OnNotifyMsg(int type, int error);
    LiveDeviceInfo GetDeviceInfo() const;
    void SetDeviceInfo(const LiveDeviceInfo &info);

    Onvif *GetOnvif() const { return m_onvif; }
    _ONVIF_CONNECT_T GetConnectRecord() const;
    QString GetDeviceServiceAddress() const;
    QString GetHost() const;
    int GetPort() const;
    QString GetUser() const;
    QString GetPassword() const;
    // The checker's stream pass: restarts every stream that should run but
    // neither connects nor plays.
    void CheckStreams();

    void OnOnvifDeviceTexts(_ONVIF_DEVICE_TEXTS_T) override {}
    void OnOnvifEvent(_ONVIF_EVENT_T event) override;

    // For the tests: a stream's manager, or null.
    std::shared_ptr<CRTSPManager> Stream(int index);

private:
    int64_t Now() const;

    std::array<std::shared_ptr<CRTSPManager>, 2> m_streams;
    std::unique_ptr<CDeviceChecker> m_checker;
    LiveDeviceInfo m_info;
    std::atomic<CPDILive *> m_live;
    mutable std::mutex m_streamMutex;
    mutable std::mutex m_infoMutex;  // m_info and m_connect
    std::atomic<int> m_selected{0};
    std::atomic<int> m_current{0};
    // Last notification per event flag (A, B, C), ms since the epoch.
    int64_t m_lastEvent[3] = {0, 0, 0};
    Onvif *m_onvif = nullptr;
    _ONVIF_EVENT_T m_lastEventRecord;
    _ONVIF_CONNECT_T m_connect;
    Devport4Timings m_timings;
};

} // namespace devport4
