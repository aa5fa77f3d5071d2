// Devport7's export object: these DVRs export nothing through the plug-in,
// so the object acknowledges streams, reports a start and refuses the rest,
// letting the host's export path end cleanly. It owns no library session.
#pragma once

#include "acknowledgedstreams.h"

#include <pdiplugin/camerahandlermanager.h>
#include <pdiplugin/pdiobjects.h>

#include <QDateTime>

namespace devport7 {

class CPDIExport : public CAcknowledgedStreams<CPDIExportCamera> {
public:
    bool Connect(const QString &xml) override;
    void Disconnect() override {}
    bool IsConnected() override { return false; }
    bool Start(const QString &xml) override;
    void Stop() override;
    bool IsStarted() override { return m_started; }

private:
    QDateTime m_start;
    QDateTime m_end;
    // Never set: nothing is exported.
    bool m_started = false;
};

} // namespace devport7
