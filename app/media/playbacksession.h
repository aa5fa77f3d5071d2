// What a playback asks of the device session that plays it: the search
// session's playback commands, its event searches, and the sender on which
// the session reports its search state. The session manager implements it;
// the playback engine sits below the session core and reaches it only here.
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

class CMessageSender;
class CPBManage;
class PDISearchMessageCallback;
struct PB_EVENT_ITEM;

// One event, VA or POS search: channels as device keys (none: the channels
// the playback shows), the kinds wanted and the time range.
struct PB_SEARCH_QUERY
{
    QStringList channelKeys;
    QList<int> eventTypes;
    QDateTime start;
    QDateTime end;
    bool startDst = false;
    bool endDst = false;
    // The result rows wanted, for the searches that page.
    int firstIndex = 0;
    int lastIndex = 0;
    // POS text filter.
    QString keyword;
    bool caseSensitive = false;
    bool wholeWord = false;
};

class IPlaybackSession
{
public:
    // The sender on which the session posts its search messages: 0 the
    // search stream opened, 1 it closed, 2 the device stopped sending.
    virtual CMessageSender *GetMessageSender() = 0;

    // Connects the search side and opens the playback streams at time;
    // mode 1 then plays forward, 2 backward, 0 leaves it paused.
    virtual bool ConnectSearch(CPBManage *control, PDISearchMessageCallback *callback, const QDateTime &time,
                               int mode, int mediaSelector, int channel) = 0;
    virtual bool IsSearchOpen() = 0;
    virtual void DisconnectSearch() = 0;
    // Closes every playback stream of the search session.
    virtual void CloseAllSearchStreams() = 0;

    virtual bool PlayAt(int year, int month, int day, int hour, int minute, int second, int channel) = 0;
    virtual bool PlayForward(int speed) = 0;
    virtual bool PlayBackward(int speed) = 0;
    virtual bool Play(int speed, bool forward) = 0;
    virtual bool StepForward() = 0;
    virtual bool StepBackward() = 0;
    // Seeks to the first or the last recording.
    virtual bool PlaybackType5() = 0;
    virtual bool PlaybackType6() = 0;
    // Asks the device to stop sending at the current play time.
    virtual bool StopPlayback(int value) = 0;
    // Plays on in the direction of the play state, at the current speed.
    virtual bool ResumePlayback() = 0;
    // Set by flow control just before it asks the session to resume.
    virtual void SetResumePending(bool pending) = 0;

    virtual bool GetEventCount(const PB_SEARCH_QUERY &query, int channel, int *count) = 0;
    // Appends the events found to results.
    virtual bool SearchEvents(const PB_SEARCH_QUERY &query, int channel, QList<PB_EVENT_ITEM> *results) = 0;
    virtual bool GetVAEventCount(const PB_SEARCH_QUERY &query, int channel, int *count) = 0;
    virtual bool SearchVAEvents(const PB_SEARCH_QUERY &query, int channel, QList<PB_EVENT_ITEM> *results) = 0;
    virtual bool GetPOSEventCount(const PB_SEARCH_QUERY &query, int *count) = 0;
    virtual bool SearchPOSEvents(const PB_SEARCH_QUERY &query, QList<PB_EVENT_ITEM> *results) = 0;
    virtual quint64 CalcExportDataSize(const QList<int> &channels, const QDateTime &start, const QDateTime &end,
                                       bool startDst, bool endDst, int sectionId, bool includeViewer,
                                       int exportKind, bool firstStream) = 0;
    // The overlapped recording sections at time.
    virtual bool GetOverlappedInfo(const QDateTime &time, QList<int> *sectionIds) = 0;
    // Where recordings are, asked of the device; the answers reach the
    // search callback. False while the search is not open.
    virtual bool GetRecordRange() = 0;
    virtual bool GetMinuteRecordStatus(const QDateTime &start, int hours) = 0;
    virtual bool GetHalfHourRecordStatus(const QDateTime &start, int hours) = 0;
    virtual bool GetDayRecordStatus(const QDateTime &start, int days) = 0;
    // Key frames of a channel for the timeline, interval seconds apart;
    // they reach the search callback. False while the search is not open.
    virtual bool GetThumbnails(int channel, const QDateTime &start, int interval, int count) = 0;

protected:
    ~IPlaybackSession() = default;
};
