/*
 * Keeps a registered entry's login and connection flags in step with resets and the HTTP client's
 * reports, both under the entry's mutex.
 */
#include "deviceservice.h"

namespace devport1 {

CServiceItem::CServiceItem(const QString &k, ILiveManagerSink *m) : key(k), manager(m) {}

void CServiceItem::Reset()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        enabled = false;
        url.clear();
        host.clear();
        user.clear();
        password.clear();
        port = 0;
        ResetOwnFields();
    }
    // Outside the block: Clear waits for a call under way on another thread, and the manager
    // called there may ask IsConnected, which takes this mutex.
    manager.Clear();
}

CServiceItem::Report CServiceItem::TakeState(int32_t state, int32_t error)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (!enabled)
        return kNoReport;
    if (state == kHttpConnected) {
        connecting = false;
        connected = error == 0;
        return error == 0 ? kConnectedReport : kFailedReport;
    }
    if (state == kHttpLost) {
        connecting = false;
        connected = false;
        return kLostReport;
    }
    return kNoReport;
}

} // namespace devport1
