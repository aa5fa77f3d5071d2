// The quick view over the real session core and the recording test plug-in:
// one private session at a time and never in the registry, a drop during
// instant playback, the time bar placed at the start time when the record
// range arrives, the popup's stream switch, what releasing the view tells
// the plug-in, the Playback right of the instant-playback entry, and PTZ
// and fisheye control on the private session.
#include "../live/livefixture.h"

#include <dizezaruda/dizezarudawindow.h>
#include <panels/quickviewdlg.h>
#include <panels/quickviewpanel.h>
#include <pdi/pdirecordmaps.h>
#include <widgets/ivoracombobox.h>
#include <widgets/panelseams.h>

#include <QMouseEvent>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>

using namespace livetest;
using ORVALITEV2::QuickViewDisplyaWidget;

namespace {

// The calendar date and UTC are fixed, so cases differ only in their time of day and the results
// do not depend on the time zone of the machine.
QDateTime at(int hour, int minute, int second)
{
    return QDateTime(QDate(2026, 12, 17), QTime(hour, minute, second), Qt::UTC);
}

// The payload is an object's address cast to an integer. The event does not own that object, so a
// caller must keep it alive until the plug-in has delivered the notice.
PDITestEvent notice(int code, qint64 payload)
{
    PDITestEvent e;
    e.kind = PDI_HANDLER_NOTIFY;
    e.code = code;
    e.payload = payload;
    return e;
}

// Compares the session's address and not its device key, so another registered session of the same
// camera does not count as this one.
bool registered(const CPDIManage *session)
{
    for (const TySpPDIManage &s : CPDIManageRegistry::Instance()->GetAll()) {
        if (s.get() == session)
            return true;
    }
    return false;
}

// The time fields of a playback document, as the session writes a seek.
QString playbackTime(const QDateTime &t)
{
    // The numbers are written without padding, so 11:30:00 gives Hour 11, Minute 30, Second 0. The
    // line breaks and tabs must match the session's document exactly, because the result is looked
    // up as a substring.
    return QStringLiteral("<Hour>%1</Hour>\r\n\t\t<Minute>%2</Minute>\r\n\t\t<Second>%3</Second>")
        .arg(t.time().hour())
        .arg(t.time().minute())
        .arg(t.time().second());
}

} // namespace

// Each test opens panels or popups on two registered cameras and reads back what the plug-in
// recorded. The plug-in's object count is compared with the baseline to show that a session has
// ended completely.
class QuickViewSession : public LiveTest
{
protected:
    void SetUp() override
    {
        LiveTest::SetUp();
        camera = addCamera(QStringLiteral("Lobby"));
        other = addCamera(QStringLiteral("Yard"));
        // The seams are installed before a test opens a panel, so panels run on the manual clock
        // and hand their context menus to the test.
        ORVALITEV2::PanelSeams seams;
        seams.clock = clock;
        // Records the entries in place of showing the menu. Each opened menu appends one list, so
        // a test clears the collection before it opens the next one.
        seams.popupMenu = [this](QMenu *menu, const QPoint &) { menus << ORVALITEV2::menuEntries(menu); };
        m_seams = std::make_unique<ORVALITEV2::PanelSeams::Scope>(seams);
        // Taken last, when the cameras exist but no quick view has been opened, so a count above
        // it belongs to what the test opens.
        baseline = objectCount();
    }
    // The seams are taken back before the base fixture shuts down, so the replaced clock and menu
    // do not reach into the next test.
    void TearDown() override
    {
        m_seams.reset();
        LiveTest::TearDown();
    }

    // An instant value of 0 opens the view live and 1 opens it in instant playback, where the
    // start time says which moment to show.
    std::unique_ptr<QuickViewDisplyaWidget> open(const TySpDeviceInfo &device, int instant,
                                                 const QDateTime &start = at(10, 0, 0))
    {
        auto panel = std::make_unique<QuickViewDisplyaWidget>(hub, device, window, CPDIManageRegistry::Instance(),
                                                              instant, start, nullptr);
        // The unique_ptr owns the panel. If closing also deleted the widget, it would be destroyed
        // twice.
        panel->setAttribute(Qt::WA_DeleteOnClose, false);
        panel->resize(320, 240);
        return panel;
    }

    QuickViewDlg *openDialog(const TySpDeviceInfo &device, bool live)
    {
        auto *dialog = new QuickViewDlg(device, window, live, at(10, 0, 0), CPDIManageRegistry::Instance());
        dialog->setAttribute(Qt::WA_DeleteOnClose, false);
        // The fixture keeps the popup for the whole test, so popups from earlier cases are still
        // alive while later ones run. The tests therefore reset the recorded calls just before the
        // action they check.
        m_dialogs.emplace_back(dialog);
        return dialog;
    }

    // The user's id is made from the rights, so asking for the same rights again finds the
    // existing user and only logs it in. A failed ASSERT leaves just this helper, and the calling
    // test carries on.
    void loginWithRights(quint64 rights)
    {
        const QString id = QStringLiteral("r%1").arg(rights);
        if (!hub->getUserInfo(id)) {
            TySpUserInfo user(new USER_STRUCT);
            user->id = id;
            user->authority = rights;
            // Access to devices is opened completely, so the authority bits alone decide what the
            // view offers.
            user->all_devices = user->all_device_groups = user->all_favorites = true;
            ASSERT_TRUE(hub->addUser(user, false));
        }
        ASSERT_TRUE(hub->setLoginUser(id, false));
    }

    // Returns the last scalar of the newest recorded call. The result -100 means that there was no
    // call or that it had no values, which keeps "nothing was sent" apart from a sent 0.
    int lastValue(const QString &exportName) const
    {
        const QList<PDITestCall> calls = Calls(exportName);
        return calls.isEmpty() || calls.last().values.isEmpty() ? -100 : int(calls.last().values.last());
    }

    TySpDeviceInfo camera, other;
    int baseline = 0;
    // Time stands still until a test advances this clock, so the number of ticks a panel sees is
    // exact.
    std::shared_ptr<ORVALITEV2::ManualPanelClock> clock = std::make_shared<ORVALITEV2::ManualPanelClock>();
    QList<QList<ORVALITEV2::PanelMenuEntry>> menus;

private:
    std::unique_ptr<ORVALITEV2::PanelSeams::Scope> m_seams;
    std::vector<std::unique_ptr<QuickViewDlg>> m_dialogs;
};

TEST_F(QuickViewSession, everyNewDeviceGetsAFreshPrivateSessionAndTheOldOneEnds)
{
    const int registeredBefore = int(CPDIManageRegistry::Instance()->GetAll().size());
    auto panel = open(camera, 0);
    ASSERT_TRUE(panel->isBuilt());
    ASSERT_TRUE(panel->session());
    EXPECT_FALSE(registered(panel->session()));
    EXPECT_EQ(panel->getViewDeviceKey(0), camera->GetUuid());
    EXPECT_EQ(panel->GetDisplay()->GetViewLayout(), QuickViewDisplyaWidget::kSingleViewLayout);
    // The size of one live session in plug-in objects, used below to show that a replaced session
    // leaves nothing behind.
    const int withOne = objectCount();
    ASSERT_GT(withOne, baseline);

    // The steps run in this order on one panel, each starting from the device the previous one
    // left. The unknown key therefore comes when Yard is shown, and Yard must still be there
    // afterwards.
    struct Step {
        const char *name;
        std::function<void()> act;
        TySpDeviceInfo shown;
    } steps[] = {
        {"a drop", [&] { panel->dropChannel(0, other->GetUuid()); }, other},
        {"a connect request", [&] { panel->slotNeedConnectDevices({}, {camera}, 0); }, camera},
        {"a replaced device", [&] { panel->showDevice(other); }, other},
        {"a drop of an unknown key", [&] { panel->dropChannel(0, QStringLiteral("gone")); }, other},
    };
    for (const Step &s : steps) {
        s.act();
        ASSERT_TRUE(panel->session()) << s.name;
        EXPECT_FALSE(registered(panel->session())) << s.name;
        EXPECT_EQ(panel->getViewDeviceKey(0), s.shown->GetUuid()) << s.name;
        // The ended session's plug-in objects are gone: exactly one session's remain.
        EXPECT_EQ(objectCount(), withOne) << s.name;
        EXPECT_EQ(int(CPDIManageRegistry::Instance()->GetAll().size()), registeredBefore) << s.name;
    }
    // After the changes of device the newest live stream request still asks for the quick view's
    // own stream type.
    EXPECT_EQ(lastValue(QStringLiteral("PDILIVE_SetStreamType")), QuickViewDisplyaWidget::kQuickStreamType);
    panel.reset();
    EXPECT_EQ(objectCount(), baseline);
}

TEST_F(QuickViewSession, aDropDuringInstantPlaybackEndsItAndConnectsLiveOnAFreshSession)
{
    auto panel = open(camera, 1);
    ASSERT_TRUE(panel->session());
    EXPECT_EQ(panel->isInstantPlayback(), 1);
    EXPECT_TRUE(panel->session()->IsSearchOpen());
    EXPECT_TRUE(panel->isInstantPlaybackView(0, camera));
    EXPECT_TRUE(panel->GetDisplay()->IsEnableInstPlay(0));
    EXPECT_EQ(lastValue(QStringLiteral("PDISEARCH_SetStreamType")), QuickViewDisplyaWidget::kQuickStreamType);
    const CPDIManage *playing = panel->session();
    // The id is copied now because the drop ends this session; the playing pointer must not be
    // used after that.
    const quint64 searches = playing->SearchConnectionId();
    const int during = objectCount();

    panel->dropChannel(0, other->GetUuid());
    ASSERT_TRUE(panel->session());
    EXPECT_EQ(panel->isInstantPlayback(), 0);
    EXPECT_FALSE(panel->session()->IsSearchOpen());
    EXPECT_EQ(panel->session()->SearchConnectionId(), 0u) << "the search belonged to the session that ended";
    EXPECT_NE(searches, 0u);
    // The question is asked for the old and the new device, since an answer that looked at only
    // one of them could hide a leftover playback state.
    EXPECT_FALSE(panel->isInstantPlaybackView(0, camera));
    EXPECT_FALSE(panel->isInstantPlaybackView(0, other));
    EXPECT_FALSE(panel->GetDisplay()->IsEnableInstPlay(0));
    EXPECT_EQ(panel->getViewDeviceKey(0), other->GetUuid());
    // The view now has a live connection only, so it holds fewer plug-in objects than it did with
    // the search open.
    EXPECT_LT(objectCount(), during);
    panel.reset();
    EXPECT_EQ(objectCount(), baseline);
}

TEST_F(QuickViewSession, theRecordRangePlacesTheMarkerAtTheStartTimeAndSeeksThere)
{
    const QDateTime first = at(8, 0, 0);
    // The odd seconds make both roundings visible: ten seconds before the end is 12:07:32, while
    // the bar is aligned to the whole minute 12:07:00.
    const QDateTime last = at(12, 7, 42);
    // A start time within the recordings becomes the marker; otherwise the marker is ten seconds
    // before the last recording. The bar starts an hour before the last recording's minute, at
    // 11:07:00, if the marker lies after that. An earlier marker sits half an hour into the bar:
    // 9:15:20 gives 8:45:20, and 8:00:00 gives 7:30:00, which is before the first recording.
    struct Case {
        const char *name;
        QDateTime start;
        QDateTime marker;
        QDateTime barStart;
    } cases[] = {
        {"inside the range", at(11, 30, 0), at(11, 30, 0), at(11, 7, 0)},
        {"before the first recording", at(7, 0, 0), at(12, 7, 32), at(11, 7, 0)},
        {"after the last recording", at(13, 0, 0), at(12, 7, 32), at(11, 7, 0)},
        {"more than an hour before the last", at(9, 15, 20), at(9, 15, 20), at(8, 45, 20)},
        {"at the first recording", first, first, at(7, 30, 0)},
        {"no start time", QDateTime(), at(12, 7, 32), at(11, 7, 0)},
        // The creator's clock value counts as UTC, whatever its time spec.
        {"a local start time", QDateTime(QDate(2026, 12, 17), QTime(11, 30, 0), Qt::LocalTime), at(11, 30, 0),
         at(11, 7, 0)},
    };
    for (const Case &c : cases) {
        auto panel = open(camera, 1, c.start);
        ASSERT_TRUE(panel->session()) << c.name;
        // The notice carries only the address of this local, so the wait for idle below must
        // finish before the loop body ends.
        RecordRangeTimes range;
        range.now = at(12, 10, 0);
        range.first = first;
        range.last = last;
        // Clears what opening the playback recorded, so that a seek found below was caused by the
        // record range.
        reset();
        // The notice is sent to the search adapter's handle, so it takes the session's own
        // notification path to the panel.
        replay(panel->session()->GetSearchAdapter().GetHandle(), {notice(56, reinterpret_cast<qint64>(&range))});
        ASSERT_TRUE(waitIdle(5000)) << c.name;
        CDizezarUda *surface = panel->GetDisplay();
        EXPECT_EQ(surface->GetCurTimeBar(0), c.marker) << c.name;
        QDateTime barStart;
        EXPECT_TRUE(surface->GetStartTimeBarTime(0, barStart)) << c.name;
        EXPECT_EQ(barStart, c.barStart) << c.name;
        // The jump is queued to the GUI thread and reaches the device as a seek.
        const auto seeked = [&] {
            // One matching call is enough, because other playback commands may be recorded around
            // the seek.
            for (const PDITestCall &call : Calls(QStringLiteral("PDISEARCH_DoPlayback"))) {
                if (!call.documents.isEmpty() && call.documents.first().contains(playbackTime(c.marker)))
                    return true;
            }
            return false;
        };
        // The plug-in being idle does not mean the queued jump has run, so the seek is polled for
        // up to five seconds.
        EXPECT_TRUE(orvtest::waitUntil(seeked, 5000)) << c.name;
    }
}

TEST_F(QuickViewSession, aLiveQuickViewIgnoresARecordRange)
{
    auto panel = open(camera, 0);
    ASSERT_TRUE(panel->session());
    QDateTime first = at(8, 0, 0), last = at(12, 0, 0), none1, none2;
    QSignalSpy jumps(panel.get(), &ORVALITEV2::LivePanel::signalTimeJump);
    // Calls the panel's handler directly, without the plug-in, with a valid range. In a live view
    // it must neither ask for a jump nor place a marker.
    panel->onRecordRange(panel->session(), first, last, none1, none2);
    EXPECT_EQ(jumps.size(), 0);
    EXPECT_FALSE(panel->GetDisplay()->GetCurTimeBar(0).isValid());
}

TEST_F(QuickViewSession, closingThePopupLeavesNoSession)
{
    for (bool live : {true, false}) {
        // Unlike the popups from openDialog, this one keeps its delete-on-close behaviour and has
        // no other owner. The QPointer turns null when the popup has deleted itself.
        QPointer<QuickViewDlg> dialog =
            new QuickViewDlg(camera, window, live, at(10, 0, 0), CPDIManageRegistry::Instance());
        ASSERT_TRUE(dialog->panel());
        ASSERT_TRUE(dialog->panel()->session()) << live;
        EXPECT_EQ(dialog->panel()->isInstantPlayback(), live ? 0 : 1);
        QSignalSpy closed(dialog.data(), &QuickViewDlg::signalClosed);
        dialog->show();
        dialog->closeWindow();
        EXPECT_EQ(closed.size(), 1);
        // The deletion happens in the event loop after closeWindow returns, so the object count
        // may be compared only once the pointer is null.
        QTRY_VERIFY_WITH_TIMEOUT(dialog.isNull(), 5000);
        EXPECT_EQ(objectCount(), baseline) << live;
    }
}

// Live and search streams are set through different exports, so each case names the one that must
// change and the one that must stay silent. Once playback is closed, the switch has to act on the
// live stream.
TEST_F(QuickViewSession, highStreamChangesOnlyTheStreamOfWhatIsShown)
{
    struct Case {
        const char *name;
        bool live;
        bool closePlayback;
        const char *changed;
        const char *untouched;
    } cases[] = {
        {"live", true, false, "PDILIVE_SetStreamType", "PDISEARCH_SetStreamType"},
        {"instant playback", false, false, "PDISEARCH_SetStreamType", "PDILIVE_SetStreamType"},
        {"instant playback closed", false, true, "PDILIVE_SetStreamType", "PDISEARCH_SetStreamType"},
    };
    for (const Case &c : cases) {
        QuickViewDlg *dialog = openDialog(camera, c.live);
        ASSERT_TRUE(dialog->streamSwitch()) << c.name;
        ASSERT_TRUE(dialog->panel()->session()) << c.name;
        if (c.closePlayback) {
            dialog->panel()->slotCloseInstantPlayback(0);
            EXPECT_EQ(dialog->panel()->isInstantPlayback(), 0) << c.name;
            EXPECT_FALSE(dialog->panel()->session()->IsSearchOpen()) << c.name;
            EXPECT_FALSE(dialog->panel()->GetDisplay()->IsEnableInstPlay(0)) << c.name;
        }
        // A popup opened for playback counts as live once its playback has been closed.
        const bool live = c.live || c.closePlayback;
        reset();
        // Index 0 of the switch is the high stream and index 1 the low one. The second selection
        // below shows that the change works in both directions.
        dialog->streamSwitch()->setCurrentIndex(0);
        EXPECT_EQ(lastValue(QString::fromLatin1(c.changed)), QuickViewDlg::kHighStream) << c.name;
        EXPECT_TRUE(Calls(QString::fromLatin1(c.untouched)).isEmpty()) << c.name;
        // A live change also selects the channel exactly once; during playback the live channel is
        // not touched.
        EXPECT_EQ(Calls(QStringLiteral("PDILIVE_SetChannel")).size(), live ? 1 : 0) << c.name;
        dialog->streamSwitch()->setCurrentIndex(1);
        EXPECT_EQ(lastValue(QString::fromLatin1(c.changed)), QuickViewDlg::kLowStream) << c.name;
    }
}

TEST_F(QuickViewSession, releasingTheViewStopsItsMicrophone)
{
    // Three ways to release the view. For the reusable popup, the hide timeout is started and two
    // ticks of the manual clock make it run out.
    struct Case {
        const char *name;
        std::function<void(QuickViewDlg *)> release;
    } cases[] = {
        {"the reusable popup hides", [&](QuickViewDlg *d) {
             d->showWithHideTimeout(1000);
             clock->advance(QuickViewDlg::kTickMs);
             clock->advance(QuickViewDlg::kTickMs);
         }},
        {"another device is set", [&](QuickViewDlg *d) { d->setDeviceInfo(other); }},
        {"the popup closes", [&](QuickViewDlg *d) { d->closeWindow(); }},
    };
    for (const Case &c : cases) {
        QuickViewDlg *dialog = openDialog(camera, true);
        ORVALITEV2::QuickViewDisplyaWidget *panel = dialog->panel();
        ASSERT_TRUE(panel && panel->session()) << c.name;
        // The view's microphone as the surface shows it while the view talks
        // (this machine has no capture device, so the talk itself cannot start).
        panel->GetDisplay()->SetEnableMic(0, true);
        ASSERT_TRUE(panel->GetDisplay()->IsEnableMic(0)) << c.name;
        // The next two-way audio call can then only come from the release.
        reset();
        c.release(dialog);
        // A 0 here means that "off" really was sent; without a call the helper would give -100.
        EXPECT_EQ(lastValue(QStringLiteral("PDILIVE_EnableAudioTwoWay")), 0) << c.name;
        // Setting another device also leaves the view empty at this point, so the old device is
        // gone from it in the three cases alike.
        EXPECT_TRUE(panel->getViewDeviceKey(0).isEmpty()) << c.name;
        EXPECT_FALSE(panel->GetDisplay()->IsEnableMic(0)) << c.name;
    }
}

TEST_F(QuickViewSession, instantPlaybackIsOfferedOnlyWithThePlaybackRight)
{
    struct Case {
        quint64 rights;
        bool offered;
    } cases[] = {{0x1, false}, {0x1 | 0x20, true}, {8191, true}};
    // The first two cases differ only in bit 0x20, so that bit decides. 8191 has the thirteen
    // lowest bits set and therefore includes it.
    for (const Case &c : cases) {
        loginWithRights(c.rights);
        auto panel = open(camera, 0);
        ASSERT_TRUE(panel->session());
        EXPECT_EQ(panel->GetDisplay()->IsShowControlBtn(0, DBT_INSTANT_PLAYBACK), c.offered) << c.rights;
        menus.clear();
        QMouseEvent click(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::RightButton, Qt::RightButton,
                          Qt::NoModifier);
        panel->slotContextMenu(&click);
        ASSERT_EQ(menus.size(), 1) << c.rights;
        const ORVALITEV2::PanelMenuEntry *entry = ORVALITEV2::findMenuEntry(menus.first(), QStringLiteral("Instant Playback"));
        EXPECT_EQ(entry != nullptr, c.offered) << c.rights;
        // Disconnect is expected with each set of rights, which proves that a real menu was built
        // when the playback entry is absent.
        EXPECT_TRUE(ORVALITEV2::findMenuEntry(menus.first(), QStringLiteral("Disconnect"))) << c.rights;
        EXPECT_FALSE(ORVALITEV2::findMenuEntry(menus.first(), QStringLiteral("Emergency Record"))) << c.rights;
    }
}

// The record range arrives on the notification thread while the GUI thread
// is ending the playback (the device's search disconnect takes its time): the
// report must get the panel's lock, and the session must still be deletable.
TEST_F(QuickViewSession, aRecordRangeDuringTheEndOfThePlaybackNeitherBlocksNorLands)
{
    struct Case {
        const char *name;
        bool destroy;
    } cases[] = {{"the device is replaced", false}, {"the panel goes", true}};
    for (const Case &c : cases) {
        auto panel = open(camera, 1, at(11, 30, 0));
        ASSERT_TRUE(panel->session() && panel->session()->IsSearchOpen()) << c.name;
        RecordRangeTimes range;
        range.now = at(12, 10, 0);
        range.first = at(8, 0, 0);
        range.last = at(12, 7, 42);
        // The disconnect takes 1500 ms and the report is sent after 300 ms, so it arrives while
        // the GUI thread is still inside the disconnect, with about 1200 ms left.
        setDelay("PDISEARCH_Disconnect", 1500);
        PDITestEvent report = notice(56, reinterpret_cast<qint64>(&range));
        report.delayMs = 300;
        replay(panel->session()->GetSearchAdapter().GetHandle(), {report});
        if (c.destroy) {
            // Destroys the panel while the report is still on its way. The reset at the end of the
            // loop then has nothing left to do in this case.
            panel.reset();
        } else {
            panel->showDevice(other);
            EXPECT_EQ(panel->getViewDeviceKey(0), other->GetUuid()) << c.name;
            // The playback had already let go of the view when the report came.
            EXPECT_FALSE(panel->GetDisplay()->GetCurTimeBar(0).isValid()) << c.name;
        }
        // Must come before the range goes out of scope, and it also shows that the notification
        // thread was not left waiting on a lock.
        EXPECT_TRUE(waitIdle(5000)) << c.name;
        setDelay("PDISEARCH_Disconnect", 0);
        panel.reset();
        EXPECT_EQ(objectCount(), baseline) << c.name;
    }
}

namespace {

// The plug-in records each float as its 32-bit pattern in a wider integer. The low 32 bits are
// copied unchanged into a float, so the word 0x40400000 reads as 3.0; a numeric cast would give a
// huge number instead.
float wordAsFloat(qint64 word)
{
    const auto bits = std::int32_t(word);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

} // namespace

// A drag on the quick view steers the camera at the speeds the pointer's
// offset asks for, as in a live view, and the release stops it once.
TEST_F(QuickViewSession, aPtzDragSendsThePointersSpeedsAndOneStop)
{
    loginWithRights(8191);
    // The camera is marked as PTZ before the panel is opened on it.
    camera->SetPtz(true);
    auto panel = open(camera, 0);
    ASSERT_TRUE(panel->session());
    QDizezarUdaWindow *w = panel->GetDisplay()->GetSurface();
    ASSERT_TRUE(w);
    // Direction, pan and tilt of each pan/tilt record.
    const auto records = [&] {
        QList<QList<qint64>> out;
        for (const PDITestCall &c : Calls(QStringLiteral("PDILIVE_DoPTZAction")))
            out << QList<qint64>{c.values.value(4), c.values.value(8), c.values.value(9)};
        return out;
    };
    // The pointer's distance from the start sets the speed: 150 to the right gives pan 4, and 100
    // on both axes gives 3 each. The panel reports an unused axis as 0 while the record carries 1,
    // so the two are listed separately.
    const struct {
        QPoint offset;
        int pan, tilt;
        QList<qint64> record; // direction, pan, tilt (0 written as 1)
    } cases[] = {
        {QPoint(150, 0), 4, 0, {8, 4, 1}},
        {QPoint(-100, -100), 3, 3, {3, 3, 3}},
    };
    for (const auto &c : cases) {
        reset();
        emit w->signalPtzMouseLButtonDown(0);
        // Starts at -1, which is not an expected speed, so the check fails unless the panel writes
        // both values during the emit.
        int pan = -1, tilt = -1;
        emit w->signalPtzMouseMove(QRectF(0, 0, 800, 600), c.offset, pan, tilt);
        EXPECT_EQ(qMakePair(pan, tilt), qMakePair(c.pan, c.tilt));
        emit w->signalPtzMouseLButtonUp();
        // The second release must add nothing, so the two records counted below are the movement
        // and a single stop.
        emit w->signalPtzMouseLButtonUp();
        const QList<QList<qint64>> sent = records();
        ASSERT_EQ(sent.size(), 2) << c.offset.x();
        EXPECT_EQ(sent.first(), c.record);
        EXPECT_EQ(sent.last().value(0), 1) << "the stop";
    }
}

// The fisheye drag and wheel reach the private session as whole six-word
// software PTZ records; the drag is resent on the panel's tick until it stops.
TEST_F(QuickViewSession, aFisheyeDragAndWheelSendWholeControlRecords)
{
    loginWithRights(8191);
    auto panel = open(camera, 0);
    ASSERT_TRUE(panel->session());
    QDizezarUdaWindow *w = panel->GetDisplay()->GetSurface();
    ASSERT_TRUE(w);
    // Pan, tilt, zoom, region and the sixth word of each record.
    const auto records = [&] {
        QList<QList<float>> out;
        for (const PDITestCall &c : Calls(QStringLiteral("PDIDECODER_SetFisheyeControl"))) {
            // Skips the first recorded value, so v[0] to v[5] are the six words of the control
            // record. The first three are float patterns, while the fifth and sixth are read as
            // plain integers.
            const QList<qint64> v = c.values.mid(1);
            // A shorter record is left out, and the count of three below then fails.
            if (v.size() >= 6)
                out << QList<float>{wordAsFloat(v[0]), wordAsFloat(v[1]), wordAsFloat(v[2]), float(v[4]),
                                    float(v[5])};
        }
        return out;
    };
    reset();
    emit w->signalFisheyePtzStart();
    clock->advance(QuickViewDisplyaWidget::kFisheyeTickMs);
    EXPECT_TRUE(records().isEmpty()) << "nothing before the pointer moves";
    // The offset (10, -20) in region 2 becomes pan 0.3 and tilt 0.6, that is 0.03 per unit with
    // the vertical sign turned round. The two ticks that follow send it twice.
    emit w->signalFisheyePtzMouseMove(0, 2, QPointF(10, -20));
    clock->advance(QuickViewDisplyaWidget::kFisheyeTickMs);
    clock->advance(QuickViewDisplyaWidget::kFisheyeTickMs);
    emit w->signalFisheyePtzStop();
    // Three more ticks after the stop must not repeat the drag.
    clock->advance(3 * QuickViewDisplyaWidget::kFisheyeTickMs);
    // The wheel is sent at once without waiting for a tick: region 1 with zoom 3, while pan and
    // tilt stay 0.
    emit w->signalFisheyePtzZoom(0, 1, 3);

    const QList<QList<float>> sent = records();
    ASSERT_EQ(sent.size(), 3);
    for (int i = 0; i < 2; ++i) {
        // The speeds are products of floats, so they are compared with a tolerance; the other
        // words must match exactly.
        EXPECT_NEAR(sent[i][0], 0.3f, 1e-5f);
        EXPECT_NEAR(sent[i][1], 0.6f, 1e-5f);
        EXPECT_EQ(sent[i][2], 0.0f);
        EXPECT_EQ(sent[i][3], 2.0f);
        EXPECT_EQ(sent[i][4], 0.0f);
    }
    EXPECT_EQ(sent[2], (QList<float>{0.0f, 0.0f, 3.0f, 1.0f, 0.0f})) << "the wheel, once";
}

// The live "Fisheye Filter" entries carry the mode the private session's live
// stream is in.
TEST_F(QuickViewSession, theFisheyeEntriesShowTheModeOfThePrivateLiveStream)
{
    loginWithRights(8191);
    camera->SetSupportFisheye(true);
    auto panel = open(camera, 0);
    CPDIManage *session = panel->session();
    ASSERT_TRUE(session);
    const struct {
        const char *name;
        unsigned int mode;
        const char *checked; // null: none
    } cases[] = {
        {"no mode", 0, nullptr},
        {"panomorph ceiling", 0x10000000, "Panomorph ceiling"},
        {"quad wall", 0x200000, "Quad wall"},
    };
    const QString key = camera->GetUuid();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Choosing the mode in force turns it off: start from none each time.
        if (const unsigned int now = session->GetVideoFilterMode(key))
            session->SetVideoFilterOption(key, now, QString());
        if (c.mode)
            session->SetVideoFilterOption(key, c.mode, QString());
        // Confirms that the session really is in the mode before the menu is judged, so a failure
        // below points to the menu.
        ASSERT_EQ(session->GetVideoFilterMode(key), c.mode);
        menus.clear();
        QMouseEvent click(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::RightButton, Qt::RightButton,
                          Qt::NoModifier);
        panel->slotContextMenu(&click);
        ASSERT_EQ(menus.size(), 1);
        const ORVALITEV2::PanelMenuEntry *fisheye =
            ORVALITEV2::findMenuEntry(menus.first(), QStringLiteral("Fisheye Filter"));
        ASSERT_TRUE(fisheye);
        QStringList checked;
        for (const ORVALITEV2::PanelMenuEntry &e : fisheye->children)
            if (e.checked)
                checked << e.text;
        // Compares the whole list of ticked entries, so a second tick beside the right one fails
        // as well.
        EXPECT_EQ(checked, c.checked ? QStringList{c.checked} : QStringList());
    }
}
