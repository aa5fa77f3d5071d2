// The actions of a view's menus; the class comment is in the header.
#include "viewmenu.h"
#include "disppanel.h"
#include "mainframecallback.h"
#include "panelslog.h"
#include "viewactions.h"

#include <config/globalconfig.h>
#include <devices/devicewebpage.h>
#include <dizezaruda/dizezaruda.h>
#include <dizezaruda/dizezarudawindow.h>
#include <media/erecordermanager.h>
#include <session/pdimanage.h>
#include <widgets/colormessagebox.h>
#include <widgets/vkmenu.h>

#include <QAction>
#include <QCursor>
#include <QMouseEvent>
#include <QUrl>

namespace ORVALITEV2 {

using viewactions::liveText;

namespace {

// Codes of the main window's emergency-record error report sent from here.
constexpr int kERecordStalled = 5;
constexpr int kERecordStoppedByUser = 6;

// One line of the rotation menu: its untranslated text and the slot it triggers.
struct RotationEntry {
    const char *text;
    void (ViewMenuController::*slot)();
};
// createActions() pairs these with m_rotationActions by index, so both must have the same length.
// The closing entry must stay last, because slotRotContextMenu() sets the last action apart behind
// a separator. Each text is also the key of its translation, so a changed wording needs a changed
// translation entry.
const RotationEntry kRotations[] = {
    {QT_TRANSLATE_NOOP("ORVALITEV2::LivePanel", "0 degree"), &ViewMenuController::slotActRotClock0},
    {QT_TRANSLATE_NOOP("ORVALITEV2::LivePanel", "Clockwise 90 degrees"), &ViewMenuController::slotActRotClock90},
    {QT_TRANSLATE_NOOP("ORVALITEV2::LivePanel", "Clockwise 180 degrees"), &ViewMenuController::slotActRotClock180},
    {QT_TRANSLATE_NOOP("ORVALITEV2::LivePanel", "Counterclockwise 90 degrees"),
     &ViewMenuController::slotActRotCounterClock90},
    {QT_TRANSLATE_NOOP("ORVALITEV2::LivePanel", "Counterclockwise 180 degrees"),
     &ViewMenuController::slotActRotCounterClock180},
    {QT_TRANSLATE_NOOP("ORVALITEV2::LivePanel", "Close Image Rotaion"), &ViewMenuController::slotActRotExit},
};

} // namespace

// Both pointers are kept and later used without a test, so they must be valid for as long as the
// controller is in use. Menus and actions are not made here but in createActions().
ViewMenuController::ViewMenuController(DispPanel *panel, ViewMenuHost *host) : m_panel(panel), m_host(host) {}

// Call this once per surface. A second call would connect everything twice, and a toggling slot
// such as slotActAudio() would then switch on and straight off again.
void ViewMenuController::followSurface(QDizezarUdaWindow *surface)
{
    connect(surface, &QDizezarUdaWindow::signalSnapshot, this, &ViewMenuController::slotActSnapShot);
    connect(surface, &QDizezarUdaWindow::signalAudio, this, &ViewMenuController::slotActAudio);
    connect(surface, &QDizezarUdaWindow::signalDigitalZoomContextMenu, this, &ViewMenuController::slotDigitalZoomContextMenu);
    connect(surface, &QDizezarUdaWindow::signalRotContextMenu, this, &ViewMenuController::slotRotContextMenu);
    connect(surface, &QDizezarUdaWindow::signalExitRotation, this, &ViewMenuController::slotExitRotation);
}

// Builds the menus and actions on the first call and does nothing later; m_actMicrophone serves as
// the mark that this was done. All of them are children of the panel, which therefore owns them.
void ViewMenuController::createActions()
{
    if (m_actMicrophone)
        return;
    m_vcaMenu = new QVkMenu(liveText("VCA Overlay"), m_panel);
    m_digitalZoomMenu = new QVkMenu(QString(), m_panel);
    m_rotationMenu = new QVkMenu(QString(), m_panel);
    // The slots made here take no argument, so the check state that triggered() carries is
    // dropped. The toggling ones read the current state from the surface instead and set the check
    // mark from the result.
    auto make = [this](QAction *&action, const char *text, void (ViewMenuController::*slot)(), bool checkable) {
        action = new QAction(liveText(text), m_panel);
        action->setCheckable(checkable);
        connect(action, &QAction::triggered, this, slot);
    };
    make(m_actMicrophone, "Microphone", &ViewMenuController::slotActMicrophone, true);
    make(m_actAudio, "Audio", &ViewMenuController::slotActAudio, true);
    make(m_actSnapshot, "Snapshot", &ViewMenuController::slotActSnapShot, false);
    make(m_actERecord, "Emergency Record", &ViewMenuController::slotActEmergencyRecord, true);
    make(m_actRotation, "Image Rotation", &ViewMenuController::slotActRotation, false);
    make(m_actDigitalZoom, "Digital Zoom", &ViewMenuController::slotActDigitalZoom, false);
    make(m_actAspectRatio, "Aspect Ratio", &ViewMenuController::slotActAspectRatio, true);
    make(m_actOpenWebPage, "Open device web page", &ViewMenuController::slotActOpenWebPage, false);
    make(m_actDisconnect, "Disconnect", &ViewMenuController::slotActDisconnect, false);
    make(m_actCloseFullscreen, "Close Fullscreen", &ViewMenuController::slotActCloseFullscreen, false);
    make(m_actDZoomExit, "Close Digital Zoom", &ViewMenuController::slotActDZoomExit, false);
    for (size_t i = 0; i < m_rotationActions.size(); ++i)
        make(m_rotationActions[i], kRotations[i].text, kRotations[i].slot, false);
    // The overlays take the check state they were given.
    m_actRuleOverlay = new QAction(liveText("Rule"), m_panel);
    m_actRuleOverlay->setCheckable(true);
    // Unlike the actions above, these two pass the new check state on to their slots.
    connect(m_actRuleOverlay, &QAction::triggered, this, &ViewMenuController::slotShowVARuleOverlay);
    m_actObjectOverlay = new QAction(liveText("Object"), m_panel);
    m_actObjectOverlay->setCheckable(true);
    connect(m_actObjectOverlay, &QAction::triggered, this, &ViewMenuController::slotShowVAObjectOverlay);
}

// A menu needs a configuration, a logged-in user, an unlocked screen and a created surface; the
// context-menu slots below leave without a popup when one of them fails.
bool ViewMenuController::menusAllowed() const
{
    const QGlobalConfig *config = m_panel->hub();
    return config && config->isLoggedIn() && !config->isScreenLocked() && m_panel->isSurfaceCreated();
}

// The same actions serve every view, so their check marks are read from the surface each time a
// menu is filled. The actions must exist, and config and surface must be valid. Snapshot is
// offered on the general right alone; slotActSnapShot() checks again for the camera in the view.
void ViewMenuController::addSoundAndSnapshot(QVkMenu *menu, QGlobalConfig *config,
                                             CDizezarUda *surface, int view,
                                             bool withMicrophone) const
{
    if (withMicrophone && config->getMicEnableState()) {
        m_actMicrophone->setChecked(surface->IsEnableMic(view));
        menu->addAction(m_actMicrophone);
    }
    if (config->getAudioEnableState()) {
        m_actAudio->setChecked(surface->IsEnableAudio(view));
        menu->addAction(m_actAudio);
    }
    if (config->loginUserHolds(Rights::kSnapshot))
        menu->addAction(m_actSnapshot);
}

void ViewMenuController::addOverlayMenu(QVkMenu *menu, CDizezarUda *surface, int view) const
{
    // createActions() makes this menu and both overlay actions in one go, so testing the menu is
    // enough for all three.
    if (!m_vcaMenu)
        return;
    m_vcaMenu->clear();
    m_actRuleOverlay->setChecked(surface->IsShowVARuleOverlay(view));
    m_actObjectOverlay->setChecked(surface->IsShowVAObjectOverlay(view));
    m_vcaMenu->addAction(m_actRuleOverlay);
    m_vcaMenu->addAction(m_actObjectOverlay);
    menu->addSubMenu(m_vcaMenu);
}

// The entry stays visible for a rotated view but cannot be chosen. createActions() must have run
// before.
void ViewMenuController::addAspectRatio(QVkMenu *menu, bool on, bool rotated) const
{
    m_actAspectRatio->setChecked(on);
    m_actAspectRatio->setEnabled(!rotated);
    menu->addAction(m_actAspectRatio);
}

// The way out of full screen is added only while the controls are hidden, behind a separator.
void ViewMenuController::addDisconnect(QVkMenu *menu, bool controlsHidden) const
{
    menu->addAction(m_actDisconnect);
    if (controlsHidden) {
        menu->addSeparator();
        menu->addAction(m_actCloseFullscreen);
    }
}

// Gives two results: the selected view through the pointer, and its device as the return value.
// The view is written even when there is no device, and is negative when nothing is selected, so
// callers test the returned device before using either.
TySpDeviceInfo ViewMenuController::selectedDevice(int *view) const
{
    const int selected = m_host->viewMenuView();
    *view = selected;
    return selected < 0 ? TySpDeviceInfo() : m_host->viewMenuDevice(selected);
}

// Refuses without a configuration or for a negative view. With a device in the view, the right
// must hold for that device and not just in general.
bool ViewMenuController::mayUse(quint64 right, int view) const
{
    const QGlobalConfig *config = m_panel->hub();
    if (!config || view < 0)
        return false;
    // A free view reaches no camera: the right alone counts.
    if (m_panel->getViewDeviceKey(view).isEmpty())
        return config->loginUserMay(right);
    return config->loginUserMay(right, m_host->viewMenuDevice(view));
}

// Opens at the mouse event's position, or at the cursor when no event is given, and keeps that
// point in m_lastMenuPos.
void ViewMenuController::popup(QVkMenu *menu, QMouseEvent *event)
{
    menu->setMinimumWidth(kMenuMinWidth);
    m_lastMenuPos = event ? event->globalPos() : QCursor::pos();
    seams::popupMenu(menu, m_lastMenuPos);
}

// Toggles talking for the selected view: first the surface's mark and the check mark, then the
// device session. If the microphone is off, on becomes true and the audio right is needed; if it
// is on, the stop goes through without that test.
void ViewMenuController::slotActMicrophone()
{
    CDizezarUda *surface = m_panel->GetDisplay();
    const int view = m_host->viewMenuView();
    if (!surface || view < 0)
        return;
    const bool on = !surface->IsEnableMic(view);
    // Talking needs the right when it starts; stopping never does.
    if (on && !mayUse(Rights::kAudio, view))
        return;
    // The view's mark follows the operator even when the device cannot answer.
    surface->SetEnableMic(view, on);
    if (m_actMicrophone)
        m_actMicrophone->setChecked(on);
    const QString key = m_panel->getViewDeviceKey(view);
    // A view without a device key has no session. The toggle then ends with the marks alone, and
    // nothing is sent.
    CPDIManage *session = key.isEmpty() ? nullptr : m_host->viewMenuSession(m_host->viewMenuDevice(view));
    if (!session)
        return;
    if (on) {
        // The channel is preset to -1 so that a stream that reports none can be told apart;
        // two-way audio then does not start. The other two values are fetched but not used.
        int channel = -1, parameter = 0, rate = 0;
        session->GetStreamInfo(key, &channel, &parameter, &rate);
        if (channel != -1)
            session->StartTwoWayAudio(key);
    } else {
        session->StopTwoWayAudio(key);
    }
}

// Switches sound on the surface only; no device session takes part. As with the microphone, only
// switching on needs the audio right.
void ViewMenuController::slotActAudio()
{
    int view = -1;
    if (!selectedDevice(&view))
        return;
    CDizezarUda *surface = m_panel->GetDisplay();
    const bool on = !surface->IsEnableAudio(view);
    if (on && !mayUse(Rights::kAudio, view))
        return;
    surface->SetEnableAudio(view, on);
    if (m_actAudio)
        m_actAudio->setChecked(on);
}

// The right is tested here and not just when the menu is filled, because the surface's own
// snapshot signal also leads to this slot without a menu.
void ViewMenuController::slotActSnapShot()
{
    CDizezarUda *surface = m_panel->GetDisplay();
    const int view = m_host->viewMenuView();
    if (!surface || view < 0 || !mayUse(Rights::kSnapshot, view))
        return;
    const QString folder = m_panel->hub() ? m_panel->hub()->m_preference.snapshot_path : QString();
    // m_saveDialogOpen is true exactly while the save dialog is up. Without a configuration the
    // folder is empty, and the proposed name falls back to the current directory.
    viewactions::takeSnapshot(m_panel, surface, view, folder, &m_saveDialogOpen);
}

void ViewMenuController::slotActEmergencyRecord()
{
    const int view = m_host->viewMenuView();
    if (view >= 0)
        slotEmergencyRecord(view);
}

// Starts or stops recording for the device in the view, depending on whether its key is already
// among the recordings. A missing surface is turned into a null device, so one test covers both
// cases.
void ViewMenuController::slotEmergencyRecord(int view)
{
    CDizezarUda *surface = m_panel->GetDisplay();
    const TySpDeviceInfo device = surface ? m_host->viewMenuDevice(view) : TySpDeviceInfo();
    if (!device)
        return;
    const QString key = device->GetUuid();
    ERecorderManager *recordings = ERecorderManager::Instance();
    if (recordings->Contains(key)) {
        const int answer = seams::messageBox(
            m_panel, QColorMessageBox::KindWarning, QString(),
            liveText("Are you sure you want to stop recording?"), QColorMessageBox::YesNo);
        // Only the answer 1 goes on to stop; any other leaves the recording running.
        if (answer != 1)
            return;
        // A stop by the user takes the same road as a failure: it is reported to the shell with
        // its own code, the device key and the file, and no recorder is stopped directly here.
        const QString file = recordings->GetRecordFile(key);
        if (IPanelShell *shell = panelShell())
            shell->reportEmergencyRecordError(kERecordStoppedByUser, key, file);
        surface->SetEnableERecord(view, false);
        return;
    }
    // Stopping is always allowed; starting records the camera to a file.
    if (!mayUse(Rights::kBackup, view))
        return;
    // The view is marked as recording only after the shell reports a successful start, so a
    // refused or failed start leaves it unmarked.
    IPanelShell *shell = panelShell();
    if (shell && shell->startEmergencyRecord(device))
        surface->SetEnableERecord(view, true);
}

// Each call reports at most one stalled recording. If several have stalled, the others are left
// for later calls.
void ViewMenuController::slotERecordTimer()
{
    ERecorderManager *recordings = ERecorderManager::Instance();
    QString key;
    if (!recordings->FindStalled(key))
        return;
    const QString file = recordings->GetRecordFile(key);
    if (IPanelShell *shell = panelShell())
        shell->reportEmergencyRecordError(kERecordStalled, key, file);
}

// Enters rotation mode with the picture upright; the rotation menu then offers the other angles.
void ViewMenuController::slotActRotation()
{
    rotateSelected(0.0f);
}

// Passing true keeps the view in rotation mode, and the angle is not stored yet. It reaches the
// device's record only through slotExitRotation().
void ViewMenuController::rotateSelected(float angle)
{
    int view = -1;
    if (selectedDevice(&view))
        m_panel->GetDisplay()->SetEnableRotation(view, true, angle);
}

// Clockwise angles are positive and counterclockwise ones negative. 180 and -180 turn the picture
// the same way round but are passed on as different values.
void ViewMenuController::slotActRotClock0() { rotateSelected(0.0f); }
void ViewMenuController::slotActRotClock90() { rotateSelected(90.0f); }
void ViewMenuController::slotActRotClock180() { rotateSelected(180.0f); }
void ViewMenuController::slotActRotCounterClock90() { rotateSelected(-90.0f); }
void ViewMenuController::slotActRotCounterClock180() { rotateSelected(-180.0f); }

// Leaves rotation mode but keeps the picture turned. The angle is read first and handed back with
// the switch-off, so if the surface reports 90, the view stays at 90 and 90 is stored in the
// record.
void ViewMenuController::slotActRotExit()
{
    CDizezarUda *surface = m_panel->GetDisplay();
    const int view = m_host->viewMenuView();
    if (!surface || view < 0)
        return;
    const float angle = surface->GetRotationAngle(view);
    surface->SetEnableRotation(view, false, angle);
    slotExitRotation(view, angle);
}

void ViewMenuController::slotRotContextMenu(QMouseEvent *event)
{
    if (!menusAllowed() || m_panel->getViewDeviceKey(m_host->viewMenuView()).isEmpty())
        return;
    // This may be the first menu opened, so the actions are made here if they do not exist yet.
    createActions();
    // The menu is reused, so it is emptied before each popup; otherwise the entries would pile up.
    m_rotationMenu->clear();
    // The bound stops one short of the end: with six entries, the five angles come first and the
    // closing entry follows the separator.
    for (size_t i = 0; i + 1 < m_rotationActions.size(); ++i)
        m_rotationMenu->addAction(m_rotationActions[i]);
    m_rotationMenu->addSeparator();
    m_rotationMenu->addAction(m_rotationActions.back());
    popup(m_rotationMenu, event);
}

// Reached both from the surface's own signal and from slotActRotExit(). A view without a device
// stores nothing and logs nothing; a failed write is only logged, and the picture stays as it is
// turned.
void ViewMenuController::slotExitRotation(int view, float angle)
{
    const TySpDeviceInfo device = m_host->viewMenuDevice(view);
    if (device && !viewactions::storeRotation(m_panel->hub(), device, angle))
        qCWarning(lcPanels) << "[ViewMenuController::slotExitRotation] rotation not stored for"
                            << device->GetDeviceName(true);
}

// Toggles from the surface's current state, and only for a view that holds a device.
void ViewMenuController::slotActDigitalZoom()
{
    int view = -1;
    if (!selectedDevice(&view))
        return;
    CDizezarUda *surface = m_panel->GetDisplay();
    surface->SetEnableDigitalZoom(view, !surface->IsEnableDigitalZoom(view));
}

// Always switches off, so a repeated call changes nothing, and unlike the toggle it does not ask
// for a device in the view.
void ViewMenuController::slotActDZoomExit()
{
    CDizezarUda *surface = m_panel->GetDisplay();
    const int view = m_host->viewMenuView();
    if (surface && view >= 0)
        surface->SetEnableDigitalZoom(view, false);
}

// Its only entry ends the zoom. The view must hold a device, as for the rotation menu.
void ViewMenuController::slotDigitalZoomContextMenu(QMouseEvent *event)
{
    if (!menusAllowed() || m_panel->getViewDeviceKey(m_host->viewMenuView()).isEmpty())
        return;
    createActions();
    m_digitalZoomMenu->clear();
    m_digitalZoomMenu->addAction(m_actDZoomExit);
    popup(m_digitalZoomMenu, event);
}

// The new state is worked out from the surface, not from the check mark, which is then set to
// match.
void ViewMenuController::slotActAspectRatio()
{
    int view = -1;
    if (!selectedDevice(&view))
        return;
    CDizezarUda *surface = m_panel->GetDisplay();
    const bool on = !surface->IsEnableAspectRatio(view);
    surface->SetEnableAspectRatio(view, on, 0);
    if (m_actAspectRatio)
        m_actAspectRatio->setChecked(on);
}

// Sets the overlay to the state it is given instead of toggling, so the action's check mark
// decides. slotShowVAObjectOverlay() works the same way.
void ViewMenuController::slotShowVARuleOverlay(bool checked)
{
    int view = -1;
    if (selectedDevice(&view))
        m_panel->GetDisplay()->SetShowVARuleOverlay(view, checked);
}

void ViewMenuController::slotShowVAObjectOverlay(bool checked)
{
    int view = -1;
    if (selectedDevice(&view))
        m_panel->GetDisplay()->SetShowVAObjectOverlay(view, checked);
}

// Opens the device's page in the browser, using the address from its record and the port the host
// names for it.
void ViewMenuController::slotActOpenWebPage()
{
    int view = -1;
    const TySpDeviceInfo device = selectedDevice(&view);
    if (!device)
        return;
    QString host = device->GetAddress();
    // For a recorder with this option on, the session's resolved address replaces the one in the
    // record. Without a session the recorded address is kept.
    if (DEVICE_INFO::IsRecorderType(device->GetDeviceType()) && device->IsEnableDvrns()) {
        if (CPDIManage *session = m_host->viewMenuSession(device))
            host = session->ResolveDdnsAddress();
    }
    // An empty URL means the address could not be used as a host; nothing is opened and a warning
    // names the device.
    const QUrl url = deviceWebPageUrl(host, m_host->webPagePort(device));
    if (!url.isEmpty())
        seams::openUrl(url);
    else
        qCWarning(lcPanels) << "[ViewMenuController::slotActOpenWebPage] not a host address for"
                            << device->GetDeviceName(true);
}

// Works on the view's index alone and needs no device lookup. The event spot is switched off
// first, then the panel disconnects the view.
void ViewMenuController::slotActDisconnect()
{
    const int view = m_host->viewMenuView();
    if (!m_panel->GetDisplay() || view < 0)
        return;
    m_panel->eventSpots()->setEventSpot(view, false);
    m_panel->disconnectView(view);
}

// Only asks the main window to leave full screen; without a frame callback nothing happens.
void ViewMenuController::slotActCloseFullscreen()
{
    if (MainFrame_callback *owner = m_panel->frameCallback())
        owner->requestFullScreen(false);
}

} // namespace ORVALITEV2
