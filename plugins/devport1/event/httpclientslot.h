// A device service's HTTP client, handed out under a lock until Stop takes
// it away: after that the service's calls find no client.
#pragma once

#include <devport1/http/asynchttpclient.h>

#include <memory>
#include <mutex>
#include <utility>

namespace devport1 {

class CHttpClientSlot {
public:
    explicit CHttpClientSlot(std::shared_ptr<CAsyncHttpClientMgr> client) : m_client(std::move(client)) {}
    CHttpClientSlot(const CHttpClientSlot &) = delete;
    CHttpClientSlot &operator=(const CHttpClientSlot &) = delete;

    std::shared_ptr<CAsyncHttpClientMgr> Get()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_client;
    }

    // Takes the client and stops it outside the lock (joining its worker: no
    // delivery is under way after this), then drops it.
    void Stop()
    {
        std::shared_ptr<CAsyncHttpClientMgr> c;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            c.swap(m_client);
        }
        if (c)
            c->Stop();
    }

private:
    std::mutex m_mutex;
    std::shared_ptr<CAsyncHttpClientMgr> m_client;
};

} // namespace devport1
