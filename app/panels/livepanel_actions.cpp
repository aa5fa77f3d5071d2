// The live view's actions: its menu, microphone and audio, snapshots,
// emergency recording, rotation, digital zoom, aspect ratio, the web page,
// full screen, analytics overlays, and moving views about.
#include "livepanel.h"
#include "mainframecallback.h"
#include "panelkinds.h"
#include "viewactions.h"

#include <config/globalconfig.h>
#include <dizezaruda/dizezaruda.h>
#include <media/erecordermanager.h>
#include <session/pdimanageregistry.h>
#include <widgets/colormessagebox.h>
#include <widgets/vkmenu.h>

#include <QAction>
#include <QCoreApplication>
#include <QCursor>
#include <QDebug>
#include <QMouseEvent>
#include <QUrl>
#include <panels/panelslog.h>

namespace ORVALITEV2 {

namespace {

constexpr int kMenuMinWidth = 185;
// Codes of the main window's emergency-record error report sent from here.
constexpr int kERecordStalled = 5;
constexpr int kERecordStoppedByUser = 6;

struct RotationEntry {
    const char *text;
    const char *slot;
};
const RotationEntry kRotationEntries[] = {
    {QT_TRANSLATE_NOOP("ORVALITEV2::LivePanel", "0 degree"), SLOT(slotActRotClock0())},
    {QT_TRANSLATE_NOOP("ORVALITEV2::LivePanel", "Clockwise 90 degrees"), SLOT(slotActRotClock90())},
    {QT_TRANSLATE_NOOP("ORVALITEV2::LivePanel", "Clockwise 180 degrees"), SLOT(slotActRotClock180())},
    {QT_TRANSLATE_NOOP("ORVALITEV2::LivePanel", "Counterclockwise 90 degrees"),
     SLOT(slotActRotCounterClock90())},
    {QT_TRANSLATE_NOOP("ORVALITEV2::LivePanel", "Counterclockwise 180 degrees"),
     SLOT(slotActRotCounterClock180())},
    {QT_TRANSLATE_NOOP("ORVALITEV2::LivePanel", "Close Image Rotaion"), SLOT(slotActRotExit())},
};

} // namespace

void LivePanel::createViewActions()
{
    auto make = [this](QAction *&action, const QString &text, const char *slot, bool checkable) {
        if (action)
            return;
        action = new QAction(text, this);
        action->setCheckable(checkable);
        connect(action, SIGNAL(triggered()), this, slot);
    };
    make(m_actMicrophone, tr("Microphone"), SLOT(slotActMicrophone()), true);
    make(m_actAudio, tr("Audio"), SLOT(slotActAudio()), true);
    make(m_actSnapshot, tr("Snapshot"), SLOT(slotActSnapShot()), false);
    make(m_actERecord, tr("Emergency Record"), SLOT(slotActEmergencyRecord()), true);
    if (!m_actPtzControl) {
        m_actPtzControl = new QAction(tr("PTZ Control"), this);
        connect(m_actPtzControl, &QAction::triggered, m_ptz.get(), &PtzController::slotActPTZControl);
    }
    make(m_actRotation, tr("Image Rotation"), SLOT(slotActRotation()), false);
    make(m_actDigitalZoom, tr("Digital Zoom"), SLOT(slotActDigitalZoom()), false);
    make(m_actAspectRatio, tr("Aspect Ratio"), SLOT(slotActAspectRatio()), true);
    make(m_actOpenWebPage, tr("Open device web page"), SLOT(slotActOpenWebPage()), false);
    make(m_actDisconnect, tr("Disconnect"), SLOT(slotActDisconnect()), false);
    make(m_actCloseFullscreen, tr("Close Fullscreen"), SLOT(slotActCloseFullscreen()), false);
    make(m_actDZoomExit, tr("Close Digital Zoom"), SLOT(slotActDZoomExit()), false);
    for (size_t i = 0; i < m_rotationActions.size(); ++i)
        make(m_rotationActions[i], tr(kRotationEntries[i].text), kRotationEntries[i].slot, false);
    // The overlays take the check state they were given.
    if (!m_actRuleOverlay) {
        m_actRuleOverlay = new QAction(tr("Rule"), this);
        m_actRuleOverlay->setCheckable(true);
        connect(m_actRuleOverlay, &QAction::triggered, this, &LivePanel::slotShowVARuleOverlay);
    }
    if (!m_actObjectOverlay) {
        m_actObjectOverlay = new QAction(tr("Object"), this);
        m_actObjectOverlay->setCheckable(true);
        connect(m_actObjectOverlay, &QAction::triggered, this, &LivePanel::slotShowVAObjectOverlay);
    }
}

bool LivePanel::mayOpenViewMenu() const
{
    const QGlobalConfig *config = hub();
    return config && config->isLoggedIn() && !config->isScreenLocked();
}

TySpDeviceInfo LivePanel::selectedDevice(int *view) const
{
    CDizezarUda *surface = GetDisplay();
    const int selected = surface ? surface->GetSelect() : -1;
    if (view)
        *view = selected;
    return selected < 0 ? TySpDeviceInfo() : viewDevice(selected);
}

void LivePanel::popupViewMenu(QVkMenu *menu, QMouseEvent *event)
{
    menu->setMinimumWidth(kMenuMinWidth);
    seams::popupMenu(menu, event ? event->globalPos() : QCursor::pos());
}

void LivePanel::slotContextMenu(QMouseEvent *event)
{
    QGlobalConfig *config = hub();
    CDizezarUda *surface = GetDisplay();
    if (!config || !surface || !config->isLoggedIn())
        return;
    createActions();
    m_contextMenu->clear();
    if (config->isScreenLocked())
        return;

    const int view = surface->GetSelect();
    const QString key = getViewDeviceKey(view);
    if (key.isEmpty()) {
        if (m_liveControlsHidden) {
            m_contextMenu->addAction(m_actCloseFullscreen);
            popupViewMenu(m_contextMenu, event);
        }
        return;
    }
    const TySpDeviceInfo device = config->getDeviceInfo(key);
    if (!device)
        return;

    if (surface->IsVideoOn(view)) {
        if (config->getMicEnableState()) {
            m_actMicrophone->setChecked(surface->IsEnableMic(view));
            m_contextMenu->addAction(m_actMicrophone);
        }
        if (config->getAudioEnableState()) {
            m_actAudio->setChecked(surface->IsEnableAudio(view));
            m_contextMenu->addAction(m_actAudio);
        }
        if (config->loginUserHolds(Rights::kSnapshot))
            m_contextMenu->addAction(m_actSnapshot);
        if (config->loginUserHolds(Rights::kPlayback)) {
            QVkMenu *durations = m_instant->durationMenu();
            durations->clear();
            for (QAction *duration : m_instant->durationActions())
                if (duration)
                    durations->addAction(duration);
            m_contextMenu->addSubMenu(durations);
        }
        if (config->loginUserHolds(Rights::kPtz) && device->IsPtzEnable())
            m_contextMenu->addAction(m_actPtzControl);
        m_contextMenu->addAction(m_actRotation);
        m_contextMenu->addAction(m_actDigitalZoom);
        if (config->loginUserHolds(Rights::kBackup)) {
            m_actERecord->setChecked(surface->IsEnableERecord(view));
            m_contextMenu->addAction(m_actERecord);
        }
        CPDIManage *session = sessionOf(device);
        if (device->IsSupportFisheye() && session && fisheyeMenu()) {
            const int kinds[] = {kFisheyePanomorphCeiling, kFisheyePanomorphWall, kFisheyeQuadCeiling,
                                 kFisheyeQuadWall};
            const unsigned int mode = session->GetVideoFilterMode(key);
            for (int i = 0; i < 4; ++i)
                if (QAction *action = fisheyeAction(i))
                    action->setChecked(mode == unsigned(kinds[i]));
            m_contextMenu->addSubMenu(fisheyeMenu());
        }
        if (device->GetSupportVA() != 0) {
            m_actRuleOverlay->setChecked(surface->IsShowVARuleOverlay(view));
            m_actObjectOverlay->setChecked(surface->IsShowVAObjectOverlay(view));
            m_vcaMenu->clear();
            m_vcaMenu->addAction(m_actRuleOverlay);
            m_vcaMenu->addAction(m_actObjectOverlay);
            m_contextMenu->addSubMenu(m_vcaMenu);
        }
        m_contextMenu->addSeparator();
        m_actAspectRatio->setChecked(surface->IsEnableAspectRatio(view));
        m_actAspectRatio->setEnabled(surface->GetRotationAngle(view) == 0.0f);
        m_contextMenu->addAction(m_actAspectRatio);
        m_contextMenu->addAction(m_actOpenWebPage);
        m_contextMenu->addSeparator();
    }
    m_contextMenu->addAction(m_actDisconnect);
    if (m_liveControlsHidden) {
        m_contextMenu->addSeparator();
        m_contextMenu->addAction(m_actCloseFullscreen);
    }
    popupViewMenu(m_contextMenu, event);
}

void LivePanel::slotActMicrophone()
{
    CDizezarUda *surface = GetDisplay();
    if (!surface)
        return;
    const int view = surface->GetSelect();
    const bool on = !surface->IsEnableMic(view);
    // The view's mark follows the operator even when the device cannot answer.
    surface->SetEnableMic(view, on);
    if (m_actMicrophone)
        m_actMicrophone->setChecked(on);
    const TySpDeviceInfo device = viewDevice(view);
    CPDIManage *session = sessionOf(device);
    if (!session)
        return;
    const QString key = getViewDeviceKey(view);
    if (on) {
        int channel = -1, parameter = 0, rate = 0;
        session->GetStreamInfo(key, &channel, &parameter, &rate);
        if (channel != -1)
            session->StartTwoWayAudio(key);
    } else {
        session->StopTwoWayAudio(key);
    }
}

void LivePanel::slotActAudio()
{
    int view = -1;
    if (!selectedDevice(&view))
        return;
    CDizezarUda *surface = GetDisplay();
    const bool on = !surface->IsEnableAudio(view);
    surface->SetEnableAudio(view, on);
    if (m_actAudio)
        m_actAudio->setChecked(on);
}

void LivePanel::slotActSnapShot()
{
    CDizezarUda *surface = GetDisplay();
    if (!surface)
        return;
    const QString folder = hub() ? hub()->m_preference.snapshot_path : QString();
    viewactions::takeSnapshot(this, surface, surface->GetSelect(), folder, &m_saveDialogOpen);
}

void LivePanel::slotActEmergencyRecord()
{
    if (CDizezarUda *surface = GetDisplay())
        slotEmergencyRecord(surface->GetSelect());
}

void LivePanel::slotEmergencyRecord(int view)
{
    CDizezarUda *surface = GetDisplay();
    const TySpDeviceInfo device = surface ? viewDevice(view) : TySpDeviceInfo();
    if (!device)
        return;
    const QString key = device->GetUuid();
    ERecorderManager *recordings = ERecorderManager::Instance();
    if (recordings->Contains(key)) {
        const int answer = seams::messageBox(this, QColorMessageBox::KindWarning, QString(),
                                             tr("Are you sure you want to stop recording?"),
                                             QColorMessageBox::YesNo);
        if (answer != 1)
            return;
        const QString file = recordings->GetRecordFile(key);
        if (IPanelShell *shell = panelShell())
            shell->reportEmergencyRecordError(kERecordStoppedByUser, key, file);
        surface->SetEnableERecord(view, false);
        return;
    }
    IPanelShell *shell = panelShell();
    if (shell && shell->startEmergencyRecord(device))
        surface->SetEnableERecord(view, true);
}

void LivePanel::slotERecordTimer()
{
    ERecorderManager *recordings = ERecorderManager::Instance();
    QString key;
    if (!recordings->FindStalled(key))
        return;
    const QString file = recordings->GetRecordFile(key);
    if (IPanelShell *shell = panelShell())
        shell->reportEmergencyRecordError(kERecordStalled, key, file);
}

void LivePanel::slotActRotation()
{
    int view = -1;
    if (selectedDevice(&view))
        GetDisplay()->SetEnableRotation(view, true, 0.0f);
}

void LivePanel::rotateSelected(float angle)
{
    int view = -1;
    if (selectedDevice(&view))
        GetDisplay()->SetEnableRotation(view, true, angle);
}

void LivePanel::slotActRotClock0() { rotateSelected(0.0f); }
void LivePanel::slotActRotClock90() { rotateSelected(90.0f); }
void LivePanel::slotActRotClock180() { rotateSelected(180.0f); }
void LivePanel::slotActRotCounterClock90() { rotateSelected(-90.0f); }
void LivePanel::slotActRotCounterClock180() { rotateSelected(-180.0f); }

void LivePanel::slotActRotExit()
{
    CDizezarUda *surface = GetDisplay();
    if (!surface)
        return;
    const int view = surface->GetSelect();
    const float angle = surface->GetRotationAngle(view);
    surface->SetEnableRotation(view, false, angle);
    slotExitRotation(view, angle);
}

void LivePanel::slotRotContextMenu(QMouseEvent *event)
{
    CDizezarUda *surface = GetDisplay();
    if (!surface || !mayOpenViewMenu() || getViewDeviceKey(surface->GetSelect()).isEmpty())
        return;
    createActions();
    m_rotationMenu->clear();
    for (size_t i = 0; i + 1 < m_rotationActions.size(); ++i)
        m_rotationMenu->addAction(m_rotationActions[i]);
    m_rotationMenu->addSeparator();
    m_rotationMenu->addAction(m_rotationActions.back());
    popupViewMenu(m_rotationMenu, event);
}

void LivePanel::slotExitRotation(int view, float angle)
{
    const QString key = getViewDeviceKey(view);
    const TySpDeviceInfo device = key.isEmpty() || !hub() ? TySpDeviceInfo() : hub()->getDeviceInfo(key);
    if (device && !viewactions::storeRotation(hub(), device, angle))
        qCWarning(lcPanels) << "[LivePanel::slotExitRotation] rotation not stored for"
                            << device->GetDeviceName(true);
}

void LivePanel::slotActDigitalZoom()
{
    int view = -1;
    if (!selectedDevice(&view))
        return;
    CDizezarUda *surface = GetDisplay();
    surface->SetEnableDigitalZoom(view, !surface->IsEnableDigitalZoom(view));
}

void LivePanel::slotActDZoomExit()
{
    if (CDizezarUda *surface = GetDisplay())
        surface->SetEnableDigitalZoom(surface->GetSelect(), false);
}

void LivePanel::slotDigitalZoomContextMenu(QMouseEvent *event)
{
    CDizezarUda *surface = GetDisplay();
    if (!surface || !mayOpenViewMenu() || getViewDeviceKey(surface->GetSelect()).isEmpty())
        return;
    createActions();
    m_digitalZoomMenu->clear();
    m_digitalZoomMenu->addAction(m_actDZoomExit);
    popupViewMenu(m_digitalZoomMenu, event);
}

void LivePanel::slotActAspectRatio()
{
    int view = -1;
    if (!selectedDevice(&view))
        return;
    CDizezarUda *surface = GetDisplay();
    const bool on = !surface->IsEnableAspectRatio(view);
    surface->SetEnableAspectRatio(view, on, 0);
    if (m_actAspectRatio)
        m_actAspectRatio->setChecked(on);
}

void LivePanel::applyLiveFisheye(int kind)
{
    int view = -1;
    const TySpDeviceInfo device = selectedDevice(&view);
    if (!device)
        return;
    CDizezarUda *surface = GetDisplay();
    surface->ShowPtzControl(view, surface->GetFisheyeFilter(view) == 0);
    if (CPDIManage *session = sessionOf(device))
        session->SetVideoFilterOption(getViewDeviceKey(view), unsigned(kind), device->GetFisheyeLensModel());
}

void LivePanel::slotFisheyePanomorphCeiling(bool) { applyLiveFisheye(kFisheyePanomorphCeiling); }
void LivePanel::slotFisheyePanomorphWall(bool) { applyLiveFisheye(kFisheyePanomorphWall); }
void LivePanel::slotFisheyeQuadCeiling(bool) { applyLiveFisheye(kFisheyeQuadCeiling); }
void LivePanel::slotFisheyeQuadWall(bool) { applyLiveFisheye(kFisheyeQuadWall); }

void LivePanel::slotShowVARuleOverlay(bool checked)
{
    int view = -1;
    if (selectedDevice(&view))
        GetDisplay()->SetShowVARuleOverlay(view, checked);
}

void LivePanel::slotShowVAObjectOverlay(bool checked)
{
    int view = -1;
    if (selectedDevice(&view))
        GetDisplay()->SetShowVAObjectOverlay(view, checked);
}

void LivePanel::slotActOpenWebPage()
{
    int view = -1;
    const TySpDeviceInfo device = selectedDevice(&view);
    if (!device)
        return;
    QString host = device->GetAddress();
    if (DEVICE_INFO::IsRecorderType(device->GetDeviceType()) && device->IsEnableDvrns()) {
        if (CPDIManage *session = sessionOf(device))
            host = session->ResolveDdnsAddress();
    }
    // Built by parts: a resolved or stored address can neither carry a path
    // or credentials into the URL nor break an IPv6 literal.
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(host.trimmed(), QUrl::StrictMode);
    url.setPort(device->GetSetupPort());
    if (url.isValid() && !url.host().isEmpty())
        seams::openUrl(url);
    else
        qCWarning(lcPanels) << "[LivePanel::slotActOpenWebPage] not a host address for"
                            << device->GetDeviceName(true);
}

void LivePanel::slotActDisconnect()
{
    CDizezarUda *surface = GetDisplay();
    if (!surface)
        return;
    const int view = surface->GetSelect();
    setEventSpot(view, false);
    disconnectView(view);
}

void LivePanel::slotActCloseFullscreen()
{
    if (MainFrame_callback *owner = frameCallback())
        owner->requestFullScreen(false);
}

void LivePanel::slotDisconnect(int view)
{
    disconnectView(view);
}

void LivePanel::slotExchangeChannel(int first, int second)
{
    if (first < 0 || first >= kViewCount || second < 0 || second >= kViewCount || first == second)
        return;
    const bool firstSpot = isEventSpot(first);
    const bool secondSpot = isEventSpot(second);
    if (firstSpot != secondSpot) {
        setEventSpot(first, secondSpot);
        setEventSpot(second, firstSpot);
    }
    const TySpDeviceInfo firstDevice = viewDevice(first);
    const TySpDeviceInfo secondDevice = viewDevice(second);
    int into = first;
    if (!firstDevice) {
        disconnectView(second);
        if (secondDevice)
            connectChannel(into, secondDevice, true);
        else
            disconnectView(first);
        return;
    }
    if (secondDevice) {
        connectChannel(into, secondDevice, true);
        into = second;
        connectChannel(into, firstDevice, true);
        return;
    }
    into = second;
    connectChannel(into, firstDevice, true);
    disconnectView(first);
}

void LivePanel::slotVideoDropOtherPanel(QObject *target, QPoint position, int view)
{
    const QString key = getViewDeviceKey(view);
    if (key.isEmpty() || !target)
        return;
    if (qobject_cast<LivePanel *>(target)) {
        O2VideoDropEvent drop(position.x(), position.y(), key);
        QCoreApplication::sendEvent(target, &drop);
        disconnectView(view);
        return;
    }
    if (auto *playback = qobject_cast<PlaybackPanel *>(target->parent()))
        QCoreApplication::postEvent(playback, new O2VideoDropEvent(position.x(), position.y(), key));
}

void LivePanel::slotExport(int) {}

} // namespace ORVALITEV2
