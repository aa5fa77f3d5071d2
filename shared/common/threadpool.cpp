#include "threadpool.h"

#include <QDebug>
#include <chrono>
#include <common/commonlog.h>

namespace {

constexpr int kIdleMs = 10;
// A running worker gets about a second to finish its task before its queue is cleared anyway.
constexpr int kPausePolls = 101;
constexpr int kCommonStopMs = 1000;

} // namespace

// ---------------------------------------------------------------- CWorkerThread

void CWorkerThread::Init(int index, CThreadPool *pool, IWorkerSurface *surface, const QString &name)
{
    m_index = index;
    m_pool = pool;
    m_surface = surface;
    setObjectName(name.isEmpty() ? QStringLiteral("CWorkerThread") : name);
}

void CWorkerThread::RequestPause()
{
    std::lock_guard<std::mutex> lock(m_pauseMutex);
    m_pauseRequest = true;
}

void CWorkerThread::Resume()
{
    {
        std::lock_guard<std::mutex> lock(m_pauseMutex);
        m_pauseRequest = false;
    }
    m_pauseCondition.notify_all();
}

void CWorkerThread::run()
{
    m_state = Running;
    for (;;) {
        if (m_pool->IsStopping()) {
            m_context.reset();
            m_state = Ended;
            break;
        }
        if (m_pauseRequest) {
            std::unique_lock<std::mutex> lock(m_pauseMutex);
            m_state = Paused;
            m_pauseCondition.wait(lock, [this] { return !m_pauseRequest; });
            m_state = Running;
            continue;
        }
        CThreadPool::Task task;
        if (!m_pool->PopTask(m_index, task)) {
            msleep(kIdleMs);
            continue;
        }
        if (m_surface && !m_context) {
            m_context = m_surface->CreateContext();
            if (!m_context || !m_context->IsValid()) {
                // Without a context this worker cannot render; its queue waits for a restart.
                m_context.reset();
                m_state = Ended;
                if (task.block)
                    task.block->ReleaseBlock();
                m_pool->TaskDone(m_index);
                break;
            }
        }
        if (m_pauseRequest) {
            // Taken while a clear was asking us to park: drop it as the clear would have.
            if (task.block)
                task.block->ReleaseBlock();
            m_pool->TaskDone(m_index);
            continue;
        }
        bool more = false;
        try {
            more = task.func(task.user, task.value, task.block, m_index);
        } catch (...) {
            qCWarning(lcCommon, "Thread Pool Error - Exception raised in worker function");
            more = true;
        }
        m_pool->TaskDone(m_index);
        if (!more)
            msleep(kIdleMs);
    }
    m_done.store(true, std::memory_order_release);
}

// ---------------------------------------------------------------- CThreadPool

CThreadPool::~CThreadPool()
{
    Stop();
}

bool CThreadPool::Start(int count, int, IWorkerSurface *surface, const QString &name)
{
    std::unique_lock<std::shared_mutex> lock(m_structure);
    StopLocked();
    if (count > 0)
        m_count = count;
    m_started = 0;
    for (int i = 0; i < m_count; ++i) {
        auto worker = std::make_unique<CWorkerThread>();
        worker->Init(i, this, surface, name);
        m_workers.push_back(std::move(worker));
        m_queues.push_back(std::make_unique<Queue>());
    }
    m_stop = false;
    return true;
}

int CThreadPool::AddStreamTask(int index, StreamTaskFunc func, void *user, int value, IStreamBlock *block)
{
    // Start and Stop hold the structure lock while joining workers; a task
    // arriving meanwhile (possibly from a worker) is refused, not blocked.
    std::shared_lock<std::shared_mutex> lock(m_structure, std::try_to_lock);
    if (!lock.owns_lock() || m_stop || !func || !ValidIndex(index))
        return 0;
    CWorkerThread *worker = m_workers[index].get();
    if (m_started.load() < m_count && worker->m_notStarted.exchange(false)) {
        worker->start(QThread::InheritPriority);
        ++m_started;
    }
    Queue &queue = *m_queues[index];
    std::lock_guard<std::mutex> queueLock(queue.mutex);
    queue.tasks.push_back(Task{func, user, value, block, index});
    return int(queue.tasks.size());
}

bool CThreadPool::PopTask(int index, Task &out)
{
    Queue &queue = *m_queues[index];
    std::lock_guard<std::mutex> lock(queue.mutex);
    if (queue.tasks.empty())
        return false;
    out = queue.tasks.front();
    queue.tasks.pop_front();
    queue.running = out.user;
    return true;
}

void CThreadPool::TaskDone(int index)
{
    Queue &queue = *m_queues[index];
    {
        std::lock_guard<std::mutex> lock(queue.mutex);
        queue.running = nullptr;
    }
    queue.taskDone.notify_all();
}

void CThreadPool::RemoveTasks(int index, void *user, bool waitRunning)
{
    // A task removing its own kind from a worker must not block on a Stop
    // that is joining that very worker; a waiting caller is never a worker.
    std::shared_lock<std::shared_mutex> lock(m_structure, std::defer_lock);
    if (waitRunning)
        lock.lock();
    else if (!lock.try_lock())
        return;
    if (!ValidIndex(index) || !user)
        return;
    Queue &queue = *m_queues[index];
    std::deque<Task> taken;
    {
        std::unique_lock<std::mutex> queueLock(queue.mutex);
        for (auto it = queue.tasks.begin(); it != queue.tasks.end();) {
            if (it->user == user) {
                taken.push_back(*it);
                it = queue.tasks.erase(it);
            } else {
                ++it;
            }
        }
        if (waitRunning && m_workers[index].get() != QThread::currentThread()) {
            // The running task is our caller's own code and always returns;
            // the waits are bounded so a hang shows up in the log.
            while (queue.running == user) {
                if (!queue.taskDone.wait_for(queueLock, std::chrono::seconds(5),
                                             [&] { return queue.running != user; }))
                    qCWarning(lcCommon, "Thread Pool - still waiting for a task of worker %d", index);
            }
        }
    }
    for (const Task &task : taken)
        if (task.block)
            task.block->ReleaseBlock();
}

void CThreadPool::WaitUntilPaused(CWorkerThread *worker)
{
    // A task clearing its own worker's queue must not wait for itself.
    if (worker->GetState() != CWorkerThread::Running || worker == QThread::currentThread())
        return;
    worker->RequestPause();
    for (int i = 0; i < kPausePolls && worker->GetState() == CWorkerThread::Running; ++i)
        QThread::msleep(kIdleMs);
}

void CThreadPool::ClearQueueLocked(int index)
{
    CWorkerThread *worker = m_workers[index].get();
    // The queue mutex is not held while waiting, so the worker can still reach its pause.
    WaitUntilPaused(worker);
    std::deque<Task> taken;
    {
        std::lock_guard<std::mutex> lock(m_queues[index]->mutex);
        taken.swap(m_queues[index]->tasks);
    }
    worker->Resume();
    for (const Task &task : taken)
        if (task.block)
            task.block->ReleaseBlock();
}

void CThreadPool::ClearQueue(int index)
{
    std::shared_lock<std::shared_mutex> lock(m_structure, std::try_to_lock);
    if (lock.owns_lock() && ValidIndex(index))
        ClearQueueLocked(index);
}

void CThreadPool::ClearQueues()
{
    std::shared_lock<std::shared_mutex> lock(m_structure, std::try_to_lock);
    if (!lock.owns_lock())
        return;
    for (int i = 0; i < int(m_workers.size()); ++i)
        ClearQueueLocked(i);
}

void CThreadPool::WaitBriefly()
{
    for (auto &worker : m_workers)
        worker->wait(kIdleMs);
}

void CThreadPool::StopLocked()
{
    if (m_workers.empty())
        return;
    m_stop = true;
    WaitBriefly();
    for (int i = 0; i < int(m_workers.size()); ++i)
        ClearQueueLocked(i);
    for (auto &worker : m_workers) {
        worker->Resume();
        if (!worker->m_notStarted.load()) {
            worker->wait();
            (void)worker->m_done.load(std::memory_order_acquire);
        }
    }
    m_workers.clear();
    m_queues.clear();
    m_started = 0;
}

void CThreadPool::Stop()
{
    std::unique_lock<std::shared_mutex> lock(m_structure);
    StopLocked();
}

void CThreadPool::SetStopping(bool stopping)
{
    m_stop = stopping;
    if (!stopping)
        return;
    std::shared_lock<std::shared_mutex> lock(m_structure, std::try_to_lock);
    if (lock.owns_lock())
        WaitBriefly();
}

int CThreadPool::QueueLength(int index)
{
    std::shared_lock<std::shared_mutex> lock(m_structure, std::try_to_lock);
    if (!lock.owns_lock() || !ValidIndex(index))
        return 0;
    std::lock_guard<std::mutex> queueLock(m_queues[index]->mutex);
    return int(m_queues[index]->tasks.size());
}

bool CThreadPool::MakeCurrent(int index)
{
    if (!ValidIndex(index))
        return false;
    const std::shared_ptr<IWorkerContext> &context = m_workers[index]->m_context;
    return context && context->MakeCurrent();
}

void CThreadPool::DoneCurrent(int index)
{
    if (!ValidIndex(index))
        return;
    const std::shared_ptr<IWorkerContext> &context = m_workers[index]->m_context;
    if (context)
        context->DoneCurrent();
}

// ---------------------------------------------------------------- CCommonThreadPool

void CCommonWorkerThread::run()
{
    // The own flag is checked first: a pool stopped from inside a task may be gone by then.
    while (!m_stop) {
        if (!m_pool || m_pool->IsStopping())
            break;
        CCommonThreadPool::Task task;
        bool more = false;
        if (m_pool->PopTask(m_index, task)) {
            try {
                more = task.func(task.user, task.id);
            } catch (...) {
                qCWarning(lcCommon, "Thread Pool Error - Exception raised in worker function");
            }
        }
        if (!more)
            msleep(kIdleMs);
    }
    m_done.store(true, std::memory_order_release);
}

CCommonThreadPool::~CCommonThreadPool()
{
    Stop();
}

bool CCommonThreadPool::Start(int count, int, const QString &name)
{
    Stop();
    if (count > 0)
        m_count = count;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_started = 0;
    m_queues.clear();
    for (int i = 0; i < m_count; ++i) {
        auto worker = std::make_unique<CCommonWorkerThread>(i, this);
        worker->setObjectName(name);
        m_workers.push_back(std::move(worker));
    }
    m_stop = false;
    return true;
}

void CCommonThreadPool::AddTask(int index, int id, TaskFunc func, void *user)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_stop || !func || index < 0 || index >= int(m_workers.size()))
        return;
    // The worker that serves this index is started, so the task cannot wait
    // on a thread that nobody starts.
    CCommonWorkerThread *worker = m_workers[index].get();
    if (m_started < m_count && worker->m_notStarted.exchange(false)) {
        worker->m_stop = false;
        worker->start(QThread::InheritPriority);
        ++m_started;
    }
    m_queues[index].push_back(Task{func, user, id});
}

bool CCommonThreadPool::PopTask(int index, Task &out)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_queues.find(index);
    if (it == m_queues.end() || it->second.empty())
        return false;
    out = it->second.front();
    it->second.pop_front();
    return true;
}

void CCommonThreadPool::RemoveTasks(int index, int id)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_queues.find(index);
    if (it == m_queues.end())
        return;
    std::deque<Task> &queue = it->second;
    for (auto t = queue.begin(); t != queue.end();)
        t = t->id == id ? queue.erase(t) : t + 1;
}

void CCommonThreadPool::ClearQueue(int index)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_queues.erase(index);
}

void CCommonThreadPool::ClearAll()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_queues.clear();
}

void CCommonThreadPool::Stop()
{
    if (m_workers.empty())
        return;
    m_stop = true;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_queues.clear();
        for (auto &worker : m_workers)
            worker->m_stop = true;
    }
    // Waited for without the queue lock held, so a worker about to take a task
    // is not left blocked on it until it is terminated.
    for (auto &worker : m_workers) {
        if (worker->m_notStarted.load())
            continue;
        if (worker.get() == QThread::currentThread()) {
            // Stopped from one of its own tasks: the thread ends as that task
            // returns and must keep its object until then.
            worker.release();
            continue;
        }
        if (!worker->wait(kCommonStopMs)) {
            qCWarning(lcCommon, "CCommonThreadPool: worker %s did not end in time, terminating it",
                      qPrintable(worker->objectName()));
            worker->terminate();
            worker->wait();
        }
        (void)worker->m_done.load(std::memory_order_acquire);
    }
    m_workers.clear();
    m_started = 0;
}
