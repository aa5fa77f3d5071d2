// Worker pools with one FIFO queue per worker: the caller picks the worker, so
// everything given to one index runs in order on one thread while different
// indices run in parallel. CThreadPool carries stream records for decoding and
// rendering; CCommonThreadPool carries plain tasks (the message sender's).
#pragma once

#include <QString>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <vector>

// What a worker queue needs of a queued stream record: the way back to its
// allocator. The host's pooled stream-record copy implements it.
class IStreamBlock
{
public:
    // Returns the record and its buffers to their allocators; the block is gone afterwards.
    virtual void ReleaseBlock() = 0;

protected:
    ~IStreamBlock() = default;
};

// A worker's own rendering context, made on the worker's thread.
class IWorkerContext
{
public:
    virtual ~IWorkerContext() = default;
    virtual bool IsValid() const = 0;
    virtual bool MakeCurrent() = 0;
    virtual void DoneCurrent() = 0;
};

// The rendering side that workers share a context with (an OpenGL share
// context and surface in the rendering layer).
class IWorkerSurface
{
public:
    virtual ~IWorkerSurface() = default;
    // Called on the worker's thread; null or invalid ends that worker.
    virtual std::shared_ptr<IWorkerContext> CreateContext() = 0;
};

class CThreadPool;

class CWorkerThread : public QThread
{
public:
    enum State { Ended = 0, Running = 1, Paused = 2 };

    CWorkerThread() = default;
    ~CWorkerThread() override = default;

    void Init(int index, CThreadPool *pool, IWorkerSurface *surface, const QString &name);
    // Asks the worker to park before its next task.
    void RequestPause();
    // Clears the pause request and wakes the worker.
    void Resume();
    int GetState() const { return m_state.load(); }

protected:
    void run() override;

private:
    friend class CThreadPool;
    bool IsPauseRequested() const { return m_pauseRequest.load(); }

    int m_index = -1;
    CThreadPool *m_pool = nullptr;
    IWorkerSurface *m_surface = nullptr;
    std::shared_ptr<IWorkerContext> m_context;
    std::atomic<bool> m_notStarted{true};
    std::atomic<bool> m_pauseRequest{false};
    std::mutex m_pauseMutex;
    std::condition_variable m_pauseCondition;
    std::atomic<int> m_state{Ended};
    // Set as run() returns, so the joining thread sees the worker's last writes.
    std::atomic<bool> m_done{false};
};

class CThreadPool
{
public:
    // Runs on the worker; owns block (releases it) once called. True fetches
    // the next task at once, false waits 10 ms first.
    using StreamTaskFunc = bool (*)(void *user, int value, IStreamBlock *block, int index);

    CThreadPool() = default;
    virtual ~CThreadPool();
    CThreadPool(const CThreadPool &) = delete;
    CThreadPool &operator=(const CThreadPool &) = delete;

    // Stops any previous workers and makes count new ones (0 keeps the count),
    // each started when its first task arrives. Always true.
    bool Start(int count, int unused, IWorkerSurface *surface = nullptr,
               const QString &name = QString());
    // Queues a task for worker index; the new queue length, or 0 when refused
    // (not started, stopping, bad index: the caller keeps block).
    int AddStreamTask(int index, StreamTaskFunc func, void *user, int value, IStreamBlock *block);
    // Drops the worker's queued tasks, releasing their blocks; waits up to about
    // 1 s for a task in progress to finish.
    void ClearQueue(int index);
    void ClearQueues();
    // Drops only the tasks of user queued for worker index, releasing their
    // blocks, without pausing the worker. With waitRunning it also waits
    // until a task of user that the worker is running has returned (never
    // for the calling thread's own task); call it so only off the workers,
    // before freeing what the tasks use.
    void RemoveTasks(int index, void *user, bool waitRunning);
    // Ends and joins every worker, releasing the blocks of queued tasks.
    void Stop();
    void SetStopping(bool stopping);
    bool IsStopping() const { return m_stop.load(); }
    int QueueLength(int index);
    int GetWorkerCount() const { return m_count; }
    // Makes worker index's own context current (call on that worker); false without one.
    bool MakeCurrent(int index);
    void DoneCurrent(int index);

private:
    friend class CWorkerThread;
    struct Task {
        StreamTaskFunc func = nullptr;
        void *user = nullptr;
        int value = 0;
        IStreamBlock *block = nullptr;
        int index = 0;
    };
    struct Queue {
        std::mutex mutex;
        std::deque<Task> tasks;
        // The user of the task the worker runs now; null between tasks.
        void *running = nullptr;
        std::condition_variable taskDone;
    };

    bool PopTask(int index, Task &out);
    void TaskDone(int index);
    void StopLocked();
    void ClearQueueLocked(int index);
    bool ValidIndex(int index) const { return index >= 0 && index < int(m_workers.size()); }
    void WaitUntilPaused(CWorkerThread *worker);
    void WaitBriefly();

    std::atomic<bool> m_stop{true};
    int m_count = 0;
    std::atomic<int> m_started{0};
    std::vector<std::unique_ptr<CWorkerThread>> m_workers;
    std::vector<std::unique_ptr<Queue>> m_queues;
    // Write-held only by Start and Stop, so tasks never meet a half-built pool.
    std::shared_mutex m_structure;
};

class CCommonThreadPool;

class CCommonWorkerThread : public QThread
{
public:
    CCommonWorkerThread(int index, CCommonThreadPool *pool) : m_index(index), m_pool(pool) {}
    ~CCommonWorkerThread() override = default;

protected:
    void run() override;

private:
    friend class CCommonThreadPool;
    int m_index;
    CCommonThreadPool *m_pool;
    std::atomic<bool> m_stop{true};
    std::atomic<bool> m_notStarted{true};
    std::atomic<bool> m_done{false};
};

class CCommonThreadPool
{
public:
    // Runs on the worker; true fetches the next task at once, false waits 10 ms first.
    using TaskFunc = bool (*)(void *user, int id);

    CCommonThreadPool() = default;
    virtual ~CCommonThreadPool();
    CCommonThreadPool(const CCommonThreadPool &) = delete;
    CCommonThreadPool &operator=(const CCommonThreadPool &) = delete;

    // Stops any previous workers and makes count new ones named name. Always true.
    bool Start(int count, int unused, const QString &name = QString());
    // Queues a task for worker index (ignored when stopped or index is bad),
    // starting that worker's thread when it is not running yet.
    void AddTask(int index, int id, TaskFunc func, void *user);
    // Drops every queued task of index with that id.
    void RemoveTasks(int index, int id);
    void ClearQueue(int index);
    void ClearAll();
    // Ends every worker: up to 1000 ms each, then it is terminated.
    void Stop();
    bool IsStopping() const { return m_stop.load(); }

private:
    friend class CCommonWorkerThread;
    struct Task {
        TaskFunc func = nullptr;
        void *user = nullptr;
        int id = 0;
    };

    bool PopTask(int index, Task &out);

    std::atomic<bool> m_stop{true};
    int m_count = 0;
    int m_started = 0;
    std::vector<std::unique_ptr<CCommonWorkerThread>> m_workers;
    std::mutex m_mutex;
    std::map<int, std::deque<Task>> m_queues;
};
