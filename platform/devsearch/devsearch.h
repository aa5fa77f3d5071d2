// The LAN discovery library's process-wide object. The discovery window
// reaches it only through DevSearchsingleton<DevSearch>; the program's
// shut-down drops it.
#pragma once

#include <QObject>

#include <memory>
#include <mutex>

class DevSearch : public QObject
{
    Q_OBJECT

public:
    explicit DevSearch(QObject *parent = nullptr) : QObject(parent) {}
    ~DevSearch() override = default;
};

template <class T>
class DevSearchsingleton
{
public:
    // Made on first use (no parent); the same object afterwards.
    static T *getInstance()
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        if (!s_single)
            s_single = std::make_shared<T>();
        return s_single.get();
    }
    // Drops the object (deleted with its last reference); nothing when none.
    static void ReleaseInstance()
    {
        std::shared_ptr<T> released;
        {
            std::lock_guard<std::mutex> lock(s_mutex);
            released.swap(s_single);
        }
    }
    static bool HasInstance()
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        return bool(s_single);
    }

private:
    static inline std::shared_ptr<T> s_single;
    static inline std::mutex s_mutex;
};
