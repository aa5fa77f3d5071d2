// Clip exports in the background, one at a time, from a queue of tasks in
// id order. For each task the "ExportExecuter" thread makes a device session
// of its own, connects its export side, opens the channels' export streams
// and starts the device export; the session reports completion, failure,
// progress and size, and the executor passes numbered messages on to its
// handlers. The waiting and running counts are read off the task states.
#pragma once

#include "exportsession.h"
#include "exporttask.h"

#include <common/singleton.h>

#include <QMap>
#include <QObject>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <vector>

class QAbstractItemModel;
class QGlobalConfig;

class CExportExecuter : public QObject
{
    Q_OBJECT

public:
    // Messages to the handlers, with the task id (0 for "all").
    enum Message {
        TaskAdded = 0,
        TaskRemoved = 1,
        AllTasksRemoved = 2,
        TaskCancelled = 3,
        TaskStarted = 4,
        TaskEnded = 5,
        TaskProgress = 6,
        TaskSize = 7,
    };
    using TaskHandler = void (*)(int code, quint32 taskId, void *user);

    static constexpr int kMaxTasks = 100;
    static constexpr int kMaxRunning = 1;
    static constexpr int kIdleMs = 500;

    explicit CExportExecuter(QObject *parent = nullptr);
    ~CExportExecuter() override;

    // Adds user to the callback's list unless there already; true.
    virtual bool RegisterHandler(TaskHandler handler, void *user);
    virtual void UnregisterHandler(TaskHandler handler, void *user);

    // The hub where devices are looked up; the application's when none.
    void SetConfig(QGlobalConfig *config) { m_config = config; }
    // Where the tasks' sessions come from; without one no task can start.
    void SetSessionFactory(ExportSessionFactory factory);

    void Start();
    // Ends the worker once it has left its loop and drops the task started
    // last; the task list shown by the status dialogs is emptied. Called on
    // the GUI thread, where that list lives.
    void Stop();

    // Where the status dialogs' task list is kept: the first status table
    // puts its model here, later ones show the same. The model has no widget
    // parent and goes with the executor.
    QAbstractItemModel **TaskListModelHolder() { return &m_taskListModel; }

    // Stores the task under its id, replacing one with that id; beyond 100
    // tasks the one with the smallest id is removed.
    void UpdateTask(const EXPORT_TASK &task);
    // A copy, or a default task when none has the id.
    EXPORT_TASK FindTask(quint64 taskId) const;
    // The number of tasks with that status, their copies in id order in out.
    int GetTasks(int status, QList<EXPORT_TASK> &out) const;
    int GetProgressPercent(quint64 taskId) const;
    int GetTaskResult(quint64 taskId, bool lock = true) const;
    void RemoveTask(quint64 taskId);
    void RemoveTasksWithStatus(int status);
    void CancelTask(quint64 taskId);
    int GetWaitingCount() const { return CountStatus(EXPORT_TASK::Waiting); }
    int GetRunningCount() const { return CountStatus(EXPORT_TASK::Running); }

public slots:
    // Called once a task has ended: lets go of its session and takes the
    // size of what was written.
    void TaskEndProc(quint64 taskId);
    void ExportThreadProcCore();

private:
    static void OnNRSManageMessage(int code, intptr_t sender, intptr_t data, void *user);
    void OnNRSManageMessageCore(int code, intptr_t sender, intptr_t data);
    void ExecuteNextTask();
    void StartTask(const EXPORT_TASK &task);
    // A running task ends with result 2 and message 5; it holds no session after.
    void FailTask(quint64 taskId);
    void ForgetSession(quint64 taskId);
    // True while the task is in the map and still running.
    bool IsStillRunning(quint64 taskId) const;
    // Closes the export of a session that is no longer wanted and lets it go.
    void DropSession(IExportSession *session);
    void ReleaseSession(IExportSession *session);
    int CountStatus(int status) const;
    void Notify(int code, quint64 taskId);
    void WakeWorker();

    QGlobalConfig *m_config = nullptr;
    ExportSessionFactory m_factory;
    QAbstractItemModel *m_taskListModel = nullptr;

    // Standard locks, which the thread checker sees.
    mutable std::mutex m_handlerMutex;
    std::map<TaskHandler, std::vector<void *>, std::less<TaskHandler>> m_handlers;

    // Over the task map; never taken twice by one thread, and never held
    // while a session or a handler is called.
    mutable std::shared_mutex m_lock;
    QMap<quint64, EXPORT_TASK> m_tasks;
    quint64 m_lastStarted = 0;
    // The task the worker is starting: its session stays the worker's until
    // the start is over, whoever cancels or removes the task meanwhile.
    quint64 m_starting = 0;

    std::thread m_thread;  // "ExportExecuter"
    std::atomic<bool> m_stop{true};
    std::mutex m_wakeMutex;
    std::condition_variable m_wakeCondition;
    bool m_wakePending = false;
    bool m_loopRunning = false;
    std::condition_variable m_loopEnded;
};
