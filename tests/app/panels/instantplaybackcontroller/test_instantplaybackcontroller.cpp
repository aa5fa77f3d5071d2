// Instant playback in a live view over the real session core, playback
// engine and recording plug-in: where the record range puts the time bar
// and the play position, the transport's speed cycles, the panel's timers
// over two views, what a close lets go of, the record marks, the stream the
// search session asks for, the menu, the time jump and the second login.
#include "instantplaybackfixture.h"

#include <common/serialization.h>
#include <dialogs/aduplogindlg.h>
#include <pdi/pdiparams.h>
#include <playback/datetimepickwidget.h>
#include <playback/timejumpdialog.h>

#include <QLineEdit>
#include <QMouseEvent>
#include <QTimer>

using namespace instantplaybacktest;

namespace {

constexpr int kTimeBarMs = 500;
constexpr int kRecInfoMs = 30000;

QTimer *panelTimer(LivePanel *panel, int interval)
{
    for (QTimer *timer : panel->findChildren<QTimer *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (timer->interval() == interval && timer->isActive())
            return timer;
    }
    return nullptr;
}

QDateTime barStart(LivePanel *panel, int view)
{
    QDateTime start;
    return panel->GetDisplay()->GetStartTimeBarTime(view, start) ? start : QDateTime();
}

QStringList texts(const QList<ORVALITEV2::PanelMenuEntry> &entries)
{
    QStringList out;
    for (const auto &e : entries)
        out << (e.separator ? QStringLiteral("-") : e.text);
    return out;
}

} // namespace

// The newest recording at 10:07:42: the bar starts an hour before its
// minute, the cursor and the engine go back the chosen span.
TEST_F(InstantPlaybackControllerTest, theRecordRangePlacesTheBarAndThePlayPositionBeforeTheNewestMinute)
{
    const struct {
        const char *name;
        void (ORVALITEV2::InstantPlaybackController::*entry)();
        int duration;
        QDateTime cursor;
    } cases[] = {
        {"5 Minutes", &ORVALITEV2::InstantPlaybackController::slotActInstPlay5Min, 300000, Clock(10, 2, 0)},
        {"60 Minutes: the bar's start", &ORVALITEV2::InstantPlaybackController::slotActInstPlay60Min, 3600000, Clock(9, 7, 0)},
        {"1 Minute", &ORVALITEV2::InstantPlaybackController::slotActInstPlay1Min, 60000, Clock(10, 6, 0)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        start(0, c.entry);
        EXPECT_EQ(panel->instantPlayback()->instantPlaybackDuration(), c.duration);
        ASSERT_TRUE(search(0));
        EXPECT_NE(search(0), LivePanel::sessionOf(camera)) << "a session of its own";
        EXPECT_EQ(search(0)->GetDeviceKey(), camera->GetUuid());
        EXPECT_TRUE(panel->GetDisplay()->IsEnableInstPlay(0));
        EXPECT_TRUE(panel->isInstantPlaybackView(0, camera));
        EXPECT_FALSE(panel->isInstantPlaybackView(1, camera)) << "the other view stays live";

        connectedWithNewest(0, Clock(10, 7, 42));
        EXPECT_EQ(barStart(panel, 0), Clock(9, 7, 0));
        EXPECT_EQ(panel->GetDisplay()->GetCurTimeBar(0), c.cursor);
        EXPECT_TRUE(orvtest::waitUntil([&] { return engine(0)->GetPlayTime() == c.cursor; }, 5000))
            << qPrintable(engine(0)->GetPlayTime().toString(Qt::ISODate));
        EXPECT_EQ(search(0)->SearchChannelCount(), 1);
        panel->instantPlayback()->slotCloseInstantPlayback(0);
    }
}

// Playing from the cursor at 1; forward at 3 goes 4, 5, 1; backward from forward starts at 1; play/pause
// pauses, and from paused plays forward at 1 whatever the direction was.
TEST_F(InstantPlaybackControllerTest, theTransportCyclesItsSpeedsInTheDirectionPlayed)
{
    start(0);
    connectedWithNewest(0, Clock(10, 7, 42));
    ASSERT_TRUE(engine(0)->IsPlaying()) << "the jump to the cursor plays forward at 1";
    EXPECT_EQ(engine(0)->GetDirection(), CPBManage::kForward);
    EXPECT_EQ(engine(0)->GetSpeed(), 1);
    const struct {
        const char *press;
        void (ORVALITEV2::InstantPlaybackController::*slot)(int);
        int direction;
        int speed;
        int shown;  // the surface's speed, negative backward
        bool paused;
    } steps[] = {
        {"fast forward at 1", &ORVALITEV2::InstantPlaybackController::slotFastForwardPlay, CPBManage::kForward, 2, 2, false},
        {"fast forward", &ORVALITEV2::InstantPlaybackController::slotFastForwardPlay, CPBManage::kForward, 3, 3, false},
        {"fast forward at 3", &ORVALITEV2::InstantPlaybackController::slotFastForwardPlay, CPBManage::kForward, 4, 4, false},
        {"fast forward at 4", &ORVALITEV2::InstantPlaybackController::slotFastForwardPlay, CPBManage::kForward, 5, 5, false},
        {"fast forward at 5", &ORVALITEV2::InstantPlaybackController::slotFastForwardPlay, CPBManage::kForward, 1, 1, false},
        {"fast backward while forward", &ORVALITEV2::InstantPlaybackController::slotFastBackwardPlay, CPBManage::kBackward, 1, -1, false},
        {"fast backward", &ORVALITEV2::InstantPlaybackController::slotFastBackwardPlay, CPBManage::kBackward, 2, -2, false},
        {"play/pause while playing", nullptr, CPBManage::kBackward, 2, -2, true},
        {"play/pause while paused", nullptr, CPBManage::kForward, 1, 1, false},
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(s.press);
        if (s.slot)
            (panel->instantPlayback()->*s.slot)(0);
        else
            panel->instantPlayback()->slotPlayPause(0, true);
        const std::shared_ptr<CPBManage> e = engine(0);
        EXPECT_EQ(e->GetDirection(), s.direction);
        EXPECT_EQ(e->GetSpeed(), s.speed);
        EXPECT_EQ(panel->GetDisplay()->GetPlaySpeed(0), s.shown);
        EXPECT_EQ(e->IsPaused(), s.paused);
        EXPECT_NE(e->GetPlayState(), 0);
    }
    // A view without instant playback ignores the transport.
    panel->instantPlayback()->slotFastForwardPlay(1);
    EXPECT_EQ(panel->GetDisplay()->GetPlaySpeed(1), 0);
    EXPECT_FALSE(engine(1));
}

// The timers start with the first view and stop with the last; each close
// lets go of its session, and the duration stays.
TEST_F(InstantPlaybackControllerTest, twoViewsStartTheTimersOnceAndTheLastCloseStopsThem)
{
    EXPECT_FALSE(panelTimer(panel, kTimeBarMs));
    start(0);
    const int oneSession = objectCount();
    EXPECT_GT(oneSession, liveObjects);
    QTimer *timeBar = panelTimer(panel, kTimeBarMs);
    QTimer *recInfo = panelTimer(panel, kRecInfoMs);
    ASSERT_TRUE(timeBar && recInfo);
    const int timeBarId = timeBar->timerId();

    start(1, &ORVALITEV2::InstantPlaybackController::slotActInstPlay10Min);
    EXPECT_NE(search(0), search(1));
    EXPECT_EQ(timeBar->timerId(), timeBarId) << "the second view does not restart the timer";

    start(1, &ORVALITEV2::InstantPlaybackController::slotActInstPlay10Min);
    EXPECT_EQ(objectCount(), 2 * oneSession - liveObjects) << "a second start lets the first session go";

    // The surface's close of view 0, then the menu's "Close Instant Playback" on view 1.
    panel->instantPlayback()->slotCloseInstantPlayback(0);
    EXPECT_TRUE(timeBar->isActive() && recInfo->isActive());
    EXPECT_FALSE(search(0));
    EXPECT_FALSE(panel->GetDisplay()->IsEnableInstPlay(0));
    EXPECT_FALSE(panel->isInstantPlaybackView(0, camera));
    EXPECT_TRUE(panel->isInstantPlaybackView(1, camera));

    panel->GetDisplay()->SetSelect(1);
    panel->instantPlayback()->slotActInstPlayExit();
    EXPECT_FALSE(timeBar->isActive());
    EXPECT_FALSE(recInfo->isActive());
    EXPECT_FALSE(engine(1));
    EXPECT_FALSE(panel->GetDisplay()->IsEnableInstPlay(1));
    EXPECT_EQ(objectCount(), liveObjects);
    EXPECT_EQ(panel->instantPlayback()->instantPlaybackDuration(), 600000);
    EXPECT_EQ(panel->getViewDeviceKey(1), camera->GetUuid()) << "the view is live again";
}

// The record range asks for a day of minutes from twelve hours before the
// bar; the answer becomes the bar's marks; the close empties them.
TEST_F(InstantPlaybackControllerTest, minuteReportsBecomeTheMarksOfTheTimeBar)
{
    start(0);
    connectedWithNewest(0, Clock(10, 7, 42));
    ASSERT_TRUE(orvtest::waitUntil([&] { return !Calls("PDISEARCH_GetRecordStatus").isEmpty(); }, 5000));
    const QList<PDITestCall> asked = Calls("PDISEARCH_GetRecordStatus");
    CPDISearchRecStatusParam request;
    ASSERT_EQ(CXmlSerializer::FromText(asked.last().documents.value(0), request), 1);
    EXPECT_EQ(request.GetStatusUnit(), 7);
    EXPECT_EQ(request.GetRange(), 24);
    EXPECT_EQ(request.GetRequestTime().toString("yyyy-MM-dd hh:mm:ss"), QStringLiteral("2024-03-09 21:07:00"));

    MinuteRecordMap minutes;
    minutes.start = QDateTime(QDate(2024, 3, 9), QTime(21, 7), Qt::UTC).toSecsSinceEpoch();
    minutes.hours = 24;
    minutes.entries.resize(1);
    minutes.entries[0].minutes.assign(MinuteRecordMap::kCells, 0);
    minutes.entries[0].second.assign(MinuteRecordMap::kCells, 0);
    minutes.entries[0].minutes[5] = 1;
    minutes.entries[0].minutes[6] = 4;
    report(0, {Notice(57, 0, reinterpret_cast<qint64>(&minutes))});

    QMap<qint64, bool> marks;
    ASSERT_TRUE(panel->instantPlayback()->buildRecordMarks(0, marks));
    EXPECT_EQ(marks.size(), 1440);
    EXPECT_FALSE(marks.value(minutes.start));
    EXPECT_TRUE(marks.value(minutes.start + 300));
    EXPECT_TRUE(marks.value(minutes.start + 360));
    EXPECT_FALSE(panel->instantPlayback()->buildRecordMarks(1, marks)) << "a live view has none";

    panel->instantPlayback()->slotUpdateTimeBar();
    EXPECT_TRUE(panel->GetDisplay()->GetRecorder()->Calls("SetRecInfo").contains("SetRecInfo(0, 1440)"))
        << qPrintable(panel->GetDisplay()->GetRecorder()->Calls("SetRecInfo").join(" "));

    panel->instantPlayback()->slotCloseInstantPlayback(0);
    EXPECT_FALSE(panel->instantPlayback()->buildRecordMarks(0, marks));
}

// While playing, the bar spans an hour and scrolls when the cursor passes
// its end; a paused engine leaves the bar alone.
TEST_F(InstantPlaybackControllerTest, theTimeBarFollowsThePlayingEngine)
{
    start(0);
    connectedWithNewest(0, Clock(10, 7, 42));
    ASSERT_TRUE(panel->GetDisplay()->IsVisibleTimeBar(0));
    const struct {
        const char *name;
        int offset;      // play time after the bar's start, seconds
        bool playing;
        int startAfter;  // the bar's new start after the old one, seconds
        bool cursorMoves;
    } cases[] = {
        {"within the hour", 1800, true, 0, true},
        {"at the bar's end", 3600, true, 0, true},
        {"past the bar's end", 3900, true, 300, true},
        {"before the bar", -600, true, -600, true},
        {"paused", 1200, false, 0, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::shared_ptr<CPBManage> e = engine(0);
        if (c.playing && e->IsPaused())
            panel->instantPlayback()->slotPlayPause(0, true);
        if (!c.playing && !e->IsPaused())
            panel->instantPlayback()->slotPlayPause(0, true);
        ASSERT_EQ(e->IsPaused(), !c.playing);
        const QDateTime begin = Clock(9, 7, 0);
        const QDateTime cursor = Clock(9, 30, 0);
        panel->GetDisplay()->SetStartTimeBarTime(0, begin);
        panel->GetDisplay()->SetCurTimeBar(0, cursor);
        const QDateTime t = begin.addSecs(c.offset);
        e->UpdatePlayTime(t, false);

        panel->instantPlayback()->slotUpdateTimeBar();
        EXPECT_EQ(barStart(panel, 0), begin.addSecs(c.startAfter));
        EXPECT_EQ(panel->GetDisplay()->GetCurTimeBar(0), c.cursorMoves ? t : cursor);
    }
}

// The search session asks for the stream the preference names, or, left
// to the system, the second stream on pages of more than four views; a
// later page change tells it again.
TEST_F(InstantPlaybackControllerTest, theSearchSessionAsksForTheStreamThePageSuits)
{
    const struct {
        const char *name;
        int preference;  // live_stream
        int layout;
        int stream;
    } cases[] = {
        {"automatic, nine views", 0, 10002, 1},
        {"automatic, four views", 0, 10001, 0},
        {"first stream", 1, 10002, 0},
        {"second stream", 2, 10001, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        hub->m_preference.live_stream = c.preference;
        panel->setViewLayout(c.layout);
        start(0);
        ASSERT_TRUE(search(0));
        EXPECT_EQ(search(0)->GetSearchStreamType(), c.stream);
        panel->instantPlayback()->slotCloseInstantPlayback(0);
    }

    hub->m_preference.live_stream = 0;
    panel->setViewLayout(10001);
    start(0);
    ASSERT_EQ(search(0)->GetSearchStreamType(), 0);
    reset();
    panel->setViewLayout(10003);
    panel->applyViewLayoutToStreams(16);
    EXPECT_EQ(search(0)->GetSearchStreamType(), 1);
    bool told = false;
    for (const PDITestCall &call : Calls("PDISEARCH_SetViewLayout"))
        told = told || call.values.value(0) == 16;
    EXPECT_TRUE(told) << qPrintable(CallNames().join(" "));
}

// The instant-playback menu: the fisheye filters only for a fisheye device
// whose playback has a session, the current filter checked; nothing for a
// user logged out.
TEST_F(InstantPlaybackControllerTest, theMenuOffersWhatTheViewsPlaybackCanDo)
{
    const QStringList plain = {"Move Time", "Snapshot", "-", "Close Instant Playback"};
    const QStringList fisheye = {"Move Time", "Snapshot", "Fisheye Filter", "-", "Close Instant Playback"};
    const struct {
        const char *name;
        bool fisheye;
        bool playing;  // the view is in instant playback
        bool loggedIn;
        QStringList entries;  // empty: no menu
    } cases[] = {
        {"plain camera", false, true, true, plain},
        {"fisheye camera", true, true, true, fisheye},
        {"fisheye camera without a session", true, false, true, {}},
        {"logged out", false, true, false, {}},
    };
    QMouseEvent click(QEvent::MouseButtonPress, QPointF(10, 10), Qt::RightButton, Qt::RightButton, Qt::NoModifier);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        camera->SetSupportFisheye(c.fisheye);
        if (c.playing)
            start(0);
        if (!c.loggedIn)
            hub->setLoginUser(QString(), false);
        menus.clear();
        panel->GetDisplay()->SetSelect(0);
        panel->slotInstPlayContextMenu(&click);
        if (c.entries.isEmpty()) {
            EXPECT_TRUE(menus.isEmpty());
        } else {
            ASSERT_EQ(menus.size(), 1);
            EXPECT_EQ(texts(menus[0]), c.entries);
            if (const ORVALITEV2::PanelMenuEntry *filters = ORVALITEV2::findMenuEntry(menus[0], "Fisheye Filter")) {
                EXPECT_EQ(texts(filters->children),
                          (QStringList{"Panomorph ceiling", "Panomorph wall", "Quad ceiling", "Quad wall"}));
                for (const auto &e : filters->children)
                    EXPECT_FALSE(e.checked) << "no filter set on the played channel";
            }
        }
        hub->setLoginUser(QStringLiteral("operator"), false);
        panel->instantPlayback()->slotCloseInstantPlayback(0);
    }
}

// "Move Time": an accepted dialog moves the bar and the engine to its
// time; a cancelled one changes nothing.
TEST_F(InstantPlaybackControllerTest, moveTimeJumpsToTheChosenTimeOnlyWhenAccepted)
{
    start(0);
    connectedWithNewest(0, Clock(10, 7, 42));
    const QDateTime before = engine(0)->GetPlayTime();
    const QDateTime chosen = Clock(8, 15, 0);
    const struct {
        const char *name;
        bool accept;
        QDateTime barStart, cursor, playTime;
    } cases[] = {
        {"cancelled", false, Clock(9, 7, 0), Clock(10, 2, 0), before},
        {"accepted", true, chosen, chosen, chosen},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QDateTime offered;
        modalAnswer = [&](QDialog *dialog) {
            auto *jump = qobject_cast<UI::QTimeJumpDialog *>(dialog);
            if (!jump)
                return 0;
            offered = jump->getDateTime();
            if (!c.accept)
                return 0;
            jump->picker()->setDateTime(chosen);
            QMetaObject::invokeMethod(jump, "slotClickedBtnOk");
            return jump->result();
        };
        panel->GetDisplay()->SetSelect(0);
        panel->instantPlayback()->slotActInstPlayTimeJump();
        EXPECT_EQ(offered, Clock(10, 2, 0)) << "the dialog starts at the cursor";
        EXPECT_EQ(barStart(panel, 0), c.barStart);
        EXPECT_EQ(panel->GetDisplay()->GetCurTimeBar(0), c.cursor);
        EXPECT_EQ(engine(0)->GetPlayTime(), c.playTime);
    }
}

// The device's second-login request: the entered login reaches the
// session; a request whose playback closed before it was shown asks nothing.
TEST_F(InstantPlaybackControllerTest, theSecondLoginGoesToTheSessionThatAskedWhileItPlays)
{
    start(0);
    modalAnswer = [](QDialog *dialog) {
        if (!qobject_cast<UI::ADUPLogInDlg *>(dialog))
            return 0;
        const QList<QLineEdit *> edits = dialog->findChildren<QLineEdit *>();
        if (edits.size() < 2)
            return 0;
        edits[0]->setText(QStringLiteral("viewer"));
        edits[1]->setText(QStringLiteral("secret"));
        QMetaObject::invokeMethod(dialog, "slotClickedBtnOk");
        return dialog->result();
    };
    report(0, {Notice(9)});
    ASSERT_EQ(modals, 1);
    const QList<PDITestCall> logins = Calls("PDISEARCH_SetADUPLoginInfo");
    ASSERT_EQ(logins.size(), 1);
    EXPECT_EQ(logins[0].documents, (QList<QString>{"viewer", "secret"}));

    // Queued on the notification thread, then the view closes first.
    replay(search(0)->GetSearchAdapter().GetHandle(), {Notice(9)});
    ASSERT_TRUE(waitIdle(5000));
    panel->instantPlayback()->slotCloseInstantPlayback(0);
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(modals, 1);
    EXPECT_EQ(Calls("PDISEARCH_SetADUPLoginInfo").size(), 1);
}
