/*
 * Lays out a month as a grid starting on a Monday and picks each cell's format by asking the
 * control manager about that day. Turning the month first sends the request for its records, then
 * moves the shown date; the manager's updateRecInfo signal triggers a repaint. A chosen date
 * arrives through selectDate and leaves as selectTimeRange. Without a manager no day is marked and
 * no request is sent.
 */
#include "vktsearchcalendar.h"

#include "vktplaybackctrlmanager.h"

#include <config/globalconfig.h>

#include <QTextTable>

namespace {
constexpr quint64 kDay = 86400;
const QColor kRecorded(24, 114, 188);
const QColor kOtherMonth(19, 57, 90);
} // namespace

VKTSearchCalendar::VKTSearchCalendar(VKTPlayBackCtrlManager *manager, GUI_SKIN::CSkinEntry *skin)
    : OvCalendar(skin, manager ? manager->hub() : nullptr), m_manager(manager)
{
    setFixedSize(298, 278);
    m_selectConnection = connect(this, &OvCalendar::selectDate, this, &VKTSearchCalendar::setTimeRange);
    if (m_manager)
        m_recInfoConnection = connect(m_manager, &VKTPlayBackCtrlManager::updateRecInfo, this,
                                      [this] { update(); });
    // The base constructor cannot reach this override, so the first grid is drawn here, once
    // m_manager is set.
    drawCalendar();
}

VKTSearchCalendar::~VKTSearchCalendar()
{
    disconnect(m_selectConnection);
    disconnect(m_recInfoConnection);
}

quint64 VKTSearchCalendar::midnightOf(const QDate &date)
{
    return quint64(QDateTime(date, QTime(0, 0), Qt::UTC).toSecsSinceEpoch());
}

void VKTSearchCalendar::drawCalendar()
{
    QTextTable *table = beginGrid();
    const QTextCharFormat plain = dayFormat(Qt::white);
    const QTextCharFormat recorded = dayFormat(kRecorded);
    const QTextCharFormat other = dayFormat(kOtherMonth);
    const QDate shown = shownDate();
    const QDate first(shown.year(), shown.month(), 1);
    // dayOfWeek runs from 1 for Monday to 7 for Sunday: a month starting on a Wednesday (3) steps
    // back 2 days, one starting on a Monday none.
    const QDate monday = first.addDays(1 - first.dayOfWeek());
    for (int i = 0; i < kCells; ++i) {
        const QDate day = monday.addDays(i);
        const QTextCharFormat *format = &other;
        if (day.month() == shown.month()) {
            // Only days of the shown month are looked up.
            const bool marked = m_manager && m_manager->dayCell(-1, midnightOf(day)) != 0;
            format = marked ? &recorded : &plain;
        }
        putDay(table, i, day, *format);
    }
}

void VKTSearchCalendar::requestMonth(const QDate &anyDayOfMonth)
{
    const QDate first(anyDayOfMonth.year(), anyDayOfMonth.month(), 1);
    // The span is 31 days, so for a 30-day month it also covers the first day of the next.
    if (m_manager)
        m_manager->requestDevice1DayRecInfo(midnightOf(first), kMonthRequestSpan);
}

void VKTSearchCalendar::nextMonth()
{
    const QDate next = shownDate().addMonths(1);
    requestMonth(next);
    setDate(next);
}

void VKTSearchCalendar::preMonth()
{
    const QDate previous = shownDate().addMonths(-1);
    requestMonth(previous);
    setDate(previous);
}

void VKTSearchCalendar::setTimeRange(const QDate &date)
{
    const quint64 start = midnightOf(date);
    // UTC has no clock changes, so a fixed 86400 seconds lands on the next midnight: 1 January
    // 1970 gives 0 and 86400.
    emit selectTimeRange(start, start + kDay, true);
}
