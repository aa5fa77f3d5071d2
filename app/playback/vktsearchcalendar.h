// The playback function bar's month calendar: days of the shown month that
// hold recordings are drawn in the highlight colour, turning the month asks
// the control manager for that month's per-day record information, and a
// chosen day becomes a one-day range for the timeline. Dates count the
// recorder's wall clock as UTC, like every playback time.
#pragma once

#include "ovcalendar.h"

class VKTPlayBackCtrlManager;

class VKTSearchCalendar : public OvCalendar
{
    Q_OBJECT

public:
    // The span asked for each month turned to, whatever its length.
    static constexpr quint64 kMonthRequestSpan = 2678400;

    VKTSearchCalendar(VKTPlayBackCtrlManager *manager, GUI_SKIN::CSkinEntry *skin);
    ~VKTSearchCalendar() override;

    // The wall-clock midnight of date in seconds, counted as UTC.
    static quint64 midnightOf(const QDate &date);

    void drawCalendar() override;

signals:
    // start and end of the chosen day; whole is true: a day from the calendar.
    void selectTimeRange(quint64 start, quint64 end, bool whole);

public slots:
    void nextMonth() override;
    void preMonth() override;
    void setTimeRange(const QDate &date);

private:
    void requestMonth(const QDate &anyDayOfMonth);

    VKTPlayBackCtrlManager *m_manager;
    QMetaObject::Connection m_selectConnection;
    QMetaObject::Connection m_recInfoConnection;
};
