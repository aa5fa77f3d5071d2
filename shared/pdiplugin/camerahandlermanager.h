// The handler registry that every live, search, export and setup object
// carries: the host registers notify and stream handlers, the plug-in's
// threads deliver records to all of them.
//
// The table is an immutable snapshot that a change replaces under the mutex;
// a delivery takes the current snapshot and calls the handlers from it
// without any lock. Frames therefore copy nothing, a handler may register or
// unregister on the same registry (the change applies from the next
// delivery) and one that throws does not keep the others from their record.
// A pair removed while a delivery runs may still get that one record: the
// host's handler gate turns such late calls back.
#pragma once

#include "pdipluginlog.h"

#include <pdi/pdirecords.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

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
        if (m_table) {
            const auto it = m_table->find(Key(handler));
            if (it != m_table->end()) {
                for (void *u : it->second) {
                    if (u == user)
                        return;
                }
            }
        }
        auto next = m_table ? std::make_shared<Table>(*m_table) : std::make_shared<Table>();
        (*next)[Key(handler)].push_back(user);
        m_table = std::move(next);
    }

    void RemoveHandler(Handler handler, void *user)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_table)
            return;
        const auto found = m_table->find(Key(handler));
        if (found == m_table->end())
            return;
        const std::vector<void *> &users = found->second;
        auto u = users.begin();
        while (u != users.end() && *u != user)
            ++u;
        if (u == users.end())
            return;
        auto next = std::make_shared<Table>(*m_table);
        auto it = next->find(Key(handler));
        it->second.erase(it->second.begin() + (u - users.begin()));
        if (it->second.empty())
            next->erase(it);
        m_table = next->empty() ? nullptr : std::shared_ptr<const Table>(std::move(next));
    }

    void RemoveAllHandlers()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_table.reset();
    }

    // Calls every pair in table order (handlers by ascending address, each
    // one's users in the order they came), outside the lock.
    template <typename Record>
    void Deliver(PDIHANDLE handle, Record *record, const char *errorLine)
    {
        std::shared_ptr<const Table> table;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            table = m_table;
        }
        if (!table)
            return;
        for (const auto &entry : *table) {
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
        return !m_table;
    }

private:
    // Keyed by the handler's address as an unsigned number.
    typedef std::map<std::uintptr_t, std::vector<void *>> Table;
    static std::uintptr_t Key(Handler h) { return reinterpret_cast<std::uintptr_t>(h); }

    // A plain std::mutex: non-recursive, and visible to ThreadSanitizer.
    mutable std::mutex m_mutex;
    // Null while no pair is registered; never changed once published.
    std::shared_ptr<const Table> m_table;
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
    // A stream notification (3 opened, 4 closed) with the channel and
    // stream data type as its record.
    void NotifyStreamParam(PDIHANDLE handle, int code, int channel, int type);

    bool HasNotifyHandlers() const { return !m_notify.IsEmpty(); }
    bool HasStreamHandlers() const { return !m_stream.IsEmpty(); }

private:
    CHandlerManager<PDINotifyHandler> m_notify;
    CHandlerManager<PDIStreamHandler> m_stream;
};
