// PTZ from a live view: the mouse, the lens buttons, presets and tours,
// and the fisheye view's drag and zoom.
#include "livepanel.h"
#include "ptzdialogs.h"

#include <config/globalconfig.h>
#include <dizezaruda/dizezaruda.h>
#include <session/pdimanageregistry.h>
#include <widgets/vkmenu.h>

#include <QAction>
#include <QDebug>
#include <QMouseEvent>

#include <memory>
#include <panels/panelslog.h>

namespace ORVALITEV2 {

namespace {

// Turns mouse, button and menu input on a live view into camera commands. Input passes
// ptzDeviceOf, which yields a device only for a logged-in user with the right and a camera that
// can move, and goes out through DoPtzAction with the shared m_ptzState. In a drag, button down
// fixes the target and starts the timer, moves work out the command, and button up sends the stop.
// Fisheye views take another road: m_fisheyeDrag collects the movement and a timer of its own
// hands it to the session.
constexpr quint64 kRightPtz = 0x2;
constexpr int kPtzMenuMinWidth = 185;
constexpr int kEntryCount = 11;  // ten numbered entries, then "..."

bool holdsPtzRight(quint64 rights)
{
    // The all-rights value is compared whole, apart from the bit test. For other values the bit
    // decides: 0x6 holds 0x2 and passes, 0x5 does not.
    return rights == QGlobalConfig::kAllRights || (rights & kRightPtz) != 0;
}

// Runs a number picker as the menu's callers do; its number, or 0 when it
// was not confirmed.
int pickNumber(std::unique_ptr<UI::QSavePresetDialog> dialog)
{
    dialog->setWindowFlags(dialog->windowFlags() | Qt::WindowStaysOnTopHint);
    // The unique_ptr owns the dialog; deleting itself on close would destroy it twice, and the
    // number is still to be read.
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    dialog->setFocus();
    if (seams::runModal(dialog.get()) != QDialog::Accepted)
        return 0;
    bool ok = false;
    const int number = dialog->number().toInt(&ok);
    // Text that is not a number gives 0, and so does an entered 0. Callers treat both like a
    // cancelled dialog.
    return ok ? number : 0;
}

} // namespace

bool LivePanel::isUserLoggedIn() const
{
    return hub() && hub()->isLoggedIn();
}

// Rights are looked up on each call, so a logout or a changed right takes effect with the next
// command. An empty pointer stands for any refusal.
TySpDeviceInfo LivePanel::ptzDeviceOf(int view) const
{
    QGlobalConfig *config = hub();
    if (!isUserLoggedIn())
        return {};
    const TySpUserInfo user = config->getUserInfo(config->getLoginUserId());
    if (!user || !holdsPtzRight(user->authority))
        return {};
    const TySpDeviceInfo device = viewDevice(view);
    return device && device->IsPtzEnable() ? device : TySpDeviceInfo();
}

void LivePanel::DoPtzAction(const TySpDeviceInfo &device, int command, int parameter)
{
    // The qualified name selects the free function; without it the call would find this member,
    // which takes other arguments.
    ORVALITEV2::DoPtzAction(m_ptzState, CPDIManageRegistry::Instance(), device, command, parameter);
}

void LivePanel::slotActPTZControl()
{
    CDizezarUda *surface = GetDisplay();
    if (!surface)
        return;
    const int view = surface->GetSelect();
    if (ptzDeviceOf(view))
        surface->SetEnablePTZ(view, true);
}

void LivePanel::slotActPtzExit()
{
    CDizezarUda *surface = GetDisplay();
    if (!surface)
        return;
    const int view = surface->GetSelect();
    // Asks only for a device key, not for the PTZ right, so a user who has lost the right can
    // still leave PTZ mode.
    if (!getViewDeviceKey(view).isEmpty())
        surface->SetEnablePTZ(view, false);
}

void LivePanel::slotActPtzManage() {}

void LivePanel::slotPtzMouseLButtonDown(int view)
{
    const TySpDeviceInfo device = ptzDeviceOf(view);
    if (!device)
        return;
    // Kept for the whole drag, because the move, timer and release slots are not told the view.
    m_ptzState.target = device;
    m_ptzState.timerFired = false;
    m_ptzTimer->start(kPtzResendMs);
    m_ptzState.buttonDown = true;
}

void LivePanel::computePtzDirection(const QRectF &rect, int dx, int dy, bool send)
{
    // The direction is worked out first, so the state is updated even when send is false; only the
    // sending depends on it.
    if (ORVALITEV2::computePtzDirection(m_ptzState, rect, dx, dy) && send)
        DoPtzAction(m_ptzState.target, m_ptzState.pendingCommand, 0);
}

void LivePanel::slotPtzMouseMove(QRectF rect, QPoint offset, int &pan, int &tilt)
{
    computePtzDirection(rect, offset.x(), offset.y(), isUserLoggedIn());
    // The speeds go back to the caller through the references, whether or not a command was sent.
    pan = m_ptzState.panSpeed;
    tilt = m_ptzState.tiltSpeed;
}

void LivePanel::slotPtzMouseLButtonUp()
{
    // Stopped before the stop command goes out, so no repeat of the movement can follow it.
    m_ptzTimer->stop();
    m_ptzState.buttonDown = false;
    // A stop goes out even when the user left meanwhile: the camera must
    // not keep moving.
    m_ptzState.pendingCommand = ptzStopCommand(m_ptzState.lastSentCommand);
    DoPtzAction(m_ptzState.target, m_ptzState.pendingCommand, 0);
}

void LivePanel::slotPtzTimer()
{
    if (isUserLoggedIn())
        DoPtzAction(m_ptzState.target, m_ptzState.pendingCommand, 0);
    // The first tick after a press sends once and then stops the timer, so a press gets one repeat
    // from here. The timer stops even if the user has logged out.
    if (!m_ptzState.timerFired) {
        m_ptzTimer->stop();
        m_ptzState.timerFired = true;
    }
    qCDebug(lcPanels) << "slotPtzTimer";
}

// Shared by the lens buttons. It also makes the camera the current target, which a later timer
// tick or button release uses.
void LivePanel::sendLensCommand(int view, int command)
{
    const TySpDeviceInfo device = ptzDeviceOf(view);
    if (!device)
        return;
    m_ptzState.target = device;
    DoPtzAction(device, command, 0);
}

void LivePanel::slotPtzZoomIn(int view)
{
    sendLensCommand(view, kPtzZoomIn);
}

void LivePanel::slotPtzZoomOut(int view)
{
    sendLensCommand(view, kPtzZoomOut);
}

void LivePanel::slotPtzFocusNear(int view)
{
    sendLensCommand(view, kPtzFocusNear);
}

void LivePanel::slotPtzFocusFar(int view)
{
    sendLensCommand(view, kPtzFocusFar);
}

void LivePanel::slotPtzIrisOpen(int view)
{
    sendLensCommand(view, kPtzIrisOpen);
}

void LivePanel::slotPtzIrisClose(int view)
{
    sendLensCommand(view, kPtzIrisClose);
}

void LivePanel::slotSmartFocus(int view)
{
    sendLensCommand(view, kPtzSmartFocus);
}

void LivePanel::slotAutoFocus(int view)
{
    // The surface has flipped the view's auto-focus state already.
    CDizezarUda *surface = GetDisplay();
    if (surface)
        sendLensCommand(view, surface->IsEnableAutoFocus(view) ? kPtzAutoFocusOn : kPtzAutoFocusOff);
}

void LivePanel::slotPtzContextMenu(QMouseEvent *event)
{
    QGlobalConfig *config = hub();
    CDizezarUda *surface = GetDisplay();
    if (!event || !surface || !isUserLoggedIn() || !m_ptzMenu)
        return;
    // Emptied before the remaining checks, so a refused request leaves no entries from the last
    // time.
    m_ptzMenu->clear();
    m_goPresetMenu->clear();
    m_goTourMenu->clear();
    const int view = surface->GetSelect();
    if (config->isScreenLocked() || getViewDeviceKey(view).isEmpty())
        return;
    const TySpUserInfo user = config->getUserInfo(config->getLoginUserId());
    if (!user || !holdsPtzRight(user->authority))
        return;
    m_ptzMenu->addAction(m_savePresetAction);
    for (QAction *entry : m_goPresetActions)
        m_goPresetMenu->addAction(entry);
    m_ptzMenu->addSubMenu(m_goPresetMenu);
    for (QAction *entry : m_goTourActions)
        m_goTourMenu->addAction(entry);
    m_ptzMenu->addSubMenu(m_goTourMenu);
    m_ptzMenu->addSeparator();
    m_ptzMenu->addAction(m_closePtzAction);
    m_ptzMenu->setMinimumWidth(kPtzMenuMinWidth);
    seams::popupMenu(m_ptzMenu, event->globalPos());
}

// Finds the chosen entry by the action that sent the signal, so it works only when reached from a
// triggered action.
void LivePanel::goEntry(const std::array<QAction *, 11> &entries, int command, bool tour)
{
    int entry = -1;
    for (int i = 0; i < kEntryCount; ++i) {
        // Empty slots are skipped; sender() is null on a direct call and would otherwise match
        // them.
        if (entries[size_t(i)] && entries[size_t(i)] == sender())
            entry = i;
    }
    CDizezarUda *surface = GetDisplay();
    if (entry < 0 || !surface)
        return;
    const int view = surface->GetSelect();
    const TySpDeviceInfo device = ptzDeviceOf(view);
    if (getViewDeviceKey(view).isEmpty() || !device)
        return;
    // Entry 0 stands for number 1 and entry 9 for number 10. Entry 10 asks for a number in a
    // dialog.
    int number = entry + 1;
    if (entry == kEntryCount - 1) {
        std::unique_ptr<UI::QSavePresetDialog> dialog;
        if (tour)
            dialog = std::make_unique<UI::QGoTourDialog>();
        else
            dialog = std::make_unique<UI::QGoPresetDialog>();
        number = pickNumber(std::move(dialog));
        if (number == 0)
            return;
    }
    // The device was fixed before the dialog ran, so a changed selection does not redirect the
    // command.
    DoPtzAction(device, command, number);
}

void LivePanel::slotActGoPreset()
{
    goEntry(m_goPresetActions, kPtzGoPreset, false);
}

void LivePanel::slotActGoTour()
{
    goEntry(m_goTourActions, kPtzGoTour, true);
}

void LivePanel::slotActSavePreset()
{
    CDizezarUda *surface = GetDisplay();
    if (!surface)
        return;
    const int view = surface->GetSelect();
    const TySpDeviceInfo device = ptzDeviceOf(view);
    if (getViewDeviceKey(view).isEmpty() || !device)
        return;
    // The dialog's name stays unused: devices store presets by number.
    const int number = pickNumber(std::make_unique<UI::QSavePresetDialog>());
    if (number == 0)
        return;
    DoPtzAction(device, kPtzSavePreset, number);
}

// Fills in the device even when there is no session, so a caller can tell the two cases apart. The
// out pointer must not be null.
CPDIManage *LivePanel::fisheyeSessionOf(int view, TySpDeviceInfo *device) const
{
    *device = viewDevice(view);
    return *device ? sessionOf(*device) : nullptr;
}

void LivePanel::slotFisheyePtzStart()
{
    m_fisheyeDrag.start();
    m_fisheyeTimer->start(kFisheyeControlMs);
    qCDebug(lcPanels) << "slotFisheyePtzStart";
}

void LivePanel::slotFisheyePtzStop()
{
    m_fisheyeTimer->stop();
    m_fisheyeDrag.stop();
    qCDebug(lcPanels) << "slotFisheyePtzStop";
}

void LivePanel::slotFisheyePtzMouseMove(int nChannel, int nBlock, QPointF pt)
{
    // Only records the movement; slotFisheyeCtrlTimer sends it at its own pace, however fast the
    // mouse reports.
    if (isUserLoggedIn() && viewDevice(nChannel))
        m_fisheyeDrag.move(nChannel, nBlock, pt);
}

void LivePanel::slotFisheyePtzZoom(int nChannel, int nBlock, int zoom)
{
    if (!isUserLoggedIn())
        return;
    TySpDeviceInfo device;
    if (CPDIManage *session = fisheyeSessionOf(nChannel, &device)) {
        // A zoom is sent at once as a control of its own and does not touch the drag.
        const FISHEYE_PTZ_CONTROL control = FisheyeDragState::zoomControl(nBlock, zoom);
        session->SetFisheyeControl(device->GetUuid(), &control);
    }
}

void LivePanel::slotFisheyeCtrlTimer()
{
    if (!m_fisheyeDrag.isActive())
        return;
    TySpDeviceInfo device;
    CPDIManage *session = fisheyeSessionOf(m_fisheyeDrag.view, &device);
    // The view has lost its device, so the timer stops. With a device but no session it keeps
    // running, and the next tick tries again.
    if (!device) {
        m_fisheyeTimer->stop();
        return;
    }
    if (session)
        session->SetFisheyeControl(device->GetUuid(), &m_fisheyeDrag.control);
}

} // namespace ORVALITEV2
