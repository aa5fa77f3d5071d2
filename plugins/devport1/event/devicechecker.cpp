/*
 * Asks each enabled device for its configuration over one HTTP client and hands the parsed result
 * to the device's live manager. Connect sends the first request, the poll thread repeats it, and
 * replies come back through OnData into ParseConfig. An item's mutex guards its fields and is
 * released before a request or a manager call. The poll loop and the trigger retries wait on the
 * same condition, so one Stop ends both.
 */
#include "devicechecker.h"

#include "deviceconfig.h"
#include "eventlog.h"

#include <common/httprequest.h>

#include <chrono>

#include <pthread.h>

namespace devport1 {

// ---------------------------------------------------------------------- item

void CCheckItem::OnStatus(const std::string &, int32_t state, int32_t error)
{
    TakeState(state, error);
}

void CCheckItem::OnData(const std::string &, const char *data, int32_t length, const std::string &)
{
    ParseConfig(data, length);
}

// Parsing works on copies, so the mutex is not held meanwhile. Since the copy starts from the
// stored record, a reply with only a firmware line changes the firmware and keeps the rest. A
// negative result stores nothing and tells the manager nothing.
int CCheckItem::ParseConfig(const char *data, int32_t length)
{
    DeviceCheckInfo parsed;
    bool trigger;
    {
        std::lock_guard<std::mutex> lock(mutex);
        parsed = info;
        trigger = manualTrigger;
    }
    const int result = ParseDeviceConfig(data, length, parsed, trigger);
    if (result < 0)
        return result;
    {
        std::lock_guard<std::mutex> lock(mutex);
        info = parsed;
        manualTrigger = trigger;
    }
    // Called with the mutex released, so a sink that comes back to this item cannot deadlock.
    manager.Call([&](ILiveManagerSink *s) { s->SetDeviceCheckInfo(parsed); });
    return result;
}

void CCheckItem::ResetOwnFields()
{
    manualTrigger = false;
    path.clear();
}

// ------------------------------------------------------------------- checker

CDeviceChecker::CDeviceChecker(DeviceCheckerTimings timings, QObject *parent)
    : QObject(parent), CDeviceService<CCheckItem>(timings.http), m_timings(timings)
{
}

CDeviceChecker::~CDeviceChecker()
{
    // The poll thread must be joined before the members go: destroying a joinable std::thread
    // terminates the process.
    if (m_running)
        Stop();
    Close("CDeviceChecker");
}

void CDeviceChecker::Start()
{
    // The exchange lets just one caller through; assigning a new thread over a running one would
    // terminate the process.
    if (m_running.exchange(true))
        return;
    {
        std::lock_guard<std::mutex> lock(m_waitMutex);
        // Cleared before the thread exists, or a restart after Stop would leave the loop at once.
        m_stopRequested = false;
    }
    m_thread = std::thread([this] {
        pthread_setname_np(pthread_self(), "d1_checker");
        CheckLoop();
    });
}

bool CDeviceChecker::sendConfigRequest(CCheckItem &item)
{
    std::string host, path;
    int port;
    {
        std::lock_guard<std::mutex> lock(item.mutex);
        if (!item.enabled || item.host.isEmpty() || item.path.isEmpty())
            return false;
        host = item.host.toStdString();
        path = item.path.toStdString();
        port = item.port;
    }
    std::shared_ptr<CAsyncHttpClientMgr> c = m_client.Get();
    // Stays false when there is no client or the request was not started.
    bool started = false;
    if (c)
        c->SendGet(item.key.toStdString(), host, port, path, std::string(), false, false, std::string(), &started);
    return started;
}

void CDeviceChecker::Connect(const QString &key, const QString &url, const QString &user, const QString &password)
{
    const Opened opened = Open(key, url, user, password, [](CCheckItem &item, const _HTTP_URL_T &parts) {
        item.path = parts.path;
        // Triggers are refused until an "options" line of the newly connected device announces
        // them.
        item.manualTrigger = false;
    });
    // The result can be ignored, as the next poll asks again.
    if (opened.item)
        sendConfigRequest(*opened.item);
}

void CDeviceChecker::Disconnect(const QString &key)
{
    // Disabled, the poll passes it by from now on.
    Shut(key, [](CCheckItem &) {});
}

void CDeviceChecker::CheckLoop()
{
    std::unique_lock<std::mutex> lock(m_waitMutex);
    while (!m_stopRequested) {
        // Only Stop ends the wait early; a spurious wake-up waits on.
        if (m_wake.wait_for(lock, std::chrono::milliseconds(m_timings.pollMs), [this] { return m_stopRequested; }))
            break;
        // Released during the requests so that Stop can set its flag without waiting for the whole
        // round. The snapshot keeps the items alive even if the registry changes meanwhile.
        lock.unlock();
        const CDeviceRegistry<CCheckItem>::Items items = m_items.Snapshot();
        for (const QSharedPointer<CCheckItem> &item : items) {
            if (!m_running)
                break;
            // A connection still busy with an earlier exchange is asked next time.
            sendConfigRequest(*item);
        }
        lock.lock();
    }
}

bool CDeviceChecker::SendManualTrigger(const QString &key, int triggerNumber, int)
{
    if (!m_running)
        return false;
    const QSharedPointer<CCheckItem> item = FindItem(key);
    if (!item)
        return false;
    std::string host;
    int port;
    {
        std::lock_guard<std::mutex> lock(item->mutex);
        if (!item->manualTrigger || item->host.isEmpty())
            return false;
        host = item->host.toStdString();
        port = item->port;
    }
    const std::string path = "/event/trigger.php?app=set&make_trigger=" + std::to_string(triggerNumber);
    const std::string k = key.toStdString();
    // With the default of 5 retries, attempt runs from 0 to 5: six sends with five waits of 200
    // microseconds between them.
    for (int attempt = 0;; ++attempt) {
        bool started = false;
        if (std::shared_ptr<CAsyncHttpClientMgr> c = m_client.Get())
            c->SendGet(k, host, port, path, std::string(), false, false, std::string(), &started);
        qCDebug(lcD1Event, "Manual Trigger Send Request... %s", host.c_str());
        if (started)
            return true;
        if (attempt >= m_timings.triggerRetries)
            return false;  // the connection stayed busy: the trigger was not sent
        std::unique_lock<std::mutex> lock(m_waitMutex);
        // A Stop during this wait gives the trigger up.
        if (m_wake.wait_for(lock, std::chrono::microseconds(m_timings.triggerRetryWaitUs),
                            [this] { return m_stopRequested; }))
            return false;
        qCDebug(lcD1Event, "Manual Trigger Retry Request... %s", host.c_str());
    }
}

void CDeviceChecker::Stop()
{
    if (!m_running)
        return;
    {
        std::lock_guard<std::mutex> lock(m_waitMutex);
        // Set under the mutex, so a waiter cannot check the flag and then miss the wake-up. The
        // join comes before the client and the items are cleared because the poll thread uses
        // both.
        m_stopRequested = true;
    }
    m_wake.notify_all();
    m_running = false;
    if (m_thread.joinable())
        m_thread.join();
    m_client.Stop();
    m_items.ResetAll();
}

} // namespace devport1
