// The live panel's control strip and its timers in real main panels, over
// the real session core and the recording test plug-in: the volume popups
// and the mute that reaches every panel, paging that stops the channels of
// hidden views, the user's rights at login, the view status refresh from
// the event engine and the emergency recordings, the layout sequence on the
// panels' clock and the picture of the whole video area.
#include "../live/livefixture.h"

#include <database/records.h>
#include <dialogs/micspeakerdialog.h>
#include <media/erecordermanager.h>
#include <panels/volumepopups.h>
#include <session/deviceeventmanager.h>
#include <shell/sidepanel.h>
#include <trees/vkdevicetreeview.h>
#include <widgets/ivorabutton.h>
#include <widgets/ivorapagenavi.h>
#include <widgets/panelseams.h>
#include <widgets/vktreeitemmodel.h>

#include <QGuiApplication>
#include <QImage>
#include <QItemSelectionModel>
#include <QPointer>
#include <QScreen>
#include <QSignalSpy>
#include <QStandardItem>
#include <QTest>

using namespace livetest;
using ORVALITEV2::AudioSettings;
using ORVALITEV2::LivePanel;

namespace {

// The paging test counts on this layout id giving 16 views and asserts it first, so that 32
// channels fill exactly two pages.
constexpr int kLayout4x4 = 10003;

// A recording that stays registered and writes nothing.
class HeldRecording : public IRecordSession
{
public:
    // The key is the device's UUID, the same string that goes to ERecorderManager on Add and, from
    // TearDown, on Remove.
    explicit HeldRecording(QString key) : m_key(std::move(key)) {}
    QString GetDeviceKey() const override { return m_key; }
    int GetStreamCount() override { return 1; }
    // Reporting busy, together with the constant 60000 of remaining time below, keeps the
    // recording looking active however far a test moves the clock.
    bool IsRecordIdle(const QString &) override { return false; }
    QString GetRecordFileName(const QString &) override { return QString(); }
    QString GetRecordFolder(const QString &) override { return QString(); }
    void FinishRecording(const QString &) override {}
    qint64 GetRemainingTime(const QString &) override { return 60000; }
    void ExtendRecording(const QString &, int) override {}
    void CloseStream(const QString &) override {}
    void Disconnect() override {}

private:
    QString m_key;
};

// Reads the picture number from the button's dynamic property. A missing button and a missing
// property both give 0, which matches none of the numbers 9 to 12 that the mute test expects, so
// either one fails the comparison without a crash.
quint32 imageOf(const LivePanel *panel, int id)
{
    QWidget *button = panel->strip()->button(id);
    return button ? button->property("skinImage").toUInt() : 0;
}

} // namespace

// Fixture that gives every case a live panel with hand-driven time, a fake screen grab and
// scripted file and message dialogs. Cases call the panel's timer slots themselves after moving
// the clock, and read back what the hooks recorded.
class ControlStripTest : public LiveTest
{
protected:
    void SetUp() override
    {
        LiveTest::SetUp();
        // The audio settings outlive every panel: each case starts from the defaults.
        for (AudioSettings::Kind kind : {AudioSettings::Microphone, AudioSettings::Speaker}) {
            AudioSettings::setMuted(kind, false, nullptr);
            AudioSettings::setVolume(kind, AudioSettings::kDefaultVolume, nullptr);
        }
        // The test and the panels share this one clock, so advancing it here moves the time the
        // panels work with, and nobody has to wait.
        clock = std::make_shared<ORVALITEV2::ManualPanelClock>();
        ORVALITEV2::PanelSeams seams;
        seams.clock = clock;
        // The picture has exactly the requested size, so a saved file's dimensions show which
        // rectangle was asked for, and no real screen content is needed.
        seams.grabScreen = [this](QScreen *screen, const QRect &rect) {
            grabs << qMakePair(screen, rect);
            QPixmap picture(rect.size());
            picture.fill(Qt::darkCyan);
            return picture;
        };
        // The member is read when the hook runs, not when it is installed, so a case can change
        // the answer between clicks. An empty name is what a cancelled Qt file dialog returns.
        seams.saveFileName = [this](const QString &, const QString &proposed, const QString &filter) {
            proposals << proposed;
            filters << filter;
            return chosenName;
        };
        // Answers at once, because a real modal box would block the test run.
        seams.messageBox = [](int, const QString &, const QString &, int) { return 0; };
        // Installed before the panel is made, so that the panel is built with the test's clock and
        // hooks already in place.
        scope = std::make_unique<ORVALITEV2::PanelSeams::Scope>(seams);
        panel = addLivePanel(&main);
        ASSERT_TRUE(panel);
        ASSERT_TRUE(panel->GetDisplay()->IsCreated());
    }

    void TearDown() override
    {
        // The recorder manager is a singleton that outlives the fixture, so a recording left in it
        // would carry over into later cases.
        for (const QString &key : recorded)
            ERecorderManager::Instance()->Remove(key);
        // The hooks capture this fixture, so they must be withdrawn before it is destroyed.
        scope.reset();
        LiveTest::TearDown();
    }

    // A user of those rights, logged in without the hub's own broadcast.
    void loginWith(quint64 rights)
    {
        // The id is derived from the rights, so 1055 becomes "r1055". Asking for the same rights
        // again finds that user and skips the creation.
        const QString id = QStringLiteral("r%1").arg(rights);
        if (!hub->getUserInfo(id)) {
            TySpUserInfo user(new USER_STRUCT);
            user->id = id;
            user->authority = rights;
            user->all_access = 1;
            // A failing ASSERT leaves only this helper: the test is marked as failed, but the
            // calling case runs on.
            ASSERT_TRUE(hub->addUser(user, false));
        }
        ASSERT_TRUE(hub->setLoginUser(id, false));
    }

    std::shared_ptr<ORVALITEV2::ManualPanelClock> clock;
    std::unique_ptr<ORVALITEV2::PanelSeams::Scope> scope;
    // Each grab's screen and rectangle. The rectangle is relative to that screen's own top left
    // corner, not to the desktop.
    QList<QPair<QScreen *, QRect>> grabs;
    QStringList proposals;
    QStringList filters;
    QString chosenName;
    // UUIDs of the devices with a registered recording. A case that adds one must append its key
    // here, or TearDown will not remove it.
    QStringList recorded;
    ORVALITEV2::MainPanel *main = nullptr;
    LivePanel *panel = nullptr;
};

// ---- volume popups and mute -------------------------------------------------------

TEST_F(ControlStripTest, aSecondClickClosesTheVolumePopupAndAThirdOpensANewOneWithTheCurrentVolume)
{
    struct Case {
        AudioSettings::Kind kind;
        int button;
        int leftOffset;
    } cases[] = {
        {AudioSettings::Microphone, LivePanel::kControlMicVolume, 5},
        {AudioSettings::Speaker, LivePanel::kControlSpeakerVolume, 50},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.button);
        // Asks the strip anew on each call, since the popup is deleted and made again during the
        // case and a stored plain pointer would dangle.
        const auto popup = [&] {
            return c.kind == AudioSettings::Microphone ? panel->strip()->micPopup() : panel->strip()->speakerPopup();
        };
        panel->strip()->slotClickMenuButtons(c.button);
        ASSERT_TRUE(popup());
        // A QPointer turns null when its object is destroyed, so the later check proves that the
        // popup was deleted and not merely hidden.
        QPointer<UI::QMicSpeakerDialog> first = popup();
        EXPECT_TRUE(first->isVisible());
        EXPECT_EQ(first->value(), AudioSettings::kDefaultVolume);
        EXPECT_FALSE(first->parentWidget()) << "floats above the native surface window";
        // Against the video area: left edge offset, bottom 5 pixels above the area's.
        QWidget *area = panel->surfaceContainer()->parentWidget();
        // The popup has no parent, so its geometry is in screen coordinates and the area must be
        // mapped to them too. With the area's left edge at 100, the microphone popup starts at 105
        // and the speaker popup at 150.
        const QRect areaGlobal(area->mapToGlobal(QPoint(0, 0)), area->size());
        EXPECT_EQ(first->geometry().left(), areaGlobal.left() + c.leftOffset);
        EXPECT_EQ(first->geometry().bottom(), areaGlobal.bottom() - 5);

        // The popup's value goes straight to the settings and the surface.
        if (c.kind == AudioSettings::Microphone)
            emit first->signalChangeMicValue(30);
        else
            emit first->signalChangeSpeakerValue(30);
        EXPECT_EQ(AudioSettings::volume(c.kind), 30);
        EXPECT_EQ(c.kind == AudioSettings::Microphone ? panel->GetDisplay()->GetMicVolume()
                                                      : panel->GetDisplay()->GetAudioVolume(),
                  30);

        panel->strip()->slotClickMenuButtons(c.button);
        // No events are processed between the click and this check, so the deletion has to happen
        // within the click itself.
        EXPECT_FALSE(first) << "the second click deletes the showing popup";
        EXPECT_FALSE(popup());

        panel->strip()->slotClickMenuButtons(c.button);
        ASSERT_TRUE(popup());
        // The new popup must take its value from the settings, because the dialog that sent the 30
        // no longer exists.
        EXPECT_EQ(popup()->value(), 30);

        // Esc in the popup clicks the button again, through the event loop.
        QPointer<UI::QMicSpeakerDialog> third = popup();
        // keyClick delivers the key synchronously. The popup must outlive its own key handling, so
        // the closing click is queued and runs only once the wait below processes events.
        QTest::keyClick(third.data(), Qt::Key_Escape);
        EXPECT_TRUE(third) << "queued";
        QTRY_VERIFY_WITH_TIMEOUT(!third, 2000);
        EXPECT_FALSE(popup());
    }
}

// The mute state belongs to the shared audio settings, not to a panel. A click in one panel's
// popup must therefore change the button picture and the surface of a panel in another main panel
// as well.
TEST_F(ControlStripTest, muteInOnePopupMutesEveryPanelOfBothMainPanels)
{
    ORVALITEV2::MainPanel *otherMain = nullptr;
    LivePanel *other = addLivePanel(&otherMain);
    ASSERT_TRUE(other);
    ASSERT_NE(otherMain, main);
    struct Case {
        AudioSettings::Kind kind;
        int button;
        quint32 mutedImage, plainImage;
        // A pointer to the surface's getter, so that one loop can check both kinds.
        bool (CDizezarUda::*surfaceMuted)() const;
    } cases[] = {
        {AudioSettings::Speaker, LivePanel::kControlSpeakerVolume, 12, 11, &CDizezarUda::IsAudioMute},
        {AudioSettings::Microphone, LivePanel::kControlMicVolume, 10, 9, &CDizezarUda::IsMicMute},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.button);
        panel->strip()->slotClickMenuButtons(c.button);
        UI::QMicSpeakerDialog *popup =
            c.kind == AudioSettings::Microphone ? panel->strip()->micPopup() : panel->strip()->speakerPopup();
        ASSERT_TRUE(popup && popup->muteButton());
        popup->muteButton()->click();
        // Queued from the popup.
        QTRY_VERIFY_WITH_TIMEOUT(AudioSettings::isMuted(c.kind), 2000);
        for (LivePanel *p : {panel, other}) {
            EXPECT_EQ(imageOf(p, c.button), c.mutedImage);
            // The outer parentheses are required, because a function call binds tighter than the
            // ->* operator.
            EXPECT_TRUE((p->GetDisplay()->*c.surfaceMuted)());
        }
        // The mute click leaves the popup open, so the same dialog can be clicked again to take
        // the mute back.
        popup->muteButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(!AudioSettings::isMuted(c.kind), 2000);
        for (LivePanel *p : {panel, other}) {
            EXPECT_EQ(imageOf(p, c.button), c.plainImage);
            EXPECT_FALSE((p->GetDisplay()->*c.surfaceMuted)());
        }
        panel->strip()->slotClickMenuButtons(c.button);
    }
}

// ---- pages ---------------------------------------------------------------------------

TEST_F(ControlStripTest, turningToPage2StopsTheFirstPageUnlessAnotherPanelShowsItAndStartsTheSecond)
{
    ORVALITEV2::MainPanel *otherMain = nullptr;
    LivePanel *other = addLivePanel(&otherMain);
    ASSERT_TRUE(other);
    const TySpDeviceInfo recorder = addRecorder(32);
    const QList<TySpDeviceInfo> channels = recorder->GetChildren();
    ASSERT_EQ(channels.size(), 32);
    panel->setLayoutById(kLayout4x4);
    ASSERT_EQ(panel->GetDisplay()->GetViewCount(), 16);
    for (int v = 0; v < 32; ++v) {
        // A copy is passed, so the loop counter stays untouched whatever the call does with its
        // argument.
        int at = v;
        ASSERT_TRUE(panel->connectChannel(at, channels[v], true));
    }
    // The other main panel shows channel 3 on its first page.
    int at = 0;
    ASSERT_TRUE(other->connectChannel(at, channels[3], true));
    // Comes after all the binding, so that the plug-in calls read below are those of the page
    // turn.
    reset();

    panel->strip()->slotClickMenuButtons(9);

    // The navigator counts pages from 0 and the surface from 1, so the second page is 1 here and 2
    // on the next line.
    EXPECT_EQ(panel->strip()->pageNavigator()->currentPage(), 1);
    EXPECT_EQ(panel->GetDisplay()->GetCurPage(), 2);
    QMap<qint64, QList<qint64>> byChannel;
    for (const QList<qint64> &v : values("PDILIVE_SetChannel")) {
        ASSERT_GE(v.size(), 4);
        // Keyed by the channel number in the first argument, where a later call for a channel
        // replaces an earlier one. The size check below therefore counts distinct channels.
        byChannel[v[0]] = v;
    }
    ASSERT_EQ(byChannel.size(), 32) << "one call per bound view";
    for (int ch = 0; ch < 32; ++ch) {
        SCOPED_TRACE(ch);
        // Page two holds channels 16 to 31, which must be switched on. Of the first page only
        // channel 3 stays on, because the other panel still shows it; channel 0, for example, gets
        // 0.
        const bool on = ch >= 16 || ch == 3;
        EXPECT_EQ(byChannel[ch][1], on ? 1 : 0);
        if (!on)
            EXPECT_EQ(byChannel[ch].mid(2), (QList<qint64>{1, 1})) << "16 views a page: the wide flag";
    }

    // Back past the first page wraps to the last one.
    panel->strip()->slotClickMenuButtons(7);
    // From index 1 the first click reaches index 0, and this second one wraps to pageCount() - 1,
    // which the surface reports as pageCount().
    panel->strip()->slotClickMenuButtons(7);
    EXPECT_EQ(panel->strip()->pageNavigator()->currentPage(), panel->strip()->pageNavigator()->pageCount() - 1);
    EXPECT_EQ(panel->GetDisplay()->GetCurPage(), panel->strip()->pageNavigator()->pageCount());
}

// ---- rights --------------------------------------------------------------------------

TEST_F(ControlStripTest, atLoginOnlyAUserWithTheLiveRightOrFullRightsKeepsThePanel)
{
    struct Case {
        quint64 rights;
        bool keeps;
        bool snapshot;
    } cases[] = {
        {8191, true, true},
        {1055, true, true},  // 0x41F: live, PTZ, audio, snapshot and more
        {0x1, true, false},
        {0x2, false, false}, // PTZ only
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rights);
        // Each case needs its own panel, since a login without the needed rights destroys it.
        LivePanel *live = addLivePanel();
        ASSERT_TRUE(live);
        QPointer<LivePanel> guard(live);
        QSignalSpy closing(live, &LivePanel::signalChangeLiveClose);
        loginWith(c.rights);

        // The login above was silent, so the status signal is sent by hand to make the panel check
        // the new user's rights.
        emit hub->ChangeLogginStatus(true);
        QTRY_COMPARE_WITH_TIMEOUT(closing.count(), c.keeps ? 0 : 1, 2000);
        // Objects given to deleteLater() are not reliably destroyed by plain event processing, so
        // the deferred deletions are delivered explicitly before the guard is read.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        EXPECT_EQ(bool(guard), c.keeps);
        if (guard)
            EXPECT_EQ(guard->strip()->button(LivePanel::kControlSnapshot)->isVisibleTo(guard), c.snapshot);
        // Removes a panel that was kept, so that it does not react to the next case's login. For a
        // closed panel the guard is null, and deleting null does nothing.
        delete guard.data();
    }
}

// The panel is still handed out when it is requested and goes away only once events run. By then
// the tab widget can receive the close signal and put a status panel in its place.
TEST_F(ControlStripTest, aPanelMadeForAUserWithoutTheLiveRightClosesAndTheTabWidgetGetsItsReplacement)
{
    loginWith(0x80 | 0x2); // status and PTZ, no live
    ORVALITEV2::MainPanel *owner = window->openDetachedPanel();
    ASSERT_TRUE(owner && owner->tabWidget());
    QPointer<ORVALITEV2::DispPanel> made = owner->tabWidget()->addDispPanel(TabWidget::KindLiveRequest);
    ASSERT_TRUE(made);

    QTRY_VERIFY_WITH_TIMEOUT(!made, 2000);
    const auto left = owner->tabWidget()->getDispPanelList();
    ASSERT_EQ(left.size(), 1) << "the close signal reached the tab widget";
    EXPECT_EQ(left.first()->getPanelKind(), TabWidget::KindStatus);
}

// ---- view status refresh -------------------------------------------------------------

TEST_F(ControlStripTest, theViewStatusFollowsTheRecentEventBitsAndTheEmergencyRecordings)
{
    // Each preset differs from the expected state where the refresh must change it, and equals it
    // where the state must stay. Type 6 holds the bits of 2 and 4 together, yet gives state 2 and
    // not the 3 of motion alone. A recording gives 4 only without a recent event: with type 4 the
    // preset 2 stays.
    struct Case {
        const char *name;
        int eventType;  // recorded for the device just now; -1 none
        bool recording;
        int preset;
        int expected;
    } cases[] = {
        {"no event", -1, false, 3, 1},
        {"no event while recording", -1, true, 1, 4},
        {"motion", 2, false, 1, 3},
        {"alarm bits", 6, false, 1, 2},
        {"bits 4 leave the state", 4, false, 3, 3},
        {"bits 4 leave it while recording too", 4, true, 2, 2},
    };
    QDeviceEventManager *events = QDeviceEventManager::instance();
    // Events are stamped from the panels' clock, not the system's, so their age is exactly zero at
    // the first refresh.
    const qint64 nowMs = clock->nowMs();
    DEVSTATUS_TIME now;
    now.seconds = nowMs / 1000;
    // The remainder lies between 0 and 999 and so fits the 16-bit field: 5123 ms splits into 5
    // seconds and 123 milliseconds.
    now.milliseconds = quint16(nowMs % 1000);
    CDizezarUda *surface = panel->GetDisplay();
    for (int i = 0; i < int(std::size(cases)); ++i) {
        const Case &c = cases[i];
        const TySpDeviceInfo camera = addCamera(QString::fromLatin1(c.name));
        int at = i;
        ASSERT_TRUE(panel->connectChannel(at, camera, true));
        if (c.eventType >= 0)
            events->SetRecentEvent(camera->GetUuid(), c.eventType, &now, 1);
        if (c.recording) {
            ERecorderManager::Instance()->Add(camera->GetUuid(), std::make_shared<HeldRecording>(camera->GetUuid()));
            recorded << camera->GetUuid();
        }
        // Set after the connection, so that nothing done while connecting can overwrite the
        // starting state.
        surface->SetEventState(i, c.preset);
    }

    panel->slotEventTimer();

    for (int i = 0; i < int(std::size(cases)); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(surface->GetEventState(i), cases[i].expected);
        // The recording mark is independent of the event state: the last case stays in state 2 and
        // must still carry the mark.
        EXPECT_EQ(surface->IsEnableERecord(i), cases[i].recording);
    }

    // Past the recent window the events no longer count.
    clock->advance(events->GetRecentWindow());
    panel->slotEventTimer();
    EXPECT_EQ(surface->GetEventState(2), 1);
}

// A camera's disconnect mark follows its own status, a channel's follows its recorder's. Video
// loss is marked only when the recorder is connected and the channel is not: recorder 0 with
// channel 1 gives a disconnect, recorder 1 with channel 0 gives a loss.
TEST_F(ControlStripTest, connectionMarksComeFromTheRecordAndItsRecorder)
{
    // The hub's own records, which the refresh reads.
    const TySpDeviceInfo camera = hub->getDeviceInfo(addCamera()->GetUuid());
    const TySpDeviceInfo recorder = hub->getDeviceInfo(addRecorder(2)->GetUuid());
    ASSERT_TRUE(camera && recorder);
    const TySpDeviceInfo channel = hub->getDeviceInfo(recorder->GetChildren().first()->GetUuid());
    ASSERT_TRUE(channel);
    int at = 0;
    ASSERT_TRUE(panel->connectChannel(at, camera, true));
    at = 1;
    ASSERT_TRUE(panel->connectChannel(at, channel, true));
    struct Case {
        int cameraConnected, recorderConnected, channelConnected;
        bool cameraDisconnect, channelDisconnect, channelLoss;
    } cases[] = {
        {0, 0, 1, true, true, false},
        {1, 1, 0, false, false, true},
        {1, 1, 1, false, false, false},
    };
    CDizezarUda *surface = panel->GetDisplay();
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.cameraConnected << c.recorderConnected << c.channelConnected);
        camera->SetConnectStatus(c.cameraConnected);
        recorder->SetConnectStatus(c.recorderConnected);
        channel->SetConnectStatus(c.channelConnected);
        // Cleared in each round, so that a mark seen afterwards was set by this refresh.
        surface->SetDrawVideoLoss(1, false);

        panel->slotEventTimer();

        EXPECT_EQ(surface->IsDrawDisconnect(0), c.cameraDisconnect);
        EXPECT_EQ(surface->IsDrawDisconnect(1), c.channelDisconnect);
        EXPECT_EQ(surface->IsDrawVideoLoss(1), c.channelLoss);
    }
}

// ---- layout sequence -----------------------------------------------------------------

namespace {

// A sequence of layouts named prefix 1 .. count, each shown for dwell seconds.
FAVORITE_STRUCT layoutSequence(const QString &name, const QString &prefix, int count, int dwell)
{
    FAVORITE_STRUCT sequence;
    sequence.type = QStringLiteral("Live_Layout_Seq");
    sequence.favorite_name = name;
    for (int i = 0; i < count; ++i) {
        TySpFavoriteInfo step(new FAVORITE_STRUCT);
        // Item keys start at 0 and names at 1, so the item under key 0 is called "step 1".
        step->layout.name = QStringLiteral("%1 %2").arg(prefix).arg(i + 1);
        step->layout.numberOfView = 4;
        step->layout.rowCount = 2;
        step->layout.colCount = 2;
        // The rectangles are fractions of the whole area, four equal quarters in row order.
        step->layout.views = {{0, QRectF(0, 0, 0.5, 0.5)}, {1, QRectF(0.5, 0, 0.5, 0.5)},
                              {2, QRectF(0, 0.5, 0.5, 0.5)}, {3, QRectF(0.5, 0.5, 0.5, 0.5)}};
        step->layout.dwellTime = dwell;
        sequence.sequence_items.insert(i, step);
    }
    return sequence;
}

} // namespace

TEST_F(ControlStripTest, aSequenceOfThreeEntriesStepsEveryDwellOnThePanelClockAndWraps)
{
    const struct {
        const char *name;
        // Seconds another sequence ran before this one started over it; 0: none.
        int runningBeforeSecs;
    } cases[] = {
        {"a start on an idle panel", 0},
        // The earlier sequence's step time must not count for the new first entry.
        {"a start over a running sequence past its dwell", 8},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.runningBeforeSecs > 0) {
            panel->runLayoutSequence(layoutSequence(QStringLiteral("Other"), QStringLiteral("other"), 2, 5));
            panel->slotSeqlayoutTimer();
            ASSERT_EQ(panel->currentLayoutItem().Name, QStringLiteral("other 1"));
            // The clock jumps 8 seconds without a tick, past the 5-second dwell, so the old
            // sequence has a step overdue when the new one replaces it.
            clock->advance(c.runningBeforeSecs * 1000);
        }
        panel->runLayoutSequence(layoutSequence(QStringLiteral("Rounds"), QStringLiteral("step"), 3, 5));
        ASSERT_TRUE(panel->layoutSequence()->isRunning());

        QStringList shown;  // "tick:name" at every change
        QString last;
        // Step 1 appears at the first tick and is due 5 seconds later, which gives changes at
        // ticks 6 and 11. The sixteenth tick is the first that can show the wrap to step 1.
        for (int tick = 1; tick <= 16; ++tick) {
            clock->advance(1000);
            panel->slotSeqlayoutTimer();
            const QString name = panel->currentLayoutItem().Name;
            // The last name starts empty, so the first tick records whatever is shown, and a
            // layout left over from the earlier sequence would appear in the list.
            if (name != last)
                shown << QStringLiteral("%1:%2").arg(tick).arg(name);
            last = name;
        }
        EXPECT_EQ(shown, (QStringList{"1:step 1", "6:step 2", "11:step 3", "16:step 1"}));

        panel->layoutSequence()->suspend();
        // Six seconds exceed the dwell of 5, so a sequence that was not suspended would have moved
        // on.
        for (int tick = 0; tick < 6; ++tick) {
            clock->advance(1000);
            panel->slotSeqlayoutTimer();
        }
        EXPECT_EQ(panel->currentLayoutItem().Name, QStringLiteral("step 1")) << "paused";

        // Resumed first, so that the button acts on a sequence that is under way. Stopping it also
        // leaves the panel idle for the next case.
        panel->layoutSequence()->resume();
        panel->strip()->slotClickMenuButtons(LivePanel::kControlDisconnectAll);
        EXPECT_FALSE(panel->layoutSequence()->isRunning());
    }
}

// ---- strip buttons -------------------------------------------------------------------

TEST_F(ControlStripTest, theEventSpotButtonTogglesTheSelectedView)
{
    panel->GetDisplay()->SetSelect(5);
    panel->strip()->slotClickMenuButtons(LivePanel::kControlEventSpot);
    EXPECT_TRUE(panel->eventSpots()->isEventSpot(5));
    EXPECT_TRUE(panel->GetDisplay()->IsEnableEventChannel(5));
    panel->strip()->slotClickMenuButtons(LivePanel::kControlEventSpot);
    EXPECT_FALSE(panel->eventSpots()->isEventSpot(5));
}

// The proposed name comes from the panels' clock in local time, down to the second, and ends in
// .bmp. The format written follows the extension of the name chosen; a name without an extension,
// or an empty one, saves nothing.
TEST_F(ControlStripTest, theSnapshotButtonSavesTheScreenUnderTheVideoAreaUnderTheChosenName)
{
    const QString folder = orvtest::makeTempDir(QStringLiteral("strip"));
    hub->m_preference.snapshot_path = folder;
    clock->setNow(QDateTime(QDate(2024, 1, 31), QTime(23, 59, 59), Qt::LocalTime).toMSecsSinceEpoch());
    struct Case {
        QString chosen;
        const char *format;  // what the saved file must be; null: nothing saved
    } cases[] = {
        {folder + "/area.png", "png"},
        {folder + "/area.jpg", "jpg"},
        {folder + "/noextension", nullptr},
        {QString(), nullptr},
    };
    QWidget *area = panel->surfaceContainer();
    ASSERT_TRUE(area);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.chosen.toStdString());
        // Emptied for each case, so that entry 0 belongs to this click. The filters keep growing,
        // which is why their last entry is checked.
        grabs.clear();
        proposals.clear();
        chosenName = c.chosen;

        panel->strip()->slotClickMenuButtons(LivePanel::kControlSnapshot);

        ASSERT_EQ(grabs.size(), 1);
        const QRect global(area->mapToGlobal(QPoint(0, 0)), area->size());
        EXPECT_EQ(grabs[0].first, QGuiApplication::screenAt(global.center())) << "the screen showing the area";
        // Desktop coordinates become screen coordinates: on a screen that begins at x 1920, an
        // area at x 2000 is grabbed from x 80.
        EXPECT_EQ(grabs[0].second, global.translated(-grabs[0].first->geometry().topLeft()));
        ASSERT_EQ(proposals.size(), 1);
        EXPECT_EQ(proposals[0], folder + "/20240131_235959.bmp");
        EXPECT_EQ(filters.last(), QStringLiteral("BMP Files (*.bmp);;JPG Files (*.jpg);;All Files (*)"));
        if (c.format) {
            QImage saved;
            ASSERT_TRUE(saved.load(c.chosen, c.format));
            EXPECT_EQ(saved.size(), area->size());
        }
    }
    EXPECT_FALSE(QFile::exists(folder + "/noextension"));
}

// ---- the side panel follows the selection ------------------------------------------

TEST_F(ControlStripTest, selectingAChannelViewSelectsItsRecorderInTheDeviceTree)
{
    const TySpDeviceInfo recorder = addRecorder(2);
    const TySpDeviceInfo channel = recorder->GetChildren().last();
    int at = 3;
    ASSERT_TRUE(panel->connectChannel(at, channel, true));
    // The camera's row goes in ahead of the recorder's, so the right row has to be found by its
    // device and not by being first or alone.
    const TySpDeviceInfo camera = addCamera();
    UI::VkDeviceTreeView *tree = main->getSidePanel()->getDeviceTreeView();
    ASSERT_TRUE(tree && tree->selectionModel());
    // The tree's top-level rows carry their records and keys.
    for (const TySpDeviceInfo &device : {camera, recorder}) {
        auto *row = new QStandardItem(device->GetDeviceName(true));
        // The roles count from Qt::UserRole, which is 256. This one stores a plain pointer that
        // does not keep the record alive; the test's own variables do that.
        row->setData(QVariant::fromValue(device.data()), 258);
        row->setData(device->GetUuid(), 260);
        // The model takes ownership of the row, so the test does not delete it.
        tree->itemModel()->appendRow(row);
    }
    // Starts from an empty selection, so the single row found later was selected by the slot. The
    // channel has no row here, and its recorder's row stands for it.
    tree->selectionModel()->clearSelection();

    panel->slotChangeSelectChannel(3);

    const QModelIndexList rows = tree->selectionModel()->selectedRows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.first().data().toString(), recorder->GetDeviceName(true));
}

// ---- full screen ------------------------------------------------------------------------

TEST_F(ControlStripTest, theFullscreenButtonGivesTheGridTheWholeAreaAndEscWithHiddenControlsLeaves)
{
    QWidget *container = panel->surfaceContainer();
    QWidget *area = container->parentWidget();
    ASSERT_TRUE(area);
    QCoreApplication::processEvents();
    // Normal mode: the container ends 2 pixels before the area's right edge,
    // and starts 2 pixels in while the side panel shows.
    const int left = main->isSideMenuShown() ? 2 : 0;
    // With an area 800 wide, the container is 796 wide from x 2 while the side panel shows, and
    // 798 wide from x 0 otherwise.
    QTRY_COMPARE_WITH_TIMEOUT(container->geometry(),
                              QRect(left, 0, area->width() - 2 - left, area->height()), 2000);

    panel->strip()->slotClickMenuButtons(LivePanel::kControlFullscreen);
    // The window system may apply the state change late, so the state and the new geometry are
    // waited for.
    QTRY_VERIFY_WITH_TIMEOUT(panel->window()->isFullScreen(), 2000);
    QTRY_COMPARE_WITH_TIMEOUT(container->geometry(), QRect(QPoint(0, 0), area->size()), 2000);

    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    panel->setControlsHidden(false);
    panel->slotKeyPress(&escape);
    // Lets any queued reaction to the key run, so that the check below would also notice a delayed
    // exit from full screen.
    QCoreApplication::processEvents();
    EXPECT_TRUE(panel->window()->isFullScreen()) << "the grid's Esc leaves only while the controls are hidden";

    panel->setControlsHidden(true);
    // Visibility is asked relative to the panel, so the answer does not depend on whether the
    // panel's own window is showing.
    EXPECT_FALSE(panel->strip()->widget()->isVisibleTo(panel));
    EXPECT_FALSE(panel->strip()->pageNavigator()->isVisibleTo(panel));
    panel->slotKeyPress(&escape);
    QTRY_VERIFY_WITH_TIMEOUT(!panel->window()->isFullScreen(), 2000);
}
