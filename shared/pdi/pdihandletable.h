// Per-library table of plug-in objects behind 32-bit handles.
//
// Handles cross the interface as 32-bit ids, so they cannot be addresses on
// a 64-bit system. Ids count up from 1 and are never reused while the
// library is loaded, so a stale handle can never reach a newer object; an
// unknown or closed id finds nothing and the call fails cleanly.
//
// Objects are held by shared_ptr: Find hands out a reference that keeps the
// object alive for the length of one export call even when another thread
// closes the handle meanwhile.
#pragma once

#include "pdirecords.h"

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

template <class T>
class CPDIHandleTable
{
public:
    CPDIHandleTable() = default;
    // A table whose first id is firstId (tests start near the end of the range).
    explicit CPDIHandleTable(PDIHANDLE firstId) : m_next(firstId ? firstId : 1) {}
    CPDIHandleTable(const CPDIHandleTable &) = delete;
    CPDIHandleTable &operator=(const CPDIHandleTable &) = delete;

    // Stores obj under a new id and returns it; 0 for a null object or when
    // the ids are used up. wasEmpty, when given, tells whether obj is the
    // first live object (the plug-in's global start-up runs then).
    PDIHANDLE Add(std::shared_ptr<T> obj, bool *wasEmpty = nullptr)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (wasEmpty)
            *wasEmpty = m_objects.empty();
        if (!obj || m_next == 0)
            return 0;
        const PDIHANDLE id = m_next;
        // 0 marks exhaustion: after 2^32 - 1 ids the table refuses new ones
        // rather than hand out an id a stale caller might still hold.
        m_next = (m_next == ~PDIHANDLE(0)) ? 0 : m_next + 1;
        m_objects.emplace(id, std::move(obj));
        return id;
    }

    // The object behind id, or null for 0, an unknown or a removed id.
    std::shared_ptr<T> Find(PDIHANDLE id) const
    {
        if (id == 0)
            return nullptr;
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_objects.find(id);
        return it == m_objects.end() ? nullptr : it->second;
    }

    // Takes the object out of the table and hands it to the caller, who
    // ends it; null when the id is not there. nowEmpty, when given, tells
    // whether no object is left (the plug-in's global clean-up runs then).
    std::shared_ptr<T> Remove(PDIHANDLE id, bool *nowEmpty = nullptr)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::shared_ptr<T> obj;
        auto it = m_objects.find(id);
        if (id != 0 && it != m_objects.end()) {
            obj = std::move(it->second);
            m_objects.erase(it);
        }
        if (nowEmpty)
            *nowEmpty = m_objects.empty();
        return obj;
    }

    // Empties the table (library unload) and returns what it held.
    std::vector<std::shared_ptr<T>> RemoveAll()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<std::shared_ptr<T>> all;
        all.reserve(m_objects.size());
        for (auto &entry : m_objects)
            all.push_back(std::move(entry.second));
        m_objects.clear();
        return all;
    }

    std::size_t Count() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_objects.size();
    }

private:
    mutable std::mutex m_mutex;
    std::map<PDIHANDLE, std::shared_ptr<T>> m_objects;
    PDIHANDLE m_next = 1;
};
