// The application-wide singleton: created on first use under its own mutex,
// the pointer tested again once the mutex is held, and kept until the
// process ends.
#pragma once

#include <atomic>
#include <mutex>

namespace PDICOMMON {

template <class T>
class singleton
{
public:
    static T *getInstance()
    {
        T *instance = s_instance.load(std::memory_order_acquire);
        if (!instance) {
            std::lock_guard<std::mutex> lock(s_mutex);
            instance = s_instance.load(std::memory_order_relaxed);
            if (!instance) {
                instance = new T;
                s_instance.store(instance, std::memory_order_release);
            }
        }
        return instance;
    }

private:
    static inline std::atomic<T *> s_instance{nullptr};
    static inline std::mutex s_mutex;
};

} // namespace PDICOMMON
