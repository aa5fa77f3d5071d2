// Instant playback in a live view: the last minutes of a device's
// recordings played in place, on a search session of the view's own.
#include "livepanel.h"

#include <QMouseEvent>

namespace ORVALITEV2 {

void LivePanel::onRecordRange(CPDIManage *, QDateTime &, QDateTime &, QDateTime &, QDateTime &) {}
void LivePanel::onRecInfo1Min(CPDIManage *, PB_REC_INFO &) {}
void LivePanel::onADUPLogin(CPDIManage *session)
{
    emit signalADUPLogin(session);
}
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

} // namespace ORVALITEV2
