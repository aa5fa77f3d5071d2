// The one SDK session of a search or export object: its handle in the
// device registry, where each host call finds it, and the same session
// bound for the SDK's threads, which must not take the registry's lock (a
// thread that holds it may be waiting for our handler to end).
#pragma once

#include <devport6/sdk/sdkdeviceregistry.h>
#include <devport6/sdk/sdklog.h>

#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

namespace devport6 {

class CSdkSessionSlot {
public:
    // -1 until a session is kept.
    int Handle() const { return m_handle.load(); }

    std::shared_ptr<SdkDevice> Find() const
    {
        const int handle = m_handle.load();
        return handle < 0 ? nullptr : SdkDeviceRegistry::Instance()->FindSession(handle);
    }

    std::shared_ptr<SdkDevice> Bound() const
    {
        std::lock_guard<std::mutex> lock(m_boundLock);
        return m_bound.lock();
    }

    // The kept session, or a new one of owner over route that bind gives
    // its handlers; null when there is none. A failed creation (no handle)
    // is not kept, so that the next connection tries again.
    template <class Bind>
    std::shared_ptr<SdkDevice> Open(const SdkRoute &route, int owner, const QString &address, int port,
                                    const std::string &user, const std::string &password, const char *object,
                                    Bind bind)
    {
        if (m_handle.load() >= 0)
            return Find();
        _KeyToValues record(20, 1024);
        const int kind = route.FillRecord(record, address, port, user, password);
        std::shared_ptr<SdkDevice> session = SdkDeviceRegistry::Instance()->CreateSession(owner, record, kind);
        const int handle = session->GetDeviceHandle();
        qCDebug(lcDevport6Sdk, "CreateDevice!!!!!! %s : %d", object, handle);
        if (handle < 0)
            return nullptr;
        {
            std::lock_guard<std::mutex> lock(m_boundLock);
            m_bound = session;
        }
        m_handle = handle;
        bind(*session);
        return session;
    }

    // Takes the kept session out of the registry, after unbind has cleared
    // its handlers (which waits for a handler that still runs).
    template <class Unbind>
    void Release(Unbind unbind)
    {
        const int handle = m_handle.load();
        if (handle < 0)
            return;
        if (const auto session = Find())
            unbind(*session);
        SdkDeviceRegistry::Instance()->RemoveSession(handle);
        m_handle = -1;
    }

private:
    std::atomic<int> m_handle{-1};
    mutable std::mutex m_boundLock;
    std::weak_ptr<SdkDevice> m_bound;
};

} // namespace devport6
