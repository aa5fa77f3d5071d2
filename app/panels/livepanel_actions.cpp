// The live view's menu, composed from the view actions (viewmenu.cpp), the
// instant-playback durations, PTZ and fisheye; the live fisheye modes and
// moving views about.
#include "livepanel.h"
#include "panelkinds.h"

#include <config/globalconfig.h>
#include <dizezaruda/dizezaruda.h>
#include <session/pdimanageregistry.h>
#include <widgets/vkmenu.h>

#include <QAction>
#include <QCoreApplication>
#include <QMouseEvent>

namespace ORVALITEV2 {

// Composes the context menu of the selected live view, switches the fisheye mode of its stream,
// and moves devices between views and panels. The menu and the fisheye slots start from the
// surface's selected view: its binding gives a device key, the key a device record, and the record
// a session. Moves within the panel go through connectChannel and disconnectView, so streams and
// bindings change together.
int LivePanel::viewMenuView() const
{
    CDizezarUda *surface = GetDisplay();
    return surface ? surface->GetSelect() : -1;
}

int LivePanel::webPagePort(const TySpDeviceInfo &device) const
{
    return device->GetSetupPort();
}

// Needs a logged-in user and a surface. A free view offers leaving full screen while the controls
// are hidden, and no menu otherwise. A bound view without video gets just the closing disconnect
// part; one with video gets the full set, filtered by user rights and device abilities.
void LivePanel::slotContextMenu(QMouseEvent *event)
{
    QGlobalConfig *config = hub();
    CDizezarUda *surface = GetDisplay();
    if (!config || !surface || !config->isLoggedIn())
        return;
    createActions();
    // The same menu object serves each opening, so the entries of the last view go first.
    m_contextMenu->clear();
    if (config->isScreenLocked())
        return;

    const int view = surface->GetSelect();
    const QString key = getViewDeviceKey(view);
    if (key.isEmpty()) {
        if (m_liveControlsHidden) {
            m_contextMenu->addAction(m_viewMenu->closeFullscreenAction());
            m_viewMenu->popup(m_contextMenu, event);
        }
        return;
    }
    const TySpDeviceInfo device = config->getDeviceInfo(key);
    if (!device)
        return;
    ViewMenuController *actions = m_viewMenu.get();

    if (surface->IsVideoOn(view)) {
        actions->addSoundAndSnapshot(m_contextMenu, config, surface, view, true);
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
        m_contextMenu->addAction(actions->rotationAction());
        m_contextMenu->addAction(actions->digitalZoomAction());
        if (config->loginUserHolds(Rights::kBackup)) {
            actions->eRecordAction()->setChecked(surface->IsEnableERecord(view));
            m_contextMenu->addAction(actions->eRecordAction());
        }
        CPDIManage *session = sessionOf(device);
        if (device->IsSupportFisheye() && session && fisheyeMenu()) {
            const int kinds[] = {kFisheyePanomorphCeiling, kFisheyePanomorphWall, kFisheyeQuadCeiling,
                                 kFisheyeQuadWall};
            // The entry whose kind equals the mode the session reports gets the tick. The order of
            // kinds must match the indexes 0 to 3 of fisheyeAction.
            const unsigned int mode = session->GetVideoFilterMode(key);
            for (int i = 0; i < 4; ++i)
                if (QAction *action = fisheyeAction(i))
                    action->setChecked(mode == unsigned(kinds[i]));
            m_contextMenu->addSubMenu(fisheyeMenu());
        }
        if (device->GetSupportVA() != 0)
            actions->addOverlayMenu(m_contextMenu, surface, view);
        m_contextMenu->addSeparator();
        actions->addAspectRatio(m_contextMenu, surface->IsEnableAspectRatio(view),
                                surface->GetRotationAngle(view) != 0.0f);
        m_contextMenu->addAction(actions->webPageAction());
        m_contextMenu->addSeparator();
    }
    actions->addDisconnect(m_contextMenu, m_liveControlsHidden);
    actions->popup(m_contextMenu, event);
}

void LivePanel::applyLiveFisheye(int kind)
{
    // A device found here proves that the surface exists, since viewMenuView gives -1 without one;
    // the surface is therefore used below without a check.
    const int view = viewMenuView();
    const TySpDeviceInfo device = view < 0 ? TySpDeviceInfo() : viewDevice(view);
    if (!device)
        return;
    CDizezarUda *surface = GetDisplay();
    // The filter is read before the session is given the new mode: the PTZ control is shown when
    // it is 0 and hidden otherwise.
    surface->ShowPtzControl(view, surface->GetFisheyeFilter(view) == 0);
    if (CPDIManage *session = sessionOf(device))
        session->SetVideoFilterOption(getViewDeviceKey(view), unsigned(kind), device->GetFisheyeLensModel());
}

void LivePanel::slotFisheyePanomorphCeiling(bool) { applyLiveFisheye(kFisheyePanomorphCeiling); }
void LivePanel::slotFisheyePanomorphWall(bool) { applyLiveFisheye(kFisheyePanomorphWall); }
void LivePanel::slotFisheyeQuadCeiling(bool) { applyLiveFisheye(kFisheyeQuadCeiling); }
void LivePanel::slotFisheyeQuadWall(bool) { applyLiveFisheye(kFisheyeQuadWall); }

void LivePanel::slotDisconnect(int view)
{
    disconnectView(view);
}

void LivePanel::slotExchangeChannel(int first, int second)
{
    if (first < 0 || first >= kViewCount || second < 0 || second >= kViewCount || first == second)
        return;
    eventSpots()->exchangeSpots(first, second);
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
        // connectChannel moves into on by one, hence the new assignment below. Exchanging views 2
        // (A) and 5 (B) puts B into 2 while 5 still shows it, then A into 5.
        connectChannel(into, secondDevice, true);
        into = second;
        connectChannel(into, firstDevice, true);
        return;
    }
    into = second;
    // The device enters its new view before the old one is released, so the release finds another
    // view on the stream and leaves it open.
    connectChannel(into, firstDevice, true);
    disconnectView(first);
}

void LivePanel::slotVideoDropOtherPanel(QObject *target, QPoint position, int view)
{
    const QString key = getViewDeviceKey(view);
    if (key.isEmpty() || !target)
        return;
    if (qobject_cast<LivePanel *>(target)) {
        // sendEvent returns after the target has handled the drop, so the event can live on the
        // stack and this view lets go last.
        O2VideoDropEvent drop(position.x(), position.y(), key);
        QCoreApplication::sendEvent(target, &drop);
        disconnectView(view);
        return;
    }
    // The surface's window sits in the playback tab's video area, not
    // straight in the panel.
    if (DispPanel *playback = PlaybackPanel::dropTargetOf(target))
        QCoreApplication::postEvent(playback, new O2VideoDropEvent(position.x(), position.y(), key));
}

void LivePanel::slotExport(int) {}

} // namespace ORVALITEV2
