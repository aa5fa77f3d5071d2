// PTZ and fisheye steering of a panel's views; the class comment is in the
// header.
#include "ptzcontroller.h"
#include "disppanel.h"
#include "ptzdialogs.h"
#include "viewactions.h"

#include <config/globalconfig.h>
#include <dizezaruda/dizezaruda.h>
#include <dizezaruda/dizezarudawindow.h>
#include <session/pdimanage.h>
#include <session/pdimanageregistry.h>
#include <widgets/panelseams.h>
#include <widgets/signalvalues.h>
#include <widgets/vkmenu.h>

#include <QAction>
#include <QDebug>
#include <QMouseEvent>

#include <memory>
#include <panels/panelslog.h>

namespace ORVALITEV2 {

using viewactions::liveText;

namespace {

constexpr int kPtzMenuMinWidth = 185;

// Runs a number picker as the menu's callers do; its number, or 0 when it
// was not confirmed.
int pickNumber(std::unique_ptr<UI::QSavePresetDialog> dialog)
{
    dialog->setWindowFlags(dialog->windowFlags() | Qt::WindowStaysOnTopHint);
    // The unique_ptr owns the dialog. If closing deleted it as well, reading the number below
    // would touch a dead object and the pointer would delete it a second time.
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    dialog->setFocus();
    if (seams::runModal(dialog.get()) != QDialog::Accepted)
        return 0;
    bool ok = false;
    const int number = dialog->number().toInt(&ok);
    // Text that is not a number gives 0, the same as a cancelled dialog, and so does a confirmed
    // 0. Callers treat 0 as "send nothing".
    return ok ? number : 0;
}

} // namespace

// Connects one surface's PTZ signals to this controller. Call it once per surface, since a second
// call would connect the slots again and handle each signal twice.
void PtzController::followSurface(QDizezarUdaWindow *surface)
{
    connect(surface, &QDizezarUdaWindow::signalPtzMouseLButtonDown, this, &PtzController::slotPtzMouseLButtonDown);
    connect(surface, &QDizezarUdaWindow::signalPtzMouseMove, this, &PtzController::slotPtzMouseMove);
    connect(surface, &QDizezarUdaWindow::signalPtzMouseLButtonUp, this, &PtzController::slotPtzMouseLButtonUp);
    // Each lens button of a view sends its one command.
    static const UI::SignalValue<QDizezarUdaWindow, int> kLensButtons[] = {
        {&QDizezarUdaWindow::signalPtzIrisClose, kPtzIrisClose},
        {&QDizezarUdaWindow::signalPtzIrisOpen, kPtzIrisOpen},
        {&QDizezarUdaWindow::signalPtzFocusNear, kPtzFocusNear},
        {&QDizezarUdaWindow::signalPtzFocusFar, kPtzFocusFar},
        {&QDizezarUdaWindow::signalPtzZoomOut, kPtzZoomOut},
        {&QDizezarUdaWindow::signalPtzZoomIn, kPtzZoomIn},
        {&QDizezarUdaWindow::signalSmartFocus, kPtzSmartFocus},
    };
    // The signal supplies the view and the table supplies the command; the lambda swaps them into
    // the order sendLensCommand expects.
    UI::connectSignalValues(surface, kLensButtons, this,
                            [this](int command, int view) { sendLensCommand(view, command); });
    connect(surface, &QDizezarUdaWindow::signalPtzContextMenu, this, &PtzController::slotPtzContextMenu);
    connect(surface, &QDizezarUdaWindow::signalPtzManage, this, &PtzController::slotActPtzManage);
}

// The timers are created and connected here but not started. A mouse press starts the PTZ timer
// and fisheyeStart the fisheye one.
PtzController::PtzController(DispPanel *panel, PtzHost *host) : m_panel(panel), m_host(host)
{
    m_ptzTimer = new PanelTimer(panel);
    m_fisheyeTimer = new PanelTimer(panel);
    connect(m_ptzTimer, &PanelTimer::timeout, this, &PtzController::slotPtzTimer);
    connect(m_fisheyeTimer, &PanelTimer::timeout, this, &PtzController::slotFisheyeCtrlTimer);
}

// Halts both timers without sending a stop or clearing the drag state.
void PtzController::stopTimers()
{
    m_ptzTimer->stop();
    m_fisheyeTimer->stop();
}

// Creates the menus and actions once and keeps them for reuse. Until this has run,
// slotPtzContextMenu returns without showing anything.
void PtzController::createActions()
{
    if (m_ptzMenu)
        return;
    m_ptzMenu = new QVkMenu(QString(), m_panel);
    m_goPresetMenu = new QVkMenu(liveText("Go Preset"), m_panel);
    m_goTourMenu = new QVkMenu(liveText("Go Tour"), m_panel);
    m_savePresetAction = new QAction(liveText("Save Preset"), m_panel);
    connect(m_savePresetAction, &QAction::triggered, this, &PtzController::slotActSavePreset);
    m_closePtzAction = new QAction(liveText("Close PTZ Control"), m_panel);
    connect(m_closePtzAction, &QAction::triggered, this, &PtzController::slotActPtzExit);
    // Index 0 to 9 become the entries numbered 1 to 10, and later ones show "...". goEntry opens a
    // number picker for the last index, so the two must agree when kEntryCount changes.
    for (int i = 0; i < kEntryCount; ++i) {
        const QString preset = i < 10 ? liveText("%1 Preset").arg(i + 1) : QStringLiteral("...");
        const QString tour = i < 10 ? liveText("%1 Tour").arg(i + 1) : QStringLiteral("...");
        m_goPresetActions[size_t(i)] = new QAction(preset, m_panel);
        connect(m_goPresetActions[size_t(i)], &QAction::triggered, this, &PtzController::slotActGoPreset);
        m_goTourActions[size_t(i)] = new QAction(tour, m_panel);
        connect(m_goTourActions[size_t(i)], &QAction::triggered, this, &PtzController::slotActGoTour);
    }
}

// Gives an empty device when the view has no key or there is no hub, so callers can test the
// result directly.
TySpDeviceInfo PtzController::viewDevice(int view) const
{
    const QString key = m_panel->getViewDeviceKey(view);
    return key.isEmpty() || !m_panel->hub() ? TySpDeviceInfo() : m_panel->hub()->getDeviceInfo(key);
}

bool PtzController::isUserLoggedIn() const
{
    return m_panel->hub() && m_panel->hub()->isLoggedIn();
}

// The device of a view if this user may steer it, otherwise an empty one. The rights check runs
// first, so IsPtzEnable is asked only of a device that check accepted.
TySpDeviceInfo PtzController::ptzDeviceOf(int view) const
{
    const TySpDeviceInfo device = viewDevice(view);
    return mayDrive(device) && device->IsPtzEnable() ? device : TySpDeviceInfo();
}

// Without a hub there is no user to ask about, and the answer is no.
bool PtzController::mayDrive(const TySpDeviceInfo &device) const
{
    QGlobalConfig *config = m_panel->hub();
    return config && config->loginUserMay(Rights::kPtz, device);
}

// Switches PTZ on for the selected view, provided ptzDeviceOf finds a device there that the user
// may steer.
void PtzController::slotActPTZControl()
{
    CDizezarUda *surface = m_panel->GetDisplay();
    if (!surface)
        return;
    const int view = surface->GetSelect();
    if (ptzDeviceOf(view))
        surface->SetEnablePTZ(view, true);
}

void PtzController::slotActPtzExit()
{
    CDizezarUda *surface = m_panel->GetDisplay();
    if (!surface)
        return;
    const int view = surface->GetSelect();
    // Closing asks only for a device key, not for the PTZ right, so a view can still leave PTZ
    // mode after the right has been withdrawn.
    if (!m_panel->getViewDeviceKey(view).isEmpty())
        surface->SetEnablePTZ(view, false);
}

void PtzController::slotActPtzManage() {}

// Begins a press. The device is stored as the target for the pointer moves, the timer and the
// release, none of which look the view up again. A view that may not be steered leaves the state
// and the timer as they were.
void PtzController::slotPtzMouseLButtonDown(int view)
{
    const TySpDeviceInfo device = ptzDeviceOf(view);
    if (!device)
        return;
    m_ptzState.target = device;
    m_ptzState.timerFired = false;
    m_ptzTimer->start(kPtzResendMs);
    m_ptzState.buttonDown = true;
}

// The qualified name calls the free function; unqualified, this method would call itself. It
// stands first in the condition so that the speeds and the pending command are updated even when
// nothing may be sent. The right is checked again here because it may have changed since the
// press.
void PtzController::computePtzDirection(const QRectF &rect, int dx, int dy, bool send)
{
    if (ORVALITEV2::computePtzDirection(m_ptzState, rect, dx, dy) && send && mayDrive(m_ptzState.target))
        m_host->DoPtzAction(m_ptzState.target, m_ptzState.pendingCommand, 0);
}

// Reports the speeds back to the surface through the reference arguments, which works because the
// slot runs inside the emit. They are filled in even when no user is logged in and nothing is
// sent.
void PtzController::slotPtzMouseMove(QRectF rect, QPoint offset, int &pan, int &tilt)
{
    computePtzDirection(rect, offset.x(), offset.y(), isUserLoggedIn());
    pan = m_ptzState.panSpeed;
    tilt = m_ptzState.tiltSpeed;
}

void PtzController::slotPtzMouseLButtonUp()
{
    // Stopped first, so no later tick can send a movement after the stop.
    m_ptzTimer->stop();
    m_ptzState.buttonDown = false;
    // A stop goes out even when the user left meanwhile: the camera must
    // not keep moving.
    m_ptzState.pendingCommand = ptzStopCommand(m_ptzState.lastSentCommand);
    m_host->DoPtzAction(m_ptzState.target, m_ptzState.pendingCommand, 0);
}

// Sends the pending command again without waiting for a pointer move. A press clears timerFired,
// so the first tick after it stops the timer and sets the flag; the next press arms it again.
void PtzController::slotPtzTimer()
{
    if (isUserLoggedIn() && mayDrive(m_ptzState.target))
        m_host->DoPtzAction(m_ptzState.target, m_ptzState.pendingCommand, 0);
    if (!m_ptzState.timerFired) {
        m_ptzTimer->stop();
        m_ptzState.timerFired = true;
    }
    qCDebug(lcPanels) << "slotPtzTimer";
}

// Sends a lens command to a view's device. The device also becomes the target, so that the stop on
// release goes to the same camera.
void PtzController::sendLensCommand(int view, int command)
{
    const TySpDeviceInfo device = ptzDeviceOf(view);
    if (!device)
        return;
    m_ptzState.target = device;
    m_host->DoPtzAction(device, command, 0);
}

void PtzController::slotAutoFocus(int view)
{
    // The surface has flipped the view's auto-focus state already.
    CDizezarUda *surface = m_panel->GetDisplay();
    // The state read here is therefore the wanted one: if auto focus now reads as enabled, the
    // command to switch it on is sent.
    if (surface)
        sendLensCommand(view, surface->IsEnableAutoFocus(view) ? kPtzAutoFocusOn : kPtzAutoFocusOff);
}

// Refills the PTZ menu from the kept actions and shows it at the pointer. The check here covers
// the right in general; whether it applies to the view's device is decided when an entry is
// chosen.
void PtzController::slotPtzContextMenu(QMouseEvent *event)
{
    QGlobalConfig *config = m_panel->hub();
    CDizezarUda *surface = m_panel->GetDisplay();
    if (!event || !surface || !isUserLoggedIn() || !m_ptzMenu)
        return;
    // clear() deletes only actions the menu itself owns. The preset and tour actions belong to the
    // panel, so they survive and can be added again.
    m_ptzMenu->clear();
    m_goPresetMenu->clear();
    m_goTourMenu->clear();
    const int view = surface->GetSelect();
    if (config->isScreenLocked() || m_panel->getViewDeviceKey(view).isEmpty())
        return;
    if (!config->loginUserHolds(Rights::kPtz))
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

// Shared by the preset and tour slots. It finds the chosen entry by comparing sender() with the
// actions, so it has to be called from a slot that a signal triggered; called directly, it finds
// no entry and returns.
void PtzController::goEntry(const std::array<QAction *, kEntryCount> &entries, int command, bool tour)
{
    int entry = -1;
    for (int i = 0; i < kEntryCount; ++i) {
        // The null test keeps an action that was never created from matching a null sender().
        if (entries[size_t(i)] && entries[size_t(i)] == sender())
            entry = i;
    }
    CDizezarUda *surface = m_panel->GetDisplay();
    if (entry < 0 || !surface)
        return;
    const int view = surface->GetSelect();
    const TySpDeviceInfo device = ptzDeviceOf(view);
    if (m_panel->getViewDeviceKey(view).isEmpty() || !device)
        return;
    // Index 0 stands for number 1 and index 9 for number 10. The last entry replaces this value
    // with the one typed into the picker.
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
    m_host->DoPtzAction(device, command, number);
}

void PtzController::slotActGoPreset()
{
    goEntry(m_goPresetActions, kPtzGoPreset, false);
}

void PtzController::slotActGoTour()
{
    goEntry(m_goTourActions, kPtzGoTour, true);
}

// Asks for a preset number and sends it for the selected view's device. The device is checked
// before the dialog opens, so the user is not asked for a number that could not be used.
void PtzController::slotActSavePreset()
{
    CDizezarUda *surface = m_panel->GetDisplay();
    if (!surface)
        return;
    const int view = surface->GetSelect();
    const TySpDeviceInfo device = ptzDeviceOf(view);
    if (m_panel->getViewDeviceKey(view).isEmpty() || !device)
        return;
    // The dialog's name stays unused: devices store presets by number.
    const int number = pickNumber(std::make_unique<UI::QSavePresetDialog>());
    if (number == 0)
        return;
    m_host->DoPtzAction(device, kPtzSavePreset, number);
}

// Writes the view's device to *device in every case and returns its registered session. A null
// result can mean no device or no session, and the caller tells them apart by looking at *device.
CPDIManage *PtzController::fisheyeSessionOf(int view, TySpDeviceInfo *device) const
{
    *device = viewDevice(view);
    return *device ? CPDIManageRegistry::Instance()->Find((*device)->GetManageID()) : nullptr;
}

// Starts the timer with no view targeted, so its ticks send nothing until fisheyeMove names a view
// and region.
void PtzController::fisheyeStart()
{
    m_fisheyeDrag.start();
    m_fisheyeTimer->start(kFisheyeControlMs);
    qCDebug(lcPanels) << "slotFisheyePtzStart";
}

// Resetting the drag makes isActive false, so even a tick that still arrived would send nothing.
void PtzController::fisheyeStop()
{
    m_fisheyeTimer->stop();
    m_fisheyeDrag.stop();
    qCDebug(lcPanels) << "slotFisheyePtzStop";
}

// Only records the movement; slotFisheyeCtrlTimer sends it. Several moves between two ticks
// overwrite one another, and the last one counts.
void PtzController::fisheyeMove(int nChannel, int nBlock, QPointF pt)
{
    if (isUserLoggedIn() && viewDevice(nChannel))
        m_fisheyeDrag.move(nChannel, nBlock, pt);
}

void PtzController::fisheyeZoom(int nChannel, int nBlock, int zoom)
{
    if (!isUserLoggedIn())
        return;
    TySpDeviceInfo device;
    // A session is returned only together with a device, so device can be dereferenced inside this
    // block.
    if (CPDIManage *session = fisheyeSessionOf(nChannel, &device)) {
        const FISHEYE_PTZ_CONTROL control = FisheyeDragState::zoomControl(nBlock, zoom);
        session->SetFisheyeControl(device->GetUuid(), &control);
    }
}

// Sends the current drag record at every tick, so a pointer held still after a move keeps
// steering.
void PtzController::slotFisheyeCtrlTimer()
{
    if (!m_fisheyeDrag.isActive())
        return;
    TySpDeviceInfo device;
    CPDIManage *session = fisheyeSessionOf(m_fisheyeDrag.view, &device);
    // A view that lost its device ends the resending. If only the session is missing, the timer
    // keeps running and sending resumes once a session is found.
    if (!device) {
        m_fisheyeTimer->stop();
        return;
    }
    if (session)
        session->SetFisheyeControl(device->GetUuid(), &m_fisheyeDrag.control);
}

} // namespace ORVALITEV2
