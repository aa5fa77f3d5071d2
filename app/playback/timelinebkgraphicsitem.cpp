/*
 * Works out and paints the time scale and the bars of recorded periods. On each paint, scale turns
 * the view range into marks through fineScale or dayScale, and recordRuns joins the manager's
 * recorded cells into runs. Both work from m_viewStart, m_viewEnd and m_rect, so the setters just
 * store values and ask for a repaint. Times are seconds since the epoch read as UTC, which makes
 * every multiple of 86400 a midnight.
 */
#include "timelinebkgraphicsitem.h"
#include "vktplaybackctrlmanager.h"

#include <skin/skinentry.h>
#include <skin/skinids.h>
#include <widgets/skinlook.h>

#include <QDateTime>
#include <QFontMetrics>
#include <QLocale>
#include <QPainter>

#include <algorithm>

namespace {

constexpr quint64 kDay = 86400;
constexpr quint64 kFineLimit = 43200;
// A scale never draws more marks than this, whatever the range.
constexpr int kMaxMarks = 100000;

QDateTime utc(quint64 t)
{
    return QDateTime::fromSecsSinceEpoch(qint64(t), Qt::UTC);
}

// A date as the system's short date format writes it.
QString dateText(const QDate &date)
{
    return QLocale::system().toString(date, QLocale::ShortFormat);
}

QString two(int n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

QPen skinPen(GUI_SKIN::CSkinEntry *skin, quint16 id, const QColor &fallback)
{
    QPen pen(UI::defineColor(skin, id, fallback));
    pen.setStyle(Qt::SolidLine);
    pen.setCapStyle(Qt::FlatCap);
    return pen;
}

quint64 firstOfNextMonth(quint64 t)
{
    // addMonths shortens the day where needed, so 31 January becomes the last day of February and
    // not a day in March. Only its year and month are used then.
    const QDate d = utc(t).date().addMonths(1);
    return quint64(QDateTime(QDate(d.year(), d.month(), 1), QTime(0, 0), Qt::UTC).toSecsSinceEpoch());
}

} // namespace

// m_tickLevels points into the manager's own table, so the manager must outlive this item. Fonts
// and the bar picture are copied from the skin where it has them.
TimeLineBKGraphicsItem::TimeLineBKGraphicsItem(VKTPlayBackCtrlManager *manager, GUI_SKIN::CSkinEntry *skin,
                                               quint64 viewStart, quint64 viewEnd)
    : m_tickLevels(&manager->scaleTable()),
      m_viewStart(viewStart),
      m_viewEnd(viewEnd),
      m_span(viewEnd - viewStart),
      m_manager(manager),
      m_skin(skin),
      m_majorPen(skinPen(skin, GUI_SKIN::kColorBright, Qt::white)),
      m_tickPen(skinPen(skin, GUI_SKIN::kColorPanel, Qt::gray)),
      m_labelPen(skinPen(skin, GUI_SKIN::kColorRaised, Qt::lightGray))
{
    setObjectName(QStringLiteral("TimeLineBKGraphicsItem"));
    if (QFont *f = UI::skinFont(skin, GUI_SKIN::kFontTimelineDate))
        m_dateFont = *f;
    if (QFont *f = UI::skinFont(skin, GUI_SKIN::kFontTimelineMajor))
        m_majorFont = *f;
    if (QFont *f = UI::skinFont(skin, GUI_SKIN::kFontTimelineMinor))
        m_minorFont = *f;
    if (skin) {
        if (GUI_SKIN::PIXIMG *image = skin->get_pixmap_image(GUI_SKIN::kPixmapTimelineBar))
            if (image->pixmap)
                m_barPixmap = *image->pixmap;
    }
    // One pixel of width is enough, as paint stretches the picture to the width of each run.
    if (m_barPixmap.isNull()) {
        m_barPixmap = QPixmap(1, kBarHeight);
        m_barPixmap.fill(QColor(40, 160, 70));
    }
    setAcceptHoverEvents(true);
}

void TimeLineBKGraphicsItem::setRect(const QRectF &rect)
{
    // Has to come before m_rect changes, because the scene's index relies on the old boundingRect
    // until it is told.
    prepareGeometryChange();
    m_rect = rect;
    update();
}

void TimeLineBKGraphicsItem::setRange(const quint64 &start, const quint64 &end)
{
    m_viewStart = start;
    m_viewEnd = end;
    m_span = end - start;
    update();
}

// Moves the view without zooming: the span last given to the constructor or setRange is kept.
void TimeLineBKGraphicsItem::setTime(qulonglong val)
{
    m_viewStart = val;
    m_viewEnd = val + m_span;
    update();
}

double TimeLineBKGraphicsItem::xOf(quint64 t) const
{
    // Times before the view land on the left edge; without this the unsigned subtraction would
    // wrap to a huge number. Callers make sure that the span isn't zero. In a one-day view 800
    // pixels wide, noon falls at 43200 * 800 / 86400 = 400.
    const quint64 from = std::max(t, m_viewStart);
    return double(from - m_viewStart) * (m_rect.width() / double(m_viewEnd - m_viewStart));
}

// The finer the step, the finer the unit shown, and a round time moves up to the next unit. With a
// step of 300, midnight on the 5th gives "05", 13:00 gives "13h" and 13:25 gives "25m".
QString TimeLineBKGraphicsItem::tickLabel(quint64 t, quint64 a)
{
    const QDateTime d = utc(t);
    const int day = d.date().day();
    const int hour = d.time().hour();
    const int minute = d.time().minute();
    switch (a) {
    case 60:
        return minute == 0 ? QStringLiteral("%1h").arg(two(hour)) : QStringLiteral("%1m").arg(two(minute));
    case 300:
        if (hour == 0 && minute == 0)
            return QStringLiteral("%1").arg(two(day));
        return minute == 0 ? QStringLiteral("%1h").arg(two(hour)) : QStringLiteral("%1m").arg(two(minute));
    case 600:
    case 1800:
    case 3600:
    case 7200:
    case 14400:
    case 21600:
        return hour == 0 ? QStringLiteral("%1").arg(two(day)) : QStringLiteral("%1h").arg(two(hour));
    case 43200:
    case 86400:
        return hour == 0 ? QStringLiteral("%1").arg(two(day)) : QString();
    default:
        return QString();
    }
}

// Tells whether the date at the left edge has room before the next date label, which stands at
// boundary. A text 60 pixels wide needs the boundary beyond x = 90; with no boundary in view
// nothing can collide.
bool TimeLineBKGraphicsItem::leftLabelWanted(quint64 firstTick, quint64 boundary) const
{
    if (boundary > m_viewEnd)
        return true;
    const QString text = dateText(utc(firstTick).date());
    return xOf(boundary) > double(QFontMetrics(m_dateFont).horizontalAdvance(text) + 30);
}

TimeLineBKGraphicsItem::Scale TimeLineBKGraphicsItem::scale()
{
    Scale out;
    if (m_viewEnd <= m_viewStart || !(m_rect.width() > 0))
        return out;
    // Seconds per 8 pixels, cut to a whole number: one day on 800 pixels gives 86400 / 100 = 864.
    m_tickStep = quint64(double(m_viewEnd - m_viewStart) / (m_rect.width() * 0.125));
    if (m_tickStep <= kFineLimit) {
        fineScale(out);
    } else {
        // Set to exactly one day because dayScale looks its level up by that key.
        m_tickStep = kDay;
        dayScale(out);
    }
    return out;
}

void TimeLineBKGraphicsItem::fineScale(Scale &out) const
{
    // Takes the first level whose key is not below the tick step. Past the last key the scale
    // stays empty.
    auto level = m_tickLevels->lower_bound(m_tickStep);
    if (level == m_tickLevels->end())
        return;
    const quint64 a = level->second[0], b = level->second[1], c = level->second[2];
    out.minorStep = a;
    out.majorStep = b;
    out.dateStep = c;
    const double perSecond = m_rect.width() / double(m_viewEnd - m_viewStart);
    // Major labels are shown only if two digits and a 20 pixel gap fit between neighbouring major
    // ticks.
    out.labelsFit = QFontMetrics(m_dateFont).horizontalAdvance(QStringLiteral("00")) + 20 < double(b) * perSecond;

    // The first multiple of the minor step at or after the view start: 1000 with a step of 600
    // gives 1200. The step must not be zero, as it is the divisor here and the loop's increment.
    const quint64 first = m_viewStart % a == 0 ? m_viewStart : (m_viewStart / a + 1) * a;
    // Date labels mark each new day when the date step is under a day, otherwise each new month.
    const bool byDay = c < kDay;
    const quint64 boundary = byDay ? (first / kDay + 1) * kDay : firstOfNextMonth(first);
    if (leftLabelWanted(first, boundary))
        out.marks.append({Mark::DateLabel, 0, dateText(utc(first).date())});
    // Starts at the first tick's date even if the left label was left out, so the loop adds its
    // first date label only at the next day or month.
    QDate lastLabelled = utc(first).date();
    for (quint64 t = first; t <= m_viewEnd && out.marks.size() < kMaxMarks; t += a) {
        const double x = xOf(t);
        const QDate date = utc(t).date();
        const bool changed = byDay ? date != lastLabelled
                                   : (date.month() != lastLabelled.month() || date.year() != lastLabelled.year());
        if (changed) {
            out.marks.append({Mark::DateLabel, x, dateText(date)});
            lastLabelled = date;
        }
        // Tested first because such a tick is also a multiple of b. Its label is kept even when
        // labelsFit is false, whereas a Major tick then keeps only its line.
        if (t % b == 0 && t % c == 0)
            out.marks.append({Mark::DateStep, x, tickLabel(t, a)});
        else if (t % b == 0)
            out.marks.append({Mark::Major, x, out.labelsFit ? tickLabel(t, a) : QString()});
        else if (a != kDay)
            out.marks.append({Mark::Minor, x, QString()});
    }
}

void TimeLineBKGraphicsItem::dayScale(Scale &out) const
{
    auto level = m_tickLevels->find(kDay);
    if (level == m_tickLevels->end())
        return;
    const quint64 b = level->second[1];
    out.minorStep = level->second[0];
    out.majorStep = b;
    out.dateStep = level->second[2];
    out.daily = true;
    const double perSecond = m_rect.width() / double(m_viewEnd - m_viewStart);
    out.labelsFit = QFontMetrics(m_dateFont).horizontalAdvance(QStringLiteral("00")) + 20 < double(b) * perSecond;

    const QDate startDate = utc(m_viewStart).date();
    // Picks the next day divisible by five, or the first of the next month from the 25th on: the
    // 7th gives 1, so the 10th; the 27th gives 5, so the 1st.
    const int step = startDate.day() / 5;
    QDate firstDate = step < 5 ? QDate(startDate.year(), startDate.month(), 5 * (step + 1))
                               : QDate(startDate.year(), startDate.month(), 1).addMonths(1);
    const quint64 first = quint64(QDateTime(firstDate, QTime(0, 0), Qt::UTC).toSecsSinceEpoch());
    if (leftLabelWanted(first, firstOfNextMonth(first)))
        out.marks.append({Mark::DateLabel, 0, dateText(firstDate)});
    QDate lastLabelled = firstDate;
    for (quint64 t = first; t <= m_viewEnd && out.marks.size() < kMaxMarks; t += kDay) {
        const double x = xOf(t);
        const QDate date = utc(t).date();
        if (date.month() != lastLabelled.month() || date.year() != lastLabelled.year()) {
            out.marks.append({Mark::DateLabel, x, dateText(date)});
            lastLabelled = date;
        }
        // The loop visits each day, but only these six days of a month get a tick; months differ
        // in length, so a fixed step in seconds would drift off them.
        const int day = date.day();
        if (day == 1 || day == 10 || day == 20)
            out.marks.append({Mark::DateStep, x, tickLabel(t, kDay)});
        else if (day == 5 || day == 15 || day == 25)
            out.marks.append({Mark::Major, x, out.labelsFit ? tickLabel(t, kDay) : QString()});
    }
}

QVector<TimeLineBKGraphicsItem::Run> TimeLineBKGraphicsItem::recordRuns() const
{
    QVector<Run> runs;
    if (m_viewEnd <= m_viewStart || !(m_rect.width() > 0))
        return runs;
    const quint64 span = m_viewEnd - m_viewStart;
    // Coarser cells for longer views limit the queries per paint: minutes up to one day, half
    // hours up to 30 days, whole days beyond.
    const quint64 cell = span <= kDay ? 60 : span <= 2592000 ? 1800 : kDay;
    int dst = 0;
    bool open = false;
    int runX = 0;
    int cells = 0;
    // Starts at the cell that contains the view start, so a view from 1000 begins at 960 with
    // minute cells; xOf puts that cell at 0.
    for (quint64 t = m_viewStart / cell * cell; t < m_viewEnd && cells < kMaxMarks; t += cell, ++cells) {
        bool recorded = false;
        if (cell == 60)
            recorded = m_manager->minuteCell(-1, t, dst) != 0;
        else if (cell == 1800)
            recorded = m_manager->halfHourCell(-1, t);
        else
            recorded = m_manager->dayCell(-1, t) != 0;
        const int x = int(xOf(t));
        if (recorded && !open) {
            open = true;
            runX = x;
        } else if (!recorded && open) {
            // The run ends where the first unrecorded cell begins.
            open = false;
            runs.append({runX, x - runX});
        }
    }
    // Recording that lasts to the end of the view has no closing cell, so the run is drawn to the
    // right edge.
    if (open)
        runs.append({runX, int(m_rect.width()) - runX});
    // Only minute cells are handed dst, so views longer than a day always clear the flag.
    m_manager->setDstSectionVisible(cell == 60 && dst != 0);
    return runs;
}

// The tick lines share their lower end at 60 and start at 33, 42 or 50, so a more important tick
// is longer. Text is placed on whole pixels, while the lines keep their fractions.
void TimeLineBKGraphicsItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    const Scale s = scale();
    const double bottom = kScaleHeight;
    for (const Mark &m : s.marks) {
        switch (m.kind) {
        case Mark::DateLabel:
            painter->setFont(m_dateFont);
            painter->setPen(m_labelPen);
            painter->drawText(QPointF(int(m.x), 10), m.text);
            break;
        case Mark::DateStep:
            painter->setFont(m_majorFont);
            painter->setPen(m_majorPen);
            painter->drawText(QPointF(int(m.x), 26), m.text);
            painter->setPen(m_tickPen);
            painter->drawLine(QPointF(m.x, 33), QPointF(m.x, bottom));
            break;
        case Mark::Major:
            if (!m.text.isEmpty()) {
                painter->setFont(m_minorFont);
                painter->setPen(m_labelPen);
                painter->drawText(QPointF(int(m.x), 37), m.text);
            }
            painter->setPen(m_tickPen);
            painter->drawLine(QPointF(m.x, 42), QPointF(m.x, bottom));
            break;
        case Mark::Minor:
            painter->setPen(m_tickPen);
            painter->drawLine(QPointF(m.x, 50), QPointF(m.x, bottom));
            break;
        }
    }
    // With thumbnails shown, the bars move down and leave 81 pixels free below the scale.
    const int barY = m_manager->isThumbnailShown() ? kBarTopWithThumbnails : kScaleHeight;
    for (const Run &run : recordRuns()) {
        // Both ends of a short run can fall on the same pixel, which leaves nothing to draw.
        if (run.width <= 0)
            continue;
        painter->drawPixmap(run.x, barY,
                            m_barPixmap.scaled(run.width, kBarHeight, Qt::IgnoreAspectRatio, Qt::FastTransformation));
    }
}
