/*
 * Serves recorded video over two sessions, one searching the recordings and one playing them.
 * Requests mostly set flags and ask the library to load something; SearchEvent carries the work on
 * when the answer arrives. After log-in it first finds the first and last recorded minute, then
 * sends the host notification 1. A minute request loads the requested day and the next, and a seek
 * loads its day before play starts. Discovery goes before a minute request, and that before a
 * seek. m_dataMutex guards the range, month, minute and day tables; notifications go out after its
 * release.
 */
#include "devport7search.h"

#include <common/lockedcopy.h>
#include <common/serialization.h>
#include <pdi/pdiparams.h>

#include <cstdio>
#include <cstring>

namespace devport7 {

namespace {

// Packs year and month into one sortable number: March 2024 gives 202403, and dividing by 100
// gives 2024 with remainder 3.
int MonthKey(const QDate &date)
{
    return date.year() * 100 + date.month();
}

// Midnight is labelled UTC, so the epoch seconds taken from it do not depend on the time zone of
// this machine.
QDateTime UtcDay(const QDate &date)
{
    return QDateTime(date, QTime(0, 0, 0), Qt::UTC);
}

// Relabels the time without converting it: 14:30 local becomes 14:30 UTC. The DVR's wall-clock
// digits therefore reach the host unchanged, and an invalid time is passed through.
QDateTime AsUtc(QDateTime t)
{
    if (t.isValid())
        t.setTimeSpec(Qt::UTC);
    return t;
}

} // namespace

CPDISearch::CPDISearch()
{
    // The play session's audio codec needs the library started.
    m_context = GetQELHandleContext();
    m_search = qel_search_new(0);
    if (m_search)
        m_play = qel_play_new(uint32_t(qel_client_id(m_search)));
}

CPDISearch::~CPDISearch()
{
    // Play was started on the search session, so it is stopped before that session is disconnected
    // and deleted.
    if (m_play)
        qel_play_stop(m_play);
    if (m_search) {
        qel_search_disconnect(m_search);
        qel_search_delete(m_search);
    }
    if (m_play)
        qel_play_delete(m_play);
}

bool CPDISearch::Connect(const QString &xml)
{
    CPDISearchConnParam param;
    if (!Usable() || !devport7::Parse(xml, param))
        return false;
    m_searchPort = param.GetSearchPort();
    m_address = param.GetAddress();
    // The host text is held in a member, so the pointer given to both sessions outlives this call.
    m_relayHost = devport7::RelayLookupHost();
    const QByteArray address = m_address.toUtf8();
    const QByteArray user = param.GetUser().toUtf8();
    const QByteArray password = param.GetPassword().toUtf8();
    qel_set_p2p_master(m_search, m_relayHost.constData(), devport7::kRelayLookupPort, devport7::kRelayLookupPath);
    qel_set_login(m_search, address.constData(), m_searchPort, user.constData(), password.constData(),
                  devport7::kConnectTimeout);
    qel_set_cb(m_search, &CPDISearch::OnSearchSessionEvent, this);
    // Record mode: per-minute maps, not event lists.
    qel_search_set_mode(m_search, 0);
    qel_search_connect(m_search);
    qel_set_p2p_master(m_play, m_relayHost.constData(), devport7::kRelayLookupPort, devport7::kRelayLookupPath);
    qel_set_cb(m_play, &CPDISearch::OnPlaySessionEvent, this);
    qel_play_set_av_cb(m_play, &CPDISearch::OnPlayFrame, this);
    qel_play_set_event_cb(m_play, &CPDISearch::OnPlayTextIn, this);
    return true;
}

void CPDISearch::Disconnect()
{
    if (!Usable())
        return;
    qel_play_stop(m_play);
    qel_search_disconnect(m_search);
}

long long CPDISearch::CalcExportDataSize(const QString &)
{
    // The size is reported as 0 through the notification, whatever was asked; the pointer is to a
    // member.
    m_exportSize = 0;
    NotifyCode(GetHandle(), PDI_NOTIFY_CLIP_SIZE, reinterpret_cast<intptr_t>(&m_exportSize), 0);
    return 0;
}

void CPDISearch::NotifyMinuteInfo()
{
    // A copy: the host's handler may ask again from this thread.
    MinuteRecordMap copy = PDICOMMON::LockedCopy(m_dataMutex, m_minutes);
    NotifyCode(GetHandle(), PDI_NOTIFY_MINUTE_MAP, reinterpret_cast<intptr_t>(&copy), 0);
}

bool CPDISearch::GetRecordStatus(const QString &request, QString *)
{
    CPDISearchRecStatusParam param;
    if (!devport7::Parse(request, param) || param.GetStatusUnit() == 0)
        return false;
    if (!Usable())
        return false;
    const QDateTime requested = param.GetRequestTime();
    switch (param.GetStatusUnit()) {
    case PDI_RECORD_STATUS_UNIT_START_END_RANGE: {
        RecordRangeTimes range;
        {
            // The current time is refreshed under the lock and a copy is sent after it, so a host
            // handler that asks again does not meet a held mutex.
            std::lock_guard<std::mutex> lock(m_dataMutex);
            m_range.now = AsUtc(QDateTime::currentDateTime());
            range = m_range;
        }
        NotifyCode(GetHandle(), PDI_NOTIFY_RECORD_RANGE, reinterpret_cast<intptr_t>(&range), 0);
        break;
    }
    case PDI_RECORD_STATUS_UNIT_O2_1MIN: {
        const QDateTime day = UtcDay(requested.date());
        bool held;
        {
            std::lock_guard<std::mutex> lock(m_dataMutex);
            m_requestDay = day;
            m_nextDay = day.addSecs(86400);
            // A map that already starts on the requested day is sent at once, and the day is
            // loaded afresh all the same.
            held = m_minutes.start == day.toSecsSinceEpoch() && !m_minutes.entries.empty();
            qCDebug(lcDevport7) << "req x4 min , pretime" << day << m_minutes.start;
        }
        if (held)
            NotifyMinuteInfo();
        // The flags are set before the library is asked, because SearchEvent steers the answer by
        // them: first day first, the second only after it.
        m_secondDay = false;
        m_firstDay = true;
        m_minInfoSeq = true;
        qCDebug(lcDevport7) << "1Min req" << day << day.addSecs(86400);
        qel_search_load_date_info(m_search);
        break;
    }
    case PDI_RECORD_STATUS_UNIT_O2_30MIN: qCDebug(lcDevport7) << "30Min req"; break;
    case PDI_RECORD_STATUS_UNIT_O2_1DAY: {
        std::unique_ptr<DayRecordMap> copy(new DayRecordMap);
        bool found = false;
        {
            std::lock_guard<std::mutex> lock(m_dataMutex);
            std::memset(m_days.cells, 0, sizeof m_days.cells);
            m_days.start = UtcDay(requested.date()).toSecsSinceEpoch();
            m_days.days = 32;
            const auto it = m_months.find(MonthKey(requested.date()));
            if (it != m_months.end()) {
                found = true;
                // The camera count is capped at the rows the cell table can hold.
                const int channels = std::min(qel_num_cam(m_search), DayRecordMap::kCells / DayRecordMap::kMaxDays);
                for (int c = 0; c < channels; ++c) {
                    // The month table is indexed by day number and the cells from 0, so day 5 of
                    // channel 2 lands at 2 * kMaxDays + 4. Each channel gets the same row, as the
                    // month table is not split by channel.
                    for (int d = 1; d <= 31; ++d)
                        m_days.cells[c * DayRecordMap::kMaxDays + d - 1] = it->second[d];
                }
            }
            *copy = m_days;
        }
        // A month that discovery did not store sends no day map, though the call still returns
        // true.
        if (found)
            NotifyCode(GetHandle(), PDI_NOTIFY_DAY_MAP, reinterpret_cast<intptr_t>(copy.get()), 0);
        qCDebug(lcDevport7) << "1day req";
        break;
    }
    default: break;
    }
    return true;
}

// Starts play at the stored rate; the argument is not read.
void CPDISearch::StartPlay(const char *)
{
    qel_play_rate(m_play, double(m_rate.load()));
    qCDebug(lcDevport7) << "qel_play_start";
    qel_play_start(m_play, m_search);
}

void CPDISearch::DoPlayback(const QString &xml)
{
    CPDISearchPlaybackParam param;
    if (!Usable() || !devport7::Parse(xml, param))
        return;
    static const float kRates[] = {1.0f, 2.0f, 8.0f, 16.0f, 32.0f};
    const int type = param.GetPlaybackType();
    switch (type) {
    case 0:
        if (param.IsUseTime())
            qel_play_stop(m_play);
        break;
    case 1:
    case 2: {
        // Speeds 1 to 5 pick from the table, and type 2 plays backwards: speed 3 gives 8, or -8
        // for type 2. A speed outside that range keeps the rate set before.
        const int speed = int(param.GetSpeed());
        if (speed >= 1 && speed <= 5)
            m_rate = type == 1 ? kRates[speed - 1] : -kRates[speed - 1];
        qel_play_rate(m_play, double(m_rate.load()));
        qel_play_start(m_play, m_search);
        break;
    }
    case 7: {
        const QDateTime t = param.GetPlaybackTime();
        qCDebug(lcDevport7) << "X4 seek Time" << t;
        const int index = qel_search_month_index(m_search, t.date().year(), t.date().month());
        int days[32] = {};
        // The seek goes ahead only if the library knows the month. Its position is in seconds from
        // midnight, so 01:30:00 gives 5400; play itself starts in StartSeek once the day is
        // loaded.
        if (index >= 0 && qel_search_get_month(m_search, index, nullptr, nullptr, days) == 0) {
            m_seekPosition = double(QDateTime(t.date(), QTime(0, 0, 0)).secsTo(t));
            m_seek = true;
            qel_search_load_rei(m_search, t.date().year(), t.date().month(), t.date().day(), 0);
            qCDebug(lcDevport7) << "PDI_PLAYBACK_SEEK--------------------------------";
        }
        if (param.IsStop()) {
            m_rate = 0.0f;
            m_stepAfterSeek = true;
        }
        break;
    }
    default: break;
    }
}

// Works on the day the search session has loaded, so it must follow the end of that load. If the
// library gives no date id, it returns false and play is left as it was.
bool CPDISearch::StartSeek()
{
    int id = 0;
    if (qel_search_get_date_id(m_search, &id) != 0)
        return false;
    qel_play_set_date(m_play, id);
    qel_play_pos(m_play, m_seekPosition.load());
    const float rate = m_rate.load();
    // A paused seek has rate 0 but still needs play to run until its first frame, so it starts at
    // normal speed and PlayEvent then steps.
    qel_play_rate(m_play, rate == 0.0f ? 1.0 : double(rate));
    qel_play_audio(m_play, 0);
    qel_play_set_dec_mode(m_play, 1);
    // The full mask shows all 32 channels; which of them the user watches is not considered here.
    qel_play_show_ex(m_play, 0xFFFFFFFFu, 0);
    qCDebug(lcDevport7) << "qel_play_start";
    qel_play_start(m_play, m_search);
    return true;
}

int CPDISearch::OnSearchSessionEvent(void *user, int event, int64_t value)
{
    return static_cast<CPDISearch *>(user)->SearchEvent(event, value);
}

int CPDISearch::OnPlaySessionEvent(void *user, int event, int64_t)
{
    return static_cast<CPDISearch *>(user)->PlayEvent(event);
}

int CPDISearch::OnPlayFrame(void *user, int channel, const qel_time_stamp *stamp, const qel_picture *,
                            const qel_frame_info *info, const qel_audio *)
{
    return static_cast<CPDISearch *>(user)->PlayFrame(channel, stamp, info);
}

int CPDISearch::OnPlayTextIn(void *, const qel_time_stamp *, int type, int index, const char *text)
{
    // Text is only logged. Index 0 appears as "Textin1", and snprintf cuts a long text to fit the
    // buffer; types other than 1 log an empty text.
    char buffer[4096] = {};
    if (type == 1)
        std::snprintf(buffer, sizeof buffer, "Textin%d %s", index + 1, text ? text : "");
    qCDebug(lcDevport7, "szt2:%s", buffer);
    return 0;
}

int CPDISearch::SearchEvent(int event, int64_t value)
{
    switch (event) {
    case QEL_EV_CONNECT:
        // A new log-in starts discovery and drops a minute request still under way.
        if (value == 0) {
            qel_num_cam(m_search);
            qel_search_load_date_info(m_search);
            m_discovery = true;
            m_minInfoSeq = false;
        }
        break;
    case QEL_EV_WORKER_END:
        if (value != 0) {
            char text[1000] = {};
            qel_get_reason(m_search, text, 999);
        }
        break;
    case 0x20003:
        // The same event answers both kinds of date request, so the flags decide; during discovery
        // a minute request waits.
        if (m_discovery)
            DiscoverMonths();
        else if (m_minInfoSeq)
            MinuteInfoDateStep();
        break;
    case 0x20011:
        qel_play_stop(m_play);
        qCDebug(lcDevport7) << "qel_play_stop";
        break;
    case 0x20013:
        qCDebug(lcDevport7) << "CB_SEARCH_REI_END--------------------------------"
                            << " -m_MinInfoSeq : " << m_minInfoSeq.load() << "subS" << m_firstDay.load() << "SubEnd"
                            << m_secondDay.load() << " -m_bSeek : " << m_seek.load();
        if (m_discovery || m_minInfoSeq || m_seek) {
            if (m_discovery) {
                ScanRecordRange();
            } else if (m_minInfoSeq) {
                MinuteInfoReiStep();
            } else {
                if (!StartSeek())
                    qCDebug(lcDevport7) << "date_id invalide--------------------------------";
                qCDebug(lcDevport7) << "seek--------------------------------";
                // The seek is spent whether or not StartSeek succeeded, so the next loaded day
                // does not repeat it.
                m_seek = false;
            }
            qCDebug(lcDevport7) << "seek end--------------------------------";
        }
        // A day loaded for no request of ours (a repeated or late answer)
        // must not restart play at an old seek position.
        break;
    case 0x20014: {
        uint8_t a[60], b[60];
        // The value is a second of the day: 5430 gives hour 1 and minute 30.
        const int hour = int(value / 3600);
        const int minute = int((value / 60) % 60);
        if (qel_search_get_rei_min(m_search, hour, minute, -1, a, b) == 0)
            qCDebug(lcDevport7, "CB_SEARCH_REI_MIN hour:%d min:%d\n", hour, minute);
        break;
    }
    default: break;
    }
    return 0;
}

// First step of discovery: stores the day table of each month the library reports, then loads the
// first recorded day so that ScanRecordRange can find its first minute.
void CPDISearch::DiscoverMonths()
{
    const int n = qel_search_num_month(m_search);
    if (n < 1) {
        qCDebug(lcDevport7) << "No Data";
        return;
    }
    int year = 0, month = 0, day = 0;
    if (qel_search_get_last_date(m_search, &year, &month, &day) < 0)
        return;
    int loadYear = 0, loadMonth = 0, loadDay = -1;
    {
        std::lock_guard<std::mutex> lock(m_dataMutex);
        m_range.last = QDateTime(QDate(year, month, day), QTime(0, 0, 0));
        // Counts back from the last month: with 3 months ending on 15 March 2024 the first is
        // January, and the keys run 202401, 202402, 202403.
        m_range.first = m_range.last.addMonths(-(n - 1));
        for (int i = 0; i < n; ++i) {
            const int key = MonthKey(m_range.first.date().addMonths(i));
            if (i == 0)
                m_firstMonthKey = key;
            m_lastMonthKey = key;
            std::array<int, 32> days{};
            if (qel_search_get_month(m_search, i, nullptr, nullptr, days.data()) < 0)
                break;
            m_months[key] = days;
        }
        const auto it = m_months.find(m_firstMonthKey);
        if (it != m_months.end()) {
            int d = 0;
            // The first day with a nonzero entry is the start of the recordings; its time of day
            // is still midnight until ScanRecordRange sets it.
            while (d < 32 && it->second[d] == 0)
                ++d;
            if (d < 32) {
                m_firstSearch = true;
                m_lastSearch = false;
                loadYear = m_firstMonthKey / 100;
                loadMonth = m_firstMonthKey % 100;
                loadDay = d;
                m_range.first.setDate(QDate(loadYear, loadMonth, d));
            }
        }
    }
    // The load is asked for after the lock is released, since its answer leads to ScanRecordRange,
    // which takes the same mutex.
    if (loadDay >= 0)
        qel_search_load_rei(m_search, loadYear, loadMonth, loadDay, 0);
}

// Runs once for each of two loaded days. The first pass takes the earliest recorded minute and
// loads the last day; the second pass takes the latest minute, ends discovery and tells the host.
void CPDISearch::ScanRecordRange()
{
    bool seen = false;
    for (int h = 0; h < 24; ++h) {
        uint8_t a[60] = {}, b[60] = {};
        if (qel_search_get_rei_hour(m_search, h, -1, a, b) != 0)
            break;
        for (int m = 0; m < 60; ++m) {
            // A minute counts as recorded if either of the two arrays has a nonzero entry for it.
            if (!a[m] && !b[m])
                continue;
            seen = true;
            if (m_firstSearch) {
                int loadDay = -1, key = 0;
                {
                    std::lock_guard<std::mutex> lock(m_dataMutex);
                    m_range.first.setTime(QTime(h, m, 0));
                    m_firstSearch = false;
                    m_lastSearch = true;
                    key = m_lastMonthKey;
                    const auto it = m_months.find(key);
                    if (it != m_months.end()) {
                        loadDay = 0;
                        // The loop runs through the whole month without stopping, so the highest
                        // recorded day wins.
                        for (int d = 0; d < 32; ++d) {
                            if (it->second[d])
                                loadDay = d;
                        }
                    }
                }
                if (loadDay >= 0)
                    qel_search_load_rei(m_search, key / 100, key % 100, loadDay, 0);
                return;
            }
            // Each recorded minute overwrites the one before: with recordings at 08:05 and 17:42,
            // 17:42 remains.
            if (m_lastSearch) {
                std::lock_guard<std::mutex> lock(m_dataMutex);
                m_range.last.setTime(QTime(h, m, 0));
            }
        }
    }
    if (!seen || !m_lastSearch)
        return;
    m_firstSearch = false;
    m_lastSearch = false;
    // Must be cleared before the host is notified: a minute request made from its handler would
    // otherwise have its answer taken for discovery.
    m_discovery = false;
    {
        std::lock_guard<std::mutex> lock(m_dataMutex);
        qCDebug(lcDevport7) << "X4 recorde info" << m_range.first << m_range.last;
        m_range.now = QDateTime::currentDateTime();
        // All three times are relabelled together, so the host compares them on the same footing.
        m_range.now = AsUtc(m_range.now);
        m_range.first = AsUtc(m_range.first);
        m_range.last = AsUtc(m_range.last);
    }
    NotifyCode(GetHandle(), 1, 0, 0);
}

// Runs when date information arrives for a minute request, and loads the day whose turn it is if
// that day has recordings.
void CPDISearch::MinuteInfoDateStep()
{
    QDate t;
    QDate requestDay;
    {
        std::lock_guard<std::mutex> lock(m_dataMutex);
        t = (m_secondDay ? m_nextDay : m_requestDay).date();
        requestDay = m_requestDay.date();
    }
    // The month is looked up for each day, because the next day may lie in another month: 31 March
    // is followed by 1 April.
    const int index = qel_search_month_index(m_search, t.year(), t.month());
    int days[32] = {};
    if (index < 0 || qel_search_get_month(m_search, index, nullptr, nullptr, days) != 0)
        return;
    if (days[t.day()]) {
        qel_search_load_rei(m_search, t.year(), t.month(), t.day(), 0);
        return;
    }
    if (!m_secondDay)
        return;
    // No recordings on the next day: the first day alone is the answer.
    if (m_rate.load() != 0.0f)
        StartPlay("date");
    qel_search_load_rei(m_search, requestDay.year(), requestDay.month(), requestDay.day(), 0);
    // Ends the request with the map as the first pass left it, 24 hours long.
    m_minInfoSeq = false;
    NotifyMinuteInfo();
}

// Copies a loaded day into the minute map. The first pass starts a new map and asks for the next
// day; the second appends to the same entries and sends the result.
void CPDISearch::MinuteInfoReiStep()
{
    const int channels = qel_num_cam(m_search);
    {
        std::lock_guard<std::mutex> lock(m_dataMutex);
        if (m_firstDay) {
            m_minutes = MinuteRecordMap();
            m_firstDay = false;
            m_secondDay = true;
            m_minutes.start = m_requestDay.toSecsSinceEpoch();
            m_minutes.hours = 24;
            // A negative count would turn into an enormous size here, so it is raised to 0.
            m_minutes.entries.resize(std::size_t(std::max(channels, 0)));
        } else if (m_secondDay) {
            m_minutes.hours = 48;
            m_secondDay = false;
            m_minInfoSeq = false;
        }
        // The count is asked for again on the second pass, so the entries made on the first pass
        // also bound the loop.
        for (int c = 0; c < channels && c < int(m_minutes.entries.size()); ++c) {
            MinuteRecordEntry &entry = m_minutes.entries[std::size_t(c)];
            for (int h = 0; h < 24; ++h) {
                uint8_t a[60] = {}, b[60] = {};
                if (qel_search_get_rei_hour(m_search, h, c, a, b) != 0)
                    break;
                for (int m = 0; m < 60; ++m) {
                    // The minutes follow one another: if the hours before it were all read, 01:30
                    // of the second day is entry 1440 + 90 = 1530. The cast to int8_t keeps the
                    // sign, so 0xFF is stored as -1.
                    entry.minutes.push_back(std::int32_t(std::int8_t(a[m] | b[m])));
                    entry.second.push_back(0);
                }
            }
        }
    }
    // True only after the first pass, so nothing is sent yet; the answer to this call brings
    // MinuteInfoDateStep to the next day.
    if (m_secondDay) {
        qel_search_load_date_info(m_search);
        return;
    }
    if (m_rate.load() != 0.0f) {
        StartPlay("rei");
    } else if (m_seek) {
        StartSeek();
        qCDebug(lcDevport7) << "seek--------------------------------";
    }
    // The lock above must be released by now, since NotifyMinuteInfo takes the same mutex for its
    // copy.
    NotifyMinuteInfo();
}

int CPDISearch::PlayEvent(int event)
{
    switch (event) {
    case QEL_EV_CONNECT: qCDebug(lcDevport7) << "play start"; break;
    case QEL_EV_WORKER_END: qCDebug(lcDevport7) << "play exit"; break;
    case 0x30002:
        // A paused seek shows one frame and stops there.
        if (m_stepAfterSeek.exchange(false)) {
            qel_play_step(m_play, 1);
            qCDebug(lcDevport7) << "CB_PLAY_TIME--------------------------------";
        }
        break;
    default: break;
    }
    return 0;
}

// Frames are handed over one at a time: the mutex stays held while the host's handler runs.
int CPDISearch::PlayFrame(int channel, const qel_time_stamp *stamp, const qel_frame_info *info)
{
    std::lock_guard<std::mutex> lock(m_frameMutex);
    _PDIDATAVIDEO video;
    _PDISTREAMDATA data;
    const int framed = devport7::VideoFrame(m_play, channel, info, 2, data, video);
    if (framed <= 0)
        return framed;
    // Playback gives the recorded time as capture time, where the live object gives the time of
    // arrival.
    if (stamp) {
        data.captureTime = devport7::WallSeconds(*stamp);
        data.captureMs = std::uint16_t(stamp->millisecond);
    }
    data.syncPlayback = 1;
    NotifyStream(GetHandle(), &data);
    return 0;
}

} // namespace devport7
