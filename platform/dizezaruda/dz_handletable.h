// Id table behind the library's int handles: ids count up from 1 and are
// never reused while the library is loaded, so a stale handle finds nothing.
#pragma once

#include <map>
#include <memory>
#include <mutex>

namespace dizezaruda {

template <typename T>
class CHandleTable {
public:
    int Add(std::shared_ptr<T> object)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_next <= 0)
            return 0; // ids ran out; refuse rather than reuse
        const int id = m_next++;
        m_objects.emplace(id, std::move(object));
        return id;
    }

    // The object stays alive for the caller even when another thread
    // releases the handle meanwhile.
    std::shared_ptr<T> Find(int id) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_objects.find(id);
        return it == m_objects.end() ? nullptr : it->second;
    }

    std::shared_ptr<T> Take(int id)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_objects.find(id);
        if (it == m_objects.end())
            return nullptr;
        auto object = std::move(it->second);
        m_objects.erase(it);
        return object;
    }

private:
    mutable std::mutex m_mutex;
    std::map<int, std::shared_ptr<T>> m_objects;
    int m_next = 1;
};

} // namespace dizezaruda
