// Devport4's export object: ONVIF cameras keep no recordings we could
// fetch, so every operation answers at once with its refusal.
#pragma once

#include <pdiplugin/camerahandlermanager.h>
#include <pdiplugin/pdiobjects.h>

#include <QString>

namespace devport4 {

class CPDIExport : public CPDIExportCamera, public CCameraHandlerManager {
public:
    bool Connect(const QString &) override { return false; }
    void Disconnect() override {}
    bool IsConnected() override { return false; }
    bool OpenStream(const QString &) override { return false; }
    void CloseStream(const QString &) override {}
    void CloseStreamAll(const QString &) override {}
    bool IsStreamOpened(const QString &) override { return false; }
    bool Start(const QString &) override { return false; }
    void Stop() override {}
    bool IsStarted() override { return false; }
    long long CalcDataSize(const QString &) override { return 0; }
    long long CalcExportDataSize(const QString &) override { return 0; }
};

} // namespace devport4
