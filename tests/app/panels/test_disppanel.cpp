// The panel base inside the started main window: event spots on the panels'
// clock, custom layouts edited on one panel and pushed to every panel of
// both main panels, the display options the surface receives, the side
// panel's sections, drops between panels and the video-loss picture.
#include "panelhost.h"

#include <dizezaruda/dizezarudawindow.h>
#include <panels/panelkinds.h>
#include <session/pdimanageregistry.h>
#include <shell/layoutdialogs.h>
#include <shell/sidepanel.h>
#include <shell/tabbar.h>
#include <widgets/vkmenu.h>
#include <widgets/ivorabutton.h>
#include <widgets/ivoralineedit.h>
#include <widgets/vktoolbox.h>

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QTest>

#include <future>

using namespace ORVALITEV2;

namespace {

// A panel that routes events into its spots as the live panel does and
// notes what the base asks of it.
class SpotPanel : public DispPanel
{
public:
    // Without a surface the base's initUI never runs, which is enough for the tests that only look
    // at ownership, side panel sections or the loss picture.
    SpotPanel(MainFrame_callback *frame, bool withSurface)
        : DispPanel(QGlobalConfig::instance(), nullptr, nullptr, frame, 0)
    {
        if (withSurface)
            DispPanel::initUI(true);
    }
    // The routing returns true only when a view has to be connected. A repeated event for a device
    // already in a spot, or one that finds no room, returns false, so connects lists new
    // placements and not events.
    void showDeviceEvent(const NOTIFY_DEVICE_EVENT &event) override
    {
        int view = -1;
        TySpDeviceInfo device;
        if (eventSpots()->routeEventToSpot(event, &view, &device)) {
            connects << view;
            connectHeldMutex << mutexHeldElsewhere();
            connectChannel(device, view);
        }
    }
    void disconnectView(int view) override
    {
        disconnects << view;
        // The lock is sampled before the base method runs, so the entry tells how the caller held
        // the mutex and not what the base does with it.
        disconnectHeldMutex << mutexHeldElsewhere();
        DispPanel::disconnectView(view);
    }
    // The base is not called, so a test can drop a made-up key such as "key-1" without a device
    // behind it.
    void dropChannel(int view, const QString &key) override { drops << qMakePair(view, key); }
    // The rewiring reads the owner it is wiring to.
    void connectTreeSignals() override { wiredTo << getMainPanel(); }
    // Noting getMainPanel() at this moment shows the order inside setMainPanel: the old owner must
    // still be in place while its signals are taken off, and the new one already in place when
    // connectTreeSignals runs.
    void disconnectTreeSignals() override { unwiredFrom << getMainPanel(); }
    QList<MainPanel *> wiredTo, unwiredFrom;
    using DispPanel::createFisheyeActions;
    using DispPanel::fisheyeAction;
    // True when the panel mutex is held (another thread cannot take it).
    bool mutexHeldElsewhere()
    {
        // The probe runs on a second thread because a recursive mutex would let its own holder
        // lock it again and hide the hold. The launch::async policy matters: a deferred task would
        // run inside get() on the calling thread. Waiting in get() also keeps the captured this
        // alive for the whole probe.
        return !std::async(std::launch::async, [this] {
                    if (!eventSpots()->mutex().tryLock())
                        return false;
                    // A successful tryLock has to be undone on the same thread, or the probe
                    // itself would leave the mutex held.
                    eventSpots()->mutex().unlock();
                    return true;
                }).get();
    }

    QList<int> connects, disconnects;
    QList<bool> connectHeldMutex, disconnectHeldMutex;
    QList<QPair<int, QString>> drops;
};

// Builds an event that names its device by uuid only, so routing has to look the device up in the
// hub. The value carries the dwell in seconds: with 10, two seconds later 8 remain. A dwell of -1
// asks for an endless stay.
NOTIFY_DEVICE_EVENT eventOf(const TySpDeviceInfo &device, int dwell)
{
    NOTIFY_DEVICE_EVENT event;
    event.device = device->GetUuid();
    event.value = dwell;
    event.type = 3;
    return event;
}

// Records the side-panel sections and hands everything else to the shell.
class SectionShell : public IPanelShell
{
public:
    // The wrapped shell is borrowed, not owned, and must stay alive as long as this one is
    // installed.
    explicit SectionShell(IPanelShell *real) : m_real(real) {}
    QList<DispPanel *> panelsOf(MainPanel *o) const override { return m_real->panelsOf(o); }
    QList<DispPanel *> allPanels() const override { return m_real->allPanels(); }
    void showLayoutEditButtons(DispPanel *p) override { m_real->showLayoutEditButtons(p); }
    void hideLayoutEditButtons(DispPanel *p) override { m_real->hideLayoutEditButtons(p); }
    void setLayoutButtonEnabledAll(bool on) override { m_real->setLayoutButtonEnabledAll(on); }
    QWidget *createLayoutChooser(QWidget *p, bool e, CCustomLayout &l, const CLayoutItem &c) override
    {
        return m_real->createLayoutChooser(p, e, l, c);
    }
    QDialog *createSaveLayoutDialog(QWidget *p, const QString &n, CLayoutItem *e) override
    {
        return m_real->createSaveLayoutDialog(p, n, e);
    }
    QString layoutNameOf(QDialog *d) const override { return m_real->layoutNameOf(d); }
    void showSidePanelSections(UI::QVkSidePanel *side, const SidePanelSections &s) override
    {
        // Noted first and then passed on, so a test can compare the requested sections with what
        // the real side panel shows afterwards.
        shown << s;
        m_real->showSidePanelSections(side, s);
    }
    SidePanelTrees sidePanelTrees(UI::QVkSidePanel *side) const override { return m_real->sidePanelTrees(side); }
    void takeLayoutTabBar(DispPanel *p) override { m_real->takeLayoutTabBar(p); }
    bool isSideMenuShown(const MainPanel *o) const override { return m_real->isSideMenuShown(o); }
    bool startEmergencyRecord(const TySpDeviceInfo &d) override { return m_real->startEmergencyRecord(d); }
    void reportEmergencyRecordError(int c, const QString &k, const QString &f) override
    {
        m_real->reportEmergencyRecordError(c, k, f);
    }
    void setMicMuteAll(bool m) override { m_real->setMicMuteAll(m); }
    void setAudioMuteAll(bool m) override { m_real->setAudioMuteAll(m); }
    // Grows with each call until the test clears it, so a count of 1 means one call since the last
    // clear.
    QList<SidePanelSections> shown;

private:
    IPanelShell *m_real;
};

} // namespace

// Each test starts logged in with rights 8191, the low thirteen bits all set, and tests that need
// fewer rights log in again. Helpers here drive the layout editor the way a user does, through the
// surface's mouse events and the save dialog, so the edit, merge and save steps have to be called
// in that order.
class PanelBaseTest : public panelhost::PanelHost
{
protected:
    void SetUp() override
    {
        PanelHost::SetUp();
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without
        // its login.
        ASSERT_TRUE(login(8191));
    }
    // The layout save dialog named and confirmed.
    void answerSaveDialogWith(const QString &name)
    {
        // Only stores the answer. The dialog opens later, inside slotActSaveLayout, so this has to
        // be set before that call, and the name is captured by copy because the helper has
        // returned by then.
        modalAnswer = [name](QDialog *dialog) {
            auto *save = qobject_cast<UI::QSaveLayoutDialog *>(dialog);
            // Any other dialog that shows up is rejected, so it cannot pass for a confirmed save.
            if (!save)
                return int(QDialog::Rejected);
            save->nameEdit()->setText(name);
            // The slot is called directly and its outcome read back with result(), so a name the
            // dialog does not accept is not reported as accepted.
            save->slotClickedBtnOk();
            return save->result();
        };
    }
    // Selects the cells from (0, 0) to (1, 1) of the edited 8 x 8 grid.
    static void dragOverFourCells(DispPanel *panel)
    {
        QWindow *window = panel->GetDisplay()->GetSurface();
        const QSize size = window->size();
        // Each of the 8 columns is one eighth of the width, so a sixteenth is the centre of the
        // first cell and three sixteenths the centre of the second. On a surface 800 wide the drag
        // runs from x 50 to x 150, and the rows work the same way, which covers 2 x 2 cells.
        const QPoint first(size.width() / 16, size.height() / 16);
        const QPoint last(3 * size.width() / 16, 3 * size.height() / 16);
        QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, first);
        QTest::mouseMove(window, last);
        QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, last);
    }
    // Counts instead of answering yes or no, so a save that added a second row under the same name
    // would show as 2.
    static int storedRowsNamed(const QString &name)
    {
        int n = 0;
        for (const TySpLayoutInfo &row : QGlobalConfig::instance()->getLayoutList())
            n += row->layout_name == name ? 1 : 0;
        return n;
    }
};

// ---- event spots ---------------------------------------------------------------

TEST_F(PanelBaseTest, SpotsAreAtMostSixteenAndListedInOrder)
{
    SpotPanel panel(nullptr, true);
    // Views 20 to 35 are exactly sixteen, so the list is full when the loop ends.
    for (int view = 20; view < 36; ++view)
        ASSERT_TRUE(panel.eventSpots()->setEventSpot(view, true)) << view;
    // Enabling a spot twice succeeds and uses up no further place, which is why this passes on a
    // full list while view 36 is refused.
    EXPECT_TRUE(panel.eventSpots()->setEventSpot(20, true)) << "already a spot";
    EXPECT_FALSE(panel.eventSpots()->setEventSpot(36, true)) << "a seventeenth";
    EXPECT_FALSE(panel.eventSpots()->isEventSpot(36));
    EXPECT_FALSE(panel.eventSpots()->setEventSpot(64, true));
    EXPECT_FALSE(panel.eventSpots()->isEventSpot(-1));
    EXPECT_EQ(panel.eventSpots()->getEventSpotViews().size(), 16);
    EXPECT_EQ(panel.eventSpots()->getEventSpotViews().first(), QStringLiteral("20"));
    EXPECT_EQ(panel.eventSpots()->getEventSpotViews().last(), QStringLiteral("35"));
    // A spot's state is mirrored on the surface, so enabling and disabling have to keep both in
    // step.
    EXPECT_TRUE(panel.GetDisplay()->IsEnableEventChannel(20));
    // Leaves fifteen spots, so view 36, refused above, now fits as the sixteenth.
    ASSERT_TRUE(panel.eventSpots()->setEventSpot(25, false));
    EXPECT_FALSE(panel.GetDisplay()->IsEnableEventChannel(25));
    EXPECT_TRUE(panel.eventSpots()->setEventSpot(36, true)) << "room again";
}

TEST_F(PanelBaseTest, ADeviceAlreadyShownGoesToItsOwnSpotAgain)
{
    SpotPanel panel(nullptr, true);
    const TySpDeviceInfo hall = addCamera("Hall"), gate = addCamera("Gate");
    // Events fill free spots from the lowest view up, so the first device lands in view 3 and the
    // second in view 5.
    ASSERT_TRUE(panel.eventSpots()->setEventSpot(3, true) && panel.eventSpots()->setEventSpot(5, true));
    panel.showDeviceEvent(eventOf(hall, 10));
    panel.showDeviceEvent(eventOf(gate, 10));
    EXPECT_EQ(panel.connects, (QList<int>{3, 5}));
    // The panels' clock moves only when the test advances it. Without this step the new stamp
    // would equal the old one and the comparison below would fail.
    clock().advance(2000);
    const qint64 before = panel.eventSpots()->viewState(3).stampMs;
    panel.showDeviceEvent(eventOf(hall, 10));
    // Routing looks for the device's own spot before it looks for a free one. Otherwise a repeated
    // event would restart the picture or show the camera twice.
    EXPECT_EQ(panel.connects, (QList<int>{3, 5})) << "no second connect";
    EXPECT_GT(panel.eventSpots()->viewState(3).stampMs, before) << "only the stamp moves";
    EXPECT_EQ(panel.getViewDeviceKey(3), hall->GetUuid());
    EXPECT_EQ(panel.getViewsOfDevice(gate), QList<int>{5});
    // A view number past the last view gives an empty key instead of an error.
    EXPECT_TRUE(panel.getViewDeviceKey(64).isEmpty());
    TySpDeviceInfo found;
    EXPECT_TRUE(panel.getDeviceInfo(3, found) && found == hall);
    EXPECT_FALSE(panel.getDeviceInfo(4, found)) << "a free view";
}

TEST_F(PanelBaseTest, SpotsAllWithinTheirDwellLeaveANewEventUnplaced)
{
    SpotPanel panel(nullptr, true);
    QList<TySpDeviceInfo> cameras;
    for (int i = 0; i < 5; ++i)
        cameras << addCamera(QStringLiteral("Cam %1").arg(i));
    for (int view : {0, 1, 2, 3})
        ASSERT_TRUE(panel.eventSpots()->setEventSpot(view, true));
    for (int i = 0; i < 4; ++i)
        panel.showDeviceEvent(eventOf(cameras[i], 10));
    // Two of the ten seconds pass, so each of the four spots has 8 left and none can be taken
    // over.
    clock().advance(2000);
    const QList<VIEW_STATE> before = {panel.eventSpots()->viewState(0), panel.eventSpots()->viewState(1), panel.eventSpots()->viewState(2),
                                      panel.eventSpots()->viewState(3)};
    panel.showDeviceEvent(eventOf(cameras[4], 10));
    EXPECT_EQ(panel.connects.size(), 4);
    for (int view : {0, 1, 2, 3}) {
        // The list index equals the view number because the four spots are views 0 to 3. Both the
        // device and the countdown must be untouched by the event that found no place.
        EXPECT_EQ(panel.eventSpots()->viewState(view).deviceKey, before[view].deviceKey);
        EXPECT_EQ(panel.eventSpots()->viewState(view).remaining, 8);
    }
    NOTIFY_DEVICE_EVENT unknown = eventOf(cameras[0], 10);
    // A uuid the hub does not know cannot be routed. The null device pointer shows that a caller
    // may leave that output out, at least on this path.
    unknown.device = QStringLiteral("no such device");
    int view = -1;
    EXPECT_FALSE(panel.eventSpots()->routeEventToSpot(unknown, &view, nullptr));
}

TEST_F(PanelBaseTest, EndlessDwellCountsFrom3600IsNeverReleasedButCanBeTakenOver)
{
    SpotPanel panel(nullptr, true);
    const TySpDeviceInfo hall = addCamera("Hall"), gate = addCamera("Gate");
    ASSERT_TRUE(panel.eventSpots()->setEventSpot(7, true));
    // A dwell of -1 is turned into a countdown from 3600, so the display has a number to show
    // although the spot does not time out.
    panel.showDeviceEvent(eventOf(hall, -1));
    EXPECT_EQ(panel.eventSpots()->viewState(7).initial, 3600);
    EXPECT_EQ(panel.eventSpots()->viewState(7).remaining, 3600);
    // Goes 100 seconds past the 3600. The countdown stops at 0 instead of running to -100, and the
    // spot keeps its event.
    clock().advance(3700 * 1000);
    EXPECT_TRUE(panel.disconnects.isEmpty());
    EXPECT_TRUE(panel.eventSpots()->viewState(7).showingEvent);
    EXPECT_EQ(panel.eventSpots()->viewState(7).remaining, 0);
    // At 0 the endless spot is open to another device, which reuses view 7 and brings its own
    // dwell of 5. With a remaining count above 0 the event would have gone unplaced.
    panel.showDeviceEvent(eventOf(gate, 5));
    EXPECT_EQ(panel.connects, (QList<int>{7, 7}));
    EXPECT_EQ(panel.eventSpots()->viewState(7).deviceKey, gate->GetUuid());
    EXPECT_EQ(panel.eventSpots()->viewState(7).initial, 5);
}

TEST_F(PanelBaseTest, ASpotIsReleasedWhenItsDwellRanOutAndThreeSecondsPassed)
{
    // A release needs two things at once: the countdown at 0 and at least three seconds since the
    // last stamp. Dwell 2 is counted out at 2000 ms but waits until 3000. Dwell 5 has its three
    // seconds at 4000 ms but one second still to count, so it goes at 5000. Dwell 0 lives on the
    // three seconds alone. A second event at 2500 ms moves the stamp, so at 5000 only 2.5 s have
    // passed and the spot stays, while at 6000 it is 3.5 s and it is gone.
    struct Row {
        int dwell;
        qint64 restampAt; // ms after the first event, -1 for none
        qint64 runFor;    // ms after the first event
        bool released;
    } rows[] = {
        {2, -1, 2000, false}, // counted out but 2 s after the stamp
        {2, -1, 3000, true},
        {5, -1, 4000, false}, // one second left
        {5, -1, 5000, true},
        {0, -1, 3000, true},
        {2, 2500, 5000, false}, // the second event holds it 3 s more
        {2, 2500, 6000, true},
    };
    const TySpDeviceInfo hall = addCamera("Hall");
    for (const Row &row : rows) {
        SCOPED_TRACE(testing::Message() << row.dwell << " " << row.restampAt << " " << row.runFor);
        // A fresh panel for each row starts with empty records and a free spot, so no row inherits
        // the stamp or timer of the one before.
        SpotPanel panel(nullptr, true);
        ASSERT_TRUE(panel.eventSpots()->setEventSpot(9, true));
        panel.showDeviceEvent(eventOf(hall, row.dwell));
        ASSERT_EQ(panel.connects, QList<int>{9});
        ASSERT_TRUE(panel.eventSpots()->isSpotTimerActive(9));
        if (row.restampAt >= 0) {
            clock().advance(row.restampAt);
            panel.showDeviceEvent(eventOf(hall, row.dwell));
        }
        // runFor counts from the first event, so the time already spent before the second event is
        // taken off: 5000 with a second event at 2500 advances another 2500. The -1 for no second
        // event counts as 0.
        clock().advance(row.runFor - std::max<qint64>(0, row.restampAt));
        // The release must clear four things together: the connected view, the timer, the device
        // key and the showing flag. A spot with only some of them cleared would block or misroute
        // the next event.
        EXPECT_EQ(panel.disconnects, row.released ? QList<int>{9} : QList<int>{});
        EXPECT_EQ(panel.eventSpots()->isSpotTimerActive(9), !row.released);
        EXPECT_EQ(panel.getViewDeviceKey(9).isEmpty(), row.released);
        EXPECT_EQ(panel.eventSpots()->viewState(9).showingEvent, !row.released);
        // disconnectView is virtual and does the real teardown, so calling it under the mutex
        // could deadlock as soon as that work needs the lock or waits for a thread that does. For
        // rows without a release the list is empty.
        for (bool held : panel.disconnectHeldMutex)
            EXPECT_FALSE(held) << "the view is disconnected outside the panel mutex";
    }
}

TEST_F(PanelBaseTest, DisablingASpotStopsItsCountdownAndForgetsItsDevice)
{
    SpotPanel panel(nullptr, true);
    const TySpDeviceInfo hall = addCamera("Hall");
    ASSERT_TRUE(panel.eventSpots()->setEventSpot(1, true) && panel.eventSpots()->setEventSpot(2, true));
    panel.showDeviceEvent(eventOf(hall, 30));
    ASSERT_EQ(panel.connects, QList<int>{1});
    // Switching a spot off only ends its event bookkeeping. No disconnect is recorded, here or
    // after the time has run out.
    ASSERT_TRUE(panel.eventSpots()->setEventSpot(1, false));
    EXPECT_FALSE(panel.eventSpots()->isSpotTimerActive(1));
    EXPECT_TRUE(panel.eventSpots()->viewState(1).deviceKey.isEmpty());
    // Well past the 30 seconds of dwell, so a timer left running would have recorded a disconnect
    // by now.
    clock().advance(60000);
    EXPECT_TRUE(panel.disconnects.isEmpty());
    // With the old key forgotten the device counts as not shown. Had it been kept, the event would
    // have gone back to view 1, which is no longer a spot.
    panel.showDeviceEvent(eventOf(hall, 30));
    EXPECT_EQ(panel.connects, (QList<int>{1, 2})) << "the device now goes to the remaining spot";
}

// ---- custom layouts ----------------------------------------------------------------

TEST_F(PanelBaseTest, AMergedLayoutIsStoredAndReachesEveryPanelOfBothMainPanels)
{
    // One panel does the editing, one shares its main panel but has another kind, and one sits in
    // the other main panel, so a push limited to a kind or to one main panel would be noticed.
    DispPanel *edited = addPanel(0, TabWidget::KindLiveRequest);
    DispPanel *sameMain = addPanel(0, TabWidget::KindPlaybackRequest);
    DispPanel *otherMain = addPanel(1, TabWidget::KindLiveRequest);
    ASSERT_TRUE(edited && sameMain && otherMain);
    // Making the tab current and letting events run gives the edited panel a surface window, which
    // the mouse drag below needs.
    tabs(0)->setCurrentWidget(edited);
    settle();
    ASSERT_TRUE(edited->isSurfaceCreated() && otherMain->isSurfaceCreated());

    // Editing starts from the 8 x 8 grid, code 10007, with its 64 cells.
    edited->customLayouts()->slotAddLayout();
    ASSERT_TRUE(edited->GetDisplay()->IsEnableCustomLayout());
    EXPECT_EQ(tabs(0)->displayTabBar()->layoutPanel(), edited);
    // The edit buttons belong to one panel at a time and only on its own main panel's tab bar, so
    // the other bar must stay unconnected.
    EXPECT_FALSE(tabs(1)->displayTabBar()->layoutButtonsConnected());
    dragOverFourCells(edited);
    edited->customLayouts()->slotActMerge();
    // Set before the save because the dialog opens and is answered within slotActSaveLayout.
    answerSaveDialogWith(QStringLiteral("Lobby"));
    edited->customLayouts()->slotActSaveLayout();

    ASSERT_EQ(storedRowsNamed(QStringLiteral("Lobby")), 1);
    // Saving also switches the edited panel to the new layout, so its current code is the code the
    // store handed out. The built-in layouts used in these tests have codes from 10001 up.
    const int code = edited->currentLayoutCode();
    EXPECT_GT(code, 0);
    EXPECT_LT(code, 10000) << "a stored layout's own code, not the 8 x 8 grid's";
    EXPECT_FALSE(edited->GetDisplay()->IsEnableCustomLayout());
    EXPECT_FALSE(tabs(0)->displayTabBar()->layoutButtonsConnected());
    CLayoutItem merged;
    ASSERT_TRUE(edited->GetDisplay()->GetLayout(code, merged));
    // The 64 cells lose four and gain one merged view: 64 - 4 + 1 = 61.
    EXPECT_EQ(merged.NumberOfView, 61) << "four cells became one view";
    // These panels never selected the layout. They must know it anyway, or choosing it there later
    // would find nothing under this code.
    for (DispPanel *other : {sameMain, otherMain}) {
        CLayoutItem pushed;
        ASSERT_TRUE(other->GetDisplay()->GetLayout(code, pushed)) << other->getPanelName().toStdString();
        EXPECT_EQ(pushed.Name, QStringLiteral("Lobby"));
        EXPECT_EQ(pushed.NumberOfView, 61);
    }
    CLayoutItem builtin;
    // Editing works on a copy as far as the grid is concerned: had the merge been written into the
    // built-in layout, this would read 61.
    ASSERT_TRUE(edited->GetDisplay()->GetLayout(10007, builtin));
    EXPECT_EQ(builtin.NumberOfView, 64) << "the 8 x 8 grid stays as it was";

    CLayoutItem reloaded;
    ASSERT_TRUE(storedLayouts().GetLayout(code, reloaded));
    EXPECT_EQ(reloaded.Name, QStringLiteral("Lobby"));
    EXPECT_EQ(reloaded.NumberOfView, 61);

    // Renaming the stored layout updates its row instead of adding one.
    CLayoutItem current = edited->currentLayoutItem();
    // Starts editing from an existing item, which carries its code along. The save then finds the
    // row by that code, so the name may change while the code stays the same.
    edited->customLayouts()->slotModifyLayout(&current);
    answerSaveDialogWith(QStringLiteral("Lobby 2"));
    edited->customLayouts()->slotActSaveLayout();
    EXPECT_EQ(storedRowsNamed(QStringLiteral("Lobby")), 0);
    EXPECT_EQ(storedRowsNamed(QStringLiteral("Lobby 2")), 1);
    EXPECT_EQ(edited->currentLayoutCode(), code);
    QList<TySpLayoutInfo> rows;
    // Reads the stored layouts together with their rows, so the names can be counted as well as
    // looked up by code.
    ASSERT_TRUE(storedLayouts(&rows).GetLayout(code, reloaded));
    QStringList names;
    for (const TySpLayoutInfo &row : rows)
        if (row->layout_name.startsWith(QStringLiteral("Lobby")))
            names << row->layout_name;
    EXPECT_EQ(names, QStringList{"Lobby 2"}) << "the row was updated, not added";
    EXPECT_EQ(reloaded.Name, QStringLiteral("Lobby 2"));
}

TEST_F(PanelBaseTest, ARejectedNameOrCancelLayoutStoresNothing)
{
    DispPanel *edited = addPanel(0, TabWidget::KindLiveRequest);
    ASSERT_TRUE(edited);
    // The count is taken before editing and compared twice, after the rejected dialog and after
    // the cancel.
    const int rows = hub()->getLayoutList().size();
    edited->customLayouts()->slotAddLayout();
    dragOverFourCells(edited);
    edited->customLayouts()->slotActMerge();
    // No answer was set, so the dialog comes back rejected. The edit mode and the merged cells
    // must survive that, or the user would lose the work by closing a dialog.
    edited->customLayouts()->slotActSaveLayout(); // the host rejects the dialog
    EXPECT_EQ(hub()->getLayoutList().size(), rows);
    EXPECT_TRUE(edited->GetDisplay()->IsEnableCustomLayout()) << "editing goes on";

    edited->customLayouts()->slotActCancelLayout();
    EXPECT_FALSE(edited->GetDisplay()->IsEnableCustomLayout());
    EXPECT_EQ(hub()->getLayoutList().size(), rows);
    // Cancelling goes through the surface's SaveLayout as well, with false as its last argument,
    // so that call alone does not mean something was stored.
    EXPECT_EQ(surfaceCalls(edited, "SaveLayout").last(), QStringLiteral("SaveLayout(0, , false)"));
    EXPECT_FALSE(tabs(0)->displayTabBar()->layoutButtonsConnected());
    CLayoutItem grid;
    ASSERT_TRUE(edited->GetDisplay()->GetLayout(10007, grid));
    // Still 64, so the merge made during editing was dropped and did not stay behind in the grid.
    EXPECT_EQ(grid.NumberOfView, 64);
    // Outside editing the buttons do nothing.
    const int saves = surfaceCalls(edited, "SaveLayout").size();
    edited->customLayouts()->slotActSaveLayout();
    edited->customLayouts()->slotActCancelLayout();
    edited->customLayouts()->slotActMerge();
    // Counted on the surface because a stray SaveLayout outside editing would change nothing
    // visible in the row count.
    EXPECT_EQ(surfaceCalls(edited, "SaveLayout").size(), saves);
    // The one dialog is the rejected save from above. The save outside editing must not even ask
    // for a name.
    EXPECT_TRUE(modals.size() == 1);
}

TEST_F(PanelBaseTest, DeletingALayoutAsksFirstThenSwitchesEveryPanelShowingIt)
{
    DispPanel *edited = addPanel(0, TabWidget::KindLiveRequest);
    DispPanel *otherMain = addPanel(1, TabWidget::KindLiveRequest);
    DispPanel *notShowing = addPanel(1, TabWidget::KindLiveRequest);
    ASSERT_TRUE(edited && otherMain && notShowing);
    edited->customLayouts()->slotAddLayout();
    dragOverFourCells(edited);
    edited->customLayouts()->slotActMerge();
    answerSaveDialogWith(QStringLiteral("Yard"));
    edited->customLayouts()->slotActSaveLayout();
    const int code = edited->currentLayoutCode();
    ASSERT_EQ(storedRowsNamed(QStringLiteral("Yard")), 1);
    // Two panels in different main panels now show the layout while the third shows 10002, so the
    // switch after the deletion can be told apart from a blanket reset.
    otherMain->setLayoutById(code);
    notShowing->setLayoutById(10002);
    ASSERT_EQ(otherMain->currentLayoutCode(), code);

    // A copy taken while the layout exists. It is used for both attempts, so it must not depend on
    // the panel's own entry, which the deletion removes.
    CLayoutItem item = edited->currentLayoutItem();
    // 0 stands for Cancel and 1 for the confirming button, and the answer has to be set before the
    // slot that asks.
    messageAnswer = 0;
    edited->customLayouts()->slotDeleteLayout(&item);
    ASSERT_EQ(messages.size(), 1);
    // The text names the layout because the panel is showing it. The same slot asks a shorter
    // question for a layout that is not in use.
    EXPECT_EQ(messages[0].text, QStringLiteral("You are using Yard Layout currently. Are you sure "
                                               "that you want to delete the selected layout?"));
    EXPECT_EQ(messages[0].kind, 4);
    EXPECT_EQ(messages[0].buttonSet, 0);
    EXPECT_EQ(storedRowsNamed(QStringLiteral("Yard")), 1) << "Cancel deletes nothing";
    EXPECT_EQ(otherMain->currentLayoutCode(), code);

    messageAnswer = 1;
    edited->customLayouts()->slotDeleteLayout(&item);
    EXPECT_EQ(storedRowsNamed(QStringLiteral("Yard")), 0);
    CLayoutItem gone;
    EXPECT_FALSE(storedLayouts().GetLayout(code, gone));
    // Panels that showed the deleted layout fall back to the built-in 10003, since their code no
    // longer leads to a layout. The panel on 10002 is left alone.
    EXPECT_EQ(edited->currentLayoutCode(), 10003);
    EXPECT_EQ(otherMain->currentLayoutCode(), 10003);
    EXPECT_EQ(notShowing->currentLayoutCode(), 10002);
    // The layout disappears from the surface of each panel, including the one that was not showing
    // it, just as a save reaches all of them.
    for (DispPanel *panel : {edited, otherMain, notShowing})
        EXPECT_FALSE(panel->GetDisplay()->GetLayout(code, gone)) << panel->getPanelName().toStdString();

    // A layout no panel of this main panel shows gets the plain question.
    edited->setLayoutById(10001);
    // An item made by hand with a code that is not stored is enough, because Cancel ends the slot
    // after the question and nothing is looked up for deletion.
    CLayoutItem unused;
    unused.ViewLayout = 4242;
    unused.Name = QStringLiteral("Unused");
    messageAnswer = 0;
    edited->customLayouts()->slotDeleteLayout(&unused);
    EXPECT_EQ(messages.last().text,
              QStringLiteral("Are you sure that you want to delete the selected layout?"));
}

TEST_F(PanelBaseTest, TheLayoutChooserTogglesAndTheEditMenuNeedsALogin)
{
    DispPanel *panel = addPanel(0, TabWidget::KindLiveRequest);
    ASSERT_TRUE(panel);
    tabs(0)->setCurrentWidget(panel);
    settle();
    panel->showLayoutSelector();
    // A QPointer, because closing destroys the chooser and the test then checks that it is gone. A
    // plain pointer would dangle.
    QPointer<QWidget> chooser = panel->layoutChooser();
    ASSERT_TRUE(chooser && chooser->isVisible());
    EXPECT_TRUE(qobject_cast<UI::QSelecteLayoutDialog *>(chooser)->isListMode());
    QWidget *anchor = panel->viewArea();
    ASSERT_TRUE(anchor);
    // The chooser's geometry is in screen coordinates, so the anchor's corner has to be mapped to
    // global before the two can be compared.
    EXPECT_EQ(chooser->geometry().bottomRight(), anchor->mapToGlobal(anchor->rect().bottomRight()))
        << "against the view area's bottom-right corner";
    panel->showLayoutSelector();
    EXPECT_FALSE(chooser) << "pressed while showing: closed";
    EXPECT_FALSE(panel->layoutChooser());

    // The chooser's add button starts editing on this panel.
    panel->showLayoutSelector();
    auto *opened = qobject_cast<UI::QSelecteLayoutDialog *>(panel->layoutChooser());
    ASSERT_TRUE(opened && opened->addButton());
    // The button starts editing and hides the chooser in one click, which sets up the reopening
    // case below.
    opened->addButton()->click();
    EXPECT_TRUE(panel->GetDisplay()->IsEnableCustomLayout());
    EXPECT_EQ(tabs(0)->displayTabBar()->layoutPanel(), panel);
    panel->customLayouts()->slotActCancelLayout();
    // Whether the selector opens or closes depends on the chooser being visible, not on it
    // existing. Otherwise the first press after an edit would seem to do nothing.
    panel->showLayoutSelector(); // hidden by its button: a new one opens
    EXPECT_TRUE(panel->layoutChooser() && panel->layoutChooser()->isVisible());

    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::RightButton,
                      Qt::RightButton, Qt::NoModifier);
    panel->customLayouts()->slotCustomLayoutContextMenu(&press);
    // The host records each menu instead of waiting for a click, so the count tells how often the
    // slot really opened one.
    ASSERT_EQ(menus.size(), 1);
    QStringList texts;
    for (const PanelMenuEntry &entry : menus[0])
        texts << entry.text;
    EXPECT_EQ(texts, (QStringList{"Merge", "Unmerge", "Save Layout", "Cancel Layout"}));
    EXPECT_GE(panel->customLayouts()->menu()->minimumWidth(), 185);

    // The lock is lifted again before the logout, so each condition is tried on its own and one
    // cannot hide a missing check for the other.
    hub()->setScreenLocked(true);
    panel->customLayouts()->slotCustomLayoutContextMenu(&press);
    hub()->setScreenLocked(false);
    logout();
    panel->customLayouts()->slotCustomLayoutContextMenu(&press);
    EXPECT_EQ(menus.size(), 1) << "neither while locked nor without a login";
}

// ---- display options and side panel -------------------------------------------------

TEST_F(PanelBaseTest, DisplayOptionsReachTheSurface)
{
    // The date value picks the order of the parts, and 3 leaves the date out. Time 0 gives the
    // twelve-hour form with AP and 1 the plain form. Time 7 matches neither, so only the date with
    // its trailing space remains.
    struct Row {
        int date;
        int time;
        const char *format;
    } rows[] = {
        {0, 0, "yyyy-MM-dd AP hh:mm:ss"}, {0, 1, "yyyy-MM-dd hh:mm:ss"},
        {1, 0, "dd-MM-yyyy AP hh:mm:ss"}, {1, 1, "dd-MM-yyyy hh:mm:ss"},
        {2, 0, "MM-dd-yyyy AP hh:mm:ss"}, {2, 1, "MM-dd-yyyy hh:mm:ss"},
        {3, 1, "hh:mm:ss"},               {0, 7, "yyyy-MM-dd "},
    };
    SpotPanel panel(nullptr, true);
    for (const Row &row : rows) {
        hub()->m_preference.date_format = row.date;
        hub()->m_preference.time_format = row.time;
        panel.applyDisplayOptions();
        // The recorded calls pile up over the rows, so only the last one belongs to the
        // preferences just set.
        EXPECT_EQ(surfaceCalls(&panel, "SetDateTimeFormat").last(),
                  QStringLiteral("SetDateTimeFormat(%1)").arg(QLatin1String(row.format)));
    }

    PREFERENCE_STRUCT &pref = hub()->m_preference;
    // Each overlay shows only if its own preference and osd_enable are both on. The camera name
    // stays off in both passes because its own preference is off, while the other two follow
    // osd_enable.
    pref.osd_record_status = true;
    pref.osd_camera_name = false;
    pref.osd_datetime = true;
    for (bool osd : {true, false}) {
        pref.osd_enable = osd;
        panel.applyDisplayOptions();
        EXPECT_EQ(surfaceCalls(&panel, "ShowRecordStatus").last(),
                  QStringLiteral("ShowRecordStatus(%1)").arg(osd ? "true" : "false"));
        EXPECT_EQ(surfaceCalls(&panel, "ShowChannelName").last(), QStringLiteral("ShowChannelName(false)"));
        EXPECT_EQ(surfaceCalls(&panel, "ShowDateTime").last(),
                  QStringLiteral("ShowDateTime(%1)").arg(osd ? "true" : "false"));
    }

    // Overlay buttons 7 (microphone) and 8 (audio) follow the hub's states.
    struct Buttons {
        quint64 rights;
        bool micPref, audioPref;
    } buttons[] = {{8191, true, true}, {8191, false, true}, {0x1, true, true}, {0x1 | 0x4, true, false}};
    // The expected values are read from the hub, so this loop proves only that the panel agrees
    // with it. The fixed expectations after the loop pin down what rights do to the microphone
    // button.
    for (const Buttons &b : buttons) {
        ASSERT_TRUE(login(b.rights));
        pref.osd_enable_mic = b.micPref;
        pref.osd_enable_audio = b.audioPref;
        panel.applyDisplayOptions();
        // The first and the last of the 64 views, so an update that stops short of either end is
        // caught.
        for (int view : {0, 63}) {
            EXPECT_EQ(panel.GetDisplay()->IsShowControlBtn(view, 7), hub()->getMicEnableState()) << b.rights;
            EXPECT_EQ(panel.GetDisplay()->IsShowControlBtn(view, 8), hub()->getAudioEnableState()) << b.rights;
        }
    }
    // The preferences are switched on but the login holds just the lowest right. The button must
    // stay away until a login with the right comes and the options are applied again.
    ASSERT_TRUE(login(0x1));
    pref.osd_enable_mic = pref.osd_enable_audio = true;
    panel.applyDisplayOptions();
    EXPECT_FALSE(panel.GetDisplay()->IsShowControlBtn(5, 7)) << "no audio right, no microphone";
    ASSERT_TRUE(login(8191));
    panel.applyDisplayOptions();
    EXPECT_TRUE(panel.GetDisplay()->IsShowControlBtn(5, 7));

    // A preference change reaches the panel queued.
    hub()->m_preference.date_format = 1;
    hub()->m_preference.time_format = 1;
    // Right after the signal the surface still has the format from before, because the slot runs
    // from the event loop. Code that changes a preference cannot count on the panels having
    // followed when emit returns.
    emit hub()->signalPreferenceChange();
    EXPECT_NE(surfaceCalls(&panel, "SetDateTimeFormat").last(), QStringLiteral("SetDateTimeFormat(dd-MM-yyyy hh:mm:ss)"));
    settle();
    EXPECT_EQ(surfaceCalls(&panel, "SetDateTimeFormat").last(), QStringLiteral("SetDateTimeFormat(dd-MM-yyyy hh:mm:ss)"));
}

TEST_F(PanelBaseTest, SidePanelSectionsFollowThePanelKindWhenShown)
{
    SectionShell recording(panelShell());
    // Keeps the previous shell so it can be put back, since the recording one lives on this
    // function's stack.
    IPanelShell *real = setPanelShell(&recording);
    SidePanelSections others;
    // Kinds 16 and 17 show decoders in place of groups, favorites, events and maps. The other
    // kinds use the default sections.
    SidePanelSections decoder;
    decoder.groups = decoder.favorites = decoder.events = decoder.maps = false;
    decoder.decoders = true;
    for (int kind : {0, 3, 5, 7, 8, 9, 15, 16, 17}) {
        SpotPanel panel(mainPanel(0), false);
        panel.setPanelKind(kind);
        panel.setMainPanel(mainPanel(1));
        // Taking the owner away leaves the panel without a main panel for the first show below,
        // and lets the test check that the signals came off the panel they were wired to.
        panel.setMainPanel(nullptr);
        EXPECT_EQ(panel.wiredTo, QList<MainPanel *>{mainPanel(1)});
        EXPECT_EQ(panel.unwiredFrom, QList<MainPanel *>{mainPanel(1)});
        // As its own filter the panel sees its own show event in eventFilter as well.
        panel.installEventFilter(&panel);
        panel.show();
        EXPECT_TRUE(recording.shown.isEmpty()) << "without a main panel nothing happens";
        // A visible widget gets no new show event, so it has to be hidden before the second show
        // can count.
        panel.hide();
        panel.setMainPanel(mainPanel(0));
        panel.show();
        ASSERT_EQ(recording.shown.size(), 1) << kind;
        const bool decoderKind = kind == 16 || kind == 17;
        EXPECT_TRUE(recording.shown[0] == (decoderKind ? decoder : others)) << kind;
        // The main panel's own side panel shows exactly those sections.
        if (UI::QVkSidePanel *side = mainPanel(0)->getSidePanel()) {
            // The device section stays visible for both groups of kinds, and only the others trade
            // places with the decoders.
            EXPECT_FALSE(side->getDeviceItem()->isHidden()) << kind;
            for (UI::QVkToolBoxItem *item : {side->getGroupItem(), side->getFavoriteItem(),
                                             side->getEventItem(), side->getMapItem()})
                EXPECT_EQ(item->isHidden(), decoderKind) << kind;
            EXPECT_EQ(side->getDecoderItem()->isHidden(), !decoderKind) << kind;
        } else {
            ADD_FAILURE() << "the main panel has its side panel";
        }
        // Cleared for the next kind, whose check expects exactly one entry.
        recording.shown.clear();
    }
    // Must happen before the recording shell leaves scope, or later calls would go to a destroyed
    // object.
    setPanelShell(real);
}

// ---- drops between panels -----------------------------------------------------------

TEST_F(PanelBaseTest, AViewDroppedOnAnotherPanelLandsInTheViewUnderThePoint)
{
    EXPECT_EQ(O2Event::registeredType(), QEvent::Type(1001));
    EXPECT_EQ(O2Event::registeredType(), O2VideoDropEvent(0, 0, QString()).type());
    // Qt hands out the requested number only while it is free, so getting another one proves that
    // 1001 is already taken.
    EXPECT_NE(QEvent::registerEventType(1001), 1001) << "registered once, by the panels";

    QWidget window;
    window.resize(800, 600);
    // Parented to the window below, which then destroys it. The test must not delete it itself.
    auto *target = new SpotPanel(nullptr, true);
    target->setParent(&window);
    target->setGeometry(0, 0, 800, 600);
    window.show();
    settle();
    target->GetDisplay()->SetViewLayout(10002); // 3 x 3
    QRect rect;
    // In a 3 x 3 layout counted from 0, view 4 is the middle one, so its centre lies well away
    // from the borders of its neighbours.
    ASSERT_TRUE(target->GetDisplay()->GetRect(4, rect));
    // The drop carries screen coordinates and the panel has to map them back to the surface, so
    // the test maps the other way through the same container.
    const QPoint global = target->surfaceContainer()->mapToGlobal(rect.center());
    O2VideoDropEvent sent(global.x(), global.y(), "key-1");
    QCoreApplication::sendEvent(target, &sent);
    // A posted event belongs to the queue, which deletes it after delivery, so it is allocated,
    // while the sent one can live on the stack. The sent event is handled at once, which puts
    // key-1 first.
    QCoreApplication::postEvent(target, new O2VideoDropEvent(global.x(), global.y(), "key-2"));
    settle();
    ASSERT_EQ(target->drops.size(), 2);
    EXPECT_EQ(target->drops[0], qMakePair(4, QStringLiteral("key-1")));
    EXPECT_EQ(target->drops[1], qMakePair(4, QStringLiteral("key-2")));
}

// ---- fisheye ------------------------------------------------------------------------

TEST_F(PanelBaseTest, AFisheyeChoiceOnABoundViewUnchecksTheOtherThree)
{
    SpotPanel panel(nullptr, true);
    panel.createFisheyeActions();
    const TySpDeviceInfo camera = addTestPluginCamera("Fisheye");
    ASSERT_TRUE(camera);
    ASSERT_GE(camera->GetManageID(), 0);
    ASSERT_TRUE(CPDIManageRegistry::Instance()->Find(camera->GetManageID())) << "a real session";
    // All four are checked by hand, a state normal use should not produce, so that each action
    // that gets unchecked can be seen.
    for (int i = 0; i < 4; ++i)
        panel.fisheyeAction(i)->setChecked(true);

    panel.setSelectedChannel(2);
    // View 2 has no device yet, so there is no session to apply the choice to, and the slot must
    // leave the actions as they are.
    panel.slotFisheyeQuadWall(true);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(panel.fisheyeAction(i)->isChecked()) << "a free view changes nothing";

    panel.connectChannel(camera, 2);
    // trigger() flips the action's own check mark, which was on, so only the other three are
    // looked at.
    panel.fisheyeAction(1)->trigger(); // Panomorph wall
    EXPECT_FALSE(panel.fisheyeAction(0)->isChecked());
    EXPECT_FALSE(panel.fisheyeAction(2)->isChecked());
    EXPECT_FALSE(panel.fisheyeAction(3)->isChecked());
}

// ---- video-loss picture --------------------------------------------------------------

TEST_F(PanelBaseTest, TheVideoLossPictureIsFoundByItsFolderWithoutMovingTheCurrentDirectory)
{
    const QString folder = QCoreApplication::applicationDirPath() + "/images";
    ASSERT_TRUE(QDir().mkpath(folder));
    // The process id keeps the name apart from other pictures in the folder and from a second run
    // of the tests at the same time.
    const QString name = QStringLiteral("loss_%1").arg(QCoreApplication::applicationPid());
    // The side length tells which file was loaded: 2 for the .b picture and 3 for the .A picture.
    const auto picture = [](QColor color, int side) {
        QImage image(side, side, QImage::Format_RGB32);
        image.fill(color);
        return image;
    };
    ASSERT_TRUE(picture(Qt::red, 2).save(folder + "/" + name + ".b.png"));
    ASSERT_TRUE(picture(Qt::blue, 3).save(folder + "/" + name + ".A.png"));
    // The link sorts ahead of both pictures and leads to the one 2 wide, so a loader that followed
    // links would give width 2 instead of 3.
    ASSERT_TRUE(QFile::link(folder + "/" + name + ".b.png", folder + "/" + name + ".0.png"));
    const QString cwd = QDir::currentPath();

    SpotPanel panel(nullptr, false);
    EXPECT_EQ(panel.loadVideoLossLogo(name), 1);
    EXPECT_EQ(panel.videoLossPicture().width(), 3) << "sorted without regard to case, links left out";
    // The result is 1 for a missing name too, so it does not tell whether a picture was found.
    // Only the picture itself does.
    EXPECT_EQ(panel.loadVideoLossLogo(name + "_missing"), 1);
    EXPECT_EQ(panel.videoLossPicture().width(), 3) << "no match keeps the picture";
    // The current directory belongs to the whole process, so a loader that changed it would break
    // relative paths in other code.
    EXPECT_EQ(QDir::currentPath(), cwd);

    for (const char *suffix : {".b.png", ".A.png", ".0.png"})
        QFile::remove(folder + "/" + name + suffix);
}
