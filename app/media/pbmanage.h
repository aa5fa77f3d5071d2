// The play state of one playback (state word, play time, direction, speed,
// selected channel), bound to one device session whose search side it
// drives, with the results of its event searches. Every change is announced
// to the registered handlers as a numbered message.
#pragma once

#include "playbacksession.h"

#include <common/messagesender.h>
#include <common/strlist.h>

#include <QDateTime>
#include <QList>
#include <QString>

#include <atomic>
#include <mutex>

class IDisplayPanel;

// One event, VA event or POS record found by a search.
struct PB_EVENT_ITEM
{
    int position = 0;
    QString kind;
    int channel = -1;
    QString channelKey;
    QString deviceName;
    QDateTime time;  // local wall-clock time tagged UTC
    int code = 0;
    QString value;
    QString detail;
    int level = 0;
    QString text1;
    QString text2;
};

// One entry of the search-filter list.
struct PB_FILTER_ITEM
{
    int id = 0;
    QString name;
    int value1 = 0;
    int value2 = 0;
    QString text;
    QString text2;
};

class CPBManage : public CMessageSender
{
public:
    // Messages, posted as Post(code, this, parameter): all at once on the
    // poster's thread but kMsgControlParameter.
    enum Message {
        kMsgPlayTime = 0,
        kMsgPlayState = 1,
        kMsgSpeed = 2,
        kMsgChannel = 3,
        kMsgDirection = 4,
        kMsgStep = 5,
        kMsgTimeJump = 6,
        kMsgControlParameter = 7,
        kMsgRecordInfoReset = 8,
        kMsgDestroyed = 9,
        kMsgSession = 10,
    };
    // The play-state word: the mode in the low 16 bits, the paused bit above.
    // Forward play is always mode 4 with direction 1, backward play mode 2
    // with direction 0.
    enum PlayState {
        kStopped = 0,
        kModeBackward = 2,
        kModeForward = 4,
        kPaused = 0x10000,
    };
    enum Direction { kBackward = 0, kForward = 1 };

    static int Mode(int word) { return word & 0xFFFF; }
    static bool IsPlayingWord(int word) { return word != 0 && !(word & kPaused); }
    static bool IsForwardMode(int word) { return Mode(word) == kModeForward; }
    static bool IsBackwardMode(int word) { return Mode(word) == kModeBackward; }

    explicit CPBManage(void *ownerContext = nullptr);
    ~CPBManage() override;

    // Binding.
    void SetSession(IPlaybackSession *session);
    IPlaybackSession *GetSession() const { return m_session; }
    void SetContext(IDisplayPanel *panel) { m_panel = panel; }
    IDisplayPanel *GetContext() const { return m_panel; }
    void *GetOwnerContext() const { return m_ownerContext; }
    // Handed to the session when a search is opened.
    void SetOwnerData(PDISearchMessageCallback *callback) { m_ownerData = callback; }

    // State.
    int GetPlayState() const;
    void SetPlayState(int word);
    void SetPaused(bool paused);
    bool IsPaused() const { return (GetPlayState() & kPaused) != 0; }
    bool IsStopped() const { return GetPlayState() == kStopped; }
    bool IsPlaying() const { return IsPlayingWord(GetPlayState()); }
    int GetDirection() const { return m_direction.load(); }
    void SetDirection(int direction);
    int GetSpeed() const { return m_speed.load(); }
    void SetSpeed(int speed);
    int GetChannel() const { return m_channel.load(); }
    void SetChannel(int channel);
    bool IsChannelChanging() const { return m_channelChanging; }
    // The overlapped section to play (-1 none): which of the two recordings
    // of an hour a daylight-saving change repeated; the session selects it
    // whenever it plays from a time.
    int GetOverlappedSection() const { return m_overlappedSection.load(); }
    void SetOverlappedSection(int section) { m_overlappedSection = section; }
    // Copied into each playback queue before it runs; nothing sets them yet.
    unsigned char GetSkipDecode() const { return m_skipDecode.load(); }
    int GetRunParameter() const { return m_runParameter.load(); }

    // Time.
    QDateTime GetPlayTime() const;
    // Stores a time the playback reached. Within the second nothing
    // changes; with filter, a time less than 60 s behind the play (or step)
    // direction of a running or paused playback is stored without kMsgPlayTime.
    void UpdatePlayTime(const QDateTime &time, bool filter);
    // A jump: plays on at the time (or opens the search there) with a session.
    void SetPlayTime(const QDateTime &time);
    void SetPlayTimeParts(int year, int month, int day, int hour, int minute, int second);

    // Commands; each does nothing and gives false without a session.
    bool OpenSearchAt(const QDateTime &time, int mode);
    bool PlayFrom(int speed);
    bool StartPlayback(int speed);
    bool PlayInDirection(int direction, int speed);
    bool ChangeSpeed(int speed);
    bool Pause(int value);
    bool Resume();
    bool StepNext();
    bool StepPrevious();
    bool PlaybackType5();
    bool PlaybackType6();
    void Close();
    void ResetRecordInfo();
    // Queued to the handlers as kMsgControlParameter, only with a session.
    void PostControlParameter(int value);

    // Searches, with the selected channel where the session takes one.
    int GetEventCount(const PB_SEARCH_QUERY &query);
    bool SearchEvents(const PB_SEARCH_QUERY &query);
    int GetVAEventCount(const PB_SEARCH_QUERY &query);
    bool SearchVAEvents(const PB_SEARCH_QUERY &query);
    // The count, or -1.
    int GetPOSEventCount(const PB_SEARCH_QUERY &query);
    bool SearchPOSEvents(const PB_SEARCH_QUERY &query);
    quint64 CalcExportDataSize(const QList<int> &channels, const QDateTime &start, const QDateTime &end,
                               bool startDst, bool endDst, int sectionId, bool includeViewer, int exportKind,
                               bool firstStream);
    bool GetOverlappedInfo(const QDateTime &time, QList<int> *sectionIds);
    // Record-status requests to the session; false without a session or
    // while its search is not open. The answers reach the search callback.
    bool RequestRecordStatus();
    bool RequestRecInfo1Min(const QDateTime &start, int hours);
    bool RequestRecInfo30Min(const QDateTime &start, int hours);
    bool RequestRecInfo1Day(const QDateTime &start, int days);
    // Asks the session for count key frames of channel from start on,
    // interval seconds apart; they reach the search callback. False
    // without a session.
    bool RequestThumbnails(int channel, const QDateTime &start, int interval, int count);

    // Results: appended to list; the number appended. A range keeps to the
    // results there are.
    int GetEventResults(QList<PB_EVENT_ITEM> &list) const;
    int GetEventResultsRange(QList<PB_EVENT_ITEM> &list, int first, int last) const;
    int GetVAEventResults(QList<PB_EVENT_ITEM> &list) const;
    int GetVAEventResultsRange(QList<PB_EVENT_ITEM> &list, int first, int last) const;
    int GetPOSEventResults(QList<PB_EVENT_ITEM> &list) const;
    int GetPOSEventResultsRange(QList<PB_EVENT_ITEM> &list, int first, int last) const;
    int GetStoredEventCount() const { return m_eventCount; }
    int GetStoredVAEventCount() const { return m_vaEventCount; }
    void SetSearchFilters(const QList<PB_FILTER_ITEM> &filters) { m_filters = filters; }
    // The id of the first filter entry with that name and text; -1 when none.
    int FindFilterId(const QString &name, const QString &text) const;

    // Record information, read by position.
    unsigned char GetRecordInfoFlag(int index) const;
    const CBitArray &GetMonthMap() const { return m_months; }
    const CBitArray &GetDayMap() const { return m_days; }
    const CBitArray &GetHourMap() const { return m_hours; }
    const CBitArray &GetMinuteMap() const { return m_minutes; }
    const CBitArray &GetSecondMap() const { return m_seconds; }

    static QString GetVAEventTypeText(int code);
    static QString GetEventTypeText(unsigned int code, int level, const QString &value);
    // The single-bit event code of a search list index 0..29; 0 for others.
    static unsigned int EventTypeBit(int index);

private:
    using CountCall = bool (IPlaybackSession::*)(const PB_SEARCH_QUERY &, int, int *);
    using SearchCall = bool (IPlaybackSession::*)(const PB_SEARCH_QUERY &, int, QList<PB_EVENT_ITEM> *);

    static void OnSessionMessage(int code, intptr_t param, void *user);
    int CountWith(CountCall count, const PB_SEARCH_QUERY &query, int *stored);
    bool SearchWith(SearchCall search, const PB_SEARCH_QUERY &query, QList<PB_EVENT_ITEM> *results);
    void PostMessage(int code, intptr_t param = 0, bool async = false);
    bool Step(bool forward);
    static int GetRange(const QList<PB_EVENT_ITEM> &from, QList<PB_EVENT_ITEM> &to, int first, int last);

    unsigned char m_recordInfo[4] = {};
    CBitArray m_months;
    CBitArray m_days;
    CBitArray m_hours;
    CBitArray m_minutes;
    CBitArray m_seconds;
    QList<PB_FILTER_ITEM> m_filters;
    QList<PB_EVENT_ITEM> m_eventResults;
    QList<PB_EVENT_ITEM> m_vaResults;
    QList<PB_EVENT_ITEM> m_posResults;
    int m_eventCount = 0;
    int m_vaEventCount = 0;
    std::atomic<int> m_channel{-1};
    bool m_channelChanging = false;
    std::atomic<int> m_overlappedSection{-1};
    mutable std::mutex m_timeMutex;
    QDateTime m_playTime;
    // The playback streams read these on their own threads.
    std::atomic<int> m_speed{1};
    std::atomic<int> m_direction{kBackward};
    std::atomic<unsigned char> m_skipDecode{0};
    std::atomic<int> m_runParameter{0};
    mutable std::mutex m_stateMutex;
    int m_state = kStopped;
    void *m_ownerContext = nullptr;
    IDisplayPanel *m_panel = nullptr;
    IPlaybackSession *m_session = nullptr;
    PDISearchMessageCallback *m_ownerData = nullptr;
};
