// What the live object of one PWT DVR drives: the two live sessions (first
// and second stream), the event session and the location client. It keeps
// which channels each stream carries, picks the session that takes control
// commands, and turns the host's synchronous calls into a request and a
// bounded wait. It starts no thread: everything runs on the caller's.
#pragma once

#include "pwtddvrls.h"
#include "pwteventcmdmanager.h"
#include "pwtlivecmdmanager.h"

#include <QDateTime>
#include <QString>

#include <memory>
#include <mutex>

namespace devport3 {

class CPwtLiveUIThread {
public:
    static constexpr int kCameraConfigWait = 5;  // seconds
    static constexpr int kLogWait = 30;          // seconds
    static constexpr int kLookupWaitMs = 5000;

    CPwtLiveUIThread();
    virtual ~CPwtLiveUIThread();
    CPwtLiveUIThread(const CPwtLiveUIThread &) = delete;
    CPwtLiveUIThread &operator=(const CPwtLiveUIThread &) = delete;

    const std::shared_ptr<CPwtLiveCmdManager> &FirstStream() const { return m_first; }
    const std::shared_ptr<CPwtLiveCmdManager> &SecondStream() const { return m_second; }
    const std::shared_ptr<CPwtEventCmdManager> &EventSession() const { return m_event; }
    const std::shared_ptr<CPwtDdvrlsCmdManager> &DdvrlsClient() const { return m_ddvrls; }

    bool Connect(const QString &address, uint32_t port, uint32_t webPort, const QByteArray &user,
                 const QByteArray &password, uint32_t oemCode);
    int Disconnect();
    bool IsConnected() const;
    bool IsEventConnected() const;

    std::shared_ptr<CPwtLiveCmdManager> GetActiveCmdManager() const;
    void SetStreamType(uint32_t type);
    uint32_t GetStreamType() const;
    void SetSecondStream(bool second);

    // channel is 0-based; one outside 0 to 31 changes nothing and gives 0.
    int SetChannel(int channel, bool on, bool second, bool send);
    void RemoveChannel(int channel);
    void ClearChannels();
    uint32_t FirstStreamMask() const;
    uint32_t SecondStreamMask() const;
    int RequestChannels(uint32_t filter);
    int Pause();
    int Resume();
    void SetStreamState(uint32_t mask);
    uint32_t GetStreamState() const;
    int SetVcaChannel(int channel, bool on);

    int EnableAudioTwoWay(bool on);
    int SendMicData(const uint8_t *data, size_t length);
    int DoPanTilt(const _PDIPTZPANTILT &request);
    int GotoPreset(const _PDIPTZPRESET &request);
    int SetPreset(const _PDIPTZPRESET &request);
    int RunPtzTour(const _PDIPTZTOUR &request);

    int RequestChannelStatus();
    // The active session's block; read it under that session's StatusMutex().
    const PwtChannelStatusBlock *GetChannelStatusBlock() const;
    QDateTime GetLastActivity() const;
    QDateTime GetEventLastActivity() const;

    // The fisheye flag, or 0 when unanswered (outputs then unchanged).
    int GetCameraConfig(int channel, bool &fisheye, QString &lensText);
    bool GetSystemLogCount(uint32_t filter, const QDateTime &start, const QDateTime &end, int count,
                           uint32_t &total);
    bool GetSystemLog(uint32_t filter, int firstIndex, const QDateTime &start, const QDateTime &end, int count);
    bool GetEventLogCount(uint32_t filter2, uint32_t filter, const QDateTime &start, const QDateTime &end,
                          int count, uint32_t &total);
    bool GetEventLog(uint32_t filter2, uint32_t filter, int firstIndex, const QDateTime &start,
                     const QDateTime &end, int count);

    // A change of any value disconnects every session and, when on, looks
    // the DVR up (bounded wait).
    void SetDdvrlsInfo(bool on, const QString &server, const QString &id, const QString &password);
    // Called by the location client's owner on a pool worker.
    void SetDdvrlsAddress(const QString &address);
    void GetDdvrlsAddress(QString &address) const;

private:
    struct LogRequest {
        uint32_t filter = 0;
        int count = 30;
        int firstIndex = 0;
        int start[6] = {};
        int end[6] = {};
        uint32_t filter2 = 0;
    };

    std::shared_ptr<CPwtLiveCmdManager> ActiveLocked() const;
    void UpdateActiveLocked();
    void KeepLogRequest(uint32_t filter2, uint32_t filter, int firstIndex, const QDateTime &start,
                        const QDateTime &end, int count);

    std::shared_ptr<CPwtLiveCmdManager> m_first;
    std::shared_ptr<CPwtLiveCmdManager> m_second;
    std::shared_ptr<CPwtEventCmdManager> m_event;
    std::shared_ptr<CPwtDdvrlsCmdManager> m_ddvrls;

    // The fields; sends happen under it, waits never do.
    mutable std::mutex m_mutex;
    bool m_secondStream = false;
    uint32_t m_streamType = 2;
    QString m_server;
    QString m_id;
    QString m_password;
    QString m_address;  // of the last Connect, for the log
    LogRequest m_log;
    uint32_t m_firstMask = 0;
    uint32_t m_secondMask = 0;
    uint32_t m_vcaMask = 0;

    // The looked-up address: written on a pool worker, read by the host.
    mutable std::mutex m_ddvrlsAddressMutex;
    QString m_ddvrlsAddress;
};

} // namespace devport3
