// The control strip below the grid, its volume popups, paging, rights,
// preference and configuration reactions and the panel's timers.
#include "livepanel.h"
#include "mainframecallback.h"
#include "panelrights.h"
#include "volumepopups.h"

#include <common/customlayout.h>
#include <config/globalconfig.h>
#include <database/records.h>
#include <dizezaruda/dizezaruda.h>
#include <media/erecordermanager.h>
#include <session/deviceeventmanager.h>
#include <session/pdimanage.h>
#include <skin/skinentry.h>
#include <trees/vkdevicetreeview.h>
#include <widgets/ivorabutton.h>
#include <widgets/ivorapagenavi.h>
#include <widgets/pixmapwidget.h>

#include <QAction>
#include <QDebug>
#include <QDir>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QScreen>
#include <QTabWidget>
#include <panels/panelslog.h>

namespace ORVALITEV2 {

namespace {

constexpr int kPrevPage = 7, kNextPage = 9;
// Event states of a view, by the device's recent event bits.
constexpr int kStateNormal = 1, kStateAlarm = 2, kStateMotion = 3, kStateEmergencyRecord = 4;
// slotEventTimer() compares the whole event mask with these two values instead of testing single
// bits: a mask of 2 means motion, 6 means alarm, and a mask such as 4 matches neither, so the view
// keeps the state it had.
constexpr int kBitsMotion = 2, kBitsAlarm = 6;
constexpr int kAreaInset = 2;

// Pads to two places with a zero, so 7 becomes "07" and file names built from dates and times keep
// a fixed width.
QString twoDigits(int value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

} // namespace

// ---- rights, login, preferences -------------------------------------------

void LivePanel::applyUserRights()
{
    // A true result ends the method before a control is touched.
    if (closeWithoutRight(this, Rights::kLive))
        return;
    QGlobalConfig *config = hub();
    const bool user = config && config->loginUser();
    // Without a configuration both flags are false, so the microphone and speaker controls are
    // hidden.
    showAudioControls(config && config->getMicEnableState(), config && config->getAudioEnableState());
    // The snapshot button follows the user's right only while somebody is logged in; otherwise it
    // keeps the visibility it had.
    if (user) {
        if (QWidget *snapshot = m_strip->button(kControlSnapshot))
            snapshot->setVisible(config->loginUserHolds(Rights::kSnapshot));
    }
}

// Applies the same two permissions in two places: the volume buttons of the strip, which may be
// missing, and the buttons the surface draws in each view, whether or not the view holds a device.
void LivePanel::showAudioControls(bool micAllowed, bool audioAllowed)
{
    if (QWidget *mic = m_strip->button(kControlMicVolume))
        mic->setVisible(micAllowed);
    if (QWidget *speaker = m_strip->button(kControlSpeakerVolume))
        speaker->setVisible(audioAllowed);
    if (CDizezarUda *surface = GetDisplay()) {
        for (int view = 0; view < kViewCount; ++view) {
            surface->ShowControlBtn(view, DBT_MIC, micAllowed);
            surface->ShowControlBtn(view, DBT_AUDIO, audioAllowed);
        }
    }
}

void LivePanel::slotChangeLoginStatus(bool loggedIn)
{
    // Rights are worked out again at each login, because the new user may hold others than the
    // last one; a logout disconnects the views instead.
    if (loggedIn)
        applyUserRights();
    else
        disconnectAllViews();
}

// Brings the strip's volume buttons in line with the preferences and then shuts down audio that is
// no longer allowed. It works in one direction only: allowing audio again shows the button but
// switches on no view.
void LivePanel::slotPreferenceChange()
{
    QGlobalConfig *config = hub();
    CDizezarUda *surface = GetDisplay();
    const bool micAllowed = config && config->getMicEnableState();
    const bool audioAllowed = config && config->getAudioEnableState();
    if (QWidget *mic = m_strip->button(kControlMicVolume))
        mic->setVisible(micAllowed);
    if (QWidget *speaker = m_strip->button(kControlSpeakerVolume))
        speaker->setVisible(audioAllowed);
    // From here on the code only turns things off, so there is nothing to do when both kinds of
    // audio are allowed.
    if (!surface || (micAllowed && audioAllowed))
        return;
    if (!micAllowed) {
        // The action is recognised by its translated text, so the string here must stay the same
        // as the one the action was created with, or the entry would remain checked.
        for (QAction *action : findChildren<QAction *>()) {
            if (action->isCheckable() && action->text() == tr("Microphone"))
                action->setChecked(false);
        }
    }
    for (int view = 0; view < kViewCount; ++view) {
        const QString key = getViewDeviceKey(view);
        if (key.isEmpty())
            continue;
        if (!micAllowed) {
            // The microphone needs two steps, the surface's state for the view and the session's
            // two-way audio for the device key. The speaker below is switched on the surface
            // alone.
            surface->SetEnableMic(view, false);
            if (CPDIManage *session = sessionOf(viewDevice(view)))
                session->StopTwoWayAudio(key);
        }
        if (!audioAllowed)
            surface->SetEnableAudio(view, false);
    }
}

void LivePanel::slotChangeConfig()
{
    disconnectAllViews();
}

// ---- the strip ------------------------------------------------------------

void LivePanel::stripFullScreen()
{
    // sitsInTabWidget() is false when there is no frame callback, so the pointer needs no test of
    // its own here.
    if (sitsInTabWidget())
        frameCallback()->requestFullScreen(true);
}

void LivePanel::slotSelectLayoutEscPress()
{
    // Takes the same path as a click on the strip's layout button.
    m_strip->slotClickMenuButtons(kControlLayout);
}

// ---- the whole-area picture -------------------------------------------------

QPixmap LivePanel::videoAreaPicture() const
{
    return containerPicture();
}

void LivePanel::saveVideoAreaPicture()
{
    // The picture is taken before the dialog opens, so the file shows the moment of the request
    // however long the user takes to choose a name.
    const QPixmap picture = videoAreaPicture();
    const QDateTime now = seams::now();
    const QDate date = now.date();
    const QTime time = now.time();
    // Year, month and day, an underscore, then hour, minute and second, all zero-padded, so names
    // sort by time: 7:08:09 ends in "070809". The closing dot waits for the extension added below.
    const QString filePart = QStringLiteral("/%1%2%3_%4%5%6.")
                                 .arg(date.year(), 4, 10, QLatin1Char('0'))
                                 .arg(twoDigits(date.month()), twoDigits(date.day()),
                                      twoDigits(time.hour()), twoDigits(time.minute()),
                                      twoDigits(time.second()));
    QString folder = hub() ? hub()->m_preference.snapshot_path : QString();
    if (folder.isEmpty())
        folder = QDir::currentPath();
    const QString filter = QStringLiteral("%1 Files (*.%2);;%3 Files (*.%4);;All Files (*)")
                               .arg(QStringLiteral("BMP"), QStringLiteral("bmp"), QStringLiteral("JPG"),
                                    QStringLiteral("jpg"));
    const QString name = seams::saveFileName(this, tr("Save As"), folder + filePart + QStringLiteral("bmp"),
                                             filter);
    // The extension in the chosen name selects the image format: for "a.jpg" the dot is at 1 and
    // the format is "jpg". A cancelled dialog gives an empty name, and a name without a dot gives
    // -1; both save nothing.
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    if (name.isEmpty() || dot < 0)
        return;
    const QByteArray format = name.mid(dot + 1).toLatin1();
    const bool saved = picture.save(name, format.constData());
    qCDebug(lcPanels, "result = %d", int(saved));
}

// ---- pages and layouts ------------------------------------------------------

void LivePanel::applyPageToChannels()
{
    CDizezarUda *surface = GetDisplay();
    QIvoraPageNavi *navi = m_strip->pageNavigator();
    if (!surface || !navi)
        return;
    // The navigator counts pages from 0 and the surface from 1. The page must be set before the
    // loop, which asks the surface which views are now on screen.
    surface->SetCurPage(navi->currentPage() + 1);
    const int count = surface->GetViewCount();
    // A count of 0 is treated like more than four views. The flag is used below only for channels
    // being switched off; for a shown device useSecondStream() decides.
    const bool layoutWide = count == 0 || count > 4;
    // Channels of views that left the screen stop streaming, unless another
    // live panel still shows the device.
    for (int view = 0; view < kViewCount; ++view) {
        const TySpDeviceInfo device = viewDevice(view);
        CPDIManage *session = sessionOf(device);
        if (!session)
            continue;
        const bool on = surface->IsShowChannel(view) || isShownInAnyLivePanel(device);
        const bool stream = on ? useSecondStream(device, -1) : layoutWide;
        session->SetChannel(device->GetDeviceChannel(), on, stream, 1);
    }
}

// Takes over a layout and page, with the page counted from 1. When update is false the navigator
// is left alone and only the layout and the streams change.
void LivePanel::slotUpdatePage(int layout, int page, bool update)
{
    setCurrentLayout(layout);
    CDizezarUda *surface = GetDisplay();
    // Without a surface this is 0, which applyViewLayoutToStreams() handles like a page of more
    // than four views.
    const int perPage = surface ? surface->GetViewCount(layout) : 0;
    applyViewLayoutToStreams(perPage);
    if (QIvoraPageNavi *navi = m_strip->pageNavigator(); update && navi) {
        navi->setItemsPerPage(perPage);
        navi->setCurrentPage(page - 1);
    }
}

void LivePanel::slotChangeLayout(CLayoutItem *item)
{
    if (!item)
        return;
    // The item may be the panel's own current layout record.
    const CLayoutItem chosen = *item;
    CDizezarUda *surface = GetDisplay();
    // The panel and the surface get the new layout before the streams are chosen, because
    // applyViewLayoutToStreams() reads the panel's layout and asks the surface which views it
    // shows.
    setCurrentLayout(chosen.ViewLayout);
    if (surface)
        surface->SetViewLayout(chosen.ViewLayout);
    const int perPage = int(chosen.NumberOfView);
    applyViewLayoutToStreams(perPage);
    if (QIvoraPageNavi *navi = m_strip->pageNavigator()) {
        navi->setItemsPerPage(perPage);
        // The page is read back from the surface after the layout change, not kept from before,
        // and converted to the navigator's count from 0.
        if (surface)
            navi->setCurrentPage(surface->GetCurPage() - 1);
    }
    if (surface)
        surface->SetEnableCustomLayout(false);
    setCurrentLayoutItem(chosen);
    if (IPanelShell *shell = panelShell())
        shell->takeLayoutTabBar(this);
}

void LivePanel::slotChangeSelectChannel(int view)
{
    QGlobalConfig *config = hub();
    const QString key = getViewDeviceKey(view);
    if (!config || key.isEmpty())
        return;
    TySpDeviceInfo device = config->getDeviceInfo(key);
    if (!device)
        return;
    // An index of 0 means the device has no parent. A channel selects its parent device in the
    // tree; if the parent can't be found, the channel itself is selected.
    if (const qint64 parentIndex = device->GetParentDeviceIndex(); parentIndex != 0) {
        if (const TySpDeviceInfo parent = config->getDeviceInfoByIndex(int(parentIndex)))
            device = parent;
    }
    UI::QVkSidePanel *side = frameCallback() ? frameCallback()->getSidePanel() : nullptr;
    IPanelShell *shell = panelShell();
    // The tree is looked up only when both the side panel and the shell exist; otherwise the
    // selection is not mirrored.
    if (UI::VkDeviceTreeView *tree = side && shell ? shell->sidePanelTrees(side).devices : nullptr)
        tree->selectDevice(device);
}

// ---- keys, full screen, hidden controls, resize -------------------------------

bool LivePanel::sitsInTabWidget() const
{
    // A tab widget keeps its pages in a stacked widget of its own.
    const QWidget *pages = parentWidget();
    return frameCallback() && pages && qobject_cast<const QTabWidget *>(pages->parentWidget());
}

void LivePanel::leaveFullScreen()
{
    if (MainFrame_callback *frame = frameCallback())
        frame->requestFullScreen(false);
}

void LivePanel::keyPressEvent(QKeyEvent *event)
{
    if (event && event->key() == Qt::Key_Escape)
        leaveFullScreen();
    // Escape is passed on to the base class like every other key.
    DispPanel::keyPressEvent(event);
}

void LivePanel::slotKeyPress(QKeyEvent *event)
{
    // Unlike keyPressEvent(), this reacts to Escape only while the controls are hidden.
    if (event && event->key() == Qt::Key_Escape && m_liveControlsHidden)
        leaveFullScreen();
}

void LivePanel::slotKeyPressChildWidget()
{
    if (sitsInTabWidget())
        leaveFullScreen();
}

void LivePanel::setControlsHidden(bool hidden)
{
    // slotKeyPress() reads this flag to decide whether Escape leaves the full screen.
    m_liveControlsHidden = hidden;
    DispPanel::setControlsHidden(hidden);
    m_strip->setHidden(hidden);
}

void LivePanel::resizeEvent(QResizeEvent *event)
{
    // The container fills the video area through the area's layout; its
    // margins give the 2-pixel frame of the normal mode.
    if (QLayout *fill = m_liveViewArea ? m_liveViewArea->layout() : nullptr) {
        const bool fullScreen = window() && window()->isFullScreen();
        // Without the side panel the area already starts at the window's edge.
        const MainPanel *main = getMainPanel();
        IPanelShell *shell = panelShell();
        // With the side panel shown, the left and right margins are both 2; with it hidden, the
        // left one is 0 and the right one stays 2. Top and bottom are always 0.
        const bool flush = main && shell && !shell->isSideMenuShown(main);
        if (fullScreen)
            fill->setContentsMargins(0, 0, 0, 0);
        else
            fill->setContentsMargins(flush ? 0 : kAreaInset, 0, kAreaInset, 0);
    }
    DispPanel::resizeEvent(event);
}

// ---- timers -----------------------------------------------------------------

void LivePanel::slotEventTimer()
{
    CDizezarUda *surface = GetDisplay();
    QGlobalConfig *config = hub();
    if (!surface)
        return;
    QDeviceEventManager *events = QDeviceEventManager::instance();
    ERecorderManager *recordings = ERecorderManager::Instance();
    // One time for the whole pass, so the recent events of every view are measured against the
    // same moment.
    const DEVSTATUS_TIME now = StatusTimeOfMs(seams::nowMs());
    for (int view = 0; view < kViewCount; ++view) {
        const QString key = getViewDeviceKey(view);
        if (key.isEmpty())
            continue;
        const bool recording = recordings->Contains(key);
        const int bits = events->GetRecentEventMask(key, &now);
        // Events outrank a recording: the recording state is shown only when the mask is 0. State
        // 0 means no match and leaves the surface's state unchanged.
        int state = 0;
        if (bits == 0)
            state = recording ? kStateEmergencyRecord : kStateNormal;
        else if (bits == kBitsMotion)
            state = kStateMotion;
        else if (bits == kBitsAlarm)
            state = kStateAlarm;
        if (state != 0)
            surface->SetEventState(view, state);
        setEmergencyRecordState(key, recording);

        const TySpDeviceInfo device = config ? config->getDeviceInfo(key) : TySpDeviceInfo();
        // Without a configuration the device is empty too, so the code below can use config
        // without testing it again.
        if (!device)
            continue;
        const int type = device->GetDeviceType();
        if (DEVICE_INFO::IsStandaloneType(type)) {
            surface->SetDrawDisconnect(view, device->GetConnectStatus() == 0);
        } else if (DEVICE_INFO::IsChildType(type)) {
            // A channel is judged together with its parent. If the parent is connected, a channel
            // status of 0 counts as video loss; if the parent is down, the view shows a disconnect
            // and its video loss flag is not touched. An unknown parent changes neither.
            const TySpDeviceInfo parent = config->getDeviceInfo(device->GetParentUuid());
            if (parent && parent->GetConnectStatus() != 0) {
                surface->SetDrawDisconnect(view, false);
                surface->SetDrawVideoLoss(view, device->GetConnectStatus() == 0);
            } else if (parent) {
                surface->SetDrawDisconnect(view, true);
            }
        }
        surface->SetStatusSignal(view, device->HasSignal() ? 1 : 0);
    }
}

// Asks the sequence on each tick whether a favourite is due; an empty answer leaves the layout as
// it is.
void LivePanel::slotSeqlayoutTimer()
{
    // Applied after the sequence's lock: a favourite may stop or restart the
    // sequence.
    if (const TySpFavoriteInfo due = layoutSequence()->due())
        runFavorite(due->layout, false);
}

} // namespace ORVALITEV2
