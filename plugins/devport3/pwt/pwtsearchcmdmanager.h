// The search and playback session: one PWT connection that becomes ready
// after the device information and, when the DVR wants it, a second login;
// it asks for record information and record maps, runs paged event, POS and
// video-analytics searches, and plays recordings back to the owner's frame
// callback.
#pragma once

#include "pwtconnection.h"


#include <atomic>
#include <condition_variable>
#include <list>
#include <mutex>
#include <vector>

namespace devport3 {

// The notify callback: record information (codes 33, 48, 51, 53, 89) gets
// the reply's payload, record maps (90, 91, 92) a PwtRecordMapRequest; valid
// only during the call.
typedef void (*PwtSearchNotifyCallback)(void *data, int code, void *owner);

// One outstanding record-map request; the payload is set just before the
// callback and valid only during it.
struct PwtRecordMapRequest {
    uint32_t requestId = 0;
    int64_t requestTime = 0;  // the requested date and time as UTC, seconds since 1970
    uint32_t range = 0;
    const uint8_t *payload = nullptr;
};

// One search's results as the owner copies them.
struct PwtSearchResults {
    uint32_t count = 0;      // records held
    uint32_t total = 0;      // results of the whole search
    uint32_t stored = 0;     // the word before the count (event and analytics replies)
    std::vector<uint8_t> records;
};

class CPwtSearchCmdManager : public CPwtConnection {
public:
    static constexpr uint32_t kSessionCode = 127;
    static constexpr size_t kEventRecord = 96;
    static constexpr size_t kPosRecord = 304;
    static constexpr uint32_t kFirstPage = 30;
    static constexpr size_t kMaxVaTypes = 100;
    static constexpr size_t kKeywordBytes = 256;
    static constexpr size_t kTextRequest = 360;

    enum Command : uint32_t {
        kChangeChannels = 0,
        kSpeedStep = 8,
        kBackward = 9,
        kStop = 10,
        kPlay = 12,
        kStartPlayback = 14,
        kCalendar = 33,
        kOverlap = 48,
        kDayInfo = 51,
        kHourInfo24 = 53,
        kStepForward = 58,
        kStepBackward = 59,
        kExportSize = 62,
        kEventCount = 67,
        kEventSearch = 68,
        kPreview = 69,
        kPause = 70,
        kPlayOrvalite = 71,
        kDeviceInfo = 72,
        kTextSearch = 73,
        kStartPlayback1 = 83,
        kStartPlayback2 = 84,
        kPreview1 = 85,
        kPreview2 = 86,
        kRecRange = 89,
        kRecMinute = 90,
        kRecHour = 91,
        kRec1Day = 92,
        kThumbnail = 93,
        kForwardSpeed = 94,
        kBackwardSpeed = 95,
        kVaSearch = 101,
        kSecondLoginQuery = 107,
        kSecondLogin = 108,
    };

    static std::shared_ptr<CPwtSearchCmdManager> Create();
    ~CPwtSearchCmdManager() override;

    bool Connect(const QString &address, uint16_t port, const QByteArray &user, const QByteArray &password);
    // Resets every field of the session; notify sends code 2.
    void Disconnect(bool notify);
    // The owner gets both callbacks and the notifications; null withdraws it.
    void SetNotifyCallback(PwtSearchNotifyCallback callback, IPwtSearchOwner *owner);
    void SetStreamCallback(PwtFrameCallback callback, IPwtSearchOwner *owner);

    bool IsReady() const { return GetState() == kLoggedIn; }
    void SetChannelMask(uint32_t mask) { m_playMask.store(mask); }
    uint32_t GetChannelMask() const { return m_playMask.load(); }
    uint32_t GetPermittedMask() const { return m_permittedMask.load(); }
    void SetSpeed(float speed);
    float GetSpeed() const { return m_speed.load(); }

    bool ChangeChannels(uint32_t mask);
    bool StartPlayback(const pwt::DateTime &at, uint32_t overlapId);
    bool RequestChannelPreview(const pwt::DateTime &at, uint32_t overlapId);
    bool SendControl(uint32_t command);
    bool SendControlValue(uint32_t command, uint32_t value);

    void SetADUPLoginInfo(const QByteArray &user, const QByteArray &password);
    void SendADUPLogin(const QByteArray &user, const QByteArray &password);
    bool RequestDeviceInfo();
    void QueryADUPLogin();

    // Stop and pause replies: a count taken before the request, then a wait
    // until it has grown, so a reply that beats the wait still ends it.
    uint32_t GetControlReplyCount();
    bool WaitControlReply(uint32_t since, int ms);
    // Waits for the next stop or pause reply.
    bool WaitSignal(int ms);
    void WakeWaiter();
    void SetReplyArrived() { CPwtConnection::SetReplyArrived(); }
    void ClearReplyArrived() { CPwtConnection::ClearReplyArrived(); }

    bool IsPlayPause() const { return m_playPause.load(); }
    bool IsO2Interface() const { return m_o2.load(); }
    bool IsDualRecording() const { return m_dualRecording.load(); }
    // "EVENT_SEARCH=Y" (event and analytics searches) and "POS_SEARCH=Y".
    bool IsEventSearch() const { return m_eventSearch.load(); }
    bool IsPosSearch() const { return m_posSearch.load(); }
    bool IsSyncPlayback() const { return m_syncPlayback.load(); }
    bool HasScrambledFrames() const { return m_scrambledFrames.load(); }
    // Month, day and hour of the DVR's daylight-saving end; zero when absent.
    void GetDstEnd(uint8_t out[3]) const;
    int64_t GetTimeZoneOffset() const { return m_tzOffset.load(); }
    bool IsPausePending() const { return m_pausePending.load(); }
    // Whether the host chose the overlapped section of a repeated hour.
    void SetUseOverlappedSection(bool on) { m_useOverlapped.store(on); }
    bool IsUseOverlappedSection() const { return m_useOverlapped.load(); }
    // The payload bytes the notify callback gets for a reply (a record-map
    // reply's block behind PwtRecordMapRequest::payload); 0 for others.
    static size_t ReplyPayloadLength(int command);
    uint32_t GetPauseSequence() const { return m_pauseSequence.load(); }

    // Record information and record maps.
    bool RequestCalendarInfo(const pwt::DateTime &at, uint8_t option, uint32_t overlapId);
    bool RequestOverlapInfo(const pwt::DateTime &at);
    bool RequestDayInfo(const pwt::DateTime &at, uint32_t overlapId);
    bool Request24HourInfo(const pwt::DateTime &at, uint32_t overlapId);
    bool RequestRecRange();
    bool RequestRecMinuteInfo(const pwt::DateTime &at, uint32_t range);
    bool RequestRecHourInfo(const pwt::DateTime &at, uint32_t range);
    bool RequestRec1DayInfo(const pwt::DateTime &at, uint32_t range);

    // Paged searches: a first page, then further pages by index.
    bool SearchEvents(uint32_t channelMask, uint32_t kindMask, const pwt::DateTime &start, const pwt::DateTime &end,
                      bool useStartDst, bool useEndDst, uint32_t overlapId);
    bool SearchEventsNext(uint32_t channelMask, uint32_t kindMask, int startIndex, int endIndex,
                          const pwt::DateTime &start, const pwt::DateTime &end, bool useStartDst, bool useEndDst,
                          uint32_t overlapId);
    bool SearchText(uint32_t channelMask, const pwt::DateTime &start, const pwt::DateTime &end, bool useStartDst,
                    bool useEndDst, uint32_t overlapId, const QString &parameter, int maxCount);
    bool SearchTextNext(uint32_t channelMask, int startIndex, int endIndex, const pwt::DateTime &start,
                        const pwt::DateTime &end, bool useStartDst, bool useEndDst, uint32_t overlapId,
                        const QString &parameter, int maxCount);
    bool SearchVaEvents(uint32_t channelMask, const std::vector<int32_t> &types, const pwt::DateTime &start,
                        const pwt::DateTime &end, bool useStartDst, bool useEndDst, uint32_t overlapId);
    bool SearchVaEventsNext(uint32_t channelMask, const std::vector<int32_t> &types, int startIndex, int endIndex,
                            const pwt::DateTime &start, const pwt::DateTime &end, bool useStartDst, bool useEndDst,
                            uint32_t overlapId);
    bool RequestThumbnail(int channel, const pwt::DateTime &at, int extra1, int extra2, int extra3);
    bool CalcExportDataSize(const pwt::DateTime &start, const pwt::DateTime &end, uint32_t channelMask,
                            uint32_t overlapId);

    uint32_t GetEventCount() const;
    uint32_t GetTextResultCount() const;
    uint32_t GetVaEventCount() const;
    // Copies taken under the result lock.
    PwtSearchResults GetEventResults() const;
    PwtSearchResults GetTextResults() const;
    PwtSearchResults GetVaResults() const;

    // The first-request bytes: set by a first page, cleared by the facade
    // after a further-page call that the first page answered.
    // The last search reply claimed more results than the host can count or
    // this session can hold: the reply flag is set and the search fails.
    bool IsReplyRefused() const { return m_replyRefused.load(); }
    bool IsEventFirstRequest() const { return m_eventPaging.firstRequest.load(); }
    void ClearEventFirstRequest() { m_eventPaging.firstRequest.store(false); }
    bool IsTextFirstRequest() const { return m_textPaging.firstRequest.load(); }
    void ClearTextFirstRequest() { m_textPaging.firstRequest.store(false); }
    bool IsVaFirstRequest() const { return m_vaPaging.firstRequest.load(); }
    void ClearVaFirstRequest() { m_vaPaging.firstRequest.store(false); }

    // The 284-byte text block of a text search (from byte 76 of record): the
    // keyword and the two values of "Keyword=...,CaseSensitive=d,WholeWord=d",
    // then the page fields.
    static void FillTextBlock(uint8_t *record, const QString &parameter, bool firstPage, int startIndex,
                              int maxCount);
    static int64_t UtcSeconds(const pwt::DateTime &at);

protected:
    int64_t HandleRecord(uint8_t *record, size_t available, uint32_t kind) override;
    void OnLoggedIn(const uint8_t *reply, const pwt::LoginReply &parsed) override;
    void OnConnectWhileActive(int state) override;
    bool ReportsDrop() const override;
    void ClearPendingFlags() override;

private:
    struct Paging {
        std::atomic<bool> firstPage{false};
        std::atomic<bool> firstRequest{false};
        uint32_t asked = kFirstPage;  // records a further page may hold; under the result lock
    };

    CPwtSearchCmdManager();
    bool Send(std::vector<uint8_t> record, bool expectsReply);
    bool Refuse();  // not ready: sets the reply flag, false
    void RefuseReply();
    // Counts the host reads as an int, where -1 means "no event search".
    static constexpr uint32_t kMaxResultCount = 0x7FFFFFFFu;
    bool Playback(uint32_t plain, uint32_t first, uint32_t second, const pwt::DateTime &at, uint32_t overlapId);
    bool RecordMap(uint32_t command, const pwt::DateTime &at, uint32_t range, bool withHour, bool withMinute,
                   std::atomic<uint32_t> &lastId);
    std::vector<uint8_t> EventRequest(uint32_t command, uint32_t channelMask, uint32_t mask,
                                      const pwt::DateTime &start, const pwt::DateTime &end, bool useStartDst,
                                      bool useEndDst, uint32_t overlapId, size_t extra);
    std::vector<uint8_t> VaRequest(uint32_t channelMask, const std::vector<int32_t> &types, int startIndex,
                                   int endIndex, const pwt::DateTime &start, const pwt::DateTime &end,
                                   bool useStartDst, bool useEndDst, uint32_t overlapId, bool firstPage);
    bool FurtherPage(Paging &paging, uint32_t asked);
    void ResetSession();
    void ForgetSearchState();

    int64_t OnVideo(uint8_t *record, size_t available, uint32_t kind);
    int64_t OnAudio(uint8_t *record, size_t available);
    int64_t OnControl(uint8_t *record, size_t available);
    int64_t OnControlReply(const uint8_t *record, bool pause);
    int64_t OnDeviceInfo(const uint8_t *record, size_t available);
    int64_t OnInfo(uint8_t *record, size_t available, uint32_t command, size_t length);
    int64_t OnRecordMap(uint8_t *record, size_t available, uint32_t command, size_t length);
    int64_t OnResults(const uint8_t *record, size_t available, Paging &paging, PwtSearchResults &results,
                      size_t fixed, size_t recordSize, const char *countText);
    void DeliverFrame(uint32_t channel, bool held);
    void ReadDstWindow(const QByteArray &part);
    void CallNotify(void *data, int code);

    // Guarded by the receive lock.
    PwtSearchNotifyCallback m_notify = nullptr;
    PwtFrameCallback m_frameCallback = nullptr;
    IPwtSearchOwner *m_searchOwner = nullptr;
    _PWTFRAMEDATA m_frame{};
    uint8_t m_dstEnd[3] = {0, 0, 0};

    std::atomic<uint32_t> m_playMask{0};
    std::atomic<uint32_t> m_permittedMask{0xFFFFFFFFu};
    std::atomic<uint32_t> m_lastRequestedMask{0};
    std::atomic<float> m_speed{1.0f};
    std::atomic<bool> m_playPause{false};
    std::atomic<bool> m_o2{false};
    std::atomic<bool> m_dualRecording{false};
    std::atomic<bool> m_eventSearch{false};
    std::atomic<bool> m_posSearch{false};
    std::atomic<bool> m_syncPlayback{false};
    std::atomic<bool> m_scrambledFrames{false};
    std::atomic<uint32_t> m_pauseSequence{0};
    std::atomic<bool> m_pausePending{false};
    std::atomic<int64_t> m_tzOffset{0};
    std::atomic<bool> m_useOverlapped{false};

    std::atomic<bool> m_calendarPending{false};
    std::atomic<bool> m_dayPending{false};
    std::atomic<bool> m_hour24Pending{false};
    std::atomic<bool> m_overlapPending{false};
    std::atomic<bool> m_rangePending{false};
    std::atomic<uint32_t> m_requestId{0};
    std::atomic<uint32_t> m_lastRangeId{0};
    std::atomic<uint32_t> m_lastMinuteId{0};
    std::atomic<uint32_t> m_lastHourId{0};
    std::atomic<uint32_t> m_lastDayId{0};

    std::atomic<bool> m_replyRefused{false};
    Paging m_eventPaging;
    Paging m_textPaging;
    Paging m_vaPaging;

    // The pending record maps and the results, for both threads.
    mutable std::mutex m_resultMutex;
    std::list<PwtRecordMapRequest> m_pendingMaps;
    PwtSearchResults m_events;
    PwtSearchResults m_texts;
    PwtSearchResults m_vaEvents;
    int64_t m_exportSize = 0;

    // The second login: its own lock, so an owner may give it from inside
    // its code-9 notification.
    std::mutex m_secondMutex;
    QByteArray m_secondUser;
    QByteArray m_secondPassword;

    // Standard locks, which ThreadSanitizer sees (Qt's are not built for it).
    std::mutex m_waitMutex;
    std::condition_variable m_waitCondition;
    uint32_t m_controlReplies = 0;  // under m_waitMutex
};

} // namespace devport3
