// The search session object (PDICreate kind 1): recording search and
// playback with one device through its own search manager.
#pragma once

#include "recordsession.h"

namespace devport1 {

class CPDISearch : public CPDIRecordSession<CPDISearchCamera>
{
public:
    explicit CPDISearch(SearchTimings timings = SearchTimings());

    bool OpenStream(const QString &xml) override;
    // True when a request of unit 6 to 9 was queued; its answer arrives as
    // notification 56 to 59.
    bool GetRecordStatus(const QString &request, QString *reply) override;
    void DoPlayback(const QString &xml) override;
    bool SelectOverlappedSection(const QString &) override { return true; }
    // 0; the size arrives as notification 73.
    long long CalcExportDataSize(const QString &xml) override;
    bool GetEventCount(const QString &xml, int *count) override;
    bool GetEvents(const QString &xml, QString *text) override;
};

} // namespace devport1
