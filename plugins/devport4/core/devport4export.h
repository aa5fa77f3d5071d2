// Devport4's export object: ONVIF cameras keep no recordings we could
// fetch, so every operation answers at once with its refusal.
#pragma once

#include <pdiplugin/camerahandlermanager.h>
#include <pdiplugin/pdiobjects.h>

#include <QString>

namespace devport4 {

class CPDIExport : public CPDIRefusingSession<CPDIExportCamera>, public CCameraHandlerManager {
public:
    bool Start(const QString &) override { return false; }
    void Stop() override {}
};

} // namespace devport4
