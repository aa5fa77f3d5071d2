// Reading of a device's configuration text ("key=value" lines) into its
// check record.
#pragma once

#include "devicecheckinfo.h"

namespace devport1 {

// The body of a configuration or trigger reply. Known keys fill info (other
// fields keep their values); "options" sets manualTrigger. -1 without data.
int ParseDeviceConfig(const char *data, int length, DeviceCheckInfo &info, bool &manualTrigger);

} // namespace devport1
