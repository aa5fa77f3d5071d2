// The playback tab in a real main panel of the main window, over the session
// core and the recording test plug-in: the rights check, where connect
// requests put channels and which session plays them, paging, the speed
// controls and steps against the engine, the view menu, the sizes of the
// video and control areas, and the second login a session asks for.
#include "../live/livefixture.h"

#include <common/serialization.h>
#include <dialogs/micspeakerdialog.h>
#include <panels/volumepopups.h>
#include <widgets/ivorabutton.h>
#include <media/pbmanage.h>
#include <pdi/pdiparams.h>
#include <panels/playbackpanel.h>
#include <playback/playbackctrlwidget.h>
#include <playback/vktcustomslider.h>
#include <playback/vktplaybackctrlmanager.h>
#include <widgets/ivorapagenavi.h>
#include <widgets/panelseams.h>
#include <dizezaruda/dizezarudawindow.h>
#include <widgets/dragitems.h>
#include <widgets/vklabel.h>
#include <widgets/vktableviewitemmodel.h>
#include <widgets/vktreeitemmodel.h>
#include <widgets/vkmenu.h>

#include <QAction>
#include <QFileInfo>
#include <QImage>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QScreen>
#include <QDropEvent>
#include <QMimeData>
#include <QStandardItem>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSplitter>
#include <QTest>

#include <cstring>

using namespace livetest;
using ORVALITEV2::PlaybackPanel;

namespace {

// Walks all kViewCount views, not just those of the page on screen: eight channels on a four-view
// page still count as 8. A view is bound when its device key is not empty.
int viewsBound(const PlaybackPanel *panel)
{
    int n = 0;
    for (int v = 0; v < PlaybackPanel::kViewCount; ++v)
        n += panel->getViewDeviceKey(v).isEmpty() ? 0 : 1;
    return n;
}

// Copies the texts at the moment of the call, so a test can still compare them after the menu has
// been rebuilt or deleted. Separators are left out.
QStringList menuTexts(QMenu *menu)
{
    QStringList texts;
    for (QAction *a : menu->actions()) {
        if (!a->isSeparator())
            texts << a->text();
    }
    return texts;
}

} // namespace

// Puts playback tabs into one detached main panel and answers popups and modal dialogs itself,
// because a real menu or dialog would wait for a user. Tests read the popped menus from popped and
// choose a dialog's outcome through modalAnswer.
class PlaybackPanelTest : public LiveTest
{
protected:
    void SetUp() override
    {
        LiveTest::SetUp();
        ORVALITEV2::PanelSeams seams;
        // The menu is recorded and not shown, so the slot that pops it up returns at once.
        seams.popupMenu = [this](QMenu *menu, const QPoint &) { popped << menuTexts(menu); };
        // With no answer set the result is 0, which is QDialog::Rejected: a dialog a test did not
        // expect counts as cancelled.
        seams.runModal = [this](QDialog *dialog) { return modalAnswer ? modalAnswer(dialog) : 0; };
        scope = std::make_unique<ORVALITEV2::PanelSeams::Scope>(seams);
    }
    void TearDown() override
    {
        // The seams' lambdas capture this fixture, so they are let go before the base class takes
        // its part down.
        scope.reset();
        LiveTest::TearDown();
    }

    // The first call opens the main panel and later calls add tabs to the same one. Returns null
    // when the main panel, its tab widget or the playback tab is missing, so callers assert the
    // result before using it.
    PlaybackPanel *addPlaybackPanel()
    {
        if (!main)
            main = window->openDetachedPanel();
        if (!main || !main->tabWidget())
            return nullptr;
        auto *panel = qobject_cast<PlaybackPanel *>(main->tabWidget()->addDispPanel(TabWidget::KindPlaybackRequest));
        if (panel) {
            // Tests compare widths, heights and popup positions, so the panel needs a fixed size
            // and a processed layout before they start.
            main->resize(1280, 900);
            main->show();
            QCoreApplication::processEvents();
        }
        return panel;
    }
    // Sets the maximum channel number to match the children that addRecorder made.
    TySpDeviceInfo recorderOf(int channels)
    {
        TySpDeviceInfo recorder = addRecorder(channels);
        recorder->SetDeviceMaxChannel(channels);
        return recorder;
    }
    // The playback commands the plug-in got, by their type.
    QList<int> playbackTypes() const
    {
        // The first document of each call is the command as XML. value(0) gives an empty string
        // when a call has no document, so such a call shows up as a failed parse instead of an
        // index out of range. Callers run reset() first to see just the commands of the step under
        // test.
        QList<int> types;
        for (const PDITestCall &c : Calls("PDISEARCH_DoPlayback")) {
            CPDISearchPlaybackParam p;
            EXPECT_EQ(CXmlSerializer::FromText(c.documents.value(0), p), 1);
            types << p.GetPlaybackType();
        }
        return types;
    }
    static void settle()
    {
        // Several rounds, because handling one event can post another that the same round may not
        // reach.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    // Null until addPlaybackPanel first needs it; tests that resize the panel do so through this
    // window.
    ORVALITEV2::MainPanel *main = nullptr;
    std::unique_ptr<ORVALITEV2::PanelSeams::Scope> scope;
    // One entry per popped menu, oldest first. Nothing clears it between popups, so tests check
    // its size as well as its last entry.
    QList<QStringList> popped;
    // Runs while the code under test believes the dialog is open, so it can also change or delete
    // the panel. Its return value becomes the dialog's result.
    std::function<int(QDialog *)> modalAnswer;
};

TEST_F(PlaybackPanelTest, aUserWithoutThePlaybackRightLosesTheTabAfterItIsBuilt)
{
    struct Row {
        quint64 rights;
        bool kept;
    };
    // 0x20 is the bit that decides: 8191 is 0x1fff and contains it, 0x20 alone is enough, and 8191
    // without it (8159) loses the tab although all the other bits are set.
    for (const Row &row : {Row{8191, true}, Row{0x20, true}, Row{8191 & ~quint64(0x20), false}}) {
        TySpUserInfo user(new USER_STRUCT);
        user->id = QStringLiteral("u%1").arg(row.rights);
        user->authority = row.rights;
        ASSERT_TRUE(hub->addUser(user, false));
        ASSERT_TRUE(hub->setLoginUser(user->id, false));
        // A guarded pointer, because the panel of the third row is deleted during the test and a
        // plain pointer would dangle.
        QPointer<PlaybackPanel> panel = addPlaybackPanel();
        ASSERT_TRUE(panel);
        // The creator got a whole panel; it goes only afterwards.
        EXPECT_TRUE(panel->controlManager());
        // processEvents does not reliably carry out deleteLater, so deferred deletions are sent by
        // hand. The second round after settle() catches a deletion that a queued call has only
        // just requested.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        settle();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(!panel.isNull(), row.kept) << row.rights;
        // For the refused user the pointer is already null and the delete does nothing.
        delete panel.data();  // the tab widget holds two playback tabs at most
    }
}

TEST_F(PlaybackPanelTest, aRecorderFillsFreeViewsTakesTheSmallestLayoutAndPlaysThroughItsOwnSession)
{
    PlaybackPanel *panel = addPlaybackPanel();
    ASSERT_TRUE(panel);
    const TySpDeviceInfo recorder = recorderOf(16);
    // The recorder's registered session, taken before the panel connects, is what the panel's own
    // session is compared with further down.
    const TySpPDIManage shared = CPDIManageRegistry::Instance()->FindShared(recorder->GetManageID());
    const int registered = CPDIManageRegistry::Instance()->GetAll().size();
    // Drops the calls made while the recorder was added, so that the counts of opens and connects
    // below belong to the panel's request.
    reset();

    panel->slotNeedConnectDevice({}, {recorder}, -1);
    EXPECT_EQ(viewsBound(panel), 16);
    for (int v = 0; v < 16; ++v)
        EXPECT_EQ(panel->getViewDeviceKey(v), recorder->GetChildren().at(v)->GetUuid());
    CDizezarUda *surface = panel->GetDisplay();
    EXPECT_GE(surface->GetViewCount(panel->currentLayoutCode()), 16);
    // Walks the automatic layouts up to the chosen one. Each layout passed on the way must hold
    // fewer than 16 views, otherwise the panel skipped one that would have fitted.
    for (int code : PlaybackPanel::kAutoLayouts) {
        if (code == panel->currentLayoutCode())
            break;
        EXPECT_LT(surface->GetViewCount(code), 16) << code;
    }
    const std::shared_ptr<CPDIManage> session = panel->controlManager()->session();
    ASSERT_TRUE(session);
    // The playback session is a separate object for the same device, and the unchanged registry
    // count shows that it was not registered there.
    EXPECT_NE(session, shared);
    EXPECT_EQ(session->GetDeviceKey(), shared->GetDeviceKey());
    EXPECT_EQ(CPDIManageRegistry::Instance()->GetAll().size(), registered);
    // One binding of all channels: the session's search opened once.
    EXPECT_EQ(Calls("PDISEARCH_OpenStream").size(), 16);
    EXPECT_EQ(Calls("PDISEARCH_Connect").size(), 1) << CallNames().join(QLatin1Char(' ')).toStdString();

    // The same channel again stays in its view; dropped on another view it
    // moves there.
    const TySpDeviceInfo third = recorder->GetChildren().at(2);
    // View -1 means that the panel picks the place. A channel that is already bound stays in view
    // 2 and the session is not replaced.
    panel->slotNeedConnectDevice({}, {third}, -1);
    EXPECT_EQ(panel->getViewsOfDevice(third), QList<int>({2}));
    EXPECT_EQ(panel->controlManager()->session(), session);
    panel->slotNeedConnectDevice({}, {third}, 20);
    EXPECT_EQ(panel->getViewsOfDevice(third), QList<int>({20}));
    EXPECT_TRUE(panel->getViewDeviceKey(2).isEmpty());
    // Onto a bound view: the two trade places, still one session.
    const TySpDeviceInfo sixth = recorder->GetChildren().at(5);
    // The third channel comes from view 20 and view 5 holds the sixth, so the sixth ends up in
    // view 20.
    panel->slotNeedConnectDevice({}, {third}, 5);
    EXPECT_EQ(panel->getViewsOfDevice(third), QList<int>({5}));
    EXPECT_EQ(panel->getViewsOfDevice(sixth), QList<int>({20}));
    EXPECT_EQ(panel->controlManager()->session(), session);

    // Another recorder's channel: every view let go, a new session.
    const TySpDeviceInfo other = recorderOf(4);
    // Because the first recorder's views are released before the new channel is placed, it lands
    // in view 0 although 16 views were taken a moment ago.
    panel->slotNeedConnectDevice({}, {other->GetChildren().at(1)}, -1);
    EXPECT_EQ(viewsBound(panel), 1);
    EXPECT_EQ(panel->getViewDeviceKey(0), other->GetChildren().at(1)->GetUuid());
    ASSERT_TRUE(panel->controlManager()->session());
    EXPECT_NE(panel->controlManager()->session(), session);
    EXPECT_EQ(CPDIManageRegistry::Instance()->GetAll().size(), registered + 1);  // the second recorder's own

    // "Disconnect All" leaves nothing bound and the playback closed.
    panel->slotClickMenuButtons(PlaybackPanel::kDisconnectAll);
    EXPECT_EQ(viewsBound(panel), 0);
    EXPECT_FALSE(panel->controlManager()->session());
}

TEST_F(PlaybackPanelTest, withEveryViewBoundAnAutomaticChannelIsSkipped)
{
    PlaybackPanel *panel = addPlaybackPanel();
    ASSERT_TRUE(panel);
    // One channel more than there are views: channels 0 to 63 fill all 64, and channel 64 finds
    // none free.
    const TySpDeviceInfo recorder = recorderOf(65);
    panel->slotNeedConnectDevice({}, {recorder}, -1);
    EXPECT_EQ(viewsBound(panel), 64);
    EXPECT_TRUE(panel->getViewsOfDevice(recorder->GetChildren().at(64)).isEmpty());
    // More channels than any built-in layout holds: the surface shows the largest.
    EXPECT_EQ(panel->GetDisplay()->GetViewLayout(), PlaybackPanel::kAutoLayouts.back());
}

TEST_F(PlaybackPanelTest, turningThePageHandsTheSessionThatPagesChannels)
{
    PlaybackPanel *panel = addPlaybackPanel();
    ASSERT_TRUE(panel);
    const TySpDeviceInfo recorder = recorderOf(8);
    panel->slotNeedConnectDevice({}, {recorder}, -1);
    CLayoutItem quad;
    ASSERT_TRUE(panel->GetDisplay()->GetLayout(10001, quad));
    ASSERT_EQ(panel->GetDisplay()->GetViewCount(10001), 4);
    // The channel numbers the session should be told to play for each page: with four views to a
    // page, views 0 to 3 are page 1 and views 4 to 7 are page 2.
    const QList<qint64> first({0, 1, 2, 3});
    const QList<qint64> second({4, 5, 6, 7});
    reset();
    // Shrinking the layout already sends a channel change for the page that is then on screen. The
    // expected list is chosen from the page found, so the test does not depend on which one the
    // surface keeps.
    panel->slotChangeLayout(&quad);
    // The surface keeps the selected (last placed) view on screen.
    const int page = panel->GetDisplay()->GetCurPage();
    ASSERT_FALSE(Calls("PDISEARCH_SetChannelChange").isEmpty());
    EXPECT_EQ(Calls("PDISEARCH_SetChannelChange").last().values, page == 1 ? first : second);
    reset();
    // The navigator counts pages from 0 and the surface from 1. From surface page 1 the navigator
    // is set to 1, which is surface page 2; from page 2 it is set to 0, which is page 1.
    panel->pageNavigator()->setCurrentPage(page == 1 ? 1 : 0);
    // The slot takes the navigator's page over to the surface and the session; the checks below
    // see the result of both.
    panel->slotUpdateCurrentPage();
    EXPECT_EQ(panel->GetDisplay()->GetCurPage(), page == 1 ? 2 : 1);
    ASSERT_FALSE(Calls("PDISEARCH_SetChannelChange").isEmpty());
    EXPECT_EQ(Calls("PDISEARCH_SetChannelChange").last().values, page == 1 ? second : first);
    // The other page's views keep their channels.
    EXPECT_EQ(viewsBound(panel), 8);
}

TEST_F(PlaybackPanelTest, speedTextsFollowTheBranding)
{
    struct Row {
        int speed;
        const char *named;
        const char *plain;
    };
    // The named branding replaces the number from three steps upwards in either direction and
    // shows no text at 0. Steps 1 and 2 read the same in both columns.
    const Row rows[] = {{-5, "UFR", "-5x"}, {-4, "VFR", "-4x"}, {-3, "FR", "-3x"}, {-2, "-2x", "-2x"},
                        {-1, "-1x", "-1x"}, {0, "", "0x"},      {1, "1x", "1x"},     {2, "2x", "2x"},
                        {3, "FF", "3x"},    {4, "VFF", "4x"},   {5, "UFF", "5x"}};
    for (const Row &row : rows) {
        EXPECT_EQ(PlaybackPanel::speedText(row.speed, PlaybackPanel::kNamedSpeedsBrand), QString::fromLatin1(row.named));
        EXPECT_EQ(PlaybackPanel::speedText(row.speed, 0), QString::fromLatin1(row.plain));
    }
}

// Starts each test with a four-channel recorder in views 0 to 3 of a playback tab and its search
// open, which the transport commands need. Tests drive the panel or the engine and read what
// reached the plug-in.
class PlaybackTransport : public PlaybackPanelTest
{
protected:
    void SetUp() override
    {
        PlaybackPanelTest::SetUp();
        panel = addPlaybackPanel();
        ASSERT_TRUE(panel);
        recorder = recorderOf(4);
        panel->slotNeedConnectDevice({}, {recorder}, -1);
        ASSERT_TRUE(panel->controlManager()->session());
        ASSERT_TRUE(panel->controlManager()->session()->IsSearchOpen());
        // Belongs to the panel's side and is not deleted here. The logout test still reads it
        // after the session is gone, so it does not live and die with the session.
        engine = panel->controlManager()->pbManage();
    }
    PlaybackPanel *panel = nullptr;
    TySpDeviceInfo recorder;
    CPBManage *engine = nullptr;
};

TEST_F(PlaybackTransport, theSliderToMinusTwoPausesPlaysBackwardThenSetsStepTwo)
{
    // The engine has to be playing first, otherwise the expected list could not begin with a stop
    // command.
    engine->PlayFrom(1);
    ASSERT_TRUE(engine->IsPlaying());
    reset();
    // The slider's change drives the engine, and the label and the manager's signed speed must
    // then agree with it.
    panel->speedSlider()->setValue(-2);
    EXPECT_EQ(panel->controlManager()->signedSpeed(), -2);
    EXPECT_EQ(panel->speedLabel()->text(), QStringLiteral("-2x"));
    EXPECT_EQ(panel->speedSlider()->value(), -2);
    // Paused, backward at the engine's step, then backward at step 2.
    EXPECT_EQ(playbackTypes(), QList<int>({PDI_PLAYBACK_STOP, PDI_PLAYBACK_BACKWARD_PLAY, PDI_PLAYBACK_BACKWARD_PLAY}));

    // Back to 0: paused, and the text says so.
    panel->speedSlider()->setValue(0);
    EXPECT_EQ(panel->controlManager()->signedSpeed(), 0);
    EXPECT_EQ(panel->speedLabel()->text(), QStringLiteral("0x"));
}

TEST_F(PlaybackTransport, timedStepsStopOneSecondInsideTheRecordRange)
{
    const quint64 start = panel->controlManager()->rangeStart();
    const quint64 end = panel->controlManager()->rangeEnd();
    // The record range has to be longer than 20 minutes, so that the positions used below lie
    // inside it and the last step has room to move without touching an end.
    ASSERT_GT(end, start + 1200);
    const auto utc = [](quint64 t) { return QDateTime::fromSecsSinceEpoch(qint64(t), Qt::UTC); };
    // The seventh entry of the step menu; the label check below confirms that it is the ten-minute
    // step.
    QAction *tenMinutes = panel->stepMenu()->actions().at(6);
    panel->slotPlaybackStepAct(tenMinutes);
    EXPECT_EQ(panel->stepLabel()->text(), QStringLiteral("10 Minute"));

    // Ten minutes from 300 s before the end would be 300 s past it, so the step stops at end - 1.
    engine->SetPlayTime(utc(end - 300));
    panel->slotClickMenuButtons(PlaybackPanel::kStepForward);
    EXPECT_EQ(engine->GetPlayTime(), utc(end - 1));

    // 120 s after the start minus 600 s falls before the range, so the step stops at start + 1.
    engine->SetPlayTime(utc(start + 120));
    panel->slotClickMenuButtons(PlaybackPanel::kStepBackward);
    EXPECT_EQ(engine->GetPlayTime(), utc(start + 1));

    // 900 s minus 600 s is still inside the range, so this step is taken in full and lands on
    // start + 300.
    engine->SetPlayTime(utc(start + 900));
    panel->slotClickMenuButtons(PlaybackPanel::kStepBackward);
    EXPECT_EQ(engine->GetPlayTime(), utc(start + 300));
}

TEST_F(PlaybackTransport, aFrameStepPausesAPlayingEngineAndAsksForTheNextFrame)
{
    // Index 0 is the frame step, the one in force on a new panel. The engine handles it as a
    // command of its own instead of a jump in time.
    ASSERT_EQ(panel->stepIndex(), 0);
    engine->PlayFrom(1);
    ASSERT_TRUE(engine->IsPlaying());
    reset();
    panel->slotClickMenuButtons(PlaybackPanel::kStepForward);
    // The stop has to come first: the next-frame command is sent to an engine that no longer
    // plays.
    EXPECT_EQ(playbackTypes(), QList<int>({PDI_PLAYBACK_STOP, PDI_PLAYBACK_NEXT_STEP}));
    EXPECT_EQ(panel->speedLabel()->text(), QStringLiteral("0x"));
}

TEST_F(PlaybackTransport, loggingOutClosesEveryViewAndThePlayback)
{
    engine->PlayFrom(1);
    // The signal is emitted directly, so the test covers the panel's reaction to a logout without
    // changing the logged-in user.
    emit hub->ChangeLogginStatus(false);
    EXPECT_EQ(viewsBound(panel), 0);
    EXPECT_FALSE(panel->controlManager()->session());
    // Either state will do; what matters is that the engine does not go on playing without a
    // session.
    EXPECT_TRUE(engine->IsStopped() || !engine->IsPlaying());
}

TEST_F(PlaybackTransport, theViewMenuFitsTheViewAndTheFullViewMode)
{
    CDizezarUda *surface = panel->GetDisplay();
    // The recorder fills views 0 to 3, so view 10 has no channel and gets no menu. With the
    // controls hidden the menu still appears there, with the one entry that leads back.
    surface->SetSelect(10);  // free
    panel->slotContextMenu(nullptr);
    EXPECT_TRUE(popped.isEmpty());
    panel->setControlsHidden(true);
    panel->slotContextMenu(nullptr);
    ASSERT_EQ(popped.size(), 1);
    EXPECT_EQ(popped.last(), QStringList({QStringLiteral("Close Fullscreen")}));
    panel->setControlsHidden(false);

    surface->SetSelect(1);
    // While a view is rotated its aspect ratio entry is disabled; the same menu after the rotation
    // is switched off has it enabled again.
    surface->SetEnableRotation(1, true, 90);
    panel->slotContextMenu(nullptr);
    ASSERT_EQ(popped.size(), 2);
    EXPECT_TRUE(popped.last().contains(QStringLiteral("Disconnect")));
    EXPECT_FALSE(panel->viewMenu()->aspectRatioAction()->isEnabled());
    surface->SetEnableRotation(1, false, 0);
    panel->slotContextMenu(nullptr);
    EXPECT_TRUE(panel->viewMenu()->aspectRatioAction()->isEnabled());
}

// The channel leaves view 1 and returns in view 0, the first free one. The angle found there must
// therefore come from the device record, not from what view 1 still remembered.
TEST_F(PlaybackTransport, aStoredRotationShowsAtTheNextPlacement)
{
    const TySpDeviceInfo second = recorder->GetChildren().at(1);
    panel->GetDisplay()->SetSelect(1);
    panel->GetDisplay()->SetEnableRotation(1, true, 90);
    // Leaving the rotation mode is the step that writes the view's angle to the device.
    panel->viewMenu()->slotActRotExit();
    EXPECT_FLOAT_EQ(second->GetRotationAngle(), 90);
    panel->slotClickMenuButtons(PlaybackPanel::kDisconnectAll);
    panel->slotNeedConnectDevice({}, {second}, -1);
    EXPECT_FLOAT_EQ(panel->GetDisplay()->GetRotationAngle(0), 90);
}

TEST_F(PlaybackTransport, theSecondLoginIsAnsweredOnlyToTheSessionStillBound)
{
    // Fills in the dialog as a user would and presses OK through the slot's name. A dialog with
    // fewer than two input fields is answered with 0, and the missing login call then fails the
    // test.
    const auto fill = [](QDialog *dialog) {
        const QList<QLineEdit *> edits = dialog->findChildren<QLineEdit *>();
        if (edits.size() < 2)
            return 0;
        edits.at(0)->setText(QStringLiteral("second"));
        edits.at(1)->setText(QStringLiteral("secret"));
        QMetaObject::invokeMethod(dialog, "slotClickedBtnOk");
        return dialog->result();
    };
    // A plain pointer, as the slot receives it. It does not keep the session alive, which is what
    // the second part of the test relies on.
    CPDIManage *asking = panel->controlManager()->session().get();
    modalAnswer = fill;
    reset();
    panel->slotADUPLogin(asking);
    ASSERT_EQ(Calls("PDISEARCH_SetADUPLoginInfo").size(), 1);
    EXPECT_EQ(Calls("PDISEARCH_SetADUPLoginInfo").at(0).documents,
              QList<QString>({QStringLiteral("second"), QStringLiteral("secret")}));

    // Another recorder while the dialog is open: the asking session is gone.
    const TySpDeviceInfo other = recorderOf(2);
    // The new recorder is connected from inside the dialog's run, so the slot comes back with an
    // accepted dialog but a different session bound. The credentials must not go to either of
    // them.
    modalAnswer = [&](QDialog *dialog) {
        panel->slotNeedConnectDevice({}, {other}, -1);
        return fill(dialog);
    };
    reset();
    panel->slotADUPLogin(asking);
    EXPECT_TRUE(Calls("PDISEARCH_SetADUPLoginInfo").isEmpty());

    // The tab closed while the dialog was open: nothing is sent or touched.
    CPDIManage *bound = panel->controlManager()->session().get();
    // The fixture's own pointer is cleared because the panel is about to be deleted; closing turns
    // null by itself and proves the deletion.
    QPointer<PlaybackPanel> closing(panel);
    panel = nullptr;
    modalAnswer = [&](QDialog *) {
        // Deletes the panel while its own slot is still on the stack. Since the answer is
        // Accepted, the slot cannot rely on a refusal to end early: it has to notice that the
        // panel is gone before touching any member.
        delete closing.data();
        return int(QDialog::Accepted);
    };
    reset();
    closing->slotADUPLogin(bound);
    EXPECT_TRUE(closing.isNull());
    EXPECT_TRUE(Calls("PDISEARCH_SetADUPLoginInfo").isEmpty());
}

TEST_F(PlaybackPanelTest, theVideoAreaKeepsFortyPercentAndHidesTheNavigatorWhenNarrow)
{
    PlaybackPanel *panel = addPlaybackPanel();
    ASSERT_TRUE(panel);
    // The share is cut to a whole number: a panel 801 high gives a minimum of 320, not 320.4.
    EXPECT_EQ(panel->videoArea()->minimumHeight(), int(panel->height() * 0.4));
    EXPECT_GE(panel->videoArea()->height(), int(panel->height() * 0.4));
    struct Row {
        int areaWidth;
        bool shown;
    };
    // 777 is the first width that shows the navigator. Going back to 776 checks that it is hidden
    // again and not merely hidden at the start.
    for (const Row &row : {Row{776, false}, Row{777, true}, Row{776, false}}) {
        // The panel fills its main panel's tab page: the main panel is sized.
        for (int i = 0; i < 3 && panel->videoArea()->width() != row.areaWidth; ++i) {
            // Grows or shrinks the main panel by the difference still missing. With a video area
            // of 1000 and a target of 776 the main panel loses 224. Up to three tries allow for a
            // layout that does not pass the whole difference on at once.
            main->resize(main->width() + row.areaWidth - panel->videoArea()->width(), main->height());
            settle();
        }
        ASSERT_EQ(panel->videoArea()->width(), row.areaWidth);
        EXPECT_EQ(panel->pageNavigator()->isVisible(), row.shown) << row.areaWidth;
    }
    // The control area is as high as the strip and the control widget.
    const int strip = panel->skin()->get_coordinate_size(4);
    EXPECT_EQ(panel->controlArea()->maximumHeight(), strip + panel->controlWidget()->controlHeight() + 1);
}

// ---- drops ------------------------------------------------------------

class PlaybackDrop : public PlaybackPanelTest
{
protected:
    void SetUp() override
    {
        PlaybackPanelTest::SetUp();
        panel = addPlaybackPanel();
        ASSERT_TRUE(panel);
    }
    // A null source is what Qt reports for a drag from another program.
    void drop(const QMimeData &data, int view, QObject *source)
    {
        const QDropEvent event(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        panel->slotDropEvent(QDizezarUdaDrop::of(event), source, view);
    }
    // Fills the roles a device tree item carries: the kind at 257, the device's plain pointer at
    // 258 and its uuid at 260. The pointer does not keep the device alive, so the caller holds on
    // to it until the drop is done. The model owns the item once it is appended.
    std::unique_ptr<QMimeData> treeDrag(const TySpDeviceInfo &device, int kind)
    {
        auto *item = new QStandardItem(QStringLiteral("item"));
        item->setData(kind, 257);
        item->setData(QVariant::fromValue(device.data()), 258);
        item->setData(device->GetUuid(), 260);
        tree.appendRow(item);
        return std::unique_ptr<QMimeData>(tree.mimeData({item->index()}));
    }
    // An event row: the device in the first column, the event's time in the third.
    std::unique_ptr<QMimeData> eventRowDrag(const TySpDeviceInfo &device, const QDateTime &time)
    {
        auto *first = new QStandardItem(device->GetDeviceName());
        // Here role 257 holds the shared device pointer, whereas in a tree item the same role
        // holds the kind.
        first->setData(QVariant::fromValue(device), 257);
        auto *second = new QStandardItem(QStringLiteral("Motion"));
        auto *third = new QStandardItem(time.toString());
        third->setData(time, 257);
        table.appendRow({first, second, third});
        // The row just appended is the last one, so a second call drags its own row and not the
        // first.
        const int row = table.rowCount() - 1;
        return std::unique_ptr<QMimeData>(
            table.mimeData({table.index(row, 0), table.index(row, 1), table.index(row, 2)}));
    }
    PlaybackPanel *panel = nullptr;
    UI::QVkTreeItemModel tree;
    UI::QVkTableViewItemModel table;
    // Its content does not matter; being non-null marks the drag as one from this process.
    QObject dragSource;
};

TEST_F(PlaybackDrop, aTreeDropPlaysTheRecorderAndAForeignOneConnectsNothing)
{
    const TySpDeviceInfo recorder = recorderOf(4);
    const std::unique_ptr<QMimeData> data = treeDrag(recorder, 1);
    drop(*data, 2, nullptr);  // another program's drag: its addresses are never read
    EXPECT_EQ(viewsBound(panel), 0);
    // The same data is accepted once it has a source. Although dropped on view 2, a whole recorder
    // is laid out from view 0.
    drop(*data, 2, &dragSource);
    EXPECT_EQ(viewsBound(panel), 4);
    EXPECT_EQ(panel->getViewDeviceKey(0), recorder->GetChildren().at(0)->GetUuid());
}

TEST_F(PlaybackDrop, anEventRowClosesThePlaybackAndStartsTenSecondsBeforeTheEvent)
{
    const TySpDeviceInfo recorder = recorderOf(4);
    panel->slotNeedConnectDevice({}, {recorder}, -1);
    const std::shared_ptr<CPDIManage> before = panel->controlManager()->session();
    ASSERT_TRUE(before);
    const TySpDeviceInfo camera = addCamera(QStringLiteral("Gate"));
    // The jump goes ten seconds ahead of the event, so 10:30:00 gives 10:29:50 and the lead-up is
    // seen as well.
    const QDateTime event(QDate(2024, 3, 10), QTime(10, 30, 0), Qt::UTC);
    const std::unique_ptr<QMimeData> data = eventRowDrag(camera, event);
    drop(*data, 0, nullptr);  // another program's row: its addresses are never read
    EXPECT_FALSE(panel->controlManager()->jumpPending());
    EXPECT_EQ(panel->controlManager()->session(), before);
    // The event's camera is not a channel of the recorder being played, so all four views are
    // released and the camera comes up in view 0 with a new session.
    drop(*data, 0, &dragSource);
    EXPECT_TRUE(panel->controlManager()->jumpPending());
    EXPECT_EQ(panel->controlManager()->jumpTime(), event.addSecs(-10));
    EXPECT_EQ(viewsBound(panel), 1);
    EXPECT_EQ(panel->getViewDeviceKey(0), camera->GetUuid());
    ASSERT_TRUE(panel->controlManager()->session());
    EXPECT_NE(panel->controlManager()->session(), before);

    // A tree drop afterwards forgets the jump.
    const std::unique_ptr<QMimeData> tree = treeDrag(camera, 1);
    // Without this the next playback would still start at the time of the old event.
    drop(*tree, 0, &dragSource);
    EXPECT_FALSE(panel->controlManager()->jumpPending());
}

TEST_F(PlaybackDrop, aLiveViewDraggedOntoTheVideoAreaReachesThePlaybackTab)
{
    // The live tab first: the playback tab stays the current one.
    auto *live = qobject_cast<LivePanel *>(main->tabWidget()->addDispPanel(TabWidget::KindLiveRequest));
    ASSERT_TRUE(live);
    // The drop has to reach the playback tab, so it is made the current one again after the live
    // tab was added.
    main->tabWidget()->setCurrentWidget(panel);
    const TySpDeviceInfo camera = addCamera(QStringLiteral("Lobby"));
    int at = 3;
    ASSERT_TRUE(live->connectChannel(at, camera, true));
    // Acts as if live view 3 had been released over the playback tab's surface container. The
    // playback tab places the camera in its own first free view, not in view 3.
    live->slotVideoDropOtherPanel(panel->surfaceContainer(), QPoint(5, 5), 3);
    settle();
    EXPECT_EQ(panel->getViewsOfDevice(camera), QList<int>({0}));
    // The live view stays: a playback tab takes a copy.
    EXPECT_EQ(live->getViewDeviceKey(3), camera->GetUuid());
}

TEST_F(PlaybackPanelTest, aGroupsChannelsOfItsFirstRecorderComeInGroupOrder)
{
    PlaybackPanel *panel = addPlaybackPanel();
    ASSERT_TRUE(panel);
    const TySpDeviceInfo recorder = recorderOf(4);
    const TySpDeviceInfo other = recorderOf(2);
    TySpDeviceGroupInfo child(new DEVICE_GROUP_INFO);
    // The first device decides the recorder, so the other recorder's channel is skipped. The
    // remaining two keep the order of the group: channel 3 goes to view 0 and channel 1 to view 1.
    child->devices << recorder->GetChildren().at(3) << other->GetChildren().at(0) << recorder->GetChildren().at(1);
    // The outer group has no devices of its own, which makes the panel look into the child groups.
    TySpDeviceGroupInfo empty(new DEVICE_GROUP_INFO);
    empty->child_groups << child;
    panel->slotNeedConnectDevice({empty}, {}, -1);
    EXPECT_EQ(viewsBound(panel), 2);
    EXPECT_EQ(panel->getViewDeviceKey(0), recorder->GetChildren().at(3)->GetUuid());
    EXPECT_EQ(panel->getViewDeviceKey(1), recorder->GetChildren().at(1)->GetUuid());
}

TEST_F(PlaybackPanelTest, theSurfaceSnapshotGrabsTheScreenShowingTheContainerAndSavesTheChosenFormat)
{
    PlaybackPanel *panel = addPlaybackPanel();
    ASSERT_TRUE(panel);
    const QString folder = orvtest::makeTempDir(QStringLiteral("shots"));
    QList<QScreen *> grabbed;
    QString proposed;
    // Starts from the seams already in force, so that the fixture's popup and dialog handling
    // stays while these two are replaced.
    ORVALITEV2::PanelSeams seams = ORVALITEV2::PanelSeams::current();
    seams.grabScreen = [&](QScreen *screen, const QRect &rect) {
        grabbed << screen;
        // An empty rectangle would give a null pixmap that cannot be saved, so a small picture
        // takes its place.
        QPixmap picture(rect.size().isEmpty() ? QSize(8, 8) : rect.size());
        picture.fill(Qt::darkCyan);
        return picture;
    };
    // Captured by reference, so assigning a new name later changes what the next save dialog
    // returns.
    QString chosen = folder + QStringLiteral("/shot.jpg");
    seams.saveFileName = [&](const QString &, const QString &file, const QString &) {
        proposed = file;
        return chosen;
    };
    // Local to this test and nested in the fixture's scope of the same name, so it ends before
    // TearDown lets the outer one go.
    ORVALITEV2::PanelSeams::Scope scope(seams);
    panel->slotClickMenuButtons(PlaybackPanel::kSnapshot);
    ASSERT_EQ(grabbed.size(), 1);
    EXPECT_EQ(grabbed.first(), panel->surfaceContainer()->screen());
    // The proposed name is a date and a time, such as 20240310_103000.bmp. The file written next
    // is a JPEG, because the format follows the name chosen and not the one proposed.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("/\\d{8}_\\d{6}\\.bmp$")).match(proposed).hasMatch())
        << proposed.toStdString();
    EXPECT_FALSE(QImage(chosen).isNull());
    // A name without a format writes nothing.
    chosen = folder + QStringLiteral("/noformat");
    panel->slotClickMenuButtons(PlaybackPanel::kSnapshot);
    EXPECT_FALSE(QFileInfo::exists(chosen));
}

TEST_F(PlaybackPanelTest, escapeThroughTheSurfaceLeavesFullViewOnlyWhileItIsOn)
{
    PlaybackPanel *panel = addPlaybackPanel();
    ASSERT_TRUE(panel);
    QWidget *full = panel->button(PlaybackPanel::kFullscreen);
    ASSERT_TRUE(full);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // The surface passes its key presses to this slot, so the test calls it directly. Outside full
    // view the key must change neither the controls nor the button.
    panel->slotKeyPress(&escape);  // not in full view: nothing to leave
    EXPECT_TRUE(full->isEnabled());
    EXPECT_FALSE(panel->areControlsHidden());

    panel->slotClickMenuButtons(PlaybackPanel::kFullscreen);
    // Switching full view involves the main panel's window, so events are processed before the
    // state is read.
    settle();
    ASSERT_TRUE(panel->areControlsHidden());  // the main panel's full view
    // The button is disabled during full view and has to become usable again on leaving it,
    // otherwise full view could be entered just once.
    EXPECT_FALSE(full->isEnabled());
    panel->slotKeyPress(&escape);
    settle();
    EXPECT_TRUE(full->isEnabled());
    EXPECT_FALSE(panel->areControlsHidden());
}

// ---- fisheye, sound, login, favourites ---------------------------------

namespace {

// The recorder of plug-in calls stores numbers as 64-bit words, and a float arrives as its bit
// pattern. The low 32 bits are copied into a float: the word 0x40400000 becomes 3.0. Converting
// the value instead would give about a billion.
float wordAsFloat(qint64 word)
{
    const auto bits = std::int32_t(word);
    float f;
    // memcpy reads the bits without breaking the aliasing rules, as a pointer cast would.
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

} // namespace

TEST_F(PlaybackTransport, theFisheyeFilterFollowsTheViewsDecoderAndAChoiceSetsIt)
{
    const TySpDeviceInfo lens = recorder->GetChildren().at(1);
    // Only this channel is marked as fisheye, so view 0 serves as the plain one to compare with.
    lens->SetSupportFisheye(true);
    lens->SetFisheyeLensModel(QStringLiteral("lens-a"));
    const std::shared_ptr<CPDIManage> session = panel->controlManager()->session();
    // The four filter entries of the menu that popped last.
    const auto filters = [this] {
        for (QAction *a : panel->contextMenu()->actions()) {
            if (a->menu() && a->text() == QStringLiteral("Fisheye Filter"))
                return a->menu()->actions();
        }
        return QList<QAction *>();
    };
    panel->GetDisplay()->SetSelect(0);
    panel->slotContextMenu(nullptr);
    ASSERT_EQ(popped.size(), 1);
    EXPECT_TRUE(filters().isEmpty()) << "a plain channel";

    // The mode each entry sets, in the order of the menu.
    const unsigned int codes[] = {0x10000000, 0x20000000, 0x100000, 0x200000};
    panel->GetDisplay()->SetSelect(1);
    for (int row = 0; row < 4; ++row) {
        SCOPED_TRACE(row);
        panel->slotContextMenu(nullptr);
        ASSERT_EQ(filters().size(), 4);
        reset();
        // The choice has to reach both places: the mode stored with the session for view 1 and the
        // filter option of the decoder.
        filters().at(row)->trigger();
        EXPECT_EQ(session->GetPlaybackFisheyeMode(1), codes[row]);
        EXPECT_EQ(session->GetPlaybackFisheyeMode(0), 0u) << "only the selected view";
        ASSERT_FALSE(Calls("PDIDECODER_SetVideoFilterOption").isEmpty());
        // Pops the menu again, because the check marks are read from the stored mode. After
        // choosing row 2, for instance, entry 2 is checked and the other three are not.
        panel->slotContextMenu(nullptr);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(filters().at(i)->isChecked(), i == row) << i;
    }
}

TEST_F(PlaybackTransport, aFisheyeDragSteersItsViewEveryTickUntilItStopsOrTheViewGoes)
{
    // Pan, tilt, zoom and block of each control record the decoders got.
    const auto records = [this] {
        QList<QList<float>> out;
        for (const PDITestCall &c : Calls("PDIDECODER_SetFisheyeControl")) {
            // Words 0 to 2 of the record are floats kept as bits, while word 4, the block, is a
            // plain number. A record that is too short gives an empty row, so the comparison fails
            // instead of reading past the end.
            const QList<qint64> w = c.values.mid(1);  // after the handle
            if (w.size() < 6)
                out << QList<float>{};
            else
                out << QList<float>{wordAsFloat(w[0]), wordAsFloat(w[1]), wordAsFloat(w[2]), float(w[4])};
        }
        return out;
    };
    reset();
    panel->slotFisheyePtzStart();
    EXPECT_TRUE(panel->isFisheyeDragTicking());
    // The slot is called by hand to stand for one tick. The timer already runs, but without a
    // mouse move there is no view to steer.
    panel->slotFisheyeCtrlTimer();
    EXPECT_TRUE(records().isEmpty()) << "no view dragged yet";

    // View 1, block 2, moved by 100 and 50. The expected record is pan 3.0 and tilt -1.5: both are
    // 0.03 of the distance, with the sign turned for tilt.
    panel->slotFisheyePtzMouseMove(1, 2, QPointF(100, 50));
    // The real timer hands the record on.
    QTRY_VERIFY_WITH_TIMEOUT(!records().isEmpty(), 2000);
    EXPECT_EQ(records().first(), QList<float>({3.0f, -1.5f, 0.0f, 2.0f}));

    panel->slotFisheyePtzStop();
    EXPECT_FALSE(panel->isFisheyeDragTicking());
    reset();
    // Even a tick that comes after the stop must send nothing, since the drag's view has been
    // forgotten.
    panel->slotFisheyeCtrlTimer();
    EXPECT_TRUE(records().isEmpty()) << "idle after the drag";

    // A wheel step goes at once, with no pan or tilt.
    panel->slotFisheyePtzZoom(1, 3, 5);
    EXPECT_EQ(records(), QList<QList<float>>({{0.0f, 0.0f, 5.0f, 3.0f}}));

    // The dragged view released: the next tick stops the timer.
    panel->slotFisheyePtzStart();
    panel->slotFisheyePtzMouseMove(1, 0, QPointF(10, 10));
    // The drag is not stopped explicitly. The next tick has to find that view 1 has no channel
    // left and end the timer on its own.
    panel->disconnectCamera(1, true);
    reset();
    panel->slotFisheyeCtrlTimer();
    EXPECT_FALSE(panel->isFisheyeDragTicking());
    EXPECT_TRUE(records().isEmpty());
}

TEST_F(PlaybackTransport, theSoundButtonOpensTheSpeakerPopupThatSetsVolumeAndMuteForEveryPanel)
{
    using ORVALITEV2::AudioSettings;
    const auto popup = [this] { return panel->speakerPopup(); };
    // The button works as a toggle: this click opens the popup and the next one closes it.
    panel->slotClickMenuButtons(PlaybackPanel::kSound);
    ASSERT_TRUE(popup());
    // Closing deletes the popup, and the guarded pointer shows that without touching freed memory.
    QPointer<UI::QMicSpeakerDialog> first = popup();
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->value(), AudioSettings::volume(AudioSettings::Speaker));
    const QRect area(panel->videoArea()->mapToGlobal(QPoint(0, 0)), panel->videoArea()->size());
    // The popup sits 5 pixels from the left and bottom edges of the video area, compared in screen
    // coordinates because it is a window of its own.
    EXPECT_EQ(first->geometry().left(), area.left() + 5);
    EXPECT_EQ(first->geometry().bottom(), area.bottom() - 5);

    emit first->signalChangeSpeakerValue(30);
    // One change of the slider goes to the setting shared by all panels and to this tab's surface.
    EXPECT_EQ(AudioSettings::volume(AudioSettings::Speaker), 30);
    EXPECT_EQ(panel->GetDisplay()->GetAudioVolume(), 30);

    panel->slotClickMenuButtons(PlaybackPanel::kSound);
    EXPECT_FALSE(first) << "a click on the open popup closes it";
    EXPECT_FALSE(popup());

    // Mute from the popup: this tab's button and surface, and the other
    // main panel's live tab.
    LivePanel *live = addLivePanel();
    ASSERT_TRUE(live);
    // Kept to check that the new picture on the button does not move or resize it.
    const QRect soundGeometry = panel->button(PlaybackPanel::kSound)->geometry();
    panel->slotClickMenuButtons(PlaybackPanel::kSound);
    ASSERT_TRUE(popup() && popup()->muteButton());
    // The popup is a new object, so showing 30 means that it read the stored volume.
    EXPECT_EQ(popup()->value(), 30);
    const bool wasMuted = AudioSettings::isMuted(AudioSettings::Speaker);
    popup()->muteButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(AudioSettings::isMuted(AudioSettings::Speaker) != wasMuted, 2000);
    const bool muted = !wasMuted;
    // Picture 12 is the muted button and 11 the sounding one.
    EXPECT_EQ(panel->button(PlaybackPanel::kSound)->property("skinImage").toUInt(), muted ? 12u : 11u);
    EXPECT_EQ(panel->button(PlaybackPanel::kSound)->geometry(), soundGeometry);
    EXPECT_EQ(panel->GetDisplay()->IsAudioMute(), muted);
    EXPECT_EQ(live->GetDisplay()->IsAudioMute(), muted);

    // Esc in the popup acts as the button, through the event loop.
    QPointer<UI::QMicSpeakerDialog> open = popup();
    QTest::keyClick(open.data(), Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(!open, 2000);
    EXPECT_FALSE(popup());
    // The mute state is shared by the whole process, so it is put back for the tests that run
    // later.
    AudioSettings::setMuted(AudioSettings::Speaker, wasMuted, nullptr);
}

TEST_F(PlaybackTransport, aLoginSetsTheSoundButtonAndEveryViewsAudioAndMicButtons)
{
    PREFERENCE_STRUCT &pref = hub->m_preference;
    // The preferences belong to the hub and would carry over into other tests, so they are copied
    // here and restored at the end.
    const PREFERENCE_STRUCT saved = pref;
    struct Row {
        quint64 rights;
        bool audioPref, micPref;
        bool audio, mic;
    };
    // A button is on when the user has the right and the preference is set. The fourth row has
    // both preferences but lacks bit 0x4, so both are off; the fifth adds that bit and both come
    // on, so it governs the microphone as well as the sound.
    const Row rows[] = {
        {8191, true, true, true, true},
        {8191, true, false, true, false},
        {8191, false, true, false, true},
        {0x20, true, true, false, false},  // no audio right
        {0x20 | 0x4, true, true, true, true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.rights);
        pref.osd_enable_audio = row.audioPref;
        pref.osd_enable_mic = row.micPref;
        TySpUserInfo user(new USER_STRUCT);
        // Three rows share the rights 8191, so the preferences are part of the id to keep the
        // users apart.
        user->id = QStringLiteral("a%1%2%3").arg(row.rights).arg(row.audioPref).arg(row.micPref);
        user->authority = row.rights;
        ASSERT_TRUE(hub->addUser(user, false));
        ASSERT_TRUE(hub->setLoginUser(user->id, false));
        // The login above does not stand for the signal here; the panel refreshes its buttons when
        // the signal arrives.
        emit hub->ChangeLogginStatus(true);
        EXPECT_EQ(panel->button(PlaybackPanel::kSound)->isEnabled(), row.audio);
        // A bound view, a free one and the last one: the buttons must be set on views without a
        // channel too. Control button 8 is the audio and 7 the microphone.
        for (int view : {0, 5, 63}) {
            EXPECT_EQ(panel->GetDisplay()->IsShowControlBtn(view, 8), row.audio) << view;
            EXPECT_EQ(panel->GetDisplay()->IsShowControlBtn(view, 7), row.mic) << view;
        }
    }
    pref = saved;
}

TEST_F(PlaybackPanelTest, aFavouritePlacesItsStoredViewsThroughOneNewSession)
{
    PlaybackPanel *panel = addPlaybackPanel();
    ASSERT_TRUE(panel);
    // An empty favourite must neither bind a view nor open a session.
    panel->slotNeedConnectDevice(std::list<PLAYBACKDEVICEINFO>{});
    EXPECT_EQ(viewsBound(panel), 0);
    EXPECT_FALSE(panel->controlManager()->session());

    const TySpDeviceInfo recorder = recorderOf(8);
    const QList<TySpDeviceInfo> channels = recorder->GetChildren();
    channels.at(2)->SetRotationAngle(90);
    // Binds a channel of the same recorder first, so the test can show that even a matching
    // session is not reused.
    panel->slotNeedConnectDevice({}, {channels.at(0)}, -1);
    const std::shared_ptr<CPDIManage> before = panel->controlManager()->session();
    ASSERT_TRUE(before);
    panel->GetDisplay()->SetSelect(0);

    // Two valid entries, out of view order, then an unknown device and a view number one past the
    // last. The last two have to be skipped without spoiling the others.
    const std::list<PLAYBACKDEVICEINFO> favourite{
        {5, channels.at(2)->GetUuid()},
        {2, channels.at(6)->GetUuid()},
        {3, QStringLiteral("{no-such-device}")},
        {PlaybackPanel::kViewCount, channels.at(1)->GetUuid()},
    };
    reset();
    panel->slotNeedConnectDevice(favourite);
    EXPECT_EQ(panel->getViewDeviceKey(5), channels.at(2)->GetUuid());
    EXPECT_EQ(panel->getViewDeviceKey(2), channels.at(6)->GetUuid());
    EXPECT_TRUE(panel->getViewDeviceKey(3).isEmpty());
    EXPECT_TRUE(panel->getViewsOfDevice(channels.at(1)).isEmpty());
    // The angle stored on the channel is applied in whichever view the favourite names.
    EXPECT_FLOAT_EQ(panel->GetDisplay()->GetRotationAngle(5), 90);
    EXPECT_EQ(panel->GetDisplay()->GetSelect(), 0);
    EXPECT_TRUE(panel->getViewDeviceKey(0).isEmpty()) << "the closed session's view is released";
    const std::shared_ptr<CPDIManage> session = panel->controlManager()->session();
    ASSERT_TRUE(session);
    EXPECT_NE(session, before) << "a favourite always opens a session of its own";
    EXPECT_TRUE(session->IsSearchOpen());
    // One connection and two opened streams: the skipped entries reach the plug-in with nothing.
    EXPECT_EQ(Calls("PDISEARCH_Connect").size(), 1);
    EXPECT_EQ(Calls("PDISEARCH_OpenStream").size(), 2);

    // A favourite of a device the hub does not know connects nothing.
    reset();
    // With no usable entry the request ends before the running playback is closed, so the session
    // from the previous favourite stays.
    panel->slotNeedConnectDevice(std::list<PLAYBACKDEVICEINFO>{{0, QStringLiteral("{gone}")}});
    EXPECT_TRUE(Calls("PDISEARCH_Connect").isEmpty());
    EXPECT_EQ(panel->controlManager()->session(), session);
}
