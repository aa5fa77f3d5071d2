// The live view's actions: its menu, microphone and audio, snapshots,
// emergency recording, rotation, digital zoom, aspect ratio, the web page,
// full screen, analytics overlays, and moving views about.
#include "livepanel.h"

#include <QMouseEvent>

namespace ORVALITEV2 {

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
    disconnectView(view);
}
void LivePanel::slotExchangeChannel(int, int) {}
void LivePanel::slotVideoDropOtherPanel(QObject *, QPoint, int) {}
void LivePanel::slotExport(int) {}

} // namespace ORVALITEV2
