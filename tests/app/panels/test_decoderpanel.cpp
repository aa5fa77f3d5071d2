// The decoder tab in the started main window: built by the tab widget,
// closed through the event loop for a user without the live right, its
// strip and overlay buttons by rights, the preference reaction, and its
// commands through the shell's decoder dialogs and a decoder session of
// the recording plug-in.
#include "decoder/decoderfixture.h"
#include "panelhost.h"

#include <pditestdecodercontrol.h>
#include <sessionfixture.h>

#include <panels/decoderpanel.h>
#include <session/pdimanageregistry.h>
#include <shell/decoderdialogs.h>
#include <widgets/ivorabutton.h>
#include <widgets/ivoracombobox.h>
#include <widgets/vkmenu.h>

#include <QLibrary>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QSignalSpy>
#include <QtEndian>

using ORVALITEV2::ControlStripController;
using ORVALITEV2::DecoderPanel;

namespace {

using decodertest::kDecoderKind;
using decodertest::showPicture;

// Adds only a monitor factory to the shared decoder fixture. The tests below use the factory's
// numbers directly: 16 channels give the dialog's 16 entries and the menu sizes up to 4x4, and
// channel 2 comes back in the values sent.
class DecoderPanelTest : public decodertest::DecoderTabTest
{
protected:
    // A monitor of a 16-channel decoder with a session, registered in the
    // main window's hub.
    TySpDeviceInfo addMonitor()
    {
        // The session has to start first, because the monitor below carries its manageId. An empty
        // pointer tells the caller that the session or the hub registration failed, so callers
        // assert the result before using it.
        if (!startDecoderSession())
            return {};
        TySpDeviceInfo monitor(new DEVICE_INFO);
        monitor->SetDeviceType(ORVALITEV2::kMonitorDeviceType);
        monitor->SetDeviceName(QStringLiteral("Monitor 3"));
        monitor->SetDeviceMaxChannel(16);
        monitor->SetDeviceChannel(2);
        monitor->SetManageID(manageId);
        return hub()->addDevice(monitor, false, false) ? monitor : TySpDeviceInfo();
    }
};

// Runs one login per rights mask. The cases pin two bits: without 0x1 the tab closes, and 0x10
// decides the snapshot button. 8191 has both bits set, so it shows that mic and speaker stay
// hidden even for a user with many rights.
TEST_F(DecoderPanelTest, RightsKeepOrCloseTheTabAndHideMicAndAudio)
{
    const struct {
        quint64 rights;
        bool kept;
        bool snapshot;
    } cases[] = {
        {0x1 | 0x10, true, true},
        {8191, true, true},
        {0x1, true, false},
        {0x2, false, false},
    };
    for (const auto &c : cases) {
        ASSERT_TRUE(login(c.rights));
        // The panel may be destroyed while events run, so a guarded pointer is used. It turns null
        // on destruction, and the check after settle() reads exactly that.
        QPointer<DecoderPanel> panel = addDecoder();
        ASSERT_TRUE(panel) << c.rights;
        // The spy starts after construction and is still empty before settle(). The single signal
        // expected later for 0x2 therefore comes from the event loop, not from the code that
        // created the tab.
        QSignalSpy closing(panel.data(), &DecoderPanel::signalChangeLiveClose);
        // The creator still holds the panel when construction ends.
        EXPECT_EQ(tabs(0)->indexOf(panel), 0) << c.rights;
        EXPECT_TRUE(closing.isEmpty()) << c.rights;
        settle();
        // What the event loop does once control returns to it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(bool(panel), c.kept) << c.rights;
        if (!c.kept) {
            EXPECT_EQ(closing.size(), 1) << c.rights;
            for (ORVALITEV2::DispPanel *left : tabs(0)->getDispPanelList())
                EXPECT_FALSE(qobject_cast<DecoderPanel *>(left)) << "the tab went with it";
            continue;
        }
        EXPECT_EQ(panel->getPanelKind(), kDecoderKind);
        // isHidden() reads the button's own hidden flag, so the result does not depend on whether
        // the window or the strip around it is on screen.
        EXPECT_TRUE(panel->strip()->button(ControlStripController::kMicVolume)->isHidden()) << c.rights;
        EXPECT_TRUE(panel->strip()->button(ControlStripController::kSpeakerVolume)->isHidden()) << c.rights;
        EXPECT_EQ(!panel->strip()->button(ControlStripController::kSnapshot)->isHidden(), c.snapshot) << c.rights;
        CDizezarUda *surface = panel->GetDisplay();
        ASSERT_TRUE(surface && surface->IsCreated());
        // These views have no device bound. The two overlay buttons are expected off on each
        // sampled view for the kept masks, 8191 included.
        for (int view : {0, 31, 63}) {
            EXPECT_FALSE(surface->IsShowControlBtn(view, 7)) << view;
            EXPECT_FALSE(surface->IsShowControlBtn(view, 8)) << view;
        }
        // A kept panel is removed by hand so that the next round's panel can again be found at tab
        // index 0.
        delete panel.data();
        settle();
    }
}

// Checks the widget structure right after the build, then the two switches that act on the strip
// from outside: hiding the controls and disabling the layout button.
TEST_F(DecoderPanelTest, BuildsItsStripAroundTheSurface)
{
    ASSERT_TRUE(login(8191));
    DecoderPanel *panel = addDecoder();
    ASSERT_TRUE(panel);
    settle();
    EXPECT_EQ(panel->currentLayoutCode(), DecoderPanel::kDecoderLayout);
    ASSERT_TRUE(panel->displayArea() && panel->strip()->widget() && panel->strip()->pageNavigator());
    EXPECT_EQ(panel->displayArea()->objectName(), QStringLiteral("live panel"));
    EXPECT_EQ(panel->strip()->widget()->objectName(), QStringLiteral("live controls"));
    ASSERT_TRUE(panel->surfaceContainer());
    EXPECT_EQ(panel->surfaceContainer()->parentWidget(), panel->displayArea());
    EXPECT_TRUE(panel->sequenceTimer() && panel->sequenceTimer()->isActive());
    // Walks the ids as one unbroken range from kSnapshot up to, but not including, kButtonCount.
    // An id added inside that range without a button fails here.
    for (int id = ControlStripController::kSnapshot; id < ControlStripController::kButtonCount; ++id)
        EXPECT_TRUE(panel->strip()->button(id)) << id;
    // Each strip button reaches clicked(id).
    QSignalSpy clicked(panel, &DecoderPanel::clicked);
    panel->strip()->button(ControlStripController::kFullscreen)->click();
    panel->strip()->button(ControlStripController::kDisconnectAll)->click();
    // Asserted rather than expected, because the next line reads the second emission. Its first
    // argument must be the id of the button clicked last.
    ASSERT_EQ(clicked.size(), 2);
    EXPECT_EQ(clicked.at(1).at(0).toInt(), int(ControlStripController::kDisconnectAll));

    panel->setControlsHidden(true);
    EXPECT_TRUE(panel->strip()->widget()->isHidden());
    EXPECT_TRUE(panel->areControlsHidden());
    panel->setControlsHidden(false);
    panel->setLayoutButtonEnabled(false);
    EXPECT_FALSE(panel->strip()->button(ControlStripController::kLayout)->isEnabled());
}

// Binds one monitor to three views, so the reaction has to work per view and not per device: the
// same device yields three stop calls.
TEST_F(DecoderPanelTest, APreferenceChangeTurnsMicAndAudioOffOnEveryBoundView)
{
    ASSERT_TRUE(login(8191));
    DecoderPanel *panel = addDecoder();
    ASSERT_TRUE(panel);
    const TySpDeviceInfo monitor = addMonitor();
    ASSERT_TRUE(monitor);
    CDizezarUda *surface = panel->GetDisplay();
    for (int view : {0, 9, 40}) {
        panel->setViewDeviceKey(view, monitor->GetUuid());
        // Both switches are turned on first. Otherwise the false results after the signal would
        // hold even if the panel ignored it.
        surface->SetEnableMic(view, true);
        surface->SetEnableAudio(view, true);
    }
    emit hub()->signalPreferenceChange();
    settle();
    for (int view : {0, 9, 40}) {
        EXPECT_FALSE(surface->IsEnableMic(view)) << view;
        EXPECT_FALSE(surface->IsEnableAudio(view)) << view;
    }
    // The recorder keeps calls over the whole test, so exactly three also means that binding the
    // views and enabling mic and audio above sent none of their own.
    EXPECT_EQ(peer->Calls("PDILIVE_EnableAudioTwoWay").size(), 3) << "two-way audio stopped on each";
}

// Goes through the three outcomes in order: question declined, dialog cancelled, dialog accepted.
// The recorder is not reset between them, so the single call found at the end must come from the
// accepted round.
TEST_F(DecoderPanelTest, AssignmentRunsTheShellsDialogAfterYes)
{
    ASSERT_TRUE(login(8191));
    DecoderPanel *panel = addDecoder();
    ASSERT_TRUE(panel);
    const TySpDeviceInfo monitor = addMonitor();
    ASSERT_TRUE(monitor);
    panel->setViewDeviceKey(4, monitor->GetUuid());
    QList<TySpDeviceInfo> cameras;
    for (int i = 0; i < 4; ++i)
        cameras << addCamera(QStringLiteral("Camera %1").arg(i + 1));

    // "No": no dialog, nothing sent.
    messageAnswer = 0;
    panel->assignChannels(4, cameras);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages.last().text, QStringLiteral("Are you sure you want to channel assign?"));
    EXPECT_EQ(messages.last().kind, 4);
    EXPECT_TRUE(modals.isEmpty());

    // "Yes", then the dialog cancelled.
    messageAnswer = 1;
    // No modalAnswer is set yet, so the dialog opens and ends as cancelled. That is why one modal
    // is recorded but no channel configuration.
    panel->assignChannels(4, cameras);
    ASSERT_EQ(modals.size(), 1);
    EXPECT_TRUE(peer->Calls("PDILIVE_SetChannelConfig").isEmpty());

    // "Yes" and channel 15 chosen in the dialog.
    int offered = -1;
    // Stands in for the user while the dialog is open. Returning 0 cancels, which also covers a
    // dialog of another type; returning 1 accepts. If the handler never reaches the channel box,
    // offered stays -1 and the check for 16 fails.
    modalAnswer = [&](QDialog *dialog) {
        auto *assign = qobject_cast<DecoderChannelAssignDlg *>(dialog);
        if (!assign)
            return 0;
        offered = assign->channelBox()->items().size();
        // The box index is zero-based, so 14 picks channel 15.
        assign->channelBox()->setCurrentIndex(14);
        return 1;
    };
    panel->assignChannels(4, cameras);
    EXPECT_EQ(offered, 16);
    const QList<PDITestCall> sent = peer->Calls("PDILIVE_SetChannelConfig");
    // Four cameras were passed, yet one call is expected for the single channel chosen. Its third
    // value is 2, as set in addMonitor().
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent.last().values.at(2), 2) << "output: the monitor's channel";
}

// Triggers one action from each of three menus and compares the raw values the plug-in received.
// The target is the view selected on the surface, so selecting view 1 must precede the triggers.
TEST_F(DecoderPanelTest, MenuCommandsGoToTheSelectedViewsDecoder)
{
    ASSERT_TRUE(login(8191));
    DecoderPanel *panel = addDecoder();
    ASSERT_TRUE(panel);
    const TySpDeviceInfo monitor = addMonitor();
    ASSERT_TRUE(monitor);
    panel->setViewDeviceKey(1, monitor->GetUuid());
    panel->GetDisplay()->SetSelect(1);

    panel->buildLayoutMenus(monitor->GetDeviceMaxChannel());
    const QList<ORVALITEV2::PanelMenuEntry> entries = ORVALITEV2::menuEntries(panel->layoutSettingMenu());
    QStringList sizes;
    for (const auto &e : entries)
        sizes << e.text;
    EXPECT_EQ(sizes, (QStringList{"1x1", "2x2", "3x3", "4x4"}));
    // Points into the local entries list, which has to stay alive and unchanged until the action
    // has been triggered.
    const ORVALITEV2::PanelMenuEntry *last3x3 = &entries.at(2).children.last();
    EXPECT_EQ(last3x3->text, QStringLiteral("16"));
    last3x3->action->trigger();
    panel->audioOutputAction(15)->trigger();
    panel->alarmOutputAction(0)->trigger();

    QList<QList<qint64>> division;
    for (const PDITestCall &c : peer->Calls("PDILIVE_SetDivisionControl"))
        division << c.values;
    // The calls are kept in trigger order: layout, audio, alarm. The checks by index below depend
    // on it.
    ASSERT_EQ(division.size(), 3);
    // The nine values after -2 fill the 3x3 grid. With 16 channels counted from 0, the first nine
    // are 0 to 8, so the last entry sends 9 to 15 and pads the two cells left over with 0.
    EXPECT_EQ(division[0], (QList<qint64>{1, 0, 0, -1, -1, 0, -2, 9, 10, 11, 12, 13, 14, 15, 0, 0}));
    // The index given to audioOutputAction() arrives unchanged as the last value, here 15. The
    // alarm call below does the same with 0.
    EXPECT_EQ(division[1], (QList<qint64>{8, 1, 0, 1, 0, 0, -2, 15}));
    EXPECT_EQ(division[2], (QList<qint64>{16, 0, 0, 0, 1, 3, -2, 0}));

    // A free selected view sends nothing.
    panel->GetDisplay()->SetSelect(2);
    panel->audioOutputAction(3)->trigger();
    EXPECT_EQ(peer->Calls("PDILIVE_SetDivisionControl").size(), 3);
}

// Flattens one menu level into strings for comparison: a separator becomes "-", and a checked
// entry gets a trailing star, as in "Out 2*". Submenus are not followed, so callers pass their
// children separately.
QStringList texts(const QList<ORVALITEV2::PanelMenuEntry> &entries)
{
    QStringList out;
    for (const auto &e : entries)
        out << (e.separator ? QStringLiteral("-") : e.text) + (e.checked ? QStringLiteral("*") : QString());
    return out;
}

// Follows one view through its menu states: bound without a picture, bound with a picture, free,
// free in full screen, and disconnected. The round is repeated for two rights masks that differ in
// the Snapshot entry.
TEST_F(DecoderPanelTest, ViewMenuOffersTheDecodersOutputsFromItsState)
{
    const TySpDeviceInfo monitor = addMonitor();
    ASSERT_TRUE(monitor);
    // The monitor's decoder, with three monitors and two alarm outputs; its
    // state plays channel 2's audio with the alarm output on.
    TySpDeviceInfo decoder(new DEVICE_INFO);
    decoder->SetDeviceType(ORVALITEV2::kDecoderDeviceType);
    decoder->SetManageID(manageId);
    ASSERT_TRUE(hub()->addDevice(decoder, false, false));
    QList<TySpDeviceInfo> children;
    for (int i = 0; i < 3; ++i) {
        TySpDeviceInfo child(new DEVICE_INFO);
        child->SetDeviceType(ORVALITEV2::kMonitorDeviceType);
        child->SetDeviceName(QStringLiteral("Out %1").arg(i + 1));
        children << child;
    }
    // The bound monitor is not among these children. The "Out 1" to "Out 3" names expected in the
    // submenus therefore show that the menu goes from the monitor to its parent and lists that
    // decoder's children.
    decoder->SetChildren(children);
    monitor->SetParentUuid(decoder->GetUuid());
    // Loading the plug-in by path gives access to its test setters. They change state inside the
    // library, which the decoder session then reports to the menu.
    QLibrary control(orvtest::binDir() + "/pditest.pdi");
    ASSERT_TRUE(control.load());
    auto setState = reinterpret_cast<PFN_PDITEST_SetDecoderState>(control.resolve("PDITEST_SetDecoderState"));
    auto setAlarms = reinterpret_cast<PFN_PDITEST_SetAlarmCount>(control.resolve("PDITEST_SetAlarmCount"));
    ASSERT_TRUE(setState && setAlarms);
    // The buffer has the full size of the state and starts zeroed, so only the two bytes set below
    // differ from zero.
    QByteArray state(int(DECODER_STATE::kBytes), '\0');
    state[19252] = 1;
    state[19254] = 1;
    setState(state);
    setAlarms(4, 2);

    const QStringList withVideo = {"Layout Setting", "Audio Output", "Alarm Output", "Load File", "-",
                                   "Snapshot", "Image Rotation", "Digital Zoom", "-", "Aspect Ratio",
                                   "Open device web page", "-", "Disconnect"};
    QStringList withoutSnapshot = withVideo;
    withoutSnapshot.removeAll("Snapshot");
    const struct {
        quint64 rights;
        QStringList expected;
    } cases[] = {{8191, withVideo}, {0x1, withoutSnapshot}};
    for (const auto &c : cases) {
        ASSERT_TRUE(login(c.rights));
        QPointer<DecoderPanel> panel = addDecoder();
        ASSERT_TRUE(panel);
        CDizezarUda *surface = panel->GetDisplay();
        panel->setViewDeviceKey(1, monitor->GetUuid());
        surface->SetSelect(1);
        // Local and global positions differ on purpose. The menu is later expected at 50,60, so
        // using the local 5,5 would be noticed.
        QMouseEvent click(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(50, 60), Qt::RightButton,
                          Qt::RightButton, Qt::NoModifier);
        menus.clear();
        panel->slotContextMenu(&click);
        ASSERT_EQ(menus.size(), 1);
        EXPECT_EQ(texts(menus.last()), QStringList{"Disconnect"}) << "no video yet";

        showPicture(surface, 1);
        panel->slotContextMenu(&click);
        ASSERT_EQ(menus.size(), 2);
        // This reference points into menus, and the next menu shown appends to that list. The
        // entries are therefore checked before slotContextMenu() is called again.
        const QList<ORVALITEV2::PanelMenuEntry> &entries = menus.last();
        EXPECT_EQ(texts(entries), c.expected) << c.rights;
        EXPECT_EQ(panel->viewMenu()->lastMenuPosition(), QPoint(50, 60));
        EXPECT_EQ(texts(entries.at(0).children), (QStringList{"1x1", "2x2", "3x3", "4x4"}));
        EXPECT_EQ(texts(entries.at(1).children), (QStringList{"Out 1", "Out 2*", "Out 3"}));
        EXPECT_EQ(texts(entries.at(2).children), (QStringList{"Alarm Out 1*", "Alarm Out 2*"}));
        EXPECT_EQ(texts(entries.at(3).children), (QStringList{"Out 1", "Out 2", "Out 3"}));

        // A free view has a menu only in full-screen display.
        surface->SetSelect(2);
        panel->slotContextMenu(&click);
        EXPECT_EQ(menus.size(), 2);
        panel->setControlsHidden(true);
        panel->slotContextMenu(&click);
        ASSERT_EQ(menus.size(), 3);
        EXPECT_EQ(texts(menus.last()), QStringList{"Close Fullscreen"});

        // Disconnect frees the view.
        surface->SetSelect(1);
        // Names the entry the next menu will choose. It is cleared straight afterwards so that
        // menus in the following round are only recorded, not acted on.
        menuChoice = QStringLiteral("Disconnect");
        panel->slotContextMenu(&click);
        menuChoice.clear();
        EXPECT_TRUE(panel->getViewDeviceKey(1).isEmpty());
        surface->ClearVideo(1);
        delete panel.data();
        settle();
    }
}

// Follows bindings and the session's per-device view counts through a drop, an overlapping second
// drop, a single release and a full release. Each step builds on the views left by the one before,
// so the order matters.
TEST_F(DecoderPanelTest, DroppedMonitorBindsItsDecodersMonitorsAndCamerasStartTheAssignment)
{
    ASSERT_TRUE(login(8191));
    DecoderPanel *panel = addDecoder();
    ASSERT_TRUE(panel);
    const TySpDeviceInfo first = addMonitor();
    ASSERT_TRUE(first);
    TySpDeviceInfo decoder(new DEVICE_INFO);
    decoder->SetDeviceType(ORVALITEV2::kDecoderDeviceType);
    decoder->SetManageID(manageId);
    ASSERT_TRUE(hub()->addDevice(decoder, false, false));
    QList<TySpDeviceInfo> monitors{first};
    for (int i = 1; i < 3; ++i) {
        TySpDeviceInfo m(new DEVICE_INFO);
        m->SetDeviceType(ORVALITEV2::kMonitorDeviceType);
        m->SetDeviceName(QStringLiteral("Monitor %1").arg(i + 3));
        m->SetDeviceChannel(i);
        m->SetManageID(manageId);
        ASSERT_TRUE(hub()->addDevice(m, false, false));
        monitors << m;
    }
    for (const TySpDeviceInfo &m : monitors) {
        // The drop needs both directions of the link: the parent id leads from a dropped monitor
        // to its decoder, and the child list set after the loop gives the monitors in binding
        // order.
        m->SetParentUuid(decoder->GetUuid());
        // The session finds its streams' records in its own hub.
        ASSERT_TRUE(peer->hub->addDevice(m, false, false));
    }
    decoder->SetChildren(monitors);
    const TySpDeviceInfo camera = addCamera(QStringLiteral("Lobby"));

    // One monitor dropped on view 2 brings all three, from view 2 on.
    panel->slotNeedConnectDevices({}, {monitors[1]}, 2);
    QStringList bound;
    for (int view = 0; view < 6; ++view)
        bound << panel->getViewDeviceKey(view);
    EXPECT_EQ(bound, (QStringList{"", "", monitors[0]->GetUuid(), monitors[1]->GetUuid(),
                                  monitors[2]->GetUuid(), ""}));
    EXPECT_EQ(panel->GetDisplay()->GetCaption(2), QStringLiteral("Monitor 3"));
    CPDIManage *session = CPDIManageRegistry::Instance()->Find(manageId);
    ASSERT_TRUE(session);
    EXPECT_EQ(session->GetViewCount(monitors[0]->GetUuid()), 1);

    // Into the first free view: the decoder's monitors go to views 0, 1 and
    // 2, where the third replaces the one view 2 showed.
    panel->slotNeedConnectDevices({}, {decoder}, -1);
    EXPECT_EQ(panel->getViewDeviceKey(0), monitors[0]->GetUuid());
    EXPECT_EQ(panel->getViewDeviceKey(1), monitors[1]->GetUuid());
    EXPECT_EQ(panel->getViewDeviceKey(2), monitors[2]->GetUuid());
    EXPECT_EQ(session->GetViewCount(monitors[0]->GetUuid()), 1);
    EXPECT_EQ(session->GetViewCount(monitors[1]->GetUuid()), 2);

    // Releasing one of two views keeps the stream for the other.
    panel->disconnectView(1);
    EXPECT_EQ(session->GetViewCount(monitors[1]->GetUuid()), 1);
    EXPECT_EQ(panel->getViewDeviceKey(3), monitors[1]->GetUuid());

    // A camera is not bound: on a bound view it starts the assignment, into
    // the first free view it does nothing.
    messageAnswer = 0;
    // View 1 was just released, so a free view exists. The missing question shows that the camera
    // was ignored, not that there was no room.
    panel->slotNeedConnectDevices({}, {camera}, -1);
    EXPECT_TRUE(messages.isEmpty());
    panel->slotNeedConnectDevices({}, {camera}, 0);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages.last().text, QStringLiteral("Are you sure you want to channel assign?"));
    EXPECT_EQ(panel->getViewDeviceKey(0), monitors[0]->GetUuid());

    // At this point the third monitor is still on views 2 and 4, so its count reaches 0 only if
    // both views are released.
    panel->disconnectAll();
    for (int view = 0; view < 6; ++view)
        EXPECT_TRUE(panel->getViewDeviceKey(view).isEmpty()) << view;
    for (const TySpDeviceInfo &m : monitors)
        EXPECT_EQ(session->GetViewCount(m->GetUuid()), 0);
}

} // namespace
