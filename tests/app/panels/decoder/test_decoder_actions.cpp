// What the operator does with a decoder view and the strip: the zoom and
// rotation menus, the view actions on bound and free views, snapshots, the
// web page, the microphone, event spots, the volume popups and the mute
// broadcast.
#include "decoderfixture.h"

#include <dialogs/micspeakerdialog.h>
#include <dizezaruda/dizezaruda.h>
#include <panels/volumepopups.h>
#include <skin/skinids.h>
#include <widgets/ivorabutton.h>
#include <widgets/panelseams.h>
#include <widgets/pixmapwidget.h>
#include <widgets/vkmenu.h>

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QMouseEvent>
#include <QPixmap>
#include <QPointer>
#include <QTemporaryDir>

namespace decodertest {
using ORVALITEV2::AudioSettings;

namespace {

// Flattens a menu into plain strings, so that one list comparison checks order, separators and
// enabled state together. A disabled "Aspect Ratio" entry reads "Aspect Ratio(off)", and an
// enabled separator reads "-".
QStringList texts(const QList<ORVALITEV2::PanelMenuEntry> &entries)
{
    QStringList out;
    for (const auto &e : entries)
        out << (e.separator ? QStringLiteral("-") : e.text) + (e.enabled ? QString() : QStringLiteral("(off)"));
    return out;
}

// The view actions work on the selected view, so these tests start from a tab where view 1 is
// bound and selected and view 2 is free. Tests switch between the two to compare an action on a
// bound view with the same action on a free one.
class DecoderActionsTest : public DecoderTabTest
{
protected:
    // A tab with monitor 1 bound to view 1, which is selected.
    DecoderPanel *boundTab(quint64 rights = 8191)
    {
        // Login comes first, and a refused login skips the decoder records. Each failure gives
        // null, which the tests stop on with ASSERT_TRUE(panel).
        if (!login(rights) || !addDecoderRecords(2))
            return nullptr;
        DecoderPanel *panel = addDecoder();
        if (!panel)
            return nullptr;
        // connectChannel takes the view by address, so the number needs a variable of its own.
        int view = 1;
        panel->connectChannel(&view, monitors[0], true);
        panel->GetDisplay()->SetSelect(1);
        return panel;
    }

    // The local position (5, 5) and the global position (40, 30) differ on purpose: a menu that
    // reports (40, 30) as its position must have used the global one.
    QMouseEvent click{QEvent::MouseButtonPress, QPointF(5, 5), QPointF(40, 30), Qt::RightButton, Qt::RightButton,
                      Qt::NoModifier};
};

TEST_F(DecoderActionsTest, ZoomAndRotationMenusOpenOnlyOverABoundViewOfALoggedInUnlockedScreen)
{
    DecoderPanel *panel = boundTab();
    ASSERT_TRUE(panel);
    const QStringList zoom{"Close Digital Zoom"};
    const QStringList rotation{"0 degree", "Clockwise 90 degrees", "Clockwise 180 degrees",
                               "Counterclockwise 90 degrees", "Counterclockwise 180 degrees", "-",
                               "Close Image Rotaion"};
    // The rows run in order on one panel. The logged-out row has to stay last, because nothing
    // logs in again after it.
    const struct {
        const char *what;
        int view;
        bool locked, loggedOut;
        bool opens;
    } cases[] = {
        {"a bound view", 1, false, false, true},
        {"a free view", 2, false, false, false},
        {"a locked screen", 1, true, false, false},
        {"nobody logged in", 1, false, true, false},
    };
    for (const auto &c : cases) {
        hub()->setScreenLocked(c.locked);
        if (c.loggedOut)
            logout();
        panel->GetDisplay()->SetSelect(c.view);
        // Emptied for each row, so that the count below covers only the two calls that follow: two
        // menus when the row opens them, none otherwise.
        menus.clear();
        panel->viewMenu()->slotDigitalZoomContextMenu(&click);
        panel->viewMenu()->slotRotContextMenu(&click);
        ASSERT_EQ(menus.size(), c.opens ? 2 : 0) << c.what;
        if (c.opens) {
            // The zoom menu was requested first, so it is menus[0] and the rotation menu is
            // menus[1].
            EXPECT_EQ(texts(menus[0]), zoom);
            EXPECT_EQ(texts(menus[1]), rotation);
            EXPECT_EQ(panel->viewMenu()->lastMenuPosition(), QPoint(40, 30));
            EXPECT_GE(panel->viewMenu()->rotationMenu()->minimumWidth(), 185);
        }
        // Undoes the lock of this row; otherwise the next row would find its menus refused for the
        // wrong reason.
        hub()->setScreenLocked(false);
    }
}

TEST_F(DecoderActionsTest, RotationTurnsTheViewAndItsExitKeepsTheAngleInTheRecord)
{
    DecoderPanel *panel = boundTab();
    ASSERT_TRUE(panel);
    CDizezarUda *surface = panel->GetDisplay();
    // The angles are signed: clockwise entries are positive, counterclockwise ones negative, so
    // the two half turns stay distinct as 180 and -180. The row for 0 comes last and leaves the
    // view unrotated for the steps after the loop.
    const struct {
        const char *entry;
        float angle;
    } cases[] = {{"Clockwise 90 degrees", 90}, {"Clockwise 180 degrees", 180},
                 {"Counterclockwise 90 degrees", -90}, {"Counterclockwise 180 degrees", -180},
                 {"0 degree", 0}};
    for (const auto &c : cases) {
        // menuChoice names the entry to be picked in the next menu, so opening the rotation menu
        // here also applies the row's angle to view 1.
        menuChoice = QString::fromLatin1(c.entry);
        panel->viewMenu()->slotRotContextMenu(&click);
        EXPECT_EQ(surface->GetRotationAngle(1), c.angle) << c.entry;
    }

    // A rotated view offers Aspect Ratio disabled.
    menuChoice = QStringLiteral("Clockwise 90 degrees");
    panel->viewMenu()->slotRotContextMenu(&click);
    menuChoice.clear();
    // With a picture in the view, missing video cannot be the reason why the entry is disabled.
    // showPicture reports a failure itself, so its result is not checked here.
    showPicture(surface, 1);
    panel->slotContextMenu(&click);
    EXPECT_TRUE(texts(menus.last()).contains(QStringLiteral("Aspect Ratio(off)")));

    menuChoice = QStringLiteral("Close Image Rotaion");
    panel->viewMenu()->slotRotContextMenu(&click);
    // The table ended at 0 degrees, so the 90 in the record can only come from the clockwise turn
    // made after it. Closing the rotation has to store the angle the view had, not a reset one.
    EXPECT_FLOAT_EQ(monitors[0]->GetRotationAngle(), 90.0f);
    EXPECT_TRUE(monitors[0]->MakeInfoXml().contains(QStringLiteral("90")));
    surface->ClearVideo(1);
}

TEST_F(DecoderActionsTest, ViewTogglesActOnlyOnABoundView)
{
    DecoderPanel *panel = boundTab();
    ASSERT_TRUE(panel);
    CDizezarUda *surface = panel->GetDisplay();
    // Each row pairs a toggle slot with the surface query that shows its effect. Only audio has an
    // action whose check mark is compared; the other rows leave that pointer null.
    const struct {
        const char *what;
        void (ViewMenuController::*toggle)();
        std::function<bool(int)> state;
        QAction *checked;
    } cases[] = {
        {"digital zoom", &ViewMenuController::slotActDigitalZoom, [&](int v) { return surface->IsEnableDigitalZoom(v); },
         nullptr},
        {"aspect ratio", &ViewMenuController::slotActAspectRatio, [&](int v) { return surface->IsEnableAspectRatio(v); },
         nullptr},
        {"audio", &ViewMenuController::slotActAudio, [&](int v) { return surface->IsEnableAudio(v); },
         panel->viewMenu()->audioAction()},
    };
    for (const auto &c : cases) {
        // The free view goes first: the toggle must leave it off. On bound view 1 the same slot
        // then turns the state on and, called again, off, so each row ends as it began.
        surface->SetSelect(2);
        (panel->viewMenu()->*c.toggle)();
        EXPECT_FALSE(c.state(2)) << c.what << ": a free view";
        surface->SetSelect(1);
        (panel->viewMenu()->*c.toggle)();
        EXPECT_TRUE(c.state(1)) << c.what;
        if (c.checked) {
            EXPECT_TRUE(c.checked->isChecked()) << c.what;
        }
        (panel->viewMenu()->*c.toggle)();
        EXPECT_FALSE(c.state(1)) << c.what;
    }
    // The zoom exit acts whatever the view shows.
    surface->SetEnableDigitalZoom(1, true);
    menuChoice = QStringLiteral("Close Digital Zoom");
    panel->viewMenu()->slotDigitalZoomContextMenu(&click);
    EXPECT_FALSE(surface->IsEnableDigitalZoom(1));
}

TEST_F(DecoderActionsTest, TheMicrophoneTogglesTwoWayAudioOnItsViewsDecoder)
{
    DecoderPanel *panel = boundTab();
    ASSERT_TRUE(panel);
    CDizezarUda *surface = panel->GetDisplay();
    // The call log keeps growing, so its length before the first toggle marks where this test's
    // calls begin.
    const int mark = callCount("PDILIVE_EnableAudioTwoWay");
    panel->viewMenu()->slotActMicrophone();
    EXPECT_TRUE(panel->viewMenu()->microphoneAction()->isChecked());
    EXPECT_EQ(callsSince("PDILIVE_EnableAudioTwoWay", mark), (QList<QList<qint64>>{{1}})) << "started";
    // Whether the capture runs is the session's; with the microphone on,
    // the next toggle stops it.
    surface->SetEnableMic(1, true);
    panel->viewMenu()->slotActMicrophone();
    EXPECT_FALSE(surface->IsEnableMic(1));
    EXPECT_FALSE(panel->viewMenu()->microphoneAction()->isChecked());
    // The mark has not moved since the start, so the list holds both calls in order: 1 for the
    // start, then 0 for the stop.
    EXPECT_EQ(callsSince("PDILIVE_EnableAudioTwoWay", mark), (QList<QList<qint64>>{{1}, {0}})) << "stopped";
}

TEST_F(DecoderActionsTest, SnapshotsSaveThePictureUnderTheChosenName)
{
    DecoderPanel *panel = boundTab();
    ASSERT_TRUE(panel);
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    hub()->m_preference.snapshot_path = folder.path();
    QStringList proposed;
    QString answer;
    // The replacement save dialog records the proposed name and returns whatever answer holds at
    // that moment. It captures local variables by reference, so it must not stay installed after
    // this test returns.
    ORVALITEV2::PanelSeams::current().saveFileName = [&](const QString &, const QString &name, const QString &filter) {
        proposed << name;
        EXPECT_EQ(filter, QStringLiteral("BMP Files (*.bmp);;JPG Files (*.jpg);;All Files (*)"));
        return answer;
    };
    CDizezarUda *surface = panel->GetDisplay();

    // The view is bound but has no picture yet. An empty proposed list shows that the slot gave up
    // before asking for a name.
    panel->viewMenu()->slotActSnapShot();
    EXPECT_TRUE(proposed.isEmpty()) << "no picture: no dialog";

    showPicture(surface, 1);
    // An empty answer stands for a cancelled dialog. The png row shows that the typed extension
    // decides, even though the dialog's filter names only BMP and JPG.
    const struct {
        const char *what;
        QString answer;
        bool saved;
    } cases[] = {
        {"a cancelled dialog", QString(), false},
        {"a name without extension", folder.filePath("shot"), false},
        {"a png", folder.filePath("shot.png"), true},
    };
    for (const auto &c : cases) {
        answer = c.answer;
        panel->viewMenu()->slotActSnapShot();
        // The empty answer is tested first, so no image is loaded for a cancelled dialog. For the
        // other rows a file counts as saved only when Qt can read it back as an image.
        EXPECT_EQ(!c.answer.isEmpty() && !QImage(c.answer).isNull(), c.saved) << c.what;
    }
    ASSERT_FALSE(proposed.isEmpty());
    EXPECT_TRUE(proposed.last().startsWith(folder.path() + "/")) << proposed.last().toStdString();
    EXPECT_TRUE(proposed.last().endsWith(".bmp"));
    // Listing the whole folder also catches a file written under a name nobody chose, such as
    // "shot" with an extension added to it.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{"shot.png"});
    surface->ClearVideo(1);
    // Installs a dialog without captures that acts as cancelled, since the one above refers to
    // proposed and answer, which end with this function.
    ORVALITEV2::PanelSeams::current().saveFileName = [](const QString &, const QString &, const QString &) {
        return QString();
    };
}

TEST_F(DecoderActionsTest, TheStripSnapshotSavesTheDisplayUnderATimeNameInTheFormatChosen)
{
    DecoderPanel *panel = boundTab();
    ASSERT_TRUE(panel);
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    hub()->m_preference.snapshot_path = folder.path();
    // The grabbed screen is replaced by a pixmap of 8 by 6 pixels, a size that the saved files can
    // be recognised by below.
    QPixmap screen(8, 6);
    screen.fill(Qt::red);
    ORVALITEV2::PanelSeams::current().grabScreen = [&](QScreen *, const QRect &) { return screen; };
    QStringList proposed;
    QString answer;
    ORVALITEV2::PanelSeams::current().saveFileName = [&](const QString &, const QString &name, const QString &filter) {
        proposed << name;
        EXPECT_EQ(filter, QStringLiteral("BMP Files (*.bmp);;JPG Files (*.jpg);;All Files (*)"));
        return answer;
    };
    // The expected name is built from the fixture's clock, in local time, before the first click.
    // Each row has to propose this same name, including the rows that save nothing.
    const QString stamp = clock().now().toLocalTime().toString(QStringLiteral("yyyyMMdd_HHmmss"));
    const struct {
        const char *what;
        QString answer;
        const char *format; // null: nothing saved
    } cases[] = {
        {"a cancelled dialog", QString(), nullptr},
        {"a name without extension", folder.filePath("wall"), nullptr},
        // A dot in the folder is no extension.
        {"a dotted folder, bare name", folder.filePath("v1.2/wall"), nullptr},
        {"a jpg", folder.filePath("wall.jpg"), "jpeg"},
        {"a bmp", folder.filePath("wall.bmp"), "bmp"},
    };
    // The dotted folder has to exist, so that the bare name inside it fails for its missing
    // extension and not for a missing directory.
    ASSERT_TRUE(QDir(folder.path()).mkdir("v1.2"));
    for (const auto &c : cases) {
        answer = c.answer;
        panel->strip()->button(ControlStripController::kSnapshot)->click();
        ASSERT_FALSE(proposed.isEmpty()) << c.what;
        EXPECT_EQ(proposed.last(), folder.path() + "/" + stamp + ".bmp") << c.what;
        // Reading the file back checks its real format and not just its name. Qt calls the format
        // of "wall.jpg" "jpeg", hence the spelling in the table.
        QImageReader reader(c.answer);
        if (c.format) {
            EXPECT_EQ(reader.format(), QByteArray(c.format)) << c.what;
            EXPECT_EQ(reader.size(), QSize(8, 6)) << c.what;
        } else {
            EXPECT_FALSE(!c.answer.isEmpty() && QFileInfo::exists(c.answer)) << c.what;
        }
    }
    // Only files are listed, so the folder "v1.2" does not appear, and the default order by name
    // puts "wall.bmp" before "wall.jpg".
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), (QStringList{"wall.bmp", "wall.jpg"}));
    ORVALITEV2::PanelSeams::current().saveFileName = [](const QString &, const QString &, const QString &) {
        return QString();
    };
}

TEST_F(DecoderActionsTest, TheVolumePopupsShowAndSetTheVolumeAndMuteTheLiveTabsShare)
{
    using ORVALITEV2::AudioSettings;
    DecoderPanel *panel = boundTab();
    ASSERT_TRUE(panel);
    // Both popups go through the same steps. A row holds what differs: the setting, the strip
    // button, the popup's distance from the left edge, the muted image and the surface getters
    // that must follow the setting.
    const struct {
        AudioSettings::Kind kind;
        int id;
        int leftOffset;
        quint32 mutedImage;
        int (CDizezarUda::*surfaceVolume)() const;
        bool (CDizezarUda::*surfaceMuted)() const;
    } cases[] = {
        {AudioSettings::Microphone, ControlStripController::kMicVolume, 5, GUI_SKIN::kButtonMicMuted,
         &CDizezarUda::GetMicVolume, &CDizezarUda::IsMicMute},
        {AudioSettings::Speaker, ControlStripController::kSpeakerVolume, 50, GUI_SKIN::kButtonSpeakerMuted,
         &CDizezarUda::GetAudioVolume, &CDizezarUda::IsAudioMute},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        // Asks the strip again at each call, because the popup is there only after the button has
        // been clicked.
        const auto popup = [&] {
            return c.kind == AudioSettings::Microphone ? panel->strip()->micPopup() : panel->strip()->speakerPopup();
        };
        // Another tab set the volume before this one opened its popup.
        AudioSettings::setVolume(c.kind, 30, nullptr);
        panel->strip()->slotClickMenuButtons(c.id);
        ASSERT_TRUE(popup());
        // A QPointer becomes null when its dialog is destroyed, which lets the check after the
        // second click tell a deleted popup from one that is merely hidden.
        QPointer<UI::QMicSpeakerDialog> first = popup();
        EXPECT_TRUE(first->isVisible());
        EXPECT_EQ(first->value(), 30);
        // Against the display area, above the strip.
        QWidget *area = panel->displayArea();
        const QRect areaGlobal(area->mapToGlobal(QPoint(0, 0)), area->size());
        EXPECT_EQ(first->geometry().left(), areaGlobal.left() + c.leftOffset);
        // The popup's lower edge lies 5 pixels above that of the display area: with the area
        // ending at 600, the popup ends at 595.
        EXPECT_EQ(first->geometry().bottom(), areaGlobal.bottom() - 5);

        // The signal stands for a moved slider. The value 40 must reach the shared setting as well
        // as this tab's own surface.
        if (c.kind == AudioSettings::Microphone)
            emit first->signalChangeMicValue(40);
        else
            emit first->signalChangeSpeakerValue(40);
        EXPECT_EQ(AudioSettings::volume(c.kind), 40);
        EXPECT_EQ((panel->GetDisplay()->*c.surfaceVolume)(), 40);

        ASSERT_TRUE(first->muteButton());
        first->muteButton()->click();
        // The mute may arrive only after events have run, so the check keeps processing them for
        // up to two seconds before it fails.
        QTRY_VERIFY_WITH_TIMEOUT(AudioSettings::isMuted(c.kind), 2000);
        EXPECT_TRUE((panel->GetDisplay()->*c.surfaceMuted)());
        EXPECT_EQ(panel->strip()->button(c.id)->property("skinImage").toUInt(), c.mutedImage);

        panel->strip()->slotClickMenuButtons(c.id);
        EXPECT_FALSE(first) << "a second click closes the showing popup";
        // Volume and mute are shared beyond this panel, so both go back to their defaults before
        // the next row or test reads them.
        AudioSettings::setMuted(c.kind, false, nullptr);
        AudioSettings::setVolume(c.kind, AudioSettings::kDefaultVolume, nullptr);
    }
}

TEST_F(DecoderActionsTest, TheWebPageOpensAtTheMonitorsAddressAndWebPort)
{
    DecoderPanel *panel = boundTab();
    ASSERT_TRUE(panel);
    monitors[0]->SetAddress(QStringLiteral("127.0.0.7"));
    monitors[0]->SetWebserverPort(8081);
    panel->viewMenu()->slotActOpenWebPage();
    // View 2 is free, so the second call must open nothing. The comparison with a list of exactly
    // one address covers both calls.
    panel->GetDisplay()->SetSelect(2);
    panel->viewMenu()->slotActOpenWebPage();
    EXPECT_EQ(openedUrls, (QList<QUrl>{QUrl(QStringLiteral("http://127.0.0.7:8081"))}));
}

TEST_F(DecoderActionsTest, TheEventSpotButtonTogglesTheSelectedView)
{
    DecoderPanel *panel = boundTab();
    ASSERT_TRUE(panel);
    // The button acts on view 1, which boundTab selected. The first click sets both the spot and
    // the surface's event mark, and the second removes the spot.
    panel->strip()->button(ControlStripController::kEventSpot)->click();
    EXPECT_TRUE(panel->eventSpots()->isEventSpot(1));
    EXPECT_TRUE(panel->GetDisplay()->IsEnableEventChannel(1));
    panel->strip()->button(ControlStripController::kEventSpot)->click();
    EXPECT_FALSE(panel->eventSpots()->isEventSpot(1));
}

TEST_F(DecoderActionsTest, MutingInOneDecoderTabMutesEveryTab)
{
    ASSERT_TRUE(login(8191));
    DecoderPanel *tab = addDecoder(0);
    ASSERT_TRUE(tab);
    // The window holds one decoder tab; a second panel outside it only
    // clicks.
    std::unique_ptr<DecoderPanel> other(
        new DecoderPanel(hub(), nullptr, tab->skinContext(), tab->frameCallback(), 1));
    const struct {
        const char *what;
        void (ControlStripController::*click)();
        AudioSettings::Kind kind;
        int id;
        quint32 mutedImage, image;
    } cases[] = {
        {"speaker", &ControlStripController::slotSpeakerClickedMute, AudioSettings::Speaker, ControlStripController::kSpeakerVolume,
         GUI_SKIN::kButtonSpeakerMuted, GUI_SKIN::kButtonSpeaker},
        {"microphone", &ControlStripController::slotMicClickedMute, AudioSettings::Microphone, ControlStripController::kMicVolume,
         GUI_SKIN::kButtonMicMuted, GUI_SKIN::kButtonMic},
    };
    for (const auto &c : cases) {
        (other->strip()->*c.click)();
        // The click came from the second panel, yet the setting and the button images of both
        // panels must show the mute.
        for (DecoderPanel *panel : {tab, other.get()}) {
            EXPECT_TRUE(AudioSettings::isMuted(c.kind)) << c.what;
            EXPECT_EQ(panel->strip()->button(c.id)->property("skinImage").toUInt(), c.mutedImage) << c.what;
        }
        (tab->strip()->*c.click)();
        // The mute set through one panel is lifted through the other, so the toggle works on the
        // shared state and not on a flag of its own panel. It also leaves the setting unmuted for
        // the next row.
        EXPECT_FALSE(AudioSettings::isMuted(c.kind)) << c.what;
        EXPECT_EQ(tab->strip()->button(c.id)->property("skinImage").toUInt(), c.image) << c.what;
    }
}

} // namespace
} // namespace decodertest
