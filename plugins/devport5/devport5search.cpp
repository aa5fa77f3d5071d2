/*
 * Carries out a host's search and playback requests, most of them given as XML, on one recorder
 * session, and turns the session's callbacks into notifications for the host. Connect starts a
 * device lookup, UseDevice makes a session of the recorder's kind and puts it in m_session, and
 * Connect waits for both steps. Requests run under m_sessionMutex and mostly just ask; the answers
 * come in later through the On... methods. Day records are kept in m_dates, which both the day map
 * and a seek read. m_dataMutex guards dates, ranges and request windows, and m_playMutex guards
 * pause, stop and frame timing.
 */
#include "devport5objects.h"
#include "g2search.h"

#include <common/lockedcopy.h>
#include <common/serialization.h>
#include <pdi/pdiparams.h>

#include <QDebug>

#include <cstring>

namespace devport5 {

namespace {

constexpr int kConnectWaitMs = 5001;
constexpr int kStopWaitMs = 1001;
constexpr int kPausedFrameWaitMs = 1000;

typedef CGDKInfoWaiter<CPDISearch> InfoWaiter;

// The date of a host time as the local wall clock reads it, at time.
void SdkTime(g2_time *t, const QDateTime &when, const QTime &time)
{
    // The day is the local one: 23:00 UTC on the 31st gives the 1st where local time is two hours
    // ahead. The time of day comes from the time argument alone.
    const QDate d = when.toLocalTime().date();
    g2_time_from_elements(t, d.year(), d.month(), d.day(), time.hour(), time.minute(), time.second());
}

} // namespace

CPDISearch::CPDISearch() : m_context(GetGDKHandleContext()), m_dayTable(std::make_unique<DayRecordMap>())
{
    InfoWaiter::Register(m_context->deviceInfoA);
}

CPDISearch::~CPDISearch()
{
    InfoWaiter::Release(this);
    // exchange takes the id and leaves -1, so one id is not disconnected twice.
    const int id = m_deviceInfoId.exchange(-1);
    if (id >= 0)
        g2_device_info_disconnect(m_context->deviceInfoA, unsigned(id));
    Disconnect();
}

// Swaps in a session for the device found. m_record must be set before this runs, since the new
// session connects with it.
void CPDISearch::UseDevice(const g2_device_record &record)
{
    std::unique_ptr<IfIDISSearch> session;
    m_g2 = record.protocol == 4;
    if (record.protocol == 4)
        session = std::make_unique<g2Search_g2>(static_cast<lfg2_g2_listener *>(this));
    else
        session = std::make_unique<g2Search>(static_cast<lfg2_listener *>(this));
    // The old session is moved out under the lock but ended after it, so that a slow disconnect
    // does not run with m_sessionMutex held.
    std::unique_ptr<IfIDISSearch> old;
    {
        std::lock_guard<std::mutex> lock(m_sessionMutex);
        old = std::move(m_session);
    }
    DropSession(std::move(old));
    session->Connect(*m_record, record.flag == 1, 0, 0);
    {
        std::lock_guard<std::mutex> lock(m_sessionMutex);
        // Takes out a session that another call may have put here since the first move. Plain
        // assignment would destroy it under the lock and without DropSession's disconnect.
        old = std::move(m_session);
        m_session = std::move(session);
    }
    DropSession(std::move(old));
    // Wakes Connect, whose first wait needs no more than a session in m_session.
    ConnectChanged();
}

// Takes and frees m_connectMutex before notifying. A waiter that has just found its condition
// false still holds that mutex until it sleeps, so the wake-up cannot fall in between and be lost.
void CPDISearch::ConnectChanged()
{
    { std::lock_guard<std::mutex> lock(m_connectMutex); }
    m_connectChanged.notify_all();
}

// Waits until a session exists or, with sessionOnly false, until it is also connected; false on
// timeout. The condition locks m_sessionMutex while m_connectMutex is held, so ConnectChanged must
// not be called with m_sessionMutex locked: that would take the two in the opposite order and
// could deadlock.
bool CPDISearch::WaitConnected(int limitMs, bool sessionOnly)
{
    std::unique_lock<std::mutex> lock(m_connectMutex);
    return m_connectChanged.wait_for(lock, std::chrono::milliseconds(limitMs), [&] {
        std::lock_guard<std::mutex> session(m_sessionMutex);
        return m_session && (sessionOnly || !m_session->Disconnected());
    });
}

// False means the XML could not be read. True does not promise a connection, as the results of
// both waits are not passed on; IsConnected tells, and the host gets code 1 from OnConnected.
bool CPDISearch::Connect(const QString &xml)
{
    CPDISearchConnParam param;
    if (!CXmlSerializer::FromText(xml, param))
        return false;
    auto record = devport5::ConnectInfo(param.GetAddress(), param.GetUser(), param.GetPassword());
    record->port = uint16_t(param.GetPort());

    DropSession(TakeSession());
    const auto began = std::chrono::steady_clock::now();
    {
        // Held from Set to Release, so lookups of several objects run one after another and the
        // waiter stands for one object at a time.
        std::lock_guard<std::mutex> serial(InfoWaiter::Serial());
        m_record = std::move(record);
        InfoWaiter::Set(this);
        const int old = m_deviceInfoId.exchange(-1);
        if (old >= 0)
            g2_device_info_disconnect(m_context->deviceInfoA, unsigned(old));
        const unsigned id = g2_device_info_connect_ras(m_context->deviceInfoA, m_record.get(), 0, nullptr);
        // An id whose low 16 bits exceed 255 is not kept. 0xFFFFFFFF, for example, has 65535
        // there, so m_deviceInfoId stays -1 and nothing is disconnected for it later.
        if ((id & 0xFFFF) <= 255)
            m_deviceInfoId = int(id);
        qCDebug(lcDevport5).noquote().nospace() << "Try IDIS Device Connect -> IP : " << param.GetAddress()
                                                << " Port : " << param.GetPort() << " GDK Channel : " << id;
        WaitConnected(kConnectWaitMs, true);
        InfoWaiter::Release(this);
    }
    const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began);
    // Both waits share one limit: if the session took 2000 ms to appear, 3001 ms are left for it
    // to connect.
    if (spent.count() < kConnectWaitMs)
        WaitConnected(int(kConnectWaitMs - spent.count()), false);
    return true;
}

// Moving out leaves m_session null, so later requests find no session and the caller is its only
// owner.
std::unique_ptr<IfIDISSearch> CPDISearch::TakeSession()
{
    std::lock_guard<std::mutex> lock(m_sessionMutex);
    return std::move(m_session);
}

// Ends and destroys a session already taken out of m_session. Callers hold no m_sessionMutex here.
// Null is allowed, and a session that is already disconnected is not disconnected again.
void CPDISearch::DropSession(std::unique_ptr<IfIDISSearch> session)
{
    if (!session)
        return;
    if (!session->Disconnected())
        session->Disconnect();
    session->SetClosing();
    session.reset();
}

void CPDISearch::Disconnect()
{
    std::unique_ptr<IfIDISSearch> session = TakeSession();
    if (!session)
        return;
    WakeFrames();
    DropSession(std::move(session));
}

bool CPDISearch::IsConnected()
{
    std::lock_guard<std::mutex> lock(m_sessionMutex);
    return m_session && !m_session->Disconnected();
}

bool CPDISearch::OpenStream(const QString &xml)
{
    return RunStreamRequest(*this, GetHandle(), m_sessionMutex, m_session, xml, 3,
                            [](IfIDISSearch &session, const CPDISearchStreamParam &param) {
                                return session.OpenStream(std::uint32_t(param.GetPlaybackTime()), param.GetChannel());
                            });
}

bool CPDISearch::OpenStreamEx(const QString &xml, std::list<int> *channels)
{
    // Checked here because the request below dereferences the list.
    if (!channels)
        return false;
    return RunStreamRequest(*this, GetHandle(), m_sessionMutex, m_session, xml, 3,
                            [channels](IfIDISSearch &session, const CPDISearchStreamParam &param) {
                                return session.OpenStreams(std::uint32_t(param.GetPlaybackTime()), *channels);
                            });
}

void CPDISearch::CloseStream(const QString &xml)
{
    RunStreamRequest(*this, GetHandle(), m_sessionMutex, m_session, xml, 4,
                     [](IfIDISSearch &session, const CPDISearchStreamParam &param) {
                         session.CloseStream(param.GetChannel());
                         return true;
                     });
}

void CPDISearch::CloseStreamAll(const QString &xml)
{
    CPDISearchStreamParam param;
    CXmlSerializer::FromText(xml, param);
    CloseAllStreams(*this, GetHandle(), m_sessionMutex, m_session, param, [](IfIDISSearch &session) {
        // Read before CloseStream(-1), so that CloseAllStreams is given the cameras that were open
        // before the close.
        const std::set<int> cameras = session.OpenCameras();
        session.CloseStream(-1);
        return cameras;
    });
}

bool CPDISearch::IsStreamOpened(const QString &xml)
{
    return AskStreamOpen(m_sessionMutex, m_session, xml,
                         [](IfIDISSearch &session, int camera) { return session.IsStreamOpened(camera); });
}

void CPDISearch::SendRecordRange()
{
    // The host gets a pointer to this copy, so m_dataMutex is free during the notification and the
    // pointer must not be kept after it.
    RecordRangeTimes range = PDICOMMON::LockedCopy(m_dataMutex, m_range);
    NotifyCode(GetHandle(), PDI_NOTIFY_RECORD_RANGE, reinterpret_cast<intptr_t>(&range), 0);
}

// The answer goes to the host as a notification, not through the second argument. False means
// unreadable XML, no session or unit 0; other units without a case here return true and do
// nothing.
bool CPDISearch::GetRecordStatus(const QString &request, QString *)
{
    CPDISearchRecStatusParam param;
    if (!CXmlSerializer::FromText(request, param))
        return false;
    const QDateTime requestTime = param.GetRequestTime();
    std::unique_lock<std::mutex> lock(m_sessionMutex);
    if (!m_session)
        return false;
    switch (param.GetStatusUnit()) {
    case 0:
        return false;
    case PDI_RECORD_STATUS_UNIT_START_END_RANGE:
        if (m_session->Ready()) {
            // Freed before notifying: a host that calls IsConnected from its handler would
            // otherwise block on the mutex this thread holds.
            lock.unlock();
            SendRecordRange();
        } else {
            m_session->RequestRecordRange();
        }
        return true;
    case PDI_RECORD_STATUS_UNIT_O2_1MIN:
    case PDI_RECORD_STATUS_UNIT_O2_30MIN: {
        const bool minutes = param.GetStatusUnit() == PDI_RECORD_STATUS_UNIT_O2_1MIN;
        // The range is in hours. For half hours it is cut to whole days: 48 adds two days, 36 adds
        // one.
        const QDateTime end = minutes ? requestTime.addSecs(qint64(param.GetRange()) * 3600)
                                      : requestTime.addDays(param.GetRange() / 24);
        {
            // OnMinuteRecords and OnHourRecords build their maps from this window, so it is stored
            // before the request goes out. A newer request of the same unit replaces it.
            std::lock_guard<std::mutex> data(m_dataMutex);
            (minutes ? m_minuteFrom : m_hourFrom) = requestTime;
            (minutes ? m_minuteTo : m_hourTo) = end;
        }
        const g2_spot spot = m_session->CurrentSpot();
        g2_time from = spot.time, to = spot.time;
        // Whole local days are asked for even when the window is shorter: three hours from 10:00
        // request 00:00:00 to 23:59:59 of that day.
        SdkTime(&from, requestTime, QTime(0, 0, 0));
        SdkTime(&to, end, QTime(23, 59, 59));
        if (minutes)
            m_session->RequestMinuteInfo(from, to);
        else
            m_session->RequestHourInfo(from, to);
        return true;
    }
    case PDI_RECORD_STATUS_UNIT_O2_1DAY: {
        qCDebug(lcDevport5) << "req res Day recinfo" << requestTime;
        if (!m_session->Ready()) {
            m_session->RequestDayInfo();
            return true;
        }
        lock.unlock();
        auto map = std::make_unique<DayRecordMap>();
        {
            // The map is filled under the lock because OnDayRecords may replace m_dates at any
            // time; the notification follows once the lock is free.
            std::lock_guard<std::mutex> data(m_dataMutex);
            devport5::DayMap(m_dates, requestTime, map.get());
        }
        NotifyCode(GetHandle(), PDI_NOTIFY_DAY_MAP, reinterpret_cast<intptr_t>(map.get()), 0);
        return true;
    }
    default:
        return true;
    }
}

void CPDISearch::WakeFrames()
{
    { std::lock_guard<std::mutex> lock(m_playMutex); }
    m_playWake.notify_all();
}

void CPDISearch::DoPlayback(const QString &xml)
{
    CPDISearchPlaybackParam param;
    if (!CXmlSerializer::FromText(xml, param))
        return;
    {
        std::lock_guard<std::mutex> lock(m_playMutex);
        // Cleared before the command is sent, so that a notice left from an earlier one does not
        // end the stop wait at once.
        m_notice = false;
    }
    // Held to the end of the command, so Disconnect cannot take the session away in the middle.
    // m_playMutex and m_dataMutex are locked after it, and that order has to stay.
    std::lock_guard<std::mutex> lock(m_sessionMutex);
    if (!m_session)
        return;
    switch (param.GetPlaybackType()) {
    case PDI_PLAYBACK_STOP:
        // With a time this is a real stop: the recorder is told, and the wait lasts until
        // OnCommandNotice or the limit. Without one it is a pause: the recorder is told nothing
        // and OnPlaybackFrame holds the frames back.
        if (param.IsUseTime()) {
            qCDebug(lcDevport5) << "IDIS STOP Start ";
            m_session->PlayControl(0);
            std::unique_lock<std::mutex> play(m_playMutex);
            m_playWake.wait_for(play, std::chrono::milliseconds(kStopWaitMs), [this] { return m_notice; });
            qCDebug(lcDevport5) << "IDIS STOP END ";
            // Makes the next play differ from the stored speed. Otherwise a play at speed 1 after
            // pause and stop would look like a plain resume and send no command.
            m_speed = 0;
        } else {
            std::lock_guard<std::mutex> play(m_playMutex);
            m_paused = true;
        }
        return;
    case PDI_PLAYBACK_FORWARD_PLAY: {
        const int speed = int(param.GetSpeed());
        {
            std::lock_guard<std::mutex> play(m_playMutex);
            if (m_paused) {
                m_paused = false;
                m_playWake.notify_all();
                // The recorder was not told of the pause, so at an unchanged speed releasing the
                // frames is enough. Paused at 1 and played at 2, it goes on to PlayControl.
                if (param.GetSpeed() == float(m_speed))
                    return;
            }
            if (speed > 2)
                return;
            m_speed = speed;
        }
        m_session->PlayControl(2);
        return;
    }
    case PDI_PLAYBACK_SEEK: {
        const QDateTime t = param.GetPlaybackTime().toLocalTime();
        g2_spot spot = m_session->CurrentSpot();
        std::int32_t value = 0;
        {
            std::lock_guard<std::mutex> data(m_dataMutex);
            // Takes the value of the first recorded day on or after the wanted one, which relies
            // on m_dates being sorted. With days 3 and 7 recorded, a seek to day 5 uses day 7's
            // value, and one to day 9 leaves 0. The spot's time stays the one asked for.
            for (const auto &d : m_dates) {
                if (d.date >= t.date()) {
                    value = d.value;
                    break;
                }
            }
        }
        spot.position[0] = std::uint32_t(value);
        SdkTime(&spot.time, t, t.time());
        spot.valid = 1;
        qCDebug(lcDevport5) << "IDIS seek Start " << t;
        m_session->PlayControl(1000003, &spot);
        qCDebug(lcDevport5) << "IDIS seek End ";
        {
            // A seek also ends a pause, but only after the command has been given.
            std::lock_guard<std::mutex> play(m_playMutex);
            m_paused = false;
        }
        m_playWake.notify_all();
        return;
    }
    default:
        return;
    }
}

long long CPDISearch::CalcExportDataSize(const QString &)
{
    m_exportSize = 0;
    NotifyCode(GetHandle(), PDI_NOTIFY_CLIP_SIZE, reinterpret_cast<intptr_t>(&m_exportSize), 0);
    return 0;
}

void CPDISearch::OnConnected()
{
    NotifyCode(GetHandle(), 1, 0, 0);
    ConnectChanged();
}

void CPDISearch::OnDisconnected()
{
    NotifyCode(GetHandle(), 2, 0, 0);
    ConnectChanged();
}

void CPDISearch::OnRecordRange(const g2_time &first, const g2_time &last)
{
    {
        std::lock_guard<std::mutex> lock(m_dataMutex);
        // The recorder's times are wall-clock elements marked as UTC, so the current time is
        // marked the same way: 14:30 local is sent as 14:30 UTC and the three values compare.
        m_range.now = devport5::WallAsUtc(QDateTime::currentDateTime());
        m_range.first = devport5::WallAsUtc(first);
        m_range.last = devport5::WallAsUtc(last);
        qCDebug(lcDevport5) << "on_rec_range : " << m_range.now << m_range.first << m_range.last;
    }
    // Called after the lock's scope, since SendRecordRange locks m_dataMutex itself.
    SendRecordRange();
}

void CPDISearch::OnDayRecords(std::list<g2_record_info> &records)
{
    std::list<g2_record_info> list;
    // Takes the records over and leaves the caller's list empty.
    list.swap(records);
    devport5::SortByStart(list);
    // The search family's day records fill the day table; search_g2's give
    // the recorded range instead.
    const bool g2 = m_g2;
    std::unique_ptr<DayRecordMap> table;
    if (!g2)
        table = std::make_unique<DayRecordMap>();
    std::vector<devport5::RecordedDate> dates = devport5::RecordedDates(list, table.get());
    if (g2) {
        const QDateTime now = devport5::WallAsUtc(QDateTime::currentDateTime());
        {
            std::lock_guard<std::mutex> lock(m_dataMutex);
            m_range.now = now;
            // With no recorded days the range becomes the last hour; otherwise it starts at
            // midnight of the first day, which is the front because the dates are sorted. It is
            // sent with the next SendRecordRange.
            m_range.first = dates.empty() ? now.addSecs(-3600) : QDateTime(dates.front().date, QTime(0, 0), Qt::UTC);
            m_range.last = now;
            m_dates = std::move(dates);
        }
        return;
    }
    // Dates and day table are replaced under one lock, so a reader does not see the two from
    // different answers.
    std::lock_guard<std::mutex> lock(m_dataMutex);
    m_dates = std::move(dates);
    m_dayTable = std::move(table);
    if (!list.empty())
        qCDebug(lcDevport5) << "procResponseByDayResRecInfo" << devport5::WallAsUtc(list.front().start);
}

void CPDISearch::OnRecordRangeKnown() { SendRecordRange(); }

void CPDISearch::OnMinuteRecords(std::list<g2_record_info> &records)
{
    std::list<g2_record_info> list;
    list.swap(records);
    devport5::SortByStart(list);
    MinuteRecordMap map;
    {
        // Keeps both ends of the window from changing while the map is built from them.
        std::lock_guard<std::mutex> lock(m_dataMutex);
        devport5::MinuteMap(list, m_minuteFrom, m_minuteTo, &map);
    }
    qCDebug(lcDevport5) << "min set start" << QDateTime::fromSecsSinceEpoch(map.start, Qt::UTC);
    NotifyCode(GetHandle(), PDI_NOTIFY_MINUTE_MAP, reinterpret_cast<intptr_t>(&map), 0);
}

void CPDISearch::OnHourRecords(std::list<g2_record_info> &records)
{
    std::list<g2_record_info> list;
    list.swap(records);
    devport5::SortByStart(list);
    auto map = std::make_unique<HalfHourRecordMap>();
    {
        std::lock_guard<std::mutex> lock(m_dataMutex);
        devport5::HalfHourMap(list, m_hourFrom, m_hourTo, map.get());
    }
    NotifyCode(GetHandle(), PDI_NOTIFY_HALF_HOUR_MAP, reinterpret_cast<intptr_t>(map.get()), 0);
}

void CPDISearch::OnPlaybackFrame(const g2_frame &frame, const g2_spot &spot, bool playing)
{
    {
        std::unique_lock<std::mutex> lock(m_playMutex);
        // A paused frame is held in its callback until the pause ends or 1000 ms pass, and then
        // goes on. Waiting frees m_playMutex, which DoPlayback needs to clear m_paused.
        if (m_paused)
            m_playWake.wait_for(lock, std::chrono::milliseconds(kPausedFrameWaitMs), [this] { return !m_paused; });
        const std::int64_t seconds = devport5::Seconds(spot.time);
        // Milliseconds are summed from the steps of position[1] within one second. Positions 5000,
        // 5040 and 5080 in the same second give 0, 40 and 80 if the first opens it; a new second,
        // or a frame while not playing, starts at 0 again.
        if (seconds != m_lastSpotSeconds)
            m_ms = 0;
        else if (playing)
            m_ms = std::uint16_t(m_ms + (spot.position[1] - m_lastPosition));
        else
            m_ms = 0;
        m_lastSpotSeconds = seconds;
        m_lastPosition = spot.position[1];
    }
    _PDIDATAVIDEO video;
    // Frames of other codecs are not passed on, but they have already moved the timing above, so
    // the next frame's step counts from them.
    switch (frame.codec) {
    case 1: video.codec = 1; break;
    case 3: video.codec = 2; break;
    case 4: video.codec = 3; break;
    case 7: video.codec = 4; break;
    default: return;
    }
    video.width = frame.width;
    video.height = frame.height;
    video.frameType = frame.type == 0 ? 1 : frame.type == 1 ? 2 : 0;
    _PDISTREAMDATA data = VideoStreamData(2, frame, &video);
    data.localTime = devport5::Seconds(frame.time);
    {
        std::lock_guard<std::mutex> lock(m_playMutex);
        data.localMs = m_ms;
    }
    // An exception from the host's handler ends here and does not travel back into the caller of
    // this callback.
    try {
        NotifyStream(GetHandle(), &data);
    } catch (...) {
    }
}

void CPDISearch::OnCommandNotice(int code)
{
    qCDebug(lcDevport5) << "IDIS CMD " << code;
    // Either code ends the stop wait in DoPlayback. 1000003 is also the command a seek sends, so
    // m_notice may be set with no stop under way.
    if (code == 3000001 || code == 1000003) {
        {
            std::lock_guard<std::mutex> lock(m_playMutex);
            m_notice = true;
        }
        m_playWake.notify_all();
    }
}

} // namespace devport5
