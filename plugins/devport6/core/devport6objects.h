// Devport6's session objects: the live, search and export objects over the
// maker's SDK, the setup object whose operations refuse, and the
// framework's decoder and encoder.
#pragma once

#include "devport6export.h"
#include "devport6live.h"
#include "devport6search.h"

#include <pdiplugin/camerahandlermanager.h>
#include <pdiplugin/fwupgradestatus.h>
#include <pdiplugin/pdiobjects.h>

#include <QString>

namespace devport6 {

class CPDISetup : public CPDIRefusingSetup, public QPDIFWUpgradeStatusCallback {
public:
    // Nothing here drives an upgrade; the operations only report.
    void OnUpgradeProgress(int percent) override { NotifyCode(GetHandle(), 80, percent, 0); }
    void OnUpgradeResult(int result) override { NotifyCode(GetHandle(), 81, result, 0); }
};

// The object of a kind 0 to 5 (the device registry, and with it the SDK,
// is obtained first); null for any other.
CPDIObjectBase *CreateDevport6Object(unsigned int kind);

} // namespace devport6
