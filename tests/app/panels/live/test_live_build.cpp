// The live panel as the tab widget builds it with the real skin: the strip
// and its buttons, the mute pictures shared by every live panel, the menus
// made once, the surface's tooltips; and what hiding does to a running
// layout sequence and what an event does to an event spot.
#include "livefixture.h"

#include <panels/volumepopups.h>
#include <widgets/ivorabutton.h>
#include <widgets/ivorapagenavi.h>
#include <widgets/pixmapwidget.h>

#include <QAction>
#include <QHBoxLayout>

using namespace livetest;

// Each case gets its panel from addLivePanel, which opens a detached main panel and adds a live
// tab, then reads the outcome through the panel's strip, ptz, surface, layoutSequence and
// eventSpots objects. Cases about streams first register a camera and its session, so the
// plug-in's call log shows whether a stream was opened or closed. Mute state is shared between
// panels and is not part of a single panel, so a case that changes it affects panels built
// afterwards.
class LiveBuild : public LiveTest
{
};

TEST_F(LiveBuild, theStripHoldsItsButtonsWithFixedMarginsAndTheSharedMutePictures)
{
    // This panel exists to set the microphone mute before the second one is built. The second must
    // then come up with picture 10 although nobody muted it directly.
    LivePanel *first = addLivePanel();
    ASSERT_TRUE(first);
    first->setMicMute(true);
    LivePanel *panel = addLivePanel();
    ASSERT_TRUE(panel);
    const struct {
        int id;
        const char *tooltip;
        int image;
    } rows[] = {
        {LivePanel::kControlMicVolume, "Mic Volume", 10},  // muted from the start
        {LivePanel::kControlSpeakerVolume, "Audio Volume", 11},
        {LivePanel::kControlSnapshot, "Snapshot", 13},
        {LivePanel::kControlEventSpot, "Event Spot", 15},
        {LivePanel::kControlLayout, "Layout", 16},
        {LivePanel::kControlFullscreen, "Fullscreen", 17},
        {LivePanel::kControlDisconnectAll, "Disconnect All", 18},
    };
    // The skinImage property holds the number of the picture in use, so the test can tell a muted
    // button from an unmuted one without comparing pixels.
    for (const auto &row : rows) {
        auto *button = qobject_cast<QIvoraButton *>(panel->strip()->button(row.id));
        ASSERT_TRUE(button) << row.id;
        EXPECT_EQ(button->toolTip(), QString::fromLatin1(row.tooltip));
        EXPECT_EQ(button->property("skinImage").toInt(), row.image) << row.id;
        EXPECT_EQ(button->size(), QSize(ORVALITEV2::ControlStripController::kButtonWidth, ORVALITEV2::ControlStripController::kButtonHeight));
    }
    // Ids from 7 up to kControlCount have no button in the strip, and the lookup answers null for
    // them.
    for (int id = 7; id < LivePanel::kControlCount; ++id)
        EXPECT_FALSE(panel->strip()->button(id));
    const QMargins margins = panel->strip()->widget()->layout()->contentsMargins();
    EXPECT_EQ(margins, QMargins(6, 0, 6, 0));
    EXPECT_EQ(panel->strip()->widget()->objectName(), QStringLiteral("live controls"));
    EXPECT_EQ(panel->strip()->pageNavigator()->pageCount(), 4);  // 64 views, 16 a page

    // Unmuting reaches the strip's picture and the surface; the geometry stays.
    const QRect before = panel->strip()->button(0)->geometry();
    panel->setMicMute(false);
    // The microphone uses 9 for unmuted and 10 for muted. The speaker pair below is 11 and 12,
    // with 12 as the muted one.
    EXPECT_EQ(panel->strip()->button(0)->property("skinImage").toInt(), 9);
    EXPECT_EQ(panel->strip()->button(0)->geometry(), before);
    EXPECT_FALSE(panel->GetDisplay()->IsMicMute());
    panel->setAudioMute(true);
    EXPECT_EQ(panel->strip()->button(1)->property("skinImage").toInt(), 12);
    EXPECT_TRUE(ORVALITEV2::AudioSettings::isMuted(ORVALITEV2::AudioSettings::Speaker));
    // The speaker mute is read from AudioSettings without naming a panel, so it outlives this one.
    // Putting it back keeps a later panel from starting with picture 12 where 11 is expected.
    panel->setAudioMute(false);
}

TEST_F(LiveBuild, menusAreMadeOnceAndTheSurfaceHasItsTooltips)
{
    LivePanel *panel = addLivePanel();
    ASSERT_TRUE(panel);
    QList<QAction *> presets, tours;
    // Of the eleven actions, indexes 0 to 9 carry the number index + 1, so index 9 reads "10
    // Preset". Index 10 is the "..." entry.
    for (int i = 0; i < 11; ++i) {
        presets << panel->ptz()->goPresetAction(i);
        tours << panel->ptz()->goTourAction(i);
    }
    EXPECT_EQ(presets.first()->text(), QStringLiteral("1 Preset"));
    EXPECT_EQ(presets.at(9)->text(), QStringLiteral("10 Preset"));
    EXPECT_EQ(presets.last()->text(), QStringLiteral("..."));
    EXPECT_EQ(tours.at(2)->text(), QStringLiteral("3 Tour"));
    // The count would reveal a second set of actions added beside the first. The pointer
    // comparison below would reveal actions that were replaced while the count stayed equal.
    const int children = panel->findChildren<QAction *>().size();
    panel->createActions();
    EXPECT_EQ(panel->findChildren<QAction *>().size(), children);
    for (int i = 0; i < 11; ++i) {
        EXPECT_EQ(panel->ptz()->goPresetAction(i), presets.at(i));
        EXPECT_EQ(panel->ptz()->goTourAction(i), tours.at(i));
    }

    CDizezarUda *surface = panel->GetDisplay();
    // Tooltips 18 and 31 differ just in the case of one letter, so the two must not be merged into
    // one text.
    EXPECT_EQ(surface->GetTooltip(18), QStringLiteral("Zoom Out"));
    EXPECT_EQ(surface->GetTooltip(31), QStringLiteral("Zoom out"));
    EXPECT_EQ(surface->GetTooltip(13), QStringLiteral("Close Sequence Mode"));
    EXPECT_EQ(surface->GetTooltip(42), QStringLiteral("Export"));
    EXPECT_EQ(surface->GetViewLayout(), ORVALITEV2::DispPanel::kDefaultLayout);
}

TEST_F(LiveBuild, hidingOnlyPausesARunningSequenceAndAManualConnectEndsIt)
{
    LivePanel *panel = addLivePanel();
    ASSERT_TRUE(panel);
    const TySpDeviceInfo camera = addCamera();
    int view = 0;
    ASSERT_TRUE(panel->connectChannel(view, camera, false));
    FAVORITE_STRUCT favorite;
    favorite.type = QStringLiteral("Live_Layout_Seq");
    favorite.favorite_name = QStringLiteral("tour");
    // One item without content is enough for the sequence to count as running.
    favorite.sequence_items.insert(0, TySpFavoriteInfo(new FAVORITE_STRUCT));
    panel->runLayoutSequence(favorite);
    ASSERT_TRUE(panel->layoutSequence()->isRunning());
    // The connect above has already opened a stream. Clearing the log here lets the two emptiness
    // checks below speak for hiding and showing alone.
    reset();

    panel->hideActions();
    EXPECT_TRUE(panel->layoutSequence()->isSuspended());
    // Without a running sequence, hiding closes the streams. Here it merely suspends the sequence,
    // so there is also nothing to reopen on showActions.
    EXPECT_TRUE(Calls("PDILIVE_CloseStream").isEmpty());
    panel->showActions();
    EXPECT_FALSE(panel->layoutSequence()->isSuspended());
    EXPECT_TRUE(Calls("PDILIVE_OpenStream").isEmpty());

    view = 1;
    // The third argument separates the two kinds of connect: false leaves the sequence running,
    // true stops it.
    panel->connectChannel(view, camera, false);  // a sequence's own step keeps it
    EXPECT_TRUE(panel->layoutSequence()->isRunning());
    view = 2;
    panel->connectChannel(view, camera, true);
    EXPECT_FALSE(panel->layoutSequence()->isRunning());
}

TEST_F(LiveBuild, anEventPutsItsDeviceIntoTheEventSpotOnce)
{
    LivePanel *panel = addLivePanel();
    ASSERT_TRUE(panel);
    const TySpDeviceInfo camera = addCamera();
    ASSERT_TRUE(panel->eventSpots()->setEventSpot(5, true));
    NOTIFY_DEVICE_EVENT event;
    // The event names its device by uuid alone, so the panel has to find the record in the hub,
    // where addCamera registered it.
    event.device = camera->GetUuid();
    event.value = 10;
    panel->showDeviceEvent(event);
    EXPECT_EQ(panel->getViewDeviceKey(5), camera->GetUuid());
    EXPECT_EQ(Calls("PDILIVE_OpenStream").size(), 1);
    panel->showDeviceEvent(event);  // within the dwell: not again
    EXPECT_EQ(Calls("PDILIVE_OpenStream").size(), 1);
    // The view count would be 2 if the repeated event had bound the device again without opening a
    // second stream.
    EXPECT_EQ(LivePanel::sessionOf(camera)->GetViewCount(camera->GetUuid()), 1);
}
