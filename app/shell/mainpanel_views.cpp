// The views of the main panel's display tabs that show a device.
#include "mainpanel.h"

namespace ORVALITEV2 {

// The display tabs (and with them the views a device can occupy) are not
// part of the panel yet; there is nothing to release or caption.
void MainPanel::disconnectDeviceViews(const TySpDeviceInfo &) {}

void MainPanel::setViewCaptions(const TySpDeviceInfo &) {}

} // namespace ORVALITEV2
