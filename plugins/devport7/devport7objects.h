// Devport7's setup object, which refuses every setup call, and its object
// factory.
#pragma once

#include "devport7export.h"
#include "devport7live.h"
#include "devport7search.h"

#include <pdiplugin/camerahandlermanager.h>
#include <pdiplugin/pdiobjects.h>

class CPDISetup : public CPDISetupBase, public CCameraHandlerManager {
public:
    bool Connect(const QString &) override { return false; }
    void Disconnect() override {}
    bool IsConnected() override { return false; }
    bool ShowSetup() override { return false; }
    bool OpenSetup(const QString &) override { return false; }
    bool Connect2(const QString &, int, const QString &, const QString &) override { return false; }
    bool UpgradeFirmware(const QString &) override { return false; }
    bool UpgradeFirmwareNoFile() override { return false; }
};

// The object of a kind 0 to 5; null for any other.
CPDIObjectBase *CreateDevport7Object(unsigned int kind);
