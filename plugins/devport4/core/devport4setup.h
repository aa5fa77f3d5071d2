// Devport4's setup object: ONVIF cameras are set up in their own web pages,
// so every operation answers at once with its refusal.
#pragma once

#include <pdiplugin/camerahandlermanager.h>
#include <pdiplugin/pdiobjects.h>

#include <QString>

class CPDISetup : public CPDISetupBase, public CCameraHandlerManager {
public:
    bool Connect(const QString &) override { return false; }
    void Disconnect() override {}
    bool IsConnected() override { return false; }
    bool ShowSetup() override { return false; }
    bool UpgradeFirmware(const QString &) override { return false; }
    bool OpenSetup(const QString &) override { return false; }
    bool Connect2(const QString &, int, const QString &, const QString &) override { return false; }
    bool UpgradeFirmwareNoFile() override { return false; }
};
