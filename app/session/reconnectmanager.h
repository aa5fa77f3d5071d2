// The device sessions to be connected again at a given time. A session that
// loses its device lists itself (due 10 s later), and the main window lists
// every session that is not connected after each configuration load (due at
// once); the status manager's thread runs the periodic step, which connects
// each due session that still reports not connected once more. The due
// sessions connect side by side, a few threads at a time, so a device that
// takes its whole connect timeout holds up no other.
//
// Entries are matched by the session object itself: indexes are shared with
// recording sessions and renumbered by the registry. The step calls no
// session while holding the list's mutex; a session that leaves the list
// while the step talks to it waits until that call has returned.
#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

class CPDIManage;

class QReconnectManager : public QObject
{
    Q_OBJECT

public:
    struct Entry
    {
        CPDIManage *session = nullptr;  // not owned
        QDateTime due;
    };
    using Clock = std::function<QDateTime()>;

    // A session that lost its device is due this long after the loss.
    static constexpr int kDisconnectDelayMs = 10000;
    // How many due sessions one step connects at the same time.
    static constexpr int kParallelConnects = 8;

    static QReconnectManager *Instance();

    QReconnectManager() = default;
    ~QReconnectManager() override;

    // Lists the session unless it is listed already or the manager is disabled.
    void Add(const Entry &entry);
    // Drops every entry of the session; waits while the step is calling it.
    void Remove(CPDIManage *session);
    bool FindEntry(CPDIManage *session);
    void Clear();
    void SetEnabled(bool on);
    bool IsEnabled();
    // The periodic step: every due entry leaves the list, and its session is
    // reconnected when it reports not connected; returns when every one of
    // those calls has. The limit bounds nothing yet.
    void Reconnect(int limit);

    // The time due times are measured by; the wall clock unless replaced.
    QDateTime Now();
    void SetClock(Clock clock);

private:
    std::mutex m_stepMutex;  // one step at a time
    std::mutex m_mutex;
    std::condition_variable m_callDone;
    QList<Entry> m_entries;
    // Due sessions the running step has taken off the list and not yet called.
    QList<CPDIManage *> m_pending;
    // The sessions the step's threads are calling now, each with its thread.
    std::vector<std::pair<CPDIManage *, std::thread::id>> m_calling;
    bool m_enabled = true;
    Clock m_clock;
};
