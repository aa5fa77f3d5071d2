// The one SDK session of a search or export object: its handle in the
// device registry, where each host call finds it, and the same session
// bound for the SDK's threads, which must not take the registry's lock (a
// thread that holds it may be waiting for our handler to end).
#pragma once

#include <devport6/sdk/sdkdeviceregistry.h>

#include <atomic>
#include <memory>
#include <mutex>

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

    // Keeps a session the registry just made; a failed creation (no handle)
    // is not kept, so that the next connection tries again.
    bool Keep(const std::shared_ptr<SdkDevice> &session)
    {
        const int handle = session->GetDeviceHandle();
        if (handle < 0)
            return false;
        {
            std::lock_guard<std::mutex> lock(m_boundLock);
            m_bound = session;
        }
        m_handle = handle;
        return true;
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
