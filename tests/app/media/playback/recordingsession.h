// A device session as the playback engine sees it, recording every call in
// one log with the control manager's messages, so a test reads the whole
// sequence a command caused.
#pragma once

#include <media/pbmanage.h>
#include <media/playbacksession.h>

#include <common/messagesender.h>

#include <QStringList>

#include <mutex>

// Playback commands return true whether or not a search is open, so tests judge the caller by the
// log, not by refusals. Only ConnectSearch can be made to fail. Query methods log first, then hand
// back the answers set in the public fields.
class RecordingSession : public IPlaybackSession
{
public:
    // Search state and answers the test sets.
    bool searchOpen = false;
    // Also becomes searchOpen on the next ConnectSearch, so false simulates a refused connection.
    bool connectResult = true;
    // Shared by the event, VA and POS counts; it is independent of the size of eventsAnswer, so a
    // test that needs them to agree must set both.
    int countAnswer = 0;
    QList<PB_EVENT_ITEM> eventsAnswer;

    CMessageSender sender;

    // Takes the mutex, which is not recursive, so it must not be called with m_mutex held.
    void log(const QString &entry)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_log.append(entry);
    }
    // Empties the log as it returns it, so the next call shows only what happened since. The swap
    // happens under the lock, so an entry logged meanwhile lands either in this result or in the
    // next.
    QStringList take()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        QStringList out;
        out.swap(m_log);
        return out;
    }
    // Returns a copy and leaves the log in place, for checking progress before a final take().
    QStringList peek()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_log;
    }

    // Logs the manager's messages as "M<code>" in the same list.
    void watch(CPBManage &control) { control.RegisterHandler(&RecordingSession::onControl, this); }

    // The sender belongs to this object, so the pointer is valid only as long as the session.
    CMessageSender *GetMessageSender() override { return &sender; }
    bool ConnectSearch(CPBManage *, PDISearchMessageCallback *, const QDateTime &, int mode, int media,
                       int channel) override
    {
        // The start time is not logged; a test can check mode, media and channel only.
        log(QStringLiteral("ConnectSearch(%1,%2,%3)").arg(mode).arg(media).arg(channel));
        // A refused connection also clears a search that was open before.
        searchOpen = connectResult;
        return connectResult;
    }
    bool IsSearchOpen() override { return searchOpen; }
    void DisconnectSearch() override
    {
        log(QStringLiteral("DisconnectSearch"));
        searchOpen = false;
    }
    // Leaves searchOpen as it is; only DisconnectSearch closes the search.
    void CloseAllSearchStreams() override { log(QStringLiteral("CloseAllSearchStreams")); }
    bool PlayAt(int y, int mo, int d, int h, int mi, int s, int channel) override
    {
        // Numbers are not zero-padded: 1 March 2024, noon, on channel 2 is logged as
        // "PlayAt(2024-3-1 12:0:0,2)".
        log(QStringLiteral("PlayAt(%1-%2-%3 %4:%5:%6,%7)").arg(y).arg(mo).arg(d).arg(h).arg(mi).arg(s).arg(channel));
        return true;
    }
    bool PlayForward(int speed) override { return call(QStringLiteral("PlayForward(%1)").arg(speed)); }
    bool PlayBackward(int speed) override { return call(QStringLiteral("PlayBackward(%1)").arg(speed)); }
    bool Play(int speed, bool forward) override
    {
        return call(QStringLiteral("Play(%1,%2)").arg(speed).arg(forward ? "fwd" : "back"));
    }
    bool StepForward() override { return call(QStringLiteral("StepForward")); }
    bool StepBackward() override { return call(QStringLiteral("StepBackward")); }
    bool PlaybackType5() override { return call(QStringLiteral("PlaybackType5")); }
    bool PlaybackType6() override { return call(QStringLiteral("PlaybackType6")); }
    bool StopPlayback(int value) override { return call(QStringLiteral("StopPlayback(%1)").arg(value)); }
    bool ResumePlayback() override { return call(QStringLiteral("ResumePlayback")); }
    // The flag is logged as 1 or 0, not as true or false.
    void SetResumePending(bool pending) override { log(QStringLiteral("SetResumePending(%1)").arg(pending)); }

    bool GetEventCount(const PB_SEARCH_QUERY &, int channel, int *count) override
    {
        log(QStringLiteral("GetEventCount(%1)").arg(channel));
        *count = countAnswer;
        return true;
    }
    // Results are appended, not replaced, so a caller that reuses its list sees the earlier items
    // followed by these.
    bool SearchEvents(const PB_SEARCH_QUERY &, int channel, QList<PB_EVENT_ITEM> *results) override
    {
        log(QStringLiteral("SearchEvents(%1)").arg(channel));
        *results += eventsAnswer;
        return true;
    }
    bool GetVAEventCount(const PB_SEARCH_QUERY &, int channel, int *count) override
    {
        log(QStringLiteral("GetVAEventCount(%1)").arg(channel));
        *count = countAnswer;
        return true;
    }
    bool SearchVAEvents(const PB_SEARCH_QUERY &, int channel, QList<PB_EVENT_ITEM> *results) override
    {
        log(QStringLiteral("SearchVAEvents(%1)").arg(channel));
        *results += eventsAnswer;
        return true;
    }
    bool GetPOSEventCount(const PB_SEARCH_QUERY &, int *count) override
    {
        log(QStringLiteral("GetPOSEventCount"));
        *count = countAnswer;
        return true;
    }
    bool SearchPOSEvents(const PB_SEARCH_QUERY &, QList<PB_EVENT_ITEM> *results) override
    {
        log(QStringLiteral("SearchPOSEvents"));
        *results += eventsAnswer;
        return true;
    }
    quint64 CalcExportDataSize(const QList<int> &channels, const QDateTime &, const QDateTime &, bool, bool, int,
                               bool, int, bool) override
    {
        // Only the number of channels is logged, and the size is a fixed 4096 whatever the range
        // or options.
        log(QStringLiteral("CalcExportDataSize(%1)").arg(channels.size()));
        return 4096;
    }
    bool GetOverlappedInfo(const QDateTime &, QList<int> *ids) override
    {
        log(QStringLiteral("GetOverlappedInfo"));
        *ids = {3, 1};
        return true;
    }
    bool GetRecordRange() override { return call(QStringLiteral("GetRecordRange")); }
    bool GetMinuteRecordStatus(const QDateTime &, int hours) override
    {
        return call(QStringLiteral("GetMinuteRecordStatus(%1)").arg(hours));
    }
    bool GetHalfHourRecordStatus(const QDateTime &, int hours) override
    {
        return call(QStringLiteral("GetHalfHourRecordStatus(%1)").arg(hours));
    }
    bool GetDayRecordStatus(const QDateTime &, int days) override
    {
        return call(QStringLiteral("GetDayRecordStatus(%1)").arg(days));
    }
    bool GetThumbnails(int channel, const QDateTime &start, int interval, int count) override
    {
        // Arguments are separated by a comma and a space here, while the other entries use a bare
        // comma; expected strings must match that.
        return call(QStringLiteral("GetThumbnails(%1, %2, %3, %4)")
                        .arg(channel)
                        .arg(start.toString(Qt::ISODate))
                        .arg(interval)
                        .arg(count));
    }

private:
    // Common path for commands whose only effect is a log entry and a success result.
    bool call(const QString &entry)
    {
        log(entry);
        return true;
    }
    // Static because the handler is registered as a plain function with a user pointer. That
    // pointer is the session given in watch(), so the session must still exist whenever the
    // manager sends a message. The two message arguments are dropped; only the code is logged.
    static void onControl(int code, intptr_t, intptr_t, void *user)
    {
        static_cast<RecordingSession *>(user)->log(QStringLiteral("M%1").arg(code));
    }

    // Guards m_log alone; the public answer fields have no lock and should be set before calls
    // that may come from another thread.
    std::mutex m_mutex;
    QStringList m_log;
};
