/*
 * Serves the playback tab's interactive requests: the view's context menu, fisheye filter and
 * drag, the second login, the speaker popup and the saved picture. Fisheye and login requests go
 * to the session held by m_ctrlManager, fetched afresh for each request, so a missing manager or
 * session ends them quietly. A fisheye drag is spread over slots sharing m_fisheyeChannel,
 * m_fisheyeCtrl and m_fisheyeTimer: start arms the timer, moves record the newest vector, ticks
 * send it, and stop resets it.
 */
#include "playbackpanel.h"

#include "viewactions.h"
#include "volumepopups.h"

#include <config/globalconfig.h>
#include <config/rights.h>
#include <dialogs/aduplogindlg.h>
#include <dialogs/micspeakerdialog.h>
#include <dizezaruda/dizezaruda.h>
#include <playback/vktplaybackctrlmanager.h>
#include <session/pdimanage.h>
#include <widgets/ivoracheckbox.h>
#include <widgets/panelseams.h>
#include <widgets/pixmapwidget.h>
#include <widgets/vkmenu.h>

#include <QDir>
#include <QPointer>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <panels/panelslog.h>

namespace ORVALITEV2 {

// The menu is rebuilt on each call for the surface's selected view; the event is only handed on to
// the popup, never used to find the view. Entries appear in the order they are added here.
void PlaybackPanel::slotContextMenu(QMouseEvent *pEvent)
{
    QGlobalConfig *config = hub();
    CDizezarUda *surface = isSurfaceCreated() ? GetDisplay() : nullptr;
    if (!config || !surface || !config->isLoggedIn() || !m_contextMenu)
        return;
    // Cleared ahead of the lock check, so a locked screen is not left with the entries of an
    // earlier click.
    m_contextMenu->clear();
    if (config->isScreenLocked())
        return;
    ViewMenuController *actions = m_viewMenu.get();
    const int view = surface->GetSelect();
    TySpDeviceInfo device;
    if (!getDeviceInfo(view, device)) {
        // A view without a device gets no menu, except with the controls hidden, where the way out
        // of fullscreen must stay reachable.
        if (m_controlsHidden) {
            m_contextMenu->addAction(actions->closeFullscreenAction());
            actions->popup(m_contextMenu, pEvent);
        }
        return;
    }
    // Playback has no microphone.
    actions->addSoundAndSnapshot(m_contextMenu, config, surface, view, false);
    m_contextMenu->addAction(actions->rotationAction());
    m_contextMenu->addAction(actions->digitalZoomAction());
    m_contextMenu->addSeparator();
    actions->addAspectRatio(m_contextMenu, surface->IsEnableAspectRatio(view),
                            surface->GetRotationAngle(view) != 0.0f);
    actions->addDisconnect(m_contextMenu, m_controlsHidden);
    const std::shared_ptr<CPDIManage> session = m_ctrlManager ? m_ctrlManager->session() : nullptr;
    if (device->IsSupportFisheye() && session) {
        createFisheyeActions();
        // The base makes the submenu untitled: its entry would show no text.
        fisheyeMenu()->setTitle(tr("Fisheye Filter"));
        // The order has to match the indexes of fisheyeAction(): codes[i] decides the tick of
        // action i. A mode equal to none of the four leaves them all unticked.
        const unsigned int codes[] = {kFisheyePanomorphCeiling, kFisheyePanomorphWall, kFisheyeQuadCeiling,
                                      kFisheyeQuadWall};
        const unsigned int mode = session->GetPlaybackFisheyeMode(view);
        for (int i = 0; i < 4; ++i) {
            if (QAction *action = fisheyeAction(i))
                action->setChecked(mode == codes[i]);
        }
        m_contextMenu->addSubMenu(fisheyeMenu());
    }
    actions->popup(m_contextMenu, pEvent);
}

// ---------------------------------------------------------------- fisheye

void PlaybackPanel::applyFisheyeFilter(unsigned int code)
{
    if (!isSurfaceCreated() || !m_ctrlManager)
        return;
    // The view is read when the action fires, not remembered from the menu, so the filter goes to
    // whichever view is selected at that moment.
    const int view = GetDisplay()->GetSelect();
    TySpDeviceInfo device;
    const std::shared_ptr<CPDIManage> session = m_ctrlManager->session();
    if (!getDeviceInfo(view, device) || !session)
        return;
    session->SetPlaybackFilterOption(view, code, device->GetFisheyeLensModel());
}

// This slot and the next three differ only in the code they pass. The checked flag is ignored
// because slotContextMenu sets the ticks from the session's mode.
void PlaybackPanel::slotFisheyePanomorphCeiling(bool)
{
    applyFisheyeFilter(kFisheyePanomorphCeiling);
}

void PlaybackPanel::slotFisheyePanomorphWall(bool)
{
    applyFisheyeFilter(kFisheyePanomorphWall);
}

void PlaybackPanel::slotFisheyeQuadCeiling(bool)
{
    applyFisheyeFilter(kFisheyeQuadCeiling);
}

void PlaybackPanel::slotFisheyeQuadWall(bool)
{
    applyFisheyeFilter(kFisheyeQuadWall);
}

FISHEYE_PTZ_CONTROL PlaybackPanel::idleFisheyeControl()
{
    FISHEYE_PTZ_CONTROL idle;
    // A region of -1 means that no region is held; slotFisheyeCtrlTimer sends nothing while it
    // stands.
    idle.region = -1;
    return idle;
}

bool PlaybackPanel::isFisheyeDragTicking() const
{
    return m_fisheyeTimer && m_fisheyeTimer->isActive();
}

void PlaybackPanel::slotFisheyePtzStart()
{
    // Both marks go negative before the timer starts, so ticks that come before the first mouse
    // move send nothing.
    m_fisheyeChannel = -1;
    m_fisheyeCtrl.region = -1;
    m_fisheyeTimer->start(30);
    qCDebug(lcPanels) << "slotFisheyePtzStart";
}

// Only stores the vector; slotFisheyeCtrlTimer does the sending, so the rate of mouse events does
// not set the rate of commands.
void PlaybackPanel::slotFisheyePtzMouseMove(int nChannel, int nBlock, QPointF pt)
{
    m_fisheyeChannel = nChannel;
    m_fisheyeCtrl.zoom = 0;
    m_fisheyeCtrl.region = nBlock;
    // Scales the offset and flips the vertical sign: a point of (100, 50) gives a pan of about 3.0
    // and a tilt of about -1.5.
    const double factor = 0.029999999329447746;
    m_fisheyeCtrl.pan = float(pt.x() * factor);
    m_fisheyeCtrl.tilt = float(-(pt.y() * factor));
}

void PlaybackPanel::slotFisheyeCtrlTimer()
{
    if (m_fisheyeChannel < 0 || m_fisheyeCtrl.region < 0)
        return;
    // The view can lose its device in the middle of a drag; the timer then stops itself instead of
    // waiting for slotFisheyePtzStop.
    if (getViewDeviceKey(m_fisheyeChannel).isEmpty()) {
        m_fisheyeTimer->stop();
        return;
    }
    if (const std::shared_ptr<CPDIManage> session = m_ctrlManager ? m_ctrlManager->session() : nullptr)
        session->SetPlaybackFisheyeControl(m_fisheyeChannel, &m_fisheyeCtrl);
}

void PlaybackPanel::slotFisheyePtzStop()
{
    m_fisheyeTimer->stop();
    m_fisheyeChannel = -1;
    m_fisheyeCtrl = idleFisheyeControl();
    qCDebug(lcPanels) << "slotFisheyePtzStop";
}

// Zoom is sent at once in a control of its own, so the stored vector of a running drag stays
// untouched.
void PlaybackPanel::slotFisheyePtzZoom(int nChannel, int nBlock, int zoom)
{
    FISHEYE_PTZ_CONTROL control;
    control.zoom = float(zoom);
    control.region = nBlock;
    if (const std::shared_ptr<CPDIManage> session = m_ctrlManager ? m_ctrlManager->session() : nullptr)
        session->SetPlaybackFisheyeControl(nChannel, &control);
}

// ---------------------------------------------------------------- DST and the second login

void PlaybackPanel::slotDstControlShow(bool bshow)
{
    if (!m_dstCheck || !m_ctrlManager)
        return;
    m_dstCheck->setVisible(bshow);
    // Hiding the box turns the mode off even if it stays ticked; showing it again takes the mode
    // from the tick.
    m_ctrlManager->setDstMode(bshow && m_dstCheck->isChecked());
}

void PlaybackPanel::slotADUPLogin(CPDIManage *caller)
{
    if (!caller || !m_ctrlManager)
        return;
    // Held weakly across the dialog: a session made after this one is freed
    // may sit at the same address, and must not get this one's answer.
    const std::weak_ptr<CPDIManage> asking = m_ctrlManager->session();
    // The caller is compared only by address and never dereferenced. An expired session locks to
    // null, which cannot match since a null caller has already returned.
    if (asking.lock().get() != caller) {
        qCDebug(lcPanels) << "second login dropped: the asking session is not the tab's";
        return;
    }
    const QPointer<PlaybackPanel> self(this);
    const QPointer<UI::ADUPLogInDlg> dialog = new UI::ADUPLogInDlg(this, QString(), QString());
    const int answer = seams::runModal(dialog);
    // The dialog ran the event loop: the tab may have closed, and a device
    // change may have replaced the session that asked and freed it.
    if (!self || !dialog)
        return;
    const QString id = dialog->getLoginID();
    const QString password = dialog->getLoginPassword();
    // Deleted before the answer is tested, so a cancelled dialog does not linger; id and password
    // must therefore be copied out first.
    delete dialog.data();
    if (answer != QDialog::Accepted)
        return;
    const std::shared_ptr<CPDIManage> session = asking.lock();
    if (!session || !m_ctrlManager || m_ctrlManager->session() != session) {
        qCDebug(lcPanels) << "second login dropped: the asking session is gone";
        return;
    }
    session->SetADUPLoginInfo(id, password);
}

// ---------------------------------------------------------------- sound and snapshot

void PlaybackPanel::toggleSpeakerPopup()
{
    const bool opened = volumepopup::toggle(m_speakerPopup, AudioSettings::Speaker, m_videoArea, this,
                                            &PlaybackPanel::slotChangeSpeakerValue,
                                            &PlaybackPanel::slotSpeakerClickedMute, &PlaybackPanel::slotSpeakerEscPress);
    // This strip has no microphone button: the speaker takes the first place,
    // 5 pixels in from the area's left edge.
    if (opened && m_speakerPopup && m_videoArea) {
        const QRect area(m_videoArea->mapToGlobal(QPoint(0, 0)), m_videoArea->size());
        // The vertical position from placement() is kept and only x is replaced. Both are global
        // coordinates: an area starting at x 200 puts the popup at 205.
        QPoint at = volumepopup::placement(AudioSettings::Speaker, area, m_speakerPopup->size());
        at.setX(area.left() + 5);
        m_speakerPopup->move(at);
    }
}

QPixmap PlaybackPanel::surfacePicture() const
{
    return containerPicture();
}

void PlaybackPanel::saveSurfacePicture()
{
    // A picture of every view's recording: the Snapshot right, when it is taken.
    if (!hub() || !hub()->loginUserHolds(Rights::kSnapshot))
        return;
    // Taken before the file dialog opens, so the file shows the moment of the request and not what
    // is playing once a name is chosen.
    const QImage picture = surfacePicture().toImage();
    QString folder = hub() ? hub()->m_preference.snapshot_path : QString();
    if (folder.isEmpty())
        folder = QDir::currentPath();
    // The hours run to 24 as the format has no AM/PM mark: a picture taken at 15:04:05 is proposed
    // with a name ending in _150405.bmp.
    const QString proposed = folder + QLatin1Char('/') + seams::now().toString(QStringLiteral("yyyyMMdd_hhmmss"))
                             + QStringLiteral(".bmp");
    const QString chosen = seams::saveFileName(this, tr("Save As"), proposed, viewactions::snapshotFilter());
    if (chosen.isEmpty())
        return;
    const bool saved = viewactions::saveSnapshot(picture, chosen);
    qCDebug(lcPanels, "result = %d", int(saved));
}

} // namespace ORVALITEV2
