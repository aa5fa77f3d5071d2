// The timeline: its scale rules and record bars, the pointer and wheel
// scripts on a shown view, the thumbnails strip over the real session and
// FFmpeg-made key frames, bookmarks in the real configuration database, the
// export range and the scroll bar.
#include "timelinefixture.h"

#include <config/globalconfig.h>
#include <playback/bookmarkregisterwidget.h>
#include <playback/linegraphicitem.h>
#include <playback/scrollgraphicsview.h>
#include <playback/thumbnaildecoder.h>
#include <playback/thumbnailitem.h>
#include <playback/timelinebkgraphicsitem.h>
#include <playback/timelineexportrangeitem.h>
#include <media/pbmanage.h>
#include <widgets/ovcontainer.h>

#include <QAction>
#include <QGraphicsSceneContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTimeLine>

using recordedtest::Clock;
using recordedtest::Notice;
using namespace timelinetest;
using Mark = TimeLineBKGraphicsItem::Mark;

namespace {

// Built in UTC, so the day boundaries the scale tests compare against do not move with the time
// zone of the machine.
QDateTime Day(int month, int day, int hour = 0)
{
    return QDateTime(QDate(2024, month, day), QTime(hour, 0), Qt::UTC);
}

// Keeps the order of the scale's own list, which lets the tests subtract the x of neighbouring
// entries.
QList<Mark> MarksOf(const TimeLineBKGraphicsItem::Scale &s, Mark::Kind kind)
{
    QList<Mark> out;
    for (const Mark &m : s.marks)
        if (m.kind == kind)
            out.append(m);
    return out;
}

// Marks without a label stay in the list as empty strings, so a comparison also checks how many
// marks there are and not only the texts that are shown.
QStringList TextsOf(const QList<Mark> &marks)
{
    QStringList out;
    for (const Mark &m : marks)
        out << m.text;
    return out;
}

// Runs the command line tool as a process of its own, so it sees only what the application has
// committed to the file. The timeout makes it wait up to 10 s for a lock instead of failing at
// once. A failed run is reported but the test goes on with whatever was printed.
QString sqlite3(const QString &path, const QString &sql)
{
    const orvtest::ProcessResult r = orvtest::runProcess(
        QStringLiteral("sqlite3"), {QStringLiteral("-batch"), QStringLiteral("-cmd"), QStringLiteral(".timeout 10000"), path, sql});
    EXPECT_TRUE(r.finished && r.exitCode == 0) << r.err.constData();
    return QString::fromUtf8(r.out).trimmed();
}

// The smallest container that can be created: its callback does nothing, and the scroll bar test
// needs it only to switch the drag lock.
class Container : public OvContainer
{
public:
    quint16 containerCallback(int, int, void *, qintptr) override { return 0; }
};

} // namespace

// ---------------------------------------------------------------- the scale

TEST_F(TimelineTest, the_scale_follows_the_seconds_on_eight_pixels)
{
    // The steps depend on span / width * 8. One hour on 1000 px gives 28.8 s per 8 px and a day on
    // 40 px gives 17280 s. The two middle rows stand on either side of the change to the daily
    // scale: exactly 43200 s is still hourly, one second more is daily.
    const struct {
        const char *name;
        QDateTime start;
        quint64 span;
        double width;
        quint64 minor, major, date;
        bool daily;
    } cases[] = {
        {"1 hour on 1000 px", Clock(10, 0, 0), 3600, 1000, 60, 300, 600, false},
        {"43200 s per 8 px", Day(3, 1), 43200ull * 125, 1000, 43200, 86400, 172800, false},
        {"43201 s per 8 px", Day(3, 1), 43201ull * 125, 1000, 86400, 432000, 864000, true},
        {"a day on 40 px", Clock(6, 0, 0), 86400, 40, 21600, 43200, 86400, false},
    };
    for (const auto &c : cases) {
        TimeLineBKGraphicsItem item(manager.get(), nullptr, Secs(c.start), Secs(c.start) + c.span);
        item.setRect(QRectF(0, 0, c.width, 60));
        const TimeLineBKGraphicsItem::Scale s = item.scale();
        EXPECT_EQ(s.minorStep, c.minor) << c.name;
        EXPECT_EQ(s.majorStep, c.major) << c.name;
        EXPECT_EQ(s.dateStep, c.date) << c.name;
        EXPECT_EQ(s.daily, c.daily) << c.name;
    }

    // One hour: a minor tick each minute, labelled major ticks each 5
    // minutes, date-step labels each 10.
    TimeLineBKGraphicsItem hour(manager.get(), nullptr, Secs(Clock(10, 0, 0)), Secs(Clock(11, 0, 0)));
    hour.setRect(QRectF(0, 0, 1000, 60));
    const auto s = hour.scale();
    ASSERT_TRUE(s.labelsFit);
    // Each position carries one kind of tick. 10:00 to 11:00 with both ends has 61 minutes; 13 of
    // them are multiples of five and belong to the major and date-step marks, which leaves 48.
    EXPECT_EQ(MarksOf(s, Mark::Minor).size(), 48);
    // Every second five-minute position is also a ten-minute one and becomes a date step, so only
    // the odd multiples of five remain here.
    EXPECT_EQ(TextsOf(MarksOf(s, Mark::Major)), QStringList({"05m", "15m", "25m", "35m", "45m", "55m"}));
    EXPECT_EQ(TextsOf(MarksOf(s, Mark::DateStep)), QStringList({"10h", "10m", "20m", "30m", "40m", "50m", "11h"}));
    // Two neighbouring major marks are ten minutes apart, because a date step stands between them:
    // 1000 / 6 px, not 1000 / 12.
    EXPECT_NEAR(MarksOf(s, Mark::Major)[1].x - MarksOf(s, Mark::Major)[0].x, 1000.0 / 6, 1e-9);
    EXPECT_NEAR(MarksOf(s, Mark::Minor)[1].x - MarksOf(s, Mark::Minor)[0].x, 1000.0 / 60, 1e-9);
    ASSERT_EQ(MarksOf(s, Mark::DateLabel).size(), 1) << "the day's date, once, at the left edge";
    EXPECT_EQ(MarksOf(s, Mark::DateLabel)[0].x, 0.0);
}

TEST_F(TimelineTest, day_ticks_begin_at_the_next_fifth_and_dense_labels_leave_the_date_steps)
{
    // From day 5 the day scale starts at day 10.
    TimeLineBKGraphicsItem days(manager.get(), nullptr, Secs(Day(3, 5, 12)), Secs(Day(3, 5, 12)) + 90 * 86400);
    days.setRect(QRectF(0, 0, 1000, 60));
    const auto d = days.scale();
    // 90 days on 1000 px are 62208 s per 8 px, above the 43200 s at which the scale turns daily.
    ASSERT_TRUE(d.daily);
    // Starts as a Minor mark, a kind the loop never picks, so a scale without any labelled mark
    // fails the check on the kind below.
    Mark first{Mark::Minor, -1, QString()};
    for (const Mark &m : d.marks)
        if (m.kind == Mark::DateStep || m.kind == Mark::Major) {
            first = m;
            break;
        }
    EXPECT_EQ(first.kind, Mark::DateStep);
    EXPECT_EQ(first.text, QStringLiteral("10"));
    // From noon on day 5 to midnight on day 10 are 4.5 days, which puts the mark at 4.5 / 90 of
    // the width, 50 px.
    EXPECT_NEAR(first.x, (Secs(Day(3, 10)) - Secs(Day(3, 5, 12))) * 1000.0 / (90 * 86400), 1e-6);

    // The same day on 1000 and on 40 pixels: the dense one keeps its
    // date-step label and drops the major ones' text.
    TimeLineBKGraphicsItem wide(manager.get(), nullptr, Secs(Clock(6, 0, 0)), Secs(Clock(6, 0, 0)) + 86400);
    wide.setRect(QRectF(0, 0, 1000, 60));
    const auto w = wide.scale();
    EXPECT_TRUE(w.labelsFit);
    EXPECT_FALSE(TextsOf(MarksOf(w, Mark::Major)).contains(QString()));
    TimeLineBKGraphicsItem dense(manager.get(), nullptr, Secs(Clock(6, 0, 0)), Secs(Clock(6, 0, 0)) + 86400);
    dense.setRect(QRectF(0, 0, 40, 60));
    const auto n = dense.scale();
    EXPECT_FALSE(n.labelsFit);
    // The 43200 s step gives noon and midnight, and midnight is taken by the date step. One major
    // mark at noon is left; it is still in the list, only its text is empty.
    EXPECT_EQ(TextsOf(MarksOf(n, Mark::Major)), QStringList({""}));
    // The single date step is the midnight inside the view and carries the number of the day that
    // begins there.
    EXPECT_EQ(TextsOf(MarksOf(n, Mark::DateStep)), QStringList({"11"}));
}

TEST_F(TimelineTest, a_recorded_run_ends_at_the_first_empty_minute_or_the_right_edge)
{
    OpenWithRange(Clock(0, 0, 0), Clock(23, 0, 0));
    auto map = Minutes(Clock(10, 0, 0), 2, kChannels);
    for (int m = 0; m < 120; ++m)
        map->entries[1].minutes[size_t(m)] = 1; // 10:00 to 12:00 on the second channel
    map->entries[1].second[5] = 1;
    // The notice carries only the address of the map as a number, so the map must stay alive until
    // the replay is done.
    Replay({Notice(PDI_NOTIFY_MINUTE_MAP, 0, reinterpret_cast<qint64>(map.get()))});

    TimeLineBKGraphicsItem item(manager.get(), nullptr, 0, 0);
    item.setRect(QRectF(0, 0, 1000, 60));
    using Run = TimeLineBKGraphicsItem::Run;
    const struct {
        QDateTime start, end;
        QList<QPair<int, int>> runs;
        bool dstShown;
    } cases[] = {
        {Clock(9, 30, 0), Clock(10, 30, 0), {{500, 500}}, true},   // ends inside the run
        {Clock(9, 0, 0), Clock(13, 0, 0), {{250, 500}}, true},
        {Clock(12, 0, 0), Clock(13, 0, 0), {}, false},
    };
    for (const auto &c : cases) {
        item.setRange(Secs(c.start), Secs(c.end));
        // Set to the opposite of what is expected, so a match below can come only from
        // recordRuns(), which updates this flag in the manager as a side effect of collecting the
        // runs.
        manager->setDstSectionVisible(!c.dstShown);
        QList<QPair<int, int>> got;
        for (const Run &r : item.recordRuns())
            got.append({r.x, r.width});
        EXPECT_EQ(got, c.runs) << c.start.toString().toStdString();
        EXPECT_EQ(manager->dstSectionVisible(), c.dstShown);
    }
}

TEST_F(TimelineTest, a_zero_span_or_width_converts_and_draws_nothing)
{
    // Start and end are equal, so a scale computed without a check would divide by a span of zero.
    TimeLineBKGraphicsItem item(manager.get(), nullptr, 5000, 5000);
    item.setRect(QRectF(0, 0, 1000, 60));
    EXPECT_TRUE(item.scale().marks.isEmpty());
    EXPECT_TRUE(item.recordRuns().isEmpty());
    // Now the span is a valid hour and the rectangle is empty, which tests the width on its own.
    item.setRange(5000, 8600);
    item.setRect(QRectF());
    EXPECT_TRUE(item.scale().marks.isEmpty());

    manager->setViewTime(5000, 8600, false);
    TimeLineGraphicsScene scene(manager.get(), nullptr);
    EXPECT_EQ(scene.getThumbnailTimeoffset(), 0u) << "no scene width yet";
    // 6000 lies inside the view of 5000 to 8600, so the missing width is the only reason for the
    // handle to stay hidden.
    scene.playHandleFlagMove(6000);
    EXPECT_FALSE(scene.playHandle()->isVisible());
}

// ---------------------------------------------------------------- pointer

TEST_F(TimelineTest, the_pointer_seeks_drags_and_pans)
{
    OpenWithRange(Clock(0, 0, 0), Clock(23, 0, 0));
    ShowView();
    ShowHour(Clock(10, 0, 0));
    manager->setCurrPlayTime(Secs(Clock(10, 30, 0)));
    ASSERT_TRUE(scene()->playHandle()->isVisible());
    // 10:30 is the middle of the hour, x 500. The item's position is its left edge, 7 px before
    // the time it points at.
    EXPECT_EQ(scene()->playHandle()->pos(), QPointF(493, 27));

    // A press on the handle starts a drag without seeking; the first move seeks.
    Press(port(), {500, 30});
    EXPECT_TRUE(manager->handleDragging());
    EXPECT_EQ(manager->playTime(), Secs(Clock(10, 30, 0)));
    // One pixel is 3.6 s in this view, so x 600 is 2160 s or 36 minutes after 10:00.
    Move(port(), {600, 30});
    EXPECT_EQ(manager->playTime(), Secs(Clock(10, 36, 0)));
    Release(port(), {600, 30});
    EXPECT_FALSE(manager->handleDragging());
    EXPECT_EQ(manager->playTime(), Secs(Clock(10, 36, 0)));

    // The bar row seeks; the strip between the scale and the bars does not.
    Press(port(), {300, 70});
    EXPECT_EQ(manager->playTime(), Secs(Clock(10, 18, 0)));
    Release(port(), {300, 70});
    // x 100 would be 10:06, so a seek from this press would show as a changed play time.
    Press(port(), {100, 60.6});
    EXPECT_EQ(manager->playTime(), Secs(Clock(10, 18, 0)));
    EXPECT_FALSE(manager->handleDragging() || manager->timelinePanning());
    Release(port(), {100, 60.6});

    // Dragging the scale to the right shows earlier times; the release asks
    // for the record information of the new view.
    reset();
    // The calls recorded so far are cleared first, so the count after the release holds only what
    // the pan caused.
    Press(port(), {500, 20});
    EXPECT_TRUE(manager->timelinePanning());
    Move(port(), {600, 20});
    // 100 px to the right are 360 s, and both ends move back by the same six minutes, which keeps
    // the length of the view.
    EXPECT_EQ(manager->viewStart(), Secs(Clock(9, 54, 0)));
    EXPECT_EQ(manager->viewEnd(), Secs(Clock(10, 54, 0)));
    Move(port(), {550, 20});
    EXPECT_EQ(manager->viewStart(), Secs(Clock(9, 57, 0)));
    // Nothing is requested while the button is down, however many moves arrive; the request waits
    // for the release.
    EXPECT_TRUE(StatusRequests().isEmpty());
    Release(port(), {550, 20});
    EXPECT_FALSE(manager->timelinePanning());
    EXPECT_EQ(StatusRequests().size(), 1);
}

TEST_F(TimelineTest, between_the_scale_and_the_thumbnails_lower_edge_a_press_does_nothing)
{
    OpenWithRange(Clock(0, 0, 0), Clock(23, 0, 0));
    // With the thumbnails shown the bar row lies lower: y 70, which seeks in the view without
    // them, is now inside the dead zone, and the bars are reached at y 150.
    ShowView(true);
    ShowHour(Clock(10, 0, 0));
    manager->setCurrPlayTime(Secs(Clock(10, 30, 0)));
    for (double y : {60.0, 61.0, 100.0, 139.0}) {
        // x 300 stands for 10:18 and is well away from the handle at 500, so neither a seek nor a
        // handle drag could pass unnoticed.
        Press(port(), {300, y});
        EXPECT_EQ(manager->playTime(), Secs(Clock(10, 30, 0))) << y;
        EXPECT_FALSE(manager->handleDragging() || manager->timelinePanning()) << y;
        Release(port(), {300, y});
    }
    Press(port(), {300, 150});
    EXPECT_EQ(manager->playTime(), Secs(Clock(10, 18, 0))) << "the bar row below the strip";
    Release(port(), {300, 150});
}

TEST_F(TimelineTest, wheel_steps_zoom_once_per_half_second_within_the_presets_and_limits)
{
    OpenWithRange(Clock(0, 0, 0), Clock(23, 0, 0));
    ShowView();
    ShowHour(Clock(10, 0, 0));
    // Index 0 is the one-hour preset that matches the view just shown. The steps that follow are
    // 14400, 43200 and 86400 s.
    manager->setRangeIndex(0);
    QTimeLine *zoom = scene()->zoomTimeLine();

    // A negative wheel delta zooms out by one preset, a positive one zooms in.
    Wheel(port(), {500, 30}, -120);
    ASSERT_EQ(zoom->state(), QTimeLine::Running);
    EXPECT_EQ(scene()->zoomTargetSpan(), 14400u);
    // The time line is set by hand, so the 500 ms border can be tested exactly and without
    // waiting.
    zoom->setCurrentTime(499);
    Wheel(port(), {500, 30}, -120);
    EXPECT_EQ(scene()->zoomTargetSpan(), 14400u) << "under 500 ms: the same zoom";
    // The second wheel step was swallowed as a whole: the preset index did not advance either, so
    // no zoom is left over for later.
    EXPECT_EQ(manager->rangeIndex(), 1);
    zoom->setCurrentTime(500);
    Wheel(port(), {500, 30}, -120);
    EXPECT_EQ(scene()->zoomTargetSpan(), 43200u) << "at 500 ms it restarts";
    EXPECT_EQ(zoom->currentTime(), 0);

    reset();
    // 1000 ms is the end of the animation; reaching it stops the time line and leaves the view at
    // the target span.
    zoom->setCurrentTime(1000);
    EXPECT_EQ(zoom->state(), QTimeLine::NotRunning);
    EXPECT_EQ(manager->viewEnd() - manager->viewStart(), 43200u);
    EXPECT_EQ(StatusRequests().size(), 1) << "one record-information request at the end";

    // Out to the widest preset, then no further.
    Wheel(port(), {500, 30}, -120);
    zoom->setCurrentTime(1000);
    EXPECT_EQ(manager->viewEnd() - manager->viewStart(), 86400u);
    // The widest preset is already in use, so the wheel starts no animation and the target stays
    // as it was.
    Wheel(port(), {500, 30}, -120);
    EXPECT_EQ(zoom->state(), QTimeLine::NotRunning);
    EXPECT_EQ(scene()->zoomTargetSpan(), 86400u);

    // In to the narrowest, then no further.
    for (int i = 0; i < 3; ++i) {
        // Three steps lead from 86400 over 43200 and 14400 to 3600 s. Each zoom is brought to its
        // end first, since a step within the first 500 ms of a running one would be ignored.
        Wheel(port(), {500, 30}, 120);
        zoom->setCurrentTime(1000);
    }
    EXPECT_EQ(manager->viewEnd() - manager->viewStart(), 3600u);
    Wheel(port(), {500, 30}, 120);
    EXPECT_EQ(zoom->state(), QTimeLine::NotRunning);

    // A view over the whole limits zooms out no further.
    manager->setViewTime(manager->limitStart(), manager->limitEnd(), false);
    // A view as long as the limits has no room to grow, so here the limits stop the zoom and not
    // the list of presets.
    Wheel(port(), {500, 30}, -120);
    EXPECT_EQ(zoom->state(), QTimeLine::NotRunning);
}

TEST_F(TimelineTest, a_zoom_before_any_record_range_stays_ordered_and_unwrapped)
{
    // No record range yet: the limits are 0.
    ASSERT_EQ(manager->limitEnd(), 0u);
    ShowView();
    manager->setViewTime(1000, 4600, false);
    // Preset 2 is 43200 s. Growing from 3600 s about the middle adds 19800 s on each side, which
    // would put the start at 1000 - 19800, below zero. The times are unsigned, so an unchecked
    // subtraction would wrap to a huge start after the end.
    scene()->updateViewRange(2);
    QTimeLine *zoom = scene()->zoomTimeLine();
    ASSERT_EQ(zoom->state(), QTimeLine::Running);
    // Checks steps on the way as well as the end, because the view is rewritten during the
    // animation and each of those values has to be ordered.
    for (int ms : {200, 600, 1000}) {
        zoom->setCurrentTime(ms);
        EXPECT_LT(manager->viewStart(), manager->viewEnd()) << ms;
        EXPECT_LE(manager->viewEnd(), 4600u + 19800u) << ms;
    }
    EXPECT_EQ(manager->viewStart(), 0u);
    // The end still moves by its full 19800 s to 24400. What the start loses at zero is not added
    // on the other side, so the view ends up shorter than the preset.
    EXPECT_EQ(manager->viewEnd(), 24400u);
}

// ---------------------------------------------------------------- thumbnails

TEST_F(TimelineTest, the_strip_asks_once_and_places_each_frame_in_its_slot)
{
    OpenWithRange(Clock(0, 0, 0), Clock(23, 0, 0));
    ShowView(true);
    ShowHour(Clock(9, 0, 0));
    ShowHour(Clock(10, 0, 0));
    const quint64 step = scene()->getThumbnailTimeoffset();
    // A slot is 126 px wide and a pixel is 3.6 s, which makes 453.6 s, cut to whole seconds.
    ASSERT_EQ(step, 453u);
    QTimeLine *wait = scene()->thumbnailTimeLine();
    ASSERT_EQ(wait->state(), QTimeLine::Running);
    reset();
    // The two view changes above restarted or kept one 300 ms wait; the request is sent when it
    // runs out, not by the changes themselves.
    wait->setCurrentTime(299);
    EXPECT_TRUE(Calls("PDISEARCH_GetThumbnail").isEmpty());
    wait->setCurrentTime(300);
    EXPECT_EQ(Calls("PDISEARCH_GetThumbnail").size(), 1) << "a burst of view changes asks once";

    // The 32 strip stand side by side, each for one step.
    QList<ThumbnailItem *> strip;
    for (int i = 0; i < TimeLineGraphicsScene::kThumbnailCount; ++i)
        strip << scene()->thumbnail(i);
    // Sorted by time, because the index of a slot need not follow its place on the strip.
    std::sort(strip.begin(), strip.end(), [](ThumbnailItem *a, ThumbnailItem *b) { return a->rangeStart() < b->rangeStart(); });
    for (int i = 1; i < strip.size(); ++i) {
        // Each range begins exactly where the one before ends, so a frame time belongs to one slot
        // only.
        EXPECT_EQ(strip[i]->rangeStart(), strip[i - 1]->rangeEnd());
        EXPECT_EQ(strip[i]->pos().x() - strip[i - 1]->pos().x(), 126.0);
    }

    // One frame at each slot's middle, but one in the view left out.
    const QString dir = orvtest::makeTempDir(QStringLiteral("strip"));
    const QString file = dir + QStringLiteral("/key.h264");
    // A single encoded frame is necessarily a key frame, so it can be decoded without any other.
    // The raw H.264 output has no container around it and can be used as frame data directly.
    const orvtest::ProcessResult made = orvtest::runProcess(
        QStringLiteral("ffmpeg"), {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                   "testsrc2=size=352x288:rate=25", "-frames:v", "1", "-c:v", "libx264", "-pix_fmt",
                                   "yuv420p", "-f", "h264", file});
    ASSERT_TRUE(made.finished && made.exitCode == 0) << made.err.constData();
    const QByteArray key = orvtest::readFile(file);
    const quint64 s = manager->viewStart(), e = manager->viewEnd();
    ThumbnailItem *skipped = nullptr;
    QList<PDITestEvent> events;
    for (ThumbnailItem *slot : strip) {
        const quint64 mid = slot->rangeStart() + step / 2;
        // Leaves out the first slot whose middle is more than 1000 s into the view. It has
        // neighbours with frames on both sides, so a picture put into the wrong slot would show up
        // there.
        if (!skipped && mid > s + 1000) {
            skipped = slot;
            continue;
        }
        PDITestEvent ev = recordedtest::Frame(1, 0, QDateTime::fromSecsSinceEpoch(qint64(mid), Qt::UTC));
        ev.streamId = 32;
        ev.codec = 3;
        ev.data = key;
        events << ev;
    }
    // 32 slots less the one left out; this also proves that a slot to leave out was found.
    ASSERT_EQ(events.size(), 31);
    Replay(events);
    int filled = 0;
    for (ThumbnailItem *slot : strip) {
        const quint64 mid = slot->rangeStart() + step / 2;
        // Frames up to one step outside the view are kept too. The step is added on both sides of
        // the comparison instead of being subtracted from the unsigned start.
        const bool inWindow = mid + step >= s && mid <= e + step;
        if (slot == skipped || !inWindow) {
            EXPECT_EQ(slot->dataTime(), 0u) << mid;
        } else {
            EXPECT_EQ(slot->dataTime(), mid);
            ++filled;
        }
    }
    // The view with one step on each side is 4506 s, which holds at least nine slot middles of 453
    // s. One of them is the slot left out, so eight remain.
    EXPECT_GE(filled, 8);

    // A click on a filled slot seeks to its picture's time.
    ThumbnailItem *target = nullptr;
    for (ThumbnailItem *slot : strip)
        if (slot->dataTime() != 0 && slot->pos().x() > 0 && slot->pos().x() < kWidth - 130) {
            target = slot;
            break;
        }
    ASSERT_TRUE(target);
    const QPointF middle = target->mapToScene(target->boundingRect().center());
    Press(port(), middle);
    Release(port(), middle);
    EXPECT_EQ(manager->playTime(), target->dataTime());
}

// ---------------------------------------------------------------- bookmarks

class TimelineBookmarks : public TimelineTest
{
protected:
    void SetUp() override
    {
        TimelineTest::SetUp();
        // Starts from the seams already in force, so only the two replaced below differ.
        ORVALITEV2::PanelSeams seams = ORVALITEV2::PanelSeams::current();
        // Plays the user in the naming dialog. The text is noted before it is overwritten, so
        // `proposed` holds the name the application suggested. Returning 0 without saving stands
        // for a cancel; otherwise the name is typed in and the dialog's own save runs, so the
        // database write is the real one.
        seams.runModal = [this](QDialog *dialog) {
            proposed << dialog->findChild<QLineEdit *>()->text();
            if (!save)
                return 0;
            dialog->findChild<QLineEdit *>()->setText(name);
            QMetaObject::invokeMethod(dialog, "save");
            return 1;
        };
        // The menu's Delete is chosen while the pin's menu runs.
        seams.execMenu = [](QMenu *menu, const QPoint &) {
            // Delete has to stay the first entry of the menu. With an empty menu value(0) gives
            // null and nothing is chosen.
            QAction *del = menu->actions().value(0);
            if (del)
                del->trigger();
            return del;
        };
        modal = std::make_unique<ORVALITEV2::PanelSeams::Scope>(seams);
        OpenWithRange(Clock(0, 0, 0), Clock(23, 0, 0));
        ShowView();
        ShowHour(Clock(10, 0, 0));
        // Bookmarks are refused while playback is stopped, so the tests need a playing state
        // first.
        manager->pbManage()->SetPlayState(CPBManage::kModeForward);
    }
    void TearDown() override
    {
        // The base class goes first, so the replaced dialogs and menus are still in force while
        // the view is taken down.
        TimelineTest::TearDown();
        modal.reset();
    }
    // Looks at the scene and not at the manager's map, so the tests can check the two against each
    // other.
    QList<BookmarkGraphicsItem *> Pins() const
    {
        QList<BookmarkGraphicsItem *> out;
        for (QGraphicsItem *item : scene()->items())
            if (auto *pin = dynamic_cast<BookmarkGraphicsItem *>(item))
                out << pin;
        return out;
    }
    void OpenMenu(BookmarkGraphicsItem *pin)
    {
        QGraphicsSceneContextMenuEvent e(QEvent::GraphicsSceneContextMenu);
        e.setScenePos(pin->sceneBoundingRect().center());
        scene()->sendEvent(pin, &e);
        // Delivers calls the menu has queued, so their effect is visible to the checks right after
        // this helper returns.
        QCoreApplication::sendPostedEvents();
    }

    std::unique_ptr<ORVALITEV2::PanelSeams::Scope> modal;
    QStringList proposed;
    bool save = true;
    QString name = QStringLiteral("gate");
};

TEST_F(TimelineBookmarks, a_saved_pin_is_stored_a_cancelled_one_goes_and_delete_removes_both)
{
    manager->setCurrPlayTime(Secs(Clock(10, 30, 0)));
    scene()->addBookMark();
    EXPECT_EQ(proposed, QStringList({"Bookmark #1"}));
    // The tool prints the columns with a bar between them; the time is stored as whole seconds.
    EXPECT_EQ(sqlite3(dbPath, "SELECT bookmark_name, datetime FROM tbl_bookmarks;"),
              QStringLiteral("gate|%1").arg(Secs(Clock(10, 30, 0))));
    ASSERT_EQ(Pins().size(), 1);
    BookmarkGraphicsItem *pin = Pins()[0];
    EXPECT_EQ(pin->time(), Secs(Clock(10, 30, 0)));
    EXPECT_EQ(pin->pos().y(), 44.0);
    EXPECT_NEAR(pin->sceneBoundingRect().center().x(), 500.0, 1.0);
    EXPECT_EQ(pin->contextMenu(), scene()->bookmarkMenu());

    scene()->addBookMark();
    // The play time has not moved, so the second call ends before the dialog opens and no further
    // name is proposed.
    EXPECT_EQ(proposed.size(), 1) << "one bookmark a second";

    save = false;
    manager->setCurrPlayTime(Secs(Clock(10, 40, 0)));
    scene()->addBookMark();
    EXPECT_EQ(proposed.last(), QStringLiteral("Bookmark #2"));
    EXPECT_EQ(Pins().size(), 1) << "the cancelled pin is gone";
    EXPECT_EQ(sqlite3(dbPath, "SELECT count(*) FROM tbl_bookmarks;"), "1");

    // Outside the view the pin hides.
    ShowHour(Clock(12, 0, 0));
    // The pin is hidden and not removed, so the same pointer shows again when the view returns.
    EXPECT_FALSE(pin->isVisible());
    ShowHour(Clock(10, 0, 0));
    EXPECT_TRUE(pin->isVisible());

    // The pin is gone from here on and `pin` must not be used again. Scene, manager and database
    // are each checked, since all three keep the bookmark.
    OpenMenu(pin);
    EXPECT_TRUE(Pins().isEmpty());
    EXPECT_TRUE(manager->bookmarks().isEmpty());
    EXPECT_EQ(sqlite3(dbPath, "SELECT count(*) FROM tbl_bookmarks;"), "0");
}

TEST_F(TimelineBookmarks, a_pin_whose_stored_delete_fails_comes_back)
{
    manager->setCurrPlayTime(Secs(Clock(10, 30, 0)));
    scene()->addBookMark();
    ASSERT_EQ(Pins().size(), 1);
    BookmarkGraphicsItem *pin = Pins()[0];
    const QPointF at = pin->pos();
    // Makes SQLite itself refuse each delete on the table, while reading and inserting go on
    // working. This gives a real database error without touching the application.
    sqlite3(dbPath, "CREATE TRIGGER no_delete BEFORE DELETE ON tbl_bookmarks BEGIN SELECT RAISE(ABORT, 'no'); END;");
    OpenMenu(pin);
    // It is the same object and not a new pin for the same time, at its old place and still under
    // its time in the manager.
    EXPECT_EQ(Pins(), QList<BookmarkGraphicsItem *>({pin}));
    EXPECT_EQ(pin->pos(), at);
    EXPECT_TRUE(pin->isVisible());
    EXPECT_EQ(manager->bookmarks().value(Secs(Clock(10, 30, 0))), pin);
    EXPECT_EQ(sqlite3(dbPath, "SELECT count(*) FROM tbl_bookmarks;"), "1");

    sqlite3(dbPath, "DROP TRIGGER no_delete;");
    // The second try succeeds, which shows that the failed one left the pin in a usable state.
    OpenMenu(pin);
    EXPECT_TRUE(Pins().isEmpty());
}

TEST_F(TimelineBookmarks, the_naming_dialog_stands_over_the_owner_panel)
{
    QWidget panel;
    panel.setGeometry(200, 150, 900, 600);
    panel.show();
    manager->setOwnerPanel(&panel);
    QPoint placed;
    ORVALITEV2::PanelSeams seams = ORVALITEV2::PanelSeams::current();
    seams.runModal = [&](QDialog *dialog) {
        // Read while the dialog would be running, because it must already be in place at that
        // moment.
        placed = dialog->pos();
        return 0;
    };
    ORVALITEV2::PanelSeams::Scope scope(seams);
    manager->setCurrPlayTime(Secs(Clock(10, 30, 0)));
    scene()->addBookMark();
    const int width = scene()->registerDialog()->width();
    // 450 is the middle of the 900 px wide panel, so the dialog is centred across it, with its top
    // 200 px below the panel's upper edge. The panel's coordinates are turned into screen
    // coordinates for the comparison.
    EXPECT_EQ(placed, panel.mapToGlobal(QPoint(450 - width / 2, 200)));
    // The panel lives on this test's stack, so the manager has to let go of it before the test
    // returns.
    manager->setOwnerPanel(nullptr);
}

TEST_F(TimelineBookmarks, nothing_is_marked_while_playback_is_stopped)
{
    manager->pbManage()->SetPlayState(CPBManage::kStopped);
    scene()->addBookMark();
    EXPECT_TRUE(proposed.isEmpty());
    EXPECT_TRUE(Pins().isEmpty());
}

// ---------------------------------------------------------------- export range

TEST_F(TimelineBookmarks, the_export_handles_keep_five_seconds_apart_and_inside_the_scene)
{
    TimeLineExportRangeItem *range = scene()->exportRange();
    scene()->prepareExport(Secs(Clock(10, 10, 0)), Secs(Clock(10, 20, 0)));
    ASSERT_TRUE(range->isVisible());
    EXPECT_EQ(range->pos(), QPointF(0, 60));
    ExportHandle *left = range->leftHandle();
    ExportHandle *right = range->rightHandle();
    const int hw = range->handleWidth();
    EXPECT_NEAR(left->pos().x(), X(Clock(10, 10, 0)), 1e-6);
    // The right handle ends at the range's end, so its position is one handle width to the left of
    // that time.
    EXPECT_NEAR(right->pos().x(), X(Clock(10, 20, 0)) - hw, 1e-6);
    // Connected only after the range was prepared, so it counts the signals of the drags alone.
    QSignalSpy sent(range, &TimeLineExportRangeItem::changeExportTimeRange);

    // The left handle dragged past the right one stops 5 s before the end.
    const QPointF grip = left->sceneBoundingRect().center();
    Press(port(), grip);
    // x 900 is 10:45, far beyond the range's end at 10:20.
    Move(port(), {900, grip.y()});
    Release(port(), {900, grip.y()});
    EXPECT_EQ(range->exportStart(), Secs(Clock(10, 20, 0)) - 5);
    // The drag that ran into the stop changes the item but sends nothing, so the manager has not
    // heard of this range.
    EXPECT_TRUE(sent.isEmpty());
    EXPECT_NEAR(left->pos().x(), X(Clock(10, 20, 0)) - 5 * 1000.0 / 3600, 1e-6);

    // Dragged inside, the range goes to the manager.
    Press(port(), left->sceneBoundingRect().center());
    // The handle is held at its centre, so half its width is added to bring its left edge to x
    // 100, which is 360 s or 10:06.
    Move(port(), {100 + left->sceneBoundingRect().width() / 2, grip.y()});
    Release(port(), {100 + left->sceneBoundingRect().width() / 2, grip.y()});
    ASSERT_EQ(sent.size(), 1);
    // A pixel is 3.6 s, and turning the position back into whole seconds may lose up to one.
    EXPECT_NEAR(double(manager->exportStart()), double(Secs(Clock(10, 6, 0))), 1.0);
    EXPECT_EQ(manager->exportEnd(), Secs(Clock(10, 20, 0)));

    // Beyond either edge the handles stay inside.
    Press(port(), right->sceneBoundingRect().center());
    Move(port(), {1200, grip.y()});
    Release(port(), {1200, grip.y()});
    // The scene is as wide as the view, and the handle's right edge stops at its border.
    EXPECT_EQ(right->pos().x(), double(kWidth - hw));
    EXPECT_EQ(right->pos().y(), 0.0);
    Press(port(), left->sceneBoundingRect().center());
    Move(port(), {-50, grip.y()});
    Release(port(), {-50, grip.y()});
    EXPECT_EQ(left->pos().x(), 0.0);

    // A range from elsewhere beyond the limits is cut to them.
    manager->setExportRange(manager->limitStart() - 100, manager->limitEnd() + 100);
    EXPECT_EQ(range->exportStart(), manager->limitStart());
    EXPECT_EQ(range->exportEnd(), manager->limitEnd());
    EXPECT_FALSE(left->isVisible() || right->isVisible()) << "both ends outside the view";
    // With neither handle in the view the frame runs over the full width instead of from handle to
    // handle.
    EXPECT_EQ(range->frameRect(), QRect(0, 0, kWidth, int(left->boundingRect().height()) - 1));
    scene()->prepareEndExport();
    EXPECT_FALSE(range->isVisible());
}

// ---------------------------------------------------------------- scroll bar

class ScrollBarTest : public ManagerTest
{
protected:
    void SetUp() override
    {
        ManagerTest::SetUp();
        OpenWithRange(Clock(0, 0, 0), Clock(23, 0, 0));
        bar = std::make_unique<ScrollGraphicsView>(manager.get(), nullptr, hub.get());
        // One pixel more than the 1000 px on which the thumb is drawn, which keeps the expected
        // positions round.
        bar->setFixedSize(1001, 18);
        bar->show();
        limit = manager->limitEnd() - manager->limitStart();
    }
    void TearDown() override
    {
        // The view holds pointers to the manager and the hub, so it goes before the base class
        // takes those down.
        bar.reset();
        // The drag lock test gives the hub a container from its own stack, which no longer exists
        // at this point.
        hub->setContainer(nullptr);
        ManagerTest::TearDown();
    }
    ScrollGraphicsScene *scene() { return bar->scrollScene(); }
    std::unique_ptr<ScrollGraphicsView> bar;
    quint64 limit = 0;
};

TEST_F(ScrollBarTest, the_thumb_shows_the_view_within_the_limits)
{
    // With limits of more than a day, ten seconds would be a thumb of less than 0.12 px, so the
    // minimum width below is really put to use.
    ASSERT_GT(limit, 86400u);
    manager->setViewTime(manager->limitStart(), manager->limitEnd(), false);
    EXPECT_EQ(scene()->thumb()->rect().width(), 1000.0);
    EXPECT_EQ(scene()->thumb()->pos().x(), 0.0);

    manager->setViewTime(manager->limitStart() + 3600, manager->limitStart() + 3610, false);
    EXPECT_EQ(scene()->thumb()->rect().width(), 10.0) << "never narrower than 10 px";

    const quint64 span = 3600;
    manager->setViewTime(manager->limitStart() + limit / 2, manager->limitStart() + limit / 2 + span, false);
    const double w = scene()->thumb()->rect().width();
    EXPECT_NEAR(w, 1000.0 * span / limit, 1e-9);
    // Left of the half thumb: to the limit start; near the right end: to the limit end.
    QTest::mouseClick(bar->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(int(w / 2) - 1, 9));
    EXPECT_EQ(manager->viewStart(), manager->limitStart());
    EXPECT_EQ(manager->viewEnd() - manager->viewStart(), span);
    QTest::mouseClick(bar->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(999, 9));
    EXPECT_EQ(manager->viewEnd(), manager->limitEnd());
    EXPECT_EQ(manager->viewEnd() - manager->viewStart(), span);

    // Steps stop at the limits and keep the view's length.
    manager->setViewTime(manager->limitStart() + 1000, manager->limitStart() + 1000 + span, false);
    scene()->moveLeftOneStep();
    // A step is one view length, 3600 s, but only 1000 s are left on this side. The end is moved
    // along with the cut start, so the view does not shrink.
    EXPECT_EQ(manager->viewStart(), manager->limitStart());
    EXPECT_EQ(manager->viewEnd(), manager->limitStart() + span);
    scene()->moveRightOneStep();
    EXPECT_EQ(manager->viewStart(), manager->limitStart() + span);
    manager->setViewTime(manager->limitEnd() - span - 1000, manager->limitEnd() - 1000, false);
    scene()->moveRightOneStep();
    EXPECT_EQ(manager->viewEnd(), manager->limitEnd());
    EXPECT_EQ(manager->viewStart(), manager->limitEnd() - span);
}

TEST_F(ScrollBarTest, a_drag_on_the_thumb_moves_the_view_from_its_second_move_on)
{
    // A tenth of the limits makes a thumb of 100 px and leaves 900 px of travel for the remaining
    // nine tenths.
    const quint64 span = limit / 10;
    manager->setViewTime(manager->limitStart(), manager->limitStart() + span, false);
    QWidget *port = bar->viewport();
    const double w = scene()->thumb()->rect().width();
    ASSERT_NEAR(w, 100.0, 1e-9);
    timelinetest::Press(port, {50, 9});
    EXPECT_EQ(manager->viewStart(), manager->limitStart()) << "a press on the thumb does not jump";
    timelinetest::Move(port, {60, 9});
    EXPECT_EQ(manager->viewStart(), manager->limitStart()) << "the first move only takes the anchor";
    timelinetest::Move(port, {150, 9});
    // The travel counts from the anchor at 60, so it is 90 px and not the 100 px from the press.
    // The 900 px of free track stand for limit - span, which makes this a tenth of that time.
    const quint64 expected = manager->limitStart() + quint64(90.0 / (900.0 / double(limit - span)));
    EXPECT_NEAR(double(manager->viewStart()), double(expected), 1.0);
    EXPECT_EQ(manager->viewEnd() - manager->viewStart(), span);
    timelinetest::Move(port, {5000, 9});
    // The pointer is far outside the bar; the view stops at the limit and is not shortened.
    EXPECT_EQ(manager->viewEnd(), manager->limitEnd()) << "held at the end";
    timelinetest::Release(port, {5000, 9});
    // Without a button held no drag starts.
    manager->setViewTime(manager->limitStart(), manager->limitStart() + span, false);
    timelinetest::Move(port, {60, 9}, Qt::NoButton);
    timelinetest::Move(port, {400, 9}, Qt::NoButton);
    EXPECT_EQ(manager->viewStart(), manager->limitStart());
}

TEST_F(ScrollBarTest, presses_are_ignored_while_the_drag_lock_is_on)
{
    Container container;
    hub->setContainer(&container);
    const quint64 span = 3600;
    manager->setViewTime(manager->limitStart() + limit / 2, manager->limitStart() + limit / 2 + span, false);
    container.setDragLocked(true);
    // The thumb is in the middle, so x 2 lies off it and would normally send the view to the start
    // of the limits.
    QTest::mouseClick(bar->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(2, 9));
    EXPECT_EQ(manager->viewStart(), manager->limitStart() + limit / 2);
    container.setDragLocked(false);
    // The same click works once the lock is off, so the lock alone was what held the view before.
    QTest::mouseClick(bar->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(2, 9));
    EXPECT_EQ(manager->viewStart(), manager->limitStart());
}

TEST_F(ScrollBarTest, a_play_time_or_view_before_the_limits_maps_to_a_signed_position)
{
    const quint64 ls = manager->limitStart();
    // A play time before the range start is kept as it is.
    manager->setCurrPlayTime(ls - limit / 10);
    ASSERT_EQ(manager->playTime(), ls - limit / 10);
    // A tenth of the limits before their start is a tenth of 1000 px to the left of zero. The
    // times are unsigned, so the difference has to be taken as signed or it would wrap to a huge
    // positive position.
    EXPECT_EQ(scene()->flagPos(manager->playTime()), -100);
    EXPECT_EQ(scene()->playFlag()->pos().x(), -100.0);

    // The whole view lies before the limits. The thumb keeps the width of an hour and only its
    // position goes negative, by a small amount that a wrapped difference could not give.
    manager->setViewTime(ls - 7200, ls - 3600, false);
    EXPECT_NEAR(scene()->thumb()->rect().width(), 1000.0 * 3600 / limit, 1e-9);
    EXPECT_LE(scene()->thumb()->pos().x(), 0.0);
    EXPECT_GT(scene()->thumb()->pos().x(), -1000.0);
    EXPECT_EQ(scene()->flagPos(0), int(-1000.0 * double(ls) / double(limit)));
}
