// The slots of the view actions, instant playback, PTZ and the control
// strip, with the smallest bodies that keep the panel usable: the views'
// close buttons, "Disconnect All", layout and page changes and the
// configuration change release or re-tell the streams; everything else
// waits for its own work.
#include "livepanel.h"

#include <devices/customlayout.h>
#include <dizezaruda/dizezaruda.h>
#include <widgets/ivorapagenavi.h>

#include <QKeyEvent>
#include <QResizeEvent>

namespace ORVALITEV2 {

// Passes key and resize events on to DispPanel and turns close buttons, layout choices and
// configuration changes into stream changes. Closing one view ends in disconnectView; the control
// strip and a new configuration end in disconnectAllViews. Layout changes go through
// setViewLayout, and the code after it reads the result back with viewLayout(), so the layout has
// to be set first. The slots with empty bodies accept their signal and leave the panel's state as
// it is.
void LivePanel::applyUserRights() {}
void LivePanel::setControlsHidden(bool hidden)
{
    // The panel's own flag is set before the base class acts, so whatever reads it during that
    // call already finds the new state.
    m_liveControlsHidden = hidden;
    DispPanel::setControlsHidden(hidden);
}
void LivePanel::keyPressEvent(QKeyEvent *event)
{
    // Nothing is handled here. Whether a key is accepted or travels on to the parent is left to
    // the base class.
    DispPanel::keyPressEvent(event);
}
void LivePanel::resizeEvent(QResizeEvent *event)
{
    // The base class must still get the event; if the call were dropped, it would not learn of the
    // new size through this handler.
    DispPanel::resizeEvent(event);
}
void LivePanel::DoPtzAction(const TySpDeviceInfo &, int, int) {}
void LivePanel::onRecordRange(CPDIManage *, QDateTime &, QDateTime &, QDateTime &, QDateTime &) {}
void LivePanel::onRecInfo1Min(CPDIManage *, PB_REC_INFO &) {}
void LivePanel::onADUPLogin(CPDIManage *session)
{
    // The session travels as a bare pointer, so a receiver that runs later must first check that
    // it still exists.
    emit signalADUPLogin(session);
}

void LivePanel::slotContextMenu(QMouseEvent *) {}
void LivePanel::slotActMicrophone() {}
void LivePanel::slotActAudio() {}
void LivePanel::slotActSnapShot() {}
void LivePanel::slotActEmergencyRecord() {}
void LivePanel::slotEmergencyRecord(int) {}
void LivePanel::slotERecordTimer() {}
void LivePanel::slotActRotation() {}
void LivePanel::slotActRotClock0() {}
void LivePanel::slotActRotClock90() {}
void LivePanel::slotActRotClock180() {}
void LivePanel::slotActRotCounterClock90() {}
void LivePanel::slotActRotCounterClock180() {}
void LivePanel::slotActRotExit() {}
void LivePanel::slotRotContextMenu(QMouseEvent *) {}
void LivePanel::slotExitRotation(int, float) {}
void LivePanel::slotActDigitalZoom() {}
void LivePanel::slotActDZoomExit() {}
void LivePanel::slotDigitalZoomContextMenu(QMouseEvent *) {}
void LivePanel::slotActAspectRatio() {}
void LivePanel::slotActOpenWebPage() {}
void LivePanel::slotActDisconnect() {}
void LivePanel::slotActCloseFullscreen() {}
void LivePanel::slotShowVARuleOverlay(bool) {}
void LivePanel::slotShowVAObjectOverlay(bool) {}
void LivePanel::slotDisconnect(int view)
{
    // Releases this one view; the others keep their streams.
    disconnectView(view);
}
void LivePanel::slotExchangeChannel(int, int) {}
void LivePanel::slotVideoDropOtherPanel(QObject *, QPoint, int) {}
void LivePanel::slotExport(int) {}
void LivePanel::slotActInstPlay1Min() {}
void LivePanel::slotActInstPlay2Min() {}
void LivePanel::slotActInstPlay3Min() {}
void LivePanel::slotActInstPlay5Min() {}
void LivePanel::slotActInstPlay10Min() {}
void LivePanel::slotActInstPlay30Min() {}
void LivePanel::slotActInstPlay60Min() {}
void LivePanel::slotActInstPlayCapture() {}
void LivePanel::slotActInstPlayExit() {}
void LivePanel::slotActInstPlayTimeJump() {}
void LivePanel::slotInstantPlayback(int) {}
void LivePanel::slotPlayPause(int, bool) {}
void LivePanel::slotFastBackwardPlay(int) {}
void LivePanel::slotFastForwardPlay(int) {}
void LivePanel::slotStepBackward(int) {}
void LivePanel::slotStepForward(int) {}
void LivePanel::slotTimeJump(int, QDateTime) {}
void LivePanel::slotTimeJumpWidget(int, QDateTime) {}
void LivePanel::slotCloseInstantPlayback(int) {}
void LivePanel::slotUpdateTimeBar() {}
void LivePanel::slotUpdateRecInfo() {}
void LivePanel::slotInstPlayContextMenu(QMouseEvent *) {}
void LivePanel::slotInstantPBFisheyePanomorphCeiling(bool) {}
void LivePanel::slotInstantPBFisheyePanomorphWall(bool) {}
void LivePanel::slotInstantPBFisheyeQuadCeiling(bool) {}
void LivePanel::slotInstantPBFisheyeQuadWall(bool) {}
void LivePanel::slotADUPLogin(CPDIManage *) {}
void LivePanel::slotActPTZControl() {}
void LivePanel::slotActPtzExit() {}
void LivePanel::slotActPtzManage() {}
void LivePanel::slotPtzMouseLButtonDown(int) {}
void LivePanel::slotPtzMouseMove(QRectF, QPoint, int &, int &) {}
void LivePanel::slotPtzMouseLButtonUp() {}
void LivePanel::slotPtzTimer() {}
void LivePanel::slotPtzZoomIn(int) {}
void LivePanel::slotPtzZoomOut(int) {}
void LivePanel::slotPtzFocusNear(int) {}
void LivePanel::slotPtzFocusFar(int) {}
void LivePanel::slotPtzIrisOpen(int) {}
void LivePanel::slotPtzIrisClose(int) {}
void LivePanel::slotSmartFocus(int) {}
void LivePanel::slotAutoFocus(int) {}
void LivePanel::slotPtzContextMenu(QMouseEvent *) {}
void LivePanel::slotActSavePreset() {}
void LivePanel::slotActGoPreset() {}
void LivePanel::slotActGoTour() {}
void LivePanel::slotFisheyePtzStart() {}
void LivePanel::slotFisheyePtzStop() {}
void LivePanel::slotFisheyePtzMouseMove(int, int, QPointF) {}
void LivePanel::slotFisheyePtzZoom(int, int, int) {}
void LivePanel::slotFisheyeCtrlTimer() {}
void LivePanel::slotClickMenuButtons(int id)
{
    // The strip reports its buttons by id, and this is the one acted on. Other ids fall through
    // without effect.
    if (id == kControlDisconnectAll)
        disconnectAllViews();
}
void LivePanel::slotChangeMicValue(int) {}
void LivePanel::slotChangeSpeakerValue(int) {}
void LivePanel::slotMicClickedMute() {}
void LivePanel::slotSpeakerClickedMute() {}
void LivePanel::slotMicEscPress() {}
void LivePanel::slotSpeakerEscPress() {}
void LivePanel::slotSelectLayoutEscPress() {}
void LivePanel::slotSelectChannelEvent(QMouseEvent *) {}
void LivePanel::slotSelectChViewCloseRequested() {}
void LivePanel::slotClickedPrevBtn() {}
void LivePanel::slotClickedNextBtn() {}
void LivePanel::slotUpdateCurrentPage() {}
// Brings layout and page navigator in line with a page chosen elsewhere. The layout is changed
// first, so the navigator moves with the new layout already in force.
void LivePanel::slotUpdatePage(int layout, int page, bool update)
{
    // Setting the layout already shown is skipped, which spares the views a needless change.
    if (layout != viewLayout())
        setViewLayout(layout);
    // Pages count from 1 here and from 0 in the navigator: page 1 selects index 0, page 3 index 2.
    // With update false the layout may change but the navigator stays put.
    if (update && m_pageNavi)
        m_pageNavi->setCurrentPage(page - 1);
}
void LivePanel::slotChangeLayout(CLayoutItem *item)
{
    // A null item changes nothing, neither the layout nor the streams.
    if (!item)
        return;
    setViewLayout(item->ViewLayout);
    CDizezarUda *surface = GetDisplay();
    // Counted after setViewLayout, so the number belongs to the new layout. Without a surface it
    // is 0, and that 0 is passed on to the navigator and the streams.
    const int perPage = surface ? surface->GetViewCount(viewLayout()) : 0;
    if (m_pageNavi)
        m_pageNavi->setItemsPerPage(perPage);
    // Last, once layout and page size are set, so that the streams are matched to what the panel
    // now shows.
    applyViewLayoutToStreams(perPage);
}
void LivePanel::slotChangeSelectChannel(int) {}
void LivePanel::slotKeyPress(QKeyEvent *) {}
void LivePanel::slotKeyPressChildWidget() {}
void LivePanel::slotChangeLoginStatus(bool) {}
void LivePanel::slotPreferenceChange() {}
void LivePanel::slotChangeConfig()
{
    // Streams opened under the old configuration are all dropped; nothing here opens them again.
    disconnectAllViews();
}
void LivePanel::slotEventTimer() {}
void LivePanel::slotSeqlayoutTimer() {}

} // namespace ORVALITEV2
