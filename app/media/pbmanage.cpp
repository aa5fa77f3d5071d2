/*
 * Keeps the state of one playback and turns play, pause, step, seek and search requests into calls
 * on the bound session. A command typically updates direction, speed and state word through the
 * setters, which post a message when the value changed, and then calls the session; if the search
 * is not open yet, playing, stepping and seeking go through OpenSearchAt first. The session
 * reports back through OnSessionMessage, while UpdatePlayTime takes in the times that playback
 * reaches. State word and play time have a mutex each, released before a message is posted,
 * because handlers run on the posting thread and may read the same values. Search results stay in
 * member lists from which callers copy ranges.
 */
#include "pbmanage.h"

#include <QCoreApplication>
#include <QLocale>

#include <algorithm>

namespace {

constexpr int kMediaAll = 7;
constexpr qint64 kPlayTimeFilterSecs = 60;

// Record maps: months, days, hours and minutes start all set, seconds clear.
constexpr unsigned kMonthBits = 12;
constexpr unsigned kDayBits = 31;
constexpr unsigned kHourBits = 25;
constexpr unsigned kMinuteBits = 60;
constexpr unsigned kSecondBits = 60;

// Looks the text up at call time, so the tables can hold plain literals that QT_TRANSLATE_NOOP
// merely marks for extraction. The context must stay "CPBManage" in both places, or the lookup
// falls back to the source text.
QString Translated(const char *text) { return QCoreApplication::translate("CPBManage", text); }

struct EventTypeText {
    unsigned int code;
    const char *text;
    bool translated;
};

// Searched by exact code, not by bit test: a combination such as 3 (1 and 2 together) matches no
// row. Rows with translated false are shown as they stand in any language.
const EventTypeText kEventTypeTexts[] = {
    {0, QT_TRANSLATE_NOOP("CPBManage", "Unknown"), true},
    {1, QT_TRANSLATE_NOOP("CPBManage", "Video"), true},
    {2, QT_TRANSLATE_NOOP("CPBManage", "Audio"), true},
    {4, QT_TRANSLATE_NOOP("CPBManage", "Voice Recognition"), true},
    {8, QT_TRANSLATE_NOOP("CPBManage", "Text"), true},
    {16, QT_TRANSLATE_NOOP("CPBManage", "PTZ"), true},
    {32, "On Boot", false},
    {64, QT_TRANSLATE_NOOP("CPBManage", "Alarm"), true},
    {128, QT_TRANSLATE_NOOP("CPBManage", "Trigger"), true},
    {256, QT_TRANSLATE_NOOP("CPBManage", "Motion"), true},
    {512, QT_TRANSLATE_NOOP("CPBManage", "Video Loss"), true},
    {1024, "Network Loss", false},
    {2048, "VA Motion", false},
    {4096, "VA LineCount", false},
    {8192, "VA Exit", false},
    {0x4000, "VA Disappear", false},
    {0x8000, "VA Absent", false},
    {0x10000, "VA Tracking", false},
    {0x20000, "VA Cross", false},
    {0x40000, "VA Abandon", false},
    {0x80000, "VA Removal", false},
    {0x100000, "VA Enter", false},
    {0x200000, "VA Alarm", false},
    {0x400000, "VA Zone", false},
    {0x800000, "VA Zone", false},
    {0x1000000, "VA Rule", false},
    {0x2000000, "VA Scnchg", false},
    {0x4000000, "VA Unfoc", false},
    {0x8000000, "VA Tampering", false},
    {0x10000000, "VA Line", false},
    {0x20000000, "VA Area", false},
    {0x40000000, "VA Color", false},
};

// The top bit of the 32-bit code, too large for a signed int, so codes stay unsigned throughout.
// It has no row in the table above, because its text is built from the level and value.
constexpr unsigned int kMeasurementCode = 0x80000000u;

// The position in the array is the code, so entries can't be reordered or removed. The null at
// index 5 holds the place of a code without a text, which GetVAEventTypeText reports as unknown.
const char *const kVAEventTypeTexts[] = {
    QT_TRANSLATE_NOOP("CPBManage", "Alarm"),        QT_TRANSLATE_NOOP("CPBManage", "Motion"),
    QT_TRANSLATE_NOOP("CPBManage", "Video Loss"),   QT_TRANSLATE_NOOP("CPBManage", "Pin-Interest"),
    QT_TRANSLATE_NOOP("CPBManage", "Panic"),        nullptr,
    QT_TRANSLATE_NOOP("CPBManage", "Motion"),       QT_TRANSLATE_NOOP("CPBManage", "Line Detect"),
    QT_TRANSLATE_NOOP("CPBManage", "Field Detect"), QT_TRANSLATE_NOOP("CPBManage", "Absent"),
    QT_TRANSLATE_NOOP("CPBManage", "Loitering"),    QT_TRANSLATE_NOOP("CPBManage", "Tamper"),
    QT_TRANSLATE_NOOP("CPBManage", "Human Detect"), QT_TRANSLATE_NOOP("CPBManage", "Intrusion"),
};

// Indexed by position in the search list, which doesn't follow bit order: index 0 gives 64, index
// 3 gives 128 and index 19 gives 8. New entries belong at the end, so that existing indexes keep
// their meaning.
const unsigned int kEventTypeBits[] = {
    64,        256,        32,         128,        512,        1024,       2048,       0x10000,
    0x20000,   0x40000,    0x80000,    0x100000,   0x800000,   16,         0x400000,   0x1000000,
    0x2000000, 0x4000000,  0x200000,   8,          0x8000000,  0x10000000, 0x20000000, 0x40000000,
    0x80000000, 4096,      8192,       0x4000,     0x8000,     4,
};

// Gives the fewest digits that still read back as the same double. The default precision of six
// digits would turn 999.1234 into 999.123.
QString ShortestNumber(double value) { return QString::number(value, 'g', QLocale::FloatingPointShortest); }

} // namespace

CPBManage::CPBManage(void *ownerContext)
    : m_months(kMonthBits), m_days(kDayBits), m_hours(kHourBits), m_minutes(kMinuteBits),
      m_seconds(kSecondBits), m_ownerContext(ownerContext)
{
    QDateTime now = QDateTime::currentDateTime();
    // Playback times are local wall-clock values tagged UTC.
    now.setTimeSpec(Qt::UTC);
    m_playTime = now;
    ResetRecordInfo();
}

CPBManage::~CPBManage()
{
    // The handler goes first: it receives this object as a raw pointer, and the disconnect in
    // Close could otherwise report back into an object being destroyed.
    if (m_session && m_session->GetMessageSender())
        m_session->GetMessageSender()->UnregisterHandler(&CPBManage::OnSessionMessage, this);
    if (GetPlayState() != kStopped)
        Close();
    // Comes last, after the messages Close posts. Receivers can use the pointer in it to drop
    // their reference, but the object is already in its destructor.
    PostMessage(kMsgDestroyed);
}

void CPBManage::PostMessage(int code, intptr_t param, bool async)
{
    Post(code, reinterpret_cast<intptr_t>(this), param, async);
}

// ---------------------------------------------------------------- binding

void CPBManage::SetSession(IPlaybackSession *session)
{
    if (session == m_session)
        return;
    // The old sender has to be released before m_session is overwritten, since afterwards there is
    // no way to reach it. A null session is allowed and simply unbinds; play state and time are
    // left as they are.
    if (m_session && m_session->GetMessageSender())
        m_session->GetMessageSender()->UnregisterHandler(&CPBManage::OnSessionMessage, this);
    m_session = session;
    if (m_session && m_session->GetMessageSender())
        m_session->GetMessageSender()->RegisterHandler(&CPBManage::OnSessionMessage, this);
    PostMessage(kMsgSession);
}

// A static function, because the sender stores a plain function pointer; user carries the object
// given at registration. Code 0 moves a stopped playback to forward and paused (0x10004), and
// codes 1 and 2 pause one that isn't stopped. Other combinations change nothing.
void CPBManage::OnSessionMessage(int code, intptr_t, void *user)
{
    auto *self = static_cast<CPBManage *>(user);
    const int state = self->GetPlayState();
    if (code == 0 && state == kStopped)
        self->SetPlayState(kModeForward | kPaused);
    else if ((code == 1 || code == 2) && state != kStopped)
        self->SetPaused(true);
}

// ---------------------------------------------------------------- state

int CPBManage::GetPlayState() const
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    return m_state;
}

void CPBManage::SetPlayState(int word)
{
    {
        // The inner scope ends the lock before the post. A handler that calls GetPlayState on this
        // thread would otherwise deadlock, as std::mutex is not recursive.
        std::lock_guard<std::mutex> lock(m_stateMutex);
        if (m_state == word)
            return;
        m_state = word;
    }
    PostMessage(kMsgPlayState);
}

void CPBManage::SetPaused(bool paused)
{
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        // Touches the paused bit alone, so the mode survives a pause: 4 becomes 0x10004 and
        // returns to 4. Reading and writing happen under one lock, so a mode set by another thread
        // in between can't be lost.
        const int word = paused ? (m_state | kPaused) : (m_state & ~kPaused);
        if (word == m_state)
            return;
        m_state = word;
    }
    PostMessage(kMsgPlayState);
}

void CPBManage::SetDirection(int direction)
{
    // The exchange stores the value and returns the old one in a single step, so two threads
    // setting the same new direction cause one message, not two. SetSpeed and SetChannel rely on
    // the same pattern.
    if (m_direction.exchange(direction) != direction)
        PostMessage(kMsgDirection);
}

void CPBManage::SetSpeed(int speed)
{
    if (m_speed.exchange(speed) != speed)
        PostMessage(kMsgSpeed);
}

void CPBManage::SetChannel(int channel)
{
    if (m_channel.exchange(channel) == channel)
        return;
    // Raised just for the duration of the post, so handlers called from it can ask
    // IsChannelChanging and tell that they run inside a channel change.
    m_channelChanging = true;
    PostMessage(kMsgChannel);
    m_channelChanging = false;
}

// ---------------------------------------------------------------- time

QDateTime CPBManage::GetPlayTime() const
{
    std::lock_guard<std::mutex> lock(m_timeMutex);
    return m_playTime;
}

void CPBManage::UpdatePlayTime(const QDateTime &time, bool filter)
{
    {
        std::lock_guard<std::mutex> lock(m_timeMutex);
        // Compared in whole seconds, so the many frames of one second yield a single message. The
        // stored time keeps its earlier milliseconds in that case.
        if (time.toSecsSinceEpoch() == m_playTime.toSecsSinceEpoch())
            return;
        // GetPlayState takes the state mutex while the time mutex is held. Code that needs both
        // must lock in this order, time before state, or two threads can block each other.
        if (filter && GetPlayState() != kStopped) {
            // A frame from before a seek, or one the device repeats, is kept
            // but not announced as progress. Behind means against the
            // direction, which a step sets too.
            const qint64 ahead = m_playTime.secsTo(time);
            const bool forward = GetDirection() == kForward;
            // Playing forward at 12:00:30, a time of 12:00:10 gives ahead = -20 and is stored
            // silently, while 11:59:30 gives -60, fails the strict comparison and is announced.
            // Backward play mirrors the signs.
            const bool behind = (forward && ahead < 0 && -ahead < kPlayTimeFilterSecs) ||
                                (!forward && ahead > 0 && ahead < kPlayTimeFilterSecs);
            if (behind) {
                m_playTime = time;
                return;
            }
        }
        m_playTime = time;
    }
    PostMessage(kMsgPlayTime);
}

// Takes the clock digits as they are, whatever time zone the value is tagged with, and drops the
// milliseconds. The parts are tagged UTC again in SetPlayTimeParts.
void CPBManage::SetPlayTime(const QDateTime &time)
{
    const QDate date = time.date();
    const QTime clock = time.time();
    SetPlayTimeParts(date.year(), date.month(), date.day(), clock.hour(), clock.minute(), clock.second());
}

void CPBManage::SetPlayTimeParts(int year, int month, int day, int hour, int minute, int second)
{
    const QDateTime time(QDate(year, month, day), QTime(hour, minute, second), Qt::UTC);
    if (!m_session) {
        // Without a session there is nothing to seek, so this is treated like an ordinary time
        // update, with the filter applied.
        UpdatePlayTime(time, true);
        return;
    }
    // Unfiltered, because a jump of less than 60 seconds against the direction is intended here
    // and must be announced. The jump message follows even if the second didn't change, and both
    // go out before the session starts seeking.
    UpdatePlayTime(time, false);
    PostMessage(kMsgTimeJump);
    if (m_session->IsSearchOpen())
        m_session->PlayAt(year, month, day, hour, minute, second, GetChannel());
    else
        OpenSearchAt(GetPlayTime(), 0);
}

// ---------------------------------------------------------------- commands

bool CPBManage::OpenSearchAt(const QDateTime &time, int mode)
{
    if (!m_session)
        return false;
    // The direction follows the mode from the start, so the streams see
    // forward play as forward before the first packet arrives.
    if (mode == 1) {
        SetDirection(kForward);
        SetPlayState(kModeForward);
    } else if (mode == 2) {
        SetDirection(kBackward);
        SetPlayState(kModeBackward);
    }
    if (!m_session->ConnectSearch(this, m_ownerData, time, mode, kMediaAll, GetChannel())) {
        // Playing was already announced for modes 1 and 2, so a failure takes it back by pausing:
        // the word ends as 0x10004 or 0x10002, not as stopped.
        if (mode != 0)
            SetPaused(true);
        return false;
    }
    if (mode == 0) {
        SetDirection(kForward);
        SetPlayState(kModeForward | kPaused);
    }
    // Callers in this class pass GetPlayTime(), so this normally finds the same second and posts
    // nothing. It matters for a caller that opens at another time.
    UpdatePlayTime(time, true);
    return true;
}

bool CPBManage::PlayFrom(int speed)
{
    if (!m_session)
        return false;
    if (!m_session->IsSearchOpen()) {
        // The session starts playing at the manager's speed.
        SetSpeed(speed);
        return OpenSearchAt(GetPlayTime(), 1);
    }
    return PlayInDirection(kForward, speed);
}

// Plays backward in both cases: mode 2 if the search has to be opened, PlayBackward if it is open
// already. PlayFrom is the forward counterpart.
bool CPBManage::StartPlayback(int speed)
{
    if (!m_session)
        return false;
    if (!m_session->IsSearchOpen()) {
        SetSpeed(speed);
        return OpenSearchAt(GetPlayTime(), 2);
    }
    SetSpeed(speed);
    SetDirection(kBackward);
    SetPlayState(kModeBackward);
    return m_session->PlayBackward(speed);
}

// Expects an open search and doesn't open one itself. State and direction are set before the
// session call, so they stay changed even if that call returns false.
bool CPBManage::PlayInDirection(int direction, int speed)
{
    if (!m_session)
        return false;
    SetSpeed(speed);
    SetDirection(direction);
    if (direction == kForward) {
        SetPlayState(kModeForward);
        return m_session->PlayForward(speed);
    }
    SetPlayState(kModeBackward);
    return m_session->PlayBackward(speed);
}

bool CPBManage::ChangeSpeed(int speed)
{
    // Stored and announced even without a session, although the result is then false.
    SetSpeed(speed);
    if (!m_session)
        return false;
    // The mode test masks off the paused bit, so a paused forward playback (0x10004) still asks
    // for the forward direction. The state word itself is not changed here.
    return m_session->Play(speed, IsForwardMode(GetPlayState()));
}

bool CPBManage::Pause(int value)
{
    // Stopped and already paused both count as not playing, so a second Pause returns false and
    // doesn't reach the session again.
    if (!m_session || !IsPlaying())
        return false;
    SetPaused(true);
    return m_session->StopPlayback(value);
}

bool CPBManage::Resume()
{
    if (!m_session || !IsPaused())
        return false;
    SetPaused(false);
    return m_session->ResumePlayback();
}

bool CPBManage::Step(bool forward)
{
    if (!m_session)
        return false;
    if (m_session->IsSearchOpen()) {
        // Stepping starts from a standstill: running play is paused first, and a closed search is
        // opened in mode 0, which leaves it paused.
        if (IsPlaying())
            Pause(1);
    } else if (!OpenSearchAt(GetPlayTime(), 0)) {
        return false;
    }
    // Each step sets its own direction: next is forward, previous backward.
    SetDirection(forward ? kForward : kBackward);
    PostMessage(kMsgStep);
    return forward ? m_session->StepForward() : m_session->StepBackward();
}

bool CPBManage::StepNext()
{
    return Step(true);
}

bool CPBManage::StepPrevious()
{
    return Step(false);
}

bool CPBManage::PlaybackType5()
{
    return m_session && m_session->PlaybackType5();
}

bool CPBManage::PlaybackType6()
{
    return m_session && m_session->PlaybackType6();
}

// Returns to the stopped defaults: direction forward, no channel selected (-1), speed 1. Play
// time, search results and stored counts are kept, and without a session nothing is reset at all.
void CPBManage::Close()
{
    if (!m_session)
        return;
    m_session->DisconnectSearch();
    SetPlayState(kStopped);
    SetDirection(kForward);
    SetChannel(-1);
    m_session->CloseAllSearchStreams();
    ResetRecordInfo();
    SetSpeed(1);
}

void CPBManage::ResetRecordInfo()
{
    std::fill(std::begin(m_recordInfo), std::end(m_recordInfo), 0);
    m_months.Resize(kMonthBits);
    m_months.Fill(0xFF);
    m_days.Resize(kDayBits);
    m_days.Fill(0xFF);
    m_hours.Resize(kHourBits);
    m_hours.Fill(0xFF);
    m_minutes.Resize(kMinuteBits);
    m_minutes.Fill(0xFF);
    m_seconds.Resize(kSecondBits);
    m_seconds.Fill(0);
    PostMessage(kMsgRecordInfoReset, -1);
}

void CPBManage::PostControlParameter(int value)
{
    if (m_session)
        PostMessage(kMsgControlParameter, value, true);
}

unsigned char CPBManage::GetRecordInfoFlag(int index) const
{
    // An index outside 0..3 yields 0 instead of reading beyond the array.
    return index >= 0 && index < 4 ? m_recordInfo[index] : 0;
}

// ---------------------------------------------------------------- searches

int CPBManage::CountWith(CountCall count, const PB_SEARCH_QUERY &query, int *stored)
{
    int found = 0;
    if (!m_session || !(m_session->*count)(query, GetChannel(), &found))
        return 0;
    *stored = found;
    return found;
}

bool CPBManage::SearchWith(SearchCall search, const PB_SEARCH_QUERY &query, QList<PB_EVENT_ITEM> *results)
{
    if (!m_session)
        return false;
    // Cleared after the session check, so a call without a session keeps the previous results,
    // while a search that fails later has already discarded them.
    results->clear();
    return (m_session->*search)(query, GetChannel(), results);
}

int CPBManage::GetEventCount(const PB_SEARCH_QUERY &query)
{
    return CountWith(&IPlaybackSession::GetEventCount, query, &m_eventCount);
}

bool CPBManage::SearchEvents(const PB_SEARCH_QUERY &query)
{
    return SearchWith(&IPlaybackSession::SearchEvents, query, &m_eventResults);
}

int CPBManage::GetVAEventCount(const PB_SEARCH_QUERY &query)
{
    return CountWith(&IPlaybackSession::GetVAEventCount, query, &m_vaEventCount);
}

bool CPBManage::SearchVAEvents(const PB_SEARCH_QUERY &query)
{
    return SearchWith(&IPlaybackSession::SearchVAEvents, query, &m_vaResults);
}

int CPBManage::GetPOSEventCount(const PB_SEARCH_QUERY &query)
{
    int count = 0;
    // Here -1 separates a failure from a true count of 0. Unlike the other counts, it takes no
    // channel and is not stored.
    if (!m_session || !m_session->GetPOSEventCount(query, &count))
        return -1;
    return count;
}

bool CPBManage::SearchPOSEvents(const PB_SEARCH_QUERY &query)
{
    if (!m_session)
        return false;
    m_posResults.clear();
    // The session fills a local list, so m_posResults is empty during the search and not half
    // filled. Whatever was found is taken over even if the call reports failure.
    QList<PB_EVENT_ITEM> found;
    const bool ok = m_session->SearchPOSEvents(query, &found);
    m_posResults = found;
    return ok;
}

quint64 CPBManage::CalcExportDataSize(const QList<int> &channels, const QDateTime &start, const QDateTime &end,
                                      bool startDst, bool endDst, int sectionId, bool includeViewer,
                                      int exportKind, bool firstStream)
{
    if (!m_session)
        return 0;
    return m_session->CalcExportDataSize(channels, start, end, startDst, endDst, sectionId, includeViewer,
                                         exportKind, firstStream);
}

bool CPBManage::GetOverlappedInfo(const QDateTime &time, QList<int> *sectionIds)
{
    return m_session && sectionIds && m_session->GetOverlappedInfo(time, sectionIds);
}

bool CPBManage::RequestRecordStatus()
{
    // The order of the tests matters: the null check has to precede IsSearchOpen, and no request
    // is sent while the search is closed. The three RecInfo requests below follow the same chain.
    return m_session && m_session->IsSearchOpen() && m_session->GetRecordRange();
}

bool CPBManage::RequestRecInfo1Min(const QDateTime &start, int hours)
{
    return m_session && m_session->IsSearchOpen() && m_session->GetMinuteRecordStatus(start, hours);
}

bool CPBManage::RequestRecInfo30Min(const QDateTime &start, int hours)
{
    return m_session && m_session->IsSearchOpen() && m_session->GetHalfHourRecordStatus(start, hours);
}

bool CPBManage::RequestRecInfo1Day(const QDateTime &start, int days)
{
    return m_session && m_session->IsSearchOpen() && m_session->GetDayRecordStatus(start, days);
}

bool CPBManage::RequestThumbnails(int channel, const QDateTime &start, int interval, int count)
{
    return m_session && m_session->GetThumbnails(channel, start, interval, count);
}

int CPBManage::GetRange(const QList<PB_EVENT_ITEM> &from, QList<PB_EVENT_ITEM> &to, int first, int last)
{
    // Clamps to the existing items: with 5 results, -2 to 9 becomes 0 to 4 and returns 5. An empty
    // list makes last -1, so the loop doesn't run and the count is 0. The target is appended to,
    // not cleared.
    first = std::max(first, 0);
    last = std::min(last, from.size() - 1);
    int count = 0;
    for (int i = first; i <= last; ++i, ++count)
        to.append(from.at(i));
    return count;
}

int CPBManage::GetEventResults(QList<PB_EVENT_ITEM> &list) const
{
    return GetRange(m_eventResults, list, 0, m_eventResults.size() - 1);
}

int CPBManage::GetEventResultsRange(QList<PB_EVENT_ITEM> &list, int first, int last) const
{
    return GetRange(m_eventResults, list, first, last);
}

int CPBManage::GetVAEventResults(QList<PB_EVENT_ITEM> &list) const
{
    return GetRange(m_vaResults, list, 0, m_vaResults.size() - 1);
}

int CPBManage::GetVAEventResultsRange(QList<PB_EVENT_ITEM> &list, int first, int last) const
{
    return GetRange(m_vaResults, list, first, last);
}

int CPBManage::GetPOSEventResults(QList<PB_EVENT_ITEM> &list) const
{
    return GetRange(m_posResults, list, 0, m_posResults.size() - 1);
}

int CPBManage::GetPOSEventResultsRange(QList<PB_EVENT_ITEM> &list, int first, int last) const
{
    return GetRange(m_posResults, list, first, last);
}

int CPBManage::FindFilterId(const QString &name, const QString &text) const
{
    for (const PB_FILTER_ITEM &filter : m_filters)
        if (filter.name == name && filter.text == text)
            return filter.id;
    return -1;
}

// ---------------------------------------------------------------- texts

QString CPBManage::GetVAEventTypeText(int code)
{
    constexpr int count = int(sizeof kVAEventTypeTexts / sizeof kVAEventTypeTexts[0]);
    // The range test comes first, as the null test already reads the array. Negative codes, codes
    // past the end and the gap share one text.
    if (code < 0 || code >= count || !kVAEventTypeTexts[code])
        return QCoreApplication::translate("CPBManage", "Unknown");
    return Translated(kVAEventTypeTexts[code]);
}

QString CPBManage::GetEventTypeText(unsigned int code, int level, const QString &value)
{
    // Handled before the table, which has no row for this code. Level 6 shows the value unchanged,
    // levels 2 to 4 scale it as a number, and other levels give a null string.
    if (code == kMeasurementCode) {
        if (level == 6)
            return QStringLiteral("Log: %1").arg(value);
        const char *pattern = level == 2 ? "Caustion: %1" : level == 3 ? "Warning: %1" : level == 4 ? "Normal: %1" : nullptr;
        if (!pattern)
            return QString();
        QString amount;
        // An empty value leaves just the label. Otherwise level 3 with "2500" gives "Warning:
        // 2.5m"; the limits are exclusive, so exactly 1000 stays "1000u", and text that is not a
        // number converts to 0.
        if (!value.isEmpty()) {
            const double v = value.toDouble();
            if (v > 1000000.0)
                amount = QStringLiteral("%1-").arg(ShortestNumber(v / 1000000.0));
            else if (v > 1000.0)
                amount = QStringLiteral("%1m").arg(ShortestNumber(v / 1000.0));
            else
                amount = QStringLiteral("%1u").arg(ShortestNumber(v));
        }
        return QString::fromLatin1(pattern).arg(amount);
    }
    for (const EventTypeText &entry : kEventTypeTexts)
        if (entry.code == code)
            return entry.translated ? Translated(entry.text) : QString::fromLatin1(entry.text);
    // Reached when no row equals the code, including combined bits. Code 0 has its own row and
    // reads "Unknown" instead.
    return QCoreApplication::translate("CPBManage", "Unknown Event");
}

unsigned int CPBManage::EventTypeBit(int index)
{
    constexpr int count = int(sizeof kEventTypeBits / sizeof kEventTypeBits[0]);
    // A result of 0 marks an invalid index unambiguously, because the table contains no zero.
    return index >= 0 && index < count ? kEventTypeBits[index] : 0;
}
