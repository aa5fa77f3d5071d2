// Channel records of a recorder and monitor records of a hardware decoder,
// made the same way by every registration path.
#pragma once

#include "deviceinfo.h"

// Appends one channel record per channel (and, for a decoder, one monitor
// record per monitor output) to parent's children. Does nothing for a type
// that owns no channel records.
void AddChannelRecords(const TySpDeviceInfo &parent);

// One record of the given type for channel (or monitor) number index of
// parent, named prefix and index + 1 in two digits ("Cam 01").
TySpDeviceInfo MakeChannelRecord(const DEVICE_INFO &parent, int type, int index,
                                 const QString &prefix);
