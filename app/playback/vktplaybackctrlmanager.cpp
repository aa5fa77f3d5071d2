// The time model: range, view and zoom, play time, record information and
// the session's reports. Binding, bookmarks, thumbnails and the transport
// are in vktplaybackctrlmanager_session.cpp.
#include "vktplaybackctrlmanager.h"

#include "playbacklog.h"
#include "thumbnaildecoder.h"

#include <common/threadhandover.h>
#include <config/globalconfig.h>
#include <database/configdatabase.h>
#include <media/pbmanage.h>
#include <session/pdimanage.h>
#include <widgets/panelseams.h>

#include <QByteArray>
#include <QMetaObject>
#include <QTimerEvent>

#include <algorithm>
#include <limits>

namespace {

constexpr quint64 kHour = 3600;
constexpr quint64 kDay = 86400;
constexpr quint64 kMinuteCell = 60;
constexpr quint64 kHalfHourCell = 1800;
// The longest span each resolution answers for.
constexpr quint64 kMinuteSpanMax = kDay;
constexpr int kMinuteMapHoursMax = 24;
constexpr quint64 kHalfHourSpanMax = 30 * kDay;
// 180 days are 15552000 seconds, well inside the 32-bit limit that requestDeviceRecInfo tests
// first.
constexpr quint64 kDaySpanMax = 180 * kDay;
// The play time this close to the range end asks for the range again.
constexpr quint64 kRangeEndMargin = 3;

QDateTime utc(quint64 t)
{
    // Capped before the cast, because a larger unsigned value would turn negative and give a date
    // before 1970.
    return QDateTime::fromSecsSinceEpoch(qint64(std::min<quint64>(t, quint64(std::numeric_limits<qint64>::max()))),
                                         Qt::UTC);
}

// Seconds of a reported date-time; 0 for none or one before 1970.
quint64 secondsOf(const QDateTime &t)
{
    if (!t.isValid())
        return 0;
    const qint64 s = t.toSecsSinceEpoch();
    return s > 0 ? quint64(s) : 0;
}

quint64 clampTo(quint64 v, quint64 low, quint64 high)
{
    return v < low ? low : (v > high ? high : v);
}

} // namespace

// ---------------------------------------------------------------- the caches

void PB_REC_INFO_CACHE::take(const PB_REC_INFO &report, quint64 cellSeconds, quint64 unitSeconds)
{
    start = report.start;
    // A count no recorder sends must not wrap the end below the start.
    const quint64 room = std::numeric_limits<quint64>::max() - start;
    // Dividing the remaining room by the unit tests for overflow without multiplying first;
    // unitSeconds must not be 0.
    end = report.spanCount > room / unitSeconds ? std::numeric_limits<quint64>::max()
                                                : start + report.spanCount * unitSeconds;
    info = report;
    // Cells are counted from 1970, not from start. A start of 7200 with 2 units of 3600 ends at
    // 14400, so cells of 60 seconds run from 120 to 240, both included.
    firstCell = start / cellSeconds;
    lastCell = end / cellSeconds;
}

int PB_REC_INFO_CACHE::cellAt(int channel, quint64 time, quint64 cellSeconds, int *dst, bool orDst) const
{
    if (cellSeconds == 0 || channel < -1 || info.channels.empty())
        return 0;
    // With firstCell 120 and cells of 60 seconds, time 7350 falls in cell 122 and reads array
    // element 2.
    const quint64 index = time / cellSeconds;
    if (index < firstCell || index > lastCell)
        return 0;
    const quint64 offset = index - firstCell;
    // Each channel's own arrays bound what is read: the device sends them
    // and nothing makes them equally long.
    auto cellOf = [offset](const PB_REC_INFO::Channel &c) { return offset < c.cells.size() ? c.cells[offset] : 0; };
    auto dstOf = [offset](const PB_REC_INFO::Channel &c) { return offset < c.dst.size() ? c.dst[offset] : 0; };
    if (channel >= 0) {
        if (size_t(channel) >= info.channels.size())
            return 0;
        const PB_REC_INFO::Channel &c = info.channels[size_t(channel)];
        if (offset >= c.cells.size())
            return 0;
        // The marker is written even when the cell's value is 0, so a caller must judge the two
        // separately. A marker array shorter than the cells leaves dst as it was while the value
        // is still returned.
        if (dst && offset < c.dst.size())
            *dst = orDst ? (*dst | c.dst[offset]) : c.dst[offset];
        return c.cells[offset];
    }
    // The first channel with a non-zero cell ends the search, so markers of later channels are not
    // merged in. The marker is OR-ed here whatever orDst says, which means dst needs a sensible
    // starting value.
    for (const PB_REC_INFO::Channel &c : info.channels) {
        const int value = cellOf(c);
        if (value != 0) {
            if (dst)
                *dst |= dstOf(c);
            return value;
        }
    }
    return 0;
}

// ---------------------------------------------------------------- construction

VKTPlayBackCtrlManager::VKTPlayBackCtrlManager(QGlobalConfig *hub, Database::QConfigDatabase *database)
    : QObject(nullptr), m_hub(hub), m_database(database), m_clock(ORVALITEV2::PanelSeams::current().clock)
{
    // The native width: the session pointer must arrive whole.
    qRegisterMetaType<quintptr>("quintptr");
    // Queued connections copy their arguments, and Qt can do that only for types it knows by name.
    qRegisterMetaType<TySpDeviceInfo>("TySpDeviceInfo");
    qRegisterMetaType<CPDIManage *>("CPDIManage*");

    m_engine = std::make_unique<CPBManage>();
    m_engine->SetOwnerData(this);
    m_thumbnailDecoder = std::make_unique<ThumbnailDecoder>();
    // The trailing parentheses zero the buffer. Its size is the same constant that onThumbnailData
    // passes on as the capacity.
    m_thumbnailBuffer.reset(new unsigned char[ThumbnailDecoder::kPictureBytes]());

    // The two ids are how timerEvent tells the play time poll from the slower record status
    // request.
    m_preciseTimerId = clock().startTimer(this, kPreciseTimerMs);
    m_minuteTimerId = clock().startTimer(this, kRangeTimerMs);
    // All values are seconds; each row's steps ascend and begin with the row's own key.
    m_scaleTable = {
        {60, {{60, 300, 600}}},
        {300, {{300, 1800, 3600}}},
        {600, {{600, 3600, 7200}}},
        {1800, {{1800, 7200, 14400}}},
        {7200, {{7200, 43200, 86400}}},
        {21600, {{21600, 43200, 86400}}},
        {43200, {{43200, 86400, 172800}}},
        {86400, {{86400, 432000, 864000}}},
    };

    const quint64 n = now();
    // A clock reading of 0 makes the subtraction wrap, which setTimeRange absorbs: the end becomes
    // 3600, the start then lies after it and is set to 0.
    setTimeRange(n - kHour, n);
    m_followPlay = true;
    // Needs the engine created above, because it ends in setCurrPlayTime, which calls it. The play
    // time moves from the range end to the range start here.
    resetView();

    // Queued, so an emitter such as applyRecordRange finishes changing its state before the engine
    // is asked for recordings.
    connect(this, &VKTPlayBackCtrlManager::requestRecInfo, this, &VKTPlayBackCtrlManager::requestDeviceRecInfo,
            Qt::QueuedConnection);
    m_handleDragging = false;
}

VKTPlayBackCtrlManager::~VKTPlayBackCtrlManager()
{
    clock().killTimer(this, m_preciseTimerId);
    clock().killTimer(this, m_minuteTimerId);
    // The search is closed before the session goes, and the engine lets go
    // of the session before it goes itself.
    m_engine->Close();
    m_engine->SetSession(nullptr);
    m_engine.reset();
    clearBookmarkItems();
    m_session.reset();
    m_rootDevice.reset();
    m_thumbnailDecoder.reset();
    qCDebug(lcPlayback) << "VKTPlayBackCtrlManager delete";
}

ORVALITEV2::PanelClock &VKTPlayBackCtrlManager::clock() const
{
    // Falls back to the process's current clock when none was captured at construction.
    return m_clock ? *m_clock : ORVALITEV2::seams::clock();
}

quint64 VKTPlayBackCtrlManager::now() const
{
    const qint64 ms = clock().nowMs();
    // Milliseconds are cut to whole seconds, and a clock at or before 1970 counts as 0, so callers
    // must guard before subtracting from the result.
    return ms > 0 ? quint64(ms / 1000) : 0;
}

QGlobalConfig *VKTPlayBackCtrlManager::hub() const
{
    return m_hub;
}

Database::QConfigDatabase *VKTPlayBackCtrlManager::database() const
{
    return m_database ? m_database : Database::QConfigDatabase::instance();
}

// handOver runs on the calling thread before the call is queued and takeOver first on the
// receiving one. The work is stored by value because the reporter's locals are gone when it runs.
// Qt drops calls still queued when the manager is destroyed.
template <class F>
void VKTPlayBackCtrlManager::post(F &&work)
{
    PDICOMMON::handOver(this);
    QMetaObject::invokeMethod(
        this,
        [this, work = std::forward<F>(work)]() mutable {
            PDICOMMON::takeOver(this);
            work();
        },
        Qt::QueuedConnection);
}

// ---------------------------------------------------------------- range and view

void VKTPlayBackCtrlManager::setTimeRange(quint64 start, quint64 end)
{
    // An end of at least one hour keeps the subtractions below from wrapping. A shorter range is
    // widened backwards: 10000 to 12000 becomes 8400 to 12000.
    end = std::max(end, kHour);
    if (start > end || end - start < kHour)
        start = end - kHour;
    m_rangeStart = start;
    m_rangeEnd = end;
    m_playTime = end;
    m_viewStart = end - kHour;
    m_viewEnd = end;
    // Step 0 is the one-hour span, matching the view just set.
    m_rangeIndex = 0;
    clearBookmarkItems();
    emit changeViewRange(m_viewStart, m_viewEnd);
    emit changePlayTime(m_playTime);
    emit changeDevice(TySpDeviceInfo());
}

void VKTPlayBackCtrlManager::resetView()
{
    const quint64 n = std::max(now(), kHour);
    m_rangeStart = n - kHour;
    m_rangeEnd = n;
    // Empty caches answer 0 for any time until new reports arrive.
    m_minuteInfo.reset();
    m_halfHourInfo.reset();
    m_dayInfo.reset();
    m_viewStart = m_rangeEnd - kHour;
    m_viewEnd = m_rangeEnd;
    emit changeViewRange(m_viewStart, m_viewEnd);
    emit changeRangeIndex(m_rangeIndex);
    // Comes after the new range is stored, since setCurrPlayTime caps the time at the range end.
    setCurrPlayTime(m_rangeStart);
}

void VKTPlayBackCtrlManager::modifyViewRange()
{
    qCDebug(lcPlayback) << "modifyViewRange" << rangeStartTime() << utc(m_viewEnd) << rangeEndTime();
    // The view keeps its length unless the range has become shorter. With a range of 10000 to
    // 20000 and a view of 5000 to 8600, the end is first clamped to 10000 and then moved to 13600,
    // giving 10000 to 13600.
    const quint64 length = std::min(m_viewEnd - m_viewStart, m_rangeEnd - m_rangeStart);
    quint64 newEnd = clampTo(m_viewEnd, m_rangeStart, m_rangeEnd);
    // A view before the range is moved in whole, not cut at its start.
    if (newEnd - m_rangeStart < length)
        newEnd = m_rangeStart + length;
    const quint64 newStart = newEnd - length;
    const quint64 newPlay = clampTo(m_playTime, newStart, newEnd);
    m_viewStart = newStart;
    m_viewEnd = newEnd;
    emit changeViewRange(m_viewStart, m_viewEnd);
    // The play time is pulled into the view only while playback is followed. The engine is not
    // told, so this moves the display and does not seek.
    if (newPlay != m_playTime && m_followPlay) {
        m_playTime = newPlay;
        emit changePlayTime(m_playTime);
    }
}

void VKTPlayBackCtrlManager::setViewTime(qulonglong start, qulonglong end, bool bcalander)
{
    if (bcalander) {
        const quint64 s = clampTo(start, m_rangeStart, m_rangeEnd);
        // A day picked at or after the range end would show nothing recorded, so the view becomes
        // the last day before it. Any other day starts where picked and may run past the range
        // end.
        if (s == m_rangeEnd) {
            m_viewStart = m_rangeEnd >= kDay ? m_rangeEnd - kDay : 0;
            m_viewEnd = m_rangeEnd;
        } else {
            m_viewStart = s;
            m_viewEnd = s + kDay;
        }
        // The spans must contain one day, otherwise the index would point past the array. With the
        // present values it is 3.
        const auto day = std::find(m_spans.begin(), m_spans.end(), kDay);
        m_rangeIndex = int(day - m_spans.begin());
        qCDebug(lcPlayback) << "calendar day" << utc(m_viewStart);
    } else {
        // Swapped ends are accepted. Nothing is clamped to the range here; moveViewBy makes that
        // check before calling.
        m_viewStart = std::min(start, end);
        m_viewEnd = std::max(start, end);
    }
    if (m_viewStart == m_viewEnd)
        qCDebug(lcPlayback) << "view time start == end";
    // Only a calendar choice asks for recordings. Other callers must request them themselves, as
    // preciseTick does after moving the view.
    if (bcalander)
        emit requestRecInfo(m_viewStart, m_viewEnd - m_viewStart);
    emit changeViewRange(m_viewStart, m_viewEnd);
    emit changeRangeIndex(m_rangeIndex);
}

void VKTPlayBackCtrlManager::moveViewBy(qint64 delta)
{
    quint64 s = 0, e = 0;
    if (delta >= 0) {
        const quint64 d = quint64(delta);
        if (d > std::numeric_limits<quint64>::max() - m_viewEnd)
            return;
        s = m_viewStart + d;
        e = m_viewEnd + d;
    } else {
        // Negating the smallest qint64 directly would overflow; adding 1 first avoids that. For -5
        // this gives 4 + 1 = 5.
        const quint64 d = quint64(-(delta + 1)) + 1;
        if (d > m_viewStart)
            return;
        s = m_viewStart - d;
        e = m_viewEnd - d;
    }
    // The move is all or nothing: when either end would leave the range the view stays put, so its
    // length is kept and callers get no sign of the refusal.
    if (isInRange(s) && isInRange(e))
        setViewTime(s, e, false);
}

quint64 VKTPlayBackCtrlManager::setRangeIndex(int index)
{
    // An index outside the table is pulled to the nearest step. No signal is sent and the view is
    // unchanged; the caller applies the returned span.
    m_rangeIndex = std::clamp(index, 0, int(m_spans.size()) - 1);
    return m_spans[size_t(m_rangeIndex)];
}

quint64 VKTPlayBackCtrlManager::zoomOutRange()
{
    const int last = int(m_spans.size()) - 1;
    if (m_rangeIndex >= last)
        return m_spans[size_t(last)];
    // Steps up only while the current span is shorter than the range. For a range of 18000 seconds
    // the steps go 3600, 14400, 43200 and stop there, so the last one may exceed the range.
    if (m_spans[size_t(m_rangeIndex)] < m_rangeEnd - m_rangeStart)
        ++m_rangeIndex;
    emit changeRangeIndex(m_rangeIndex);
    return m_spans[size_t(m_rangeIndex)];
}

quint64 VKTPlayBackCtrlManager::zoomInRange()
{
    if (m_rangeIndex > 0)
        --m_rangeIndex;
    // Sent even at the smallest step, where the index has not changed.
    emit changeRangeIndex(m_rangeIndex);
    return m_spans[size_t(m_rangeIndex)];
}

quint64 VKTPlayBackCtrlManager::timeAtX(const QRectF &rect, double x) const
{
    const quint64 length = m_viewEnd - m_viewStart;
    const double width = rect.width();
    // Written as a negation so that a width that is not a number is caught along with 0 and below.
    if (length == 0 || !(width > 0))
        return m_viewStart;
    x = std::clamp(x, 0.0, width);
    // x counts from the left edge of rect, whose own position is not subtracted. A view of 3600
    // seconds on 720 pixels gives 0.2 pixels a second, so x 100 is 500 seconds after the view
    // start.
    return m_viewStart + quint64(x / (width / double(length)));
}

double VKTPlayBackCtrlManager::xOfTime(const QRectF &rect, quint64 time) const
{
    const quint64 length = m_viewEnd - m_viewStart;
    // Both ends belong to the view, so its end maps to the full width. The test also keeps the
    // unsigned subtraction below from wrapping.
    if (length == 0 || !isInView(time))
        return -1;
    return rect.width() / double(length) * double(time - m_viewStart);
}

QDateTime VKTPlayBackCtrlManager::rangeStartTime() const { return utc(m_rangeStart); }
QDateTime VKTPlayBackCtrlManager::rangeEndTime() const { return utc(m_rangeEnd); }
QDateTime VKTPlayBackCtrlManager::limitStartTime() const { return utc(m_limitStart); }
QDateTime VKTPlayBackCtrlManager::limitEndTime() const { return utc(m_limitEnd); }

// ---------------------------------------------------------------- play time

int VKTPlayBackCtrlManager::overlappedSectionAt(quint64 time) const
{
    // Minute cells, which carry the marker, are requested for spans up to a day.
    if (m_viewEnd - m_viewStart > kDay)
        return -1;
    // Stays -1 when channel 0 has no marker at this time, and that reads as no overlapped section.
    int dst = -1;
    minuteCell(0, time, dst);
    return dst == 1 && m_dstMode ? 1 : -1;
}

void VKTPlayBackCtrlManager::applyOverlappedSection(quint64 time)
{
    const int section = overlappedSectionAt(time);
    // The session selects the engine's section whenever it plays from a time.
    if (section != m_engine->GetOverlappedSection())
        m_engine->SetOverlappedSection(section);
}

void VKTPlayBackCtrlManager::setCurrPlayTime(qulonglong time)
{
    m_playTime = std::min<quint64>(time, m_rangeEnd);
    applyOverlappedSection(time);
    // During a drag the engine gets the update call alone. SetPlayTime is reached by a call made
    // with the drag flag off.
    if (!m_handleDragging)
        m_engine->SetPlayTime(utc(m_playTime));
    m_engine->UpdatePlayTime(utc(m_playTime), true);
    emit changePlayTime(m_playTime);
}

void VKTPlayBackCtrlManager::setDstMode(bool on)
{
    // Stored first, because the section chosen on the next line depends on it.
    m_dstMode = on;
    applyOverlappedSection(m_playTime);
}

void VKTPlayBackCtrlManager::setPendingJump(const QDateTime &time)
{
    // The jump waits for the first usable range report, where applyRecordRange carries it out and
    // clears it.
    m_jumpPending = true;
    m_jumpTime = time;
}

void VKTPlayBackCtrlManager::clearPendingJump()
{
    m_jumpPending = false;
    m_jumpTime = QDateTime();
}

void VKTPlayBackCtrlManager::setExportRange(qulonglong start, qulonglong end)
{
    // An unchanged range sends no signal, so a receiver that sets the same values again cannot
    // start a loop. The order of the two ends is not checked.
    if (start == m_exportStart && end == m_exportEnd)
        return;
    m_exportStart = start;
    m_exportEnd = end;
    emit changeExportRange(start, end);
}

void VKTPlayBackCtrlManager::setShowThumbnail(bool bShow)
{
    m_showThumbnail = bShow;
    // Shown again, the strip asks for its span again.
    if (!bShow) {
        m_thumbnailRequest.from = 0;
        m_thumbnailRequest.to = 0;
        m_thumbnailRequest.interval = 0;
    }
}

void VKTPlayBackCtrlManager::setChildDeviceRecInfoShow(bool bShow)
{
    m_showChildRecInfo = bShow;
}

void VKTPlayBackCtrlManager::pause()
{
    m_engine->Pause(0);
}

void VKTPlayBackCtrlManager::resum()
{
    m_engine->Resume();
}

// ---------------------------------------------------------------- timers

void VKTPlayBackCtrlManager::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == m_preciseTimerId)
        preciseTick();
    else if (event->timerId() == m_minuteTimerId && m_engine)
        m_engine->RequestRecordStatus();
    else
        QObject::timerEvent(event);
}

void VKTPlayBackCtrlManager::preciseTick()
{
    if (!m_engine)
        return;
    // Sent on every tick, before the early return, so the control follows the flag even while
    // playback stands still.
    emit signalDstControlShow(m_dstSectionVisible);
    const quint64 t = secondsOf(m_engine->GetPlayTime());
    // 0 means the engine has no usable time, and an unchanged second needs no work.
    if (t == 0 || t == m_playTime)
        return;
    m_playTime = t;
    if (m_followPlay) {
        // With a range end of 20000 this starts at 19997. The answer arrives through onRecordRange
        // and can extend the range before playback reaches its end.
        if (t + kRangeEndMargin >= m_rangeEnd)
            m_engine->RequestRecordStatus();
        if (t >= m_viewEnd) {
            qCDebug(lcPlayback) << "getPBManagePtr()->GetPlaybackTime()" << utc(t);
            qCDebug(lcPlayback) << "View End Time currenttime" << utc(m_viewEnd) << utc(t);
            if (!m_handleDragging) {
                // The extra second puts the play time inside the view: at view end 20000 and time
                // 20000 the view moves by 1 and ends at 20001. If that leaves the range, the view
                // stays and the same span is requested again.
                moveViewBy(qint64(t - m_viewEnd + 1));
                requestDeviceRecInfo(m_viewStart, m_viewEnd - m_viewStart);
            }
        }
    }
    // Held back during a drag, so the handle is not pulled away from the user; m_playTime has
    // still been updated.
    if (!m_handleDragging)
        emit changePlayTime(m_playTime);
}

// ---------------------------------------------------------------- record information

bool VKTPlayBackCtrlManager::requestDeviceRecInfo(qulonglong time, qulonglong range)
{
    if (range > std::numeric_limits<quint32>::max())
        return false;
    // The limits are inclusive: 86400 seconds still uses minute cells, 86401 goes to half hours.
    // False means that no request was accepted.
    if (range <= kMinuteSpanMax)
        return requestDevice1MinRecInfo(time, range);
    if (range <= kHalfHourSpanMax)
        return requestDevice30MinRecInfo(time, range);
    if (range <= kDaySpanMax)
        return requestDevice1DayRecInfo(time, range);
    return false;
}

bool VKTPlayBackCtrlManager::requestDevice1MinRecInfo(qulonglong time, qulonglong range)
{
    if (range > kMinuteSpanMax)
        return false;
    // Whole hours only; the 2 added below cover the part cut off and leave a margin. 5400 seconds
    // give 1 and ask for 3 hours, while 86400 give 24 + 2, capped at 24.
    const int hours = int(range / kHour);
    // A device's minute map holds one day at most and a longer request is
    // refused whole: a day's view asks for exactly its day.
    return m_engine->RequestRecInfo1Min(utc(time), std::min(hours + 2, kMinuteMapHoursMax));
}

bool VKTPlayBackCtrlManager::requestDevice30MinRecInfo(qulonglong time, qulonglong range)
{
    if (range > kHalfHourSpanMax)
        return false;
    // Counted in hours although the cells are half hours, matching the hour unit applyRecInfo uses
    // for the report. Thirty days ask for 722 hours.
    const int hours = int(range / kHour);
    qCDebug(lcPlayback) << "request date = ";
    qCDebug(lcPlayback) << "start :" << utc(time);
    qCDebug(lcPlayback) << "end" << utc(time + quint64(hours + 1) * kHour);
    return m_engine->RequestRecInfo30Min(utc(time), hours + 2);
}

bool VKTPlayBackCtrlManager::requestDevice1DayRecInfo(qulonglong time, qulonglong range)
{
    if (range > kDaySpanMax)
        return false;
    qCDebug(lcPlayback) << "requestDevice1DayRecInfo";
    // Counted in days, as applyRecInfo reads the day report. A range of 30 and a half days gives
    // 30 and asks for 32.
    const int days = int(range / kDay);
    return m_engine->RequestRecInfo1Day(utc(time), days + 2);
}

int VKTPlayBackCtrlManager::minuteCell(int channel, quint64 time, int &dst) const
{
    return m_minuteInfo.cellAt(channel, time, kMinuteCell, &dst, false);
}

bool VKTPlayBackCtrlManager::halfHourCell(int channel, quint64 time) const
{
    return m_halfHourInfo.cellAt(channel, time, kHalfHourCell, nullptr, false) != 0;
}

int VKTPlayBackCtrlManager::dayCell(int channel, quint64 time) const
{
    return m_dayInfo.cellAt(channel, time, kDay, nullptr, false);
}

// ---------------------------------------------------------------- reports (plug-in threads)

void VKTPlayBackCtrlManager::onConnect(CPDIManage *)
{
    qCDebug(lcPlayback) << "onConnect";
}

// A lost connection leaves the range, the view and the caches as they stand.
void VKTPlayBackCtrlManager::onDisconnect(CPDIManage *) {}

void VKTPlayBackCtrlManager::onRecordRange(CPDIManage *session, QDateTime &first, QDateTime &last,
                                           QDateTime &limitStart, QDateTime &limitEnd)
{
    // The date-times are references owned by the reporter, so they are reduced to plain seconds
    // before the work is queued.
    const quint64 f = secondsOf(first), l = secondsOf(last);
    const quint64 ls = secondsOf(limitStart), le = secondsOf(limitEnd);
    post([this, session, f, l, ls, le] { applyRecordRange(session, f, l, ls, le); });
}

void VKTPlayBackCtrlManager::onRecInfo1Min(CPDIManage *session, PB_REC_INFO &info)
{
    // The arrays are copied once while the report is still valid; the shared pointer lets the
    // queued call be moved or copied without copying them again.
    auto copy = std::make_shared<PB_REC_INFO>(info);
    post([this, session, copy] { applyRecInfo(session, kPerMinute, *copy); });
}

void VKTPlayBackCtrlManager::onRecInfo30Min(CPDIManage *session, PB_REC_INFO &info)
{
    auto copy = std::make_shared<PB_REC_INFO>(info);
    post([this, session, copy] { applyRecInfo(session, kPerHalfHour, *copy); });
}

void VKTPlayBackCtrlManager::onRecInfo1Day(CPDIManage *session, PB_REC_INFO &info)
{
    auto copy = std::make_shared<PB_REC_INFO>(info);
    post([this, session, copy] { applyRecInfo(session, kPerDay, *copy); });
}

void VKTPlayBackCtrlManager::onExportSize(CPDIManage *session, std::uint64_t bytes)
{
    // Not compared with the bound session; the session goes along as a number by which receivers
    // can tell reports apart.
    post([this, session, bytes] { emit signalExportSize(quintptr(session), bytes); });
}

void VKTPlayBackCtrlManager::onADUPLogin(CPDIManage *session)
{
    post([this, session] {
        // The null test matters because without a bound session a null report would compare equal.
        if (session && session == m_session.get())
            emit signalADUPLogin(session);
    });
}

void VKTPlayBackCtrlManager::onThumbnailData(CPDIManage *session, std::uint64_t time, const unsigned char *data,
                                             int size, std::uint8_t codec)
{
    if (!data || size <= 0)
        return;
    ThumbnailDecoder &decoder = *m_thumbnailDecoder;
    // Opens the decoder on the first frame and reopens it when the codec changes. A failure drops
    // this frame, and the next one tries again.
    if (!decoder.isReady() ? !decoder.open(codec) : (decoder.kind() != codec && !decoder.reopen(codec)))
        return;
    // Goes in as the buffer's capacity and is afterwards used as the length of the picture to
    // copy.
    int bytes = ThumbnailDecoder::kPictureBytes;
    if (!decoder.decode(data, size, ThumbnailDecoder::kWidth, ThumbnailDecoder::kHeight, m_thumbnailBuffer.get(),
                        &bytes))
        return;
    // The buffer is reused for the next frame: the GUI thread gets a copy.
    const QByteArray picture(reinterpret_cast<const char *>(m_thumbnailBuffer.get()), bytes);
    post([this, session, time, picture] {
        // Compared here rather than on the reporting thread, because the bound session may change
        // while the picture is queued.
        if (session != m_session.get())
            return;
        qCDebug(lcPlayback) << "thumbnail" << utc(time);
        // The signal hands out a writable pointer, so data() detaches this array from the captured
        // picture.
        QByteArray own = picture;
        emit receviceThumbnailData(time, reinterpret_cast<uchar *>(own.data()), own.size());
    });
}

// ---------------------------------------------------------------- reports (GUI thread)

void VKTPlayBackCtrlManager::applyRecordRange(CPDIManage *session, quint64 first, quint64 last, quint64 limitStart,
                                              quint64 limitEnd)
{
    // Checked before anything is stored, so a late report from an earlier session or a range with
    // a missing end changes nothing. The limits may be 0.
    if (session != m_session.get() || first == 0 || last == 0 || first > last)
        return;
    m_rangeStart = first;
    m_rangeEnd = last;
    m_limitStart = limitStart;
    m_limitEnd = limitEnd;
    // Must follow the new range and precede the start below, which places the play time by the
    // adjusted view.
    modifyViewRange();
    // Only the first accepted report positions playback; later ones just refresh the range and the
    // view.
    if (m_started)
        return;
    if (!m_jumpPending) {
        emit requestRecInfo(m_viewStart, m_viewEnd - m_viewStart);
        m_started = true;
        // Without a jump, playback starts in the middle of the view: 18200 for 16400 to 20000.
        setCurrPlayTime(m_viewStart + (m_viewEnd - m_viewStart) / 2);
        return;
    }
    qCDebug(lcPlayback) << "event time jump" << m_jumpTime;
    const quint64 t = secondsOf(m_jumpTime);
    setCurrPlayTime(t);
    if (isInRange(t)) {
        // Signed, because the view may have to move left. For a jump to 15000 and a view of 16400
        // to 20000 the new start is 13200, a move of -3200. Near a range edge moveViewBy refuses
        // and the view stays, though the play time is already set.
        const qint64 centre = qint64(t) - qint64((m_viewEnd - m_viewStart) / 2);
        moveViewBy(centre - qint64(m_viewStart));
    }
    emit requestRecInfo(m_viewStart, m_viewEnd - m_viewStart);
    m_started = true;
    clearPendingJump();
}

void VKTPlayBackCtrlManager::applyRecInfo(CPDIManage *session, Resolution resolution, const PB_REC_INFO &info)
{
    // The session may have been replaced while the report was queued, and its cells would then
    // describe another device.
    if (session != m_session.get())
        return;
    PB_REC_INFO_CACHE *cache = &m_minuteInfo;
    if (resolution == kPerMinute) {
        // Minute and half-hour reports count their length in hours and day reports in days, like
        // the requests. A wrong unit would misplace the end and so cut off or overrun the valid
        // cells.
        m_minuteInfo.take(info, kMinuteCell, kHour);
    } else if (resolution == kPerHalfHour) {
        cache = &m_halfHourInfo;
        m_halfHourInfo.take(info, kHalfHourCell, kHour);
        qCDebug(lcPlayback) << "update 30Min date = " << "start :" << utc(cache->start) << "end" << utc(cache->end);
    } else {
        cache = &m_dayInfo;
        m_dayInfo.take(info, kDay, kDay);
        qCDebug(lcPlayback) << "update 1Day date = " << "start :" << utc(cache->start) << "end" << utc(cache->end);
    }
    // Sent after the cache is filled, so a receiver that redraws at once reads the new cells.
    emit updateRecInfo(cache->start, cache->end);
}
