// PTZ from a live view: the mouse, the lens buttons, presets and tours,
// and the fisheye view's drag and zoom.
#include "livepanel.h"

#include <QMouseEvent>

namespace ORVALITEV2 {

void LivePanel::DoPtzAction(const TySpDeviceInfo &, int, int) {}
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

} // namespace ORVALITEV2
