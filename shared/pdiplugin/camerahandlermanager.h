// The handler registry that every live, search, export and setup object
// carries: the host registers notify and stream handlers, the plug-in's
// threads deliver records to all of them.
//
// A delivery copies the table under its mutex and calls the handlers from
// the copy without any lock, so a handler may register or unregister on the
// same registry (the change applies from the next delivery) and one that
// throws does not keep the others from their record.
#pragma once

#include "pdipluginlog.h"

#include <pdi/pdirecords.h>

#include <cstdint>
#include <list>
#include <map>
#include <mutex>

template <typename Handler>
class CHandlerManager {
public:
    virtual ~CHandlerManager() = default;

    // A (handler, user) pair is held at most once.
    void AddHandler(Handler handler, void *user)
    {
        if (!handler)
            return;
        std::lock_guard<std::mutex> lock(m_mutex);
        std::list<void *> &users = m_table[Key(handler)];
        for (void *u : users) {
            if (u == user)
                return;
        }
        users.push_back(user);
    }

    void RemoveHandler(Handler handler, void *user)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_table.find(Key(handler));
        if (it == m_table.end())
            return;
        for (auto u = it->second.begin(); u != it->second.end(); ++u) {
            if (*u == user) {
                it->second.erase(u);
                break;
            }
        }
        if (it->second.empty())
            m_table.erase(it);
    }

    void RemoveAllHandlers()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_table.clear();
    }

    // Calls every pair in table order (handlers by ascending address, each
    // one's users in the order they came), outside the lock.
    template <typename Record>
    void Deliver(PDIHANDLE handle, Record *record, const char *errorLine)
    {
        Table copy;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            copy = m_table;
        }
        for (const auto &entry : copy) {
            const Handler handler = reinterpret_cast<Handler>(entry.first);
            for (void *user : entry.second) {
                try {
                    handler(handle, record, user);
                } catch (...) {
                    qCWarning(lcPdiPlugin, "%s", errorLine);
                }
            }
        }
    }

    bool IsEmpty() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_table.empty();
    }

private:
    // Keyed by the handler's address as an unsigned number.
    typedef std::map<std::uintptr_t, std::list<void *>> Table;
    static std::uintptr_t Key(Handler h) { return reinterpret_cast<std::uintptr_t>(h); }

    // A plain std::mutex: non-recursive, and visible to ThreadSanitizer.
    mutable std::mutex m_mutex;
    Table m_table;
};

class CCameraHandlerManager {
public:
    virtual ~CCameraHandlerManager() = default;

    virtual void RegisterNotifyHandler(PDINotifyHandler handler, void *user);
    virtual void UnregisterNotifyHandler(PDINotifyHandler handler, void *user);
    virtual void UnregisterAllNotifyHandlers();
    virtual void RegisterStreamHandler(PDIStreamHandler handler, void *user);
    virtual void UnregisterStreamHandler(PDIStreamHandler handler, void *user);
    virtual void UnregisterAllStreamHandlers();
    // A notification with the code, value1 as its payload and value2 as
    // its value; the record lives for the call only.
    virtual void NotifyCode(PDIHANDLE handle, int code, intptr_t value1, int value2);
    virtual void NotifyMesasge(PDIHANDLE handle, _PDINOTIFYMSG *msg);
    virtual void NotifyStream(PDIHANDLE handle, _PDISTREAMDATA *data);

    bool HasNotifyHandlers() const { return !m_notify.IsEmpty(); }
    bool HasStreamHandlers() const { return !m_stream.IsEmpty(); }

private:
    CHandlerManager<PDINotifyHandler> m_notify;
    CHandlerManager<PDIStreamHandler> m_stream;
};
