// Devport3's search object: recorded video of one PWT DVR. It plays the
// recordings back to the host's stream handlers, answers where recordings
// are from the tables the DVR's replies fill, and hands the O2 record maps
// on as notifications, runs the event, POS and analytics searches and the
// thumbnail requests, and works the size of an export out over a connection
// of its own.
#pragma once

#include "attachedobject.h"

#include <devport3/pwt/pwtowner.h>
#include <devport3/pwt/pwtsearchuithread.h>
#include <pdiplugin/camerahandlermanager.h>
#include <pdiplugin/pdiobjects.h>

#include <QDateTime>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

class CPDISearchRecStatusParam;

namespace devport3 {

struct _PWTFRAMEDATA;
struct Devport3Frame;

class CPDISearch : public CAttachedObject<CPDISearchCamera>, public CCameraHandlerManager, public IPwtSearchOwner {
public:
    // Milliseconds since 1970; the hour unit's request limit reads it.
    typedef std::function<qint64()> Clock;
    static constexpr qint64 kHourRequestIntervalMs = 30000;
    static constexpr size_t kCalendarTableSize = 128;
    static constexpr size_t kOverlapTableSize = 128;
    static constexpr size_t kDayTableSize = 3076;
    static constexpr size_t kMinuteTableSize = 92164;
    static constexpr int kTableChannels = 64;   // channels of the day and minute tables
    static constexpr int kMapChannels = 32;     // channels of the O2 record maps
    static constexpr int kMinutesPerDay = 1440;
    static constexpr int kHalfHourValues = 1488;
    static constexpr int kDayValues = 186;
    static constexpr uint16_t kRepeatedHourMark = 0x201;

    explicit CPDISearch(Clock clock = Clock());
    ~CPDISearch() override;
    CPDISearch(const CPDISearch &) = delete;
    CPDISearch &operator=(const CPDISearch &) = delete;

    bool Connect(const QString &xml) override;
    void Disconnect() override;
    bool IsConnected() override;
    bool OpenStream(const QString &xml) override;
    void CloseStream(const QString &xml) override;
    void CloseStreamAll(const QString &xml) override;
    bool IsStreamOpened(const QString &xml) override;
    bool GetRecordStatus(const QString &request, QString *reply) override;
    // GetRecordStatus on a request already read: appends to its status list.
    bool FillRecordStatus(CPDISearchRecStatusParam &param);
    void DoPlayback(const QString &xml) override;
    int GetOverlappedInfo(const QString &request, QString *reply) override;
    bool SelectOverlappedSection(const QString &xml) override;
    // 0 always; the size comes as code 73 (-1 when it could not be had).
    long long CalcExportDataSize(const QString &xml) override;
    bool GetEventCount(const QString &xml, int *count) override;
    bool GetEvents(const QString &xml, QString *text) override;
    bool GetPosEventCount(const QString &xml, int *count) override;
    bool GetPosEvents(const QString &xml, QString *text) override;
    bool GetThumbnail(int channel, const QDateTime &time, int a, int b, int c) override;
    bool GetVAEventCount(const QString &xml, int *count) override;
    bool GetVAEvents(const QString &xml, QString *text) override;

    bool SetStreamType(int type) override;
    bool SetViewLayout(int layout) override;
    void SetChannelChange(const std::list<int> &channels) override;
    int SetChannelEnable(int channel) override;
    int SetChannelDisable(int channel) override;
    void SetADUPLoginInfo(const QString &user, const QString &password) override;

    // The session and what it is driven through.
    CPwtSearchUIThread &UIThread() { return *m_ui; }
    std::shared_ptr<CPwtSearchCmdManager> CmdManager() const { return m_session; }

    // The session owner's side.
    void NotifyMessage(_PDINOTIFYMSG *msg) override;
    bool IsPauseReported() const override { return m_stopReported.load(); }
    void SetPauseReported(bool reported) override { m_stopReported.store(reported); }
    int GetRecordingChoice() const override { return m_secondStream.load() ? 1 : 0; }
    void SetSyncPlayback(bool on) override { m_syncPlayback.store(on); }
    void SetDstValid(bool valid) override { m_dstOverlap.store(valid); }
    void SetDstWindow(int64_t start, int64_t end) override;
    void ClearRequestDate() override;

    // The frame and reply callbacks given to the session (owner: this
    // object as IPwtSearchOwner).
    static void OnIdisFrameLoaded(_PWTFRAMEDATA *frame, void *owner);
    static void OnCommandReply(void *data, int command, void *owner);
    // The reply callback's work with the payload's length: data is the
    // payload, or for the record maps (90 to 92) a PwtRecordMapRequest
    // whose block holds length bytes.
    void HandleCommandReply(void *data, size_t length, int command);

    // What a frame becomes for the stream handlers; false for kinds that
    // are not handed on and audio without samples. *videoTime gets a video
    // frame's time (kind 2 only).
    static bool FrameToStream(const _PWTFRAMEDATA &frame, bool syncPlayback, Devport3Frame &out,
                              QDateTime *videoTime);

    // State the host's calls leave behind.
    QDateTime GetResumeTime() const;
    bool IsSecondStream() const { return m_secondStream.load(); }
    int GetStreamType() const { return m_streamType.load(); }
    int GetViewLayout() const { return m_viewLayout.load(); }
    bool IsDstOverlap() const { return m_dstOverlap.load(); }
    bool IsPlayingForward() const { return m_playingForward.load(); }
    int GetCurrentOverlapId() const { return m_currentOverlapId.load(); }

private:
    void Withdraw() override;
    void SetSecondStreamNotifying(bool on);
    pwt::DateTime StartTime(const char *label);
    // The local wall clock of the DVR's daylight-saving end in year, an
    // hour earlier: the start of the hour that repeats; null when unknown.
    QDateTime RepeatedHour(int year) const;
    void OnRecordRange(const uint8_t *payload, size_t length);
    void OnRecordMap(int command, const void *data, size_t length);

    Clock m_clock;
    std::unique_ptr<CPwtSearchUIThread> m_ui;
    std::shared_ptr<CPwtSearchCmdManager> m_session;

    // The play position: written by the frame callback on I/O threads and
    // by DoPlayback on the host's.
    mutable std::mutex m_timeMutex;
    QDateTime m_resumeTime;
    QDateTime m_seekTime;
    bool m_seekPending = false;

    std::atomic<bool> m_stopReported{false};
    std::atomic<bool> m_playingForward{true};
    std::atomic<int> m_streamType{2};
    std::atomic<bool> m_secondStream{false};
    std::atomic<int> m_viewLayout{16};
    std::atomic<bool> m_syncPlayback{false};
    std::atomic<bool> m_dstOverlap{false};
    std::atomic<int64_t> m_dstOverlapStart{0};
    std::atomic<int64_t> m_dstEnd{0};
    std::atomic<qint64> m_lastHourRequest{0};
    std::atomic<int> m_currentOverlapId{-1};

    // The reply tables: a plain mutex, non-recursive.
    std::mutex m_tableMutex;
    uint8_t m_overlapTable[kOverlapTableSize] = {};
    uint8_t m_calendarTable[kCalendarTableSize] = {};
    uint8_t m_dayTable[kDayTableSize] = {};
    std::unique_ptr<uint8_t[]> m_minuteTable;

    // The last export size, -1 while unknown; code 73 points at it. Host
    // thread only.
    int64_t m_exportSize = -1;

    // The request date that the session forgets on a drop; nothing reads it.
    std::mutex m_dateMutex;
    int m_cachedRequestDate[6] = {};
};

} // namespace devport3
