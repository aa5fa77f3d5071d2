// The export object (PDICreate kind 3): one time range of recorded video
// played once from the device, for the host to write into a file.
#pragma once

#include "recordsession.h"

#include <QDateTime>

namespace devport1 {

class CPDIExport : public CPDIRecordSession<CPDIExportCamera>
{
public:
    // startWaitMs: how long Start waits for the range player, in three looks.
    explicit CPDIExport(SearchTimings timings = SearchTimings(), int startWaitMs = 3000);

    bool OpenStream(const QString &xml) override;
    bool Start(const QString &xml) override;
    void Stop() override;
    bool IsStarted() override;
    // 0; the size arrives as notification 73.
    long long CalcDataSize(const QString &xml) override;
    long long CalcExportDataSize(const QString &xml) override;

private:
    QDateTime m_rangeStart;
    QDateTime m_rangeEnd;
    const int m_startWaitMs;
};

} // namespace devport1
