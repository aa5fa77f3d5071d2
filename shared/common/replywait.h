// Waits of a caller's thread for an answer that a worker thread delivers.
// On the application's main thread with an event dispatcher the wait keeps
// the thread's Qt events moving, in slices of at most 10 ms; elsewhere it
// only sleeps on the condition, so it works on threads without a dispatcher.
#pragma once

#include <QDeadlineTimer>

#include <condition_variable>
#include <functional>
#include <mutex>

// Waits until done() is true (checked under mutex) or the deadline passes;
// true when done() held. The party that makes done() true changes its state
// under mutex and then notifies cv.
bool WaitForCondition(std::mutex &mutex, std::condition_variable &cv, const std::function<bool()> &done,
                      QDeadlineTimer deadline);

// A flag that a worker sets and a caller waits for.
class CWaitFlag {
public:
    void Set();
    void Clear();
    bool IsSet() const;
    // True when the flag is (or becomes) set before the deadline.
    bool Wait(QDeadlineTimer deadline);

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_set = false;
};
