/*
 * Queues export tasks and starts them on one worker thread while fewer than kMaxRunning are
 * running. UpdateTask stores a task and wakes the loop, which hands waiting tasks to StartTask;
 * the session made there reports through OnNRSManageMessage, which updates the task and tells the
 * registered handlers. m_lock guards the tasks and their session pointers, m_wakeMutex the loop's
 * state, m_handlerMutex the handlers. While m_starting names a task its session belongs to the
 * worker, afterwards to whoever takes the pointer out under m_lock. Sessions are closed and
 * handlers called with m_lock released.
 */
#include "exportexecuter.h"

#include <QAbstractItemModel>

#include <common/messagesender.h>
#include <config/globalconfig.h>
#include <devices/deviceinfo.h>

#include <QDebug>
#include <QFileInfo>

#include <pthread.h>

#include <memory>
#include <media/medialog.h>

namespace {

// Recorder families whose channels open in one call.
bool OpensChannelsTogether(int deviceType)
{
    // Types 11 to 14 get one OpenExportStreams call in StartTask; for other types it opens the
    // channels key by key.
    return deviceType >= 11 && deviceType <= 14;
}

// Device type 1 has no export session.
constexpr int kDeviceTypeWithoutSession = 1;

} // namespace

CExportExecuter::CExportExecuter(QObject *parent) : QObject(parent) {}

CExportExecuter::~CExportExecuter()
{
    // The worker has to be gone first, or it could start another task while the sessions are being
    // collected.
    Stop();
    QList<IExportSession *> sessions;
    {
        std::unique_lock<std::shared_mutex> locker(m_lock);
        for (EXPORT_TASK &task : m_tasks)
            if (task.session)
                sessions << task.session;
        m_tasks.clear();
    }
    for (IExportSession *session : qAsConst(sessions))
        DropSession(session);
    Notify(AllTasksRemoved, 0);
    delete m_taskListModel;
}

void CExportExecuter::SetSessionFactory(ExportSessionFactory factory)
{
    std::unique_lock<std::shared_mutex> locker(m_lock);
    m_factory = std::move(factory);
}

bool CExportExecuter::RegisterHandler(TaskHandler handler, void *user)
{
    std::lock_guard<std::mutex> locker(m_handlerMutex);
    std::vector<void *> &users = m_handlers[handler];
    // The same handler and user pair is kept once, so registering twice does not double the calls.
    if (std::find(users.begin(), users.end(), user) == users.end())
        users.push_back(user);
    return true;
}

void CExportExecuter::UnregisterHandler(TaskHandler handler, void *user)
{
    std::lock_guard<std::mutex> locker(m_handlerMutex);
    const auto it = m_handlers.find(handler);
    if (it == m_handlers.end())
        return;
    it->second.erase(std::remove(it->second.begin(), it->second.end(), user), it->second.end());
    if (it->second.empty())
        m_handlers.erase(it);
}

void CExportExecuter::Notify(int code, quint64 taskId)
{
    // The handlers run from a copy, without the mutex, so they may register or unregister
    // themselves. A user unregistered on another thread may still be called from a copy taken
    // earlier, and has to live that long.
    decltype(m_handlers) handlers;
    {
        std::lock_guard<std::mutex> locker(m_handlerMutex);
        handlers = m_handlers;
    }
    for (const auto &entry : handlers) {
        for (void *user : entry.second) {
            // One throwing handler must not keep the others from their message, nor end the
            // process by letting an exception leave the worker thread.
            try {
                entry.first(code, quint32(taskId), user);
            } catch (...) {
                qCWarning(lcMedia, "[CCameraHandlerManager::NotifyStream] ERROR - Occur exception in handler\n");
            }
        }
    }
}

void CExportExecuter::Start()
{
    {
        std::lock_guard<std::mutex> locker(m_wakeMutex);
        if (m_loopRunning)
            return;
    }
    // Cleared before the thread exists, since the loop would otherwise end at its first test.
    m_stop = false;
    {
        std::lock_guard<std::mutex> locker(m_wakeMutex);
        // Raised here and not inside the thread, so that a Stop arriving before the thread has run
        // still waits for it.
        m_loopRunning = true;
    }
    // A standard thread rather than a QThread: nothing runs on it but the
    // loop, and its join is one the thread checker sees.
    m_thread = std::thread([this] {
        // Linux takes at most 15 characters for a thread name; this one has 14.
        pthread_setname_np(pthread_self(), "ExportExecuter");
        ExportThreadProcCore();
    });
}

// Ends the worker and waits for it. It must not be called on the worker itself, for instance from
// a handler of TaskStarted, because it would wait for the very loop it is called from.
void CExportExecuter::Stop()
{
    if (m_taskListModel)
        m_taskListModel->removeRows(0, m_taskListModel->rowCount());
    if (m_stop.exchange(true))
        return;
    {
        std::unique_lock<std::mutex> locker(m_wakeMutex);
        m_wakePending = true;
        m_wakeCondition.notify_all();
        // The worker's last wake-up is not lost: wait until it really left.
        m_loopEnded.wait(locker, [this] { return !m_loopRunning; });
    }
    if (m_thread.joinable())
        m_thread.join();
    IExportSession *session = nullptr;
    {
        std::unique_lock<std::shared_mutex> locker(m_lock);
        // Only the task that last finished starting is taken out here, with its session. Others
        // stay in the map for the destructor or a later RemoveTask.
        const auto it = m_tasks.find(m_lastStarted);
        if (m_lastStarted != 0 && it != m_tasks.end()) {
            session = it->session;
            m_tasks.erase(it);
        }
    }
    if (session)
        DropSession(session);
}

void CExportExecuter::WakeWorker()
{
    std::lock_guard<std::mutex> locker(m_wakeMutex);
    // A notification with nobody waiting is lost; the flag keeps it, and the loop then skips its
    // next wait.
    m_wakePending = true;
    m_wakeCondition.notify_all();
}

int CExportExecuter::CountStatus(int status) const
{
    std::shared_lock<std::shared_mutex> locker(m_lock);
    int count = 0;
    for (const EXPORT_TASK &task : m_tasks)
        count += task.status == status;
    return count;
}

void CExportExecuter::ExportThreadProcCore()
{
    while (!m_stop) {
        if (GetWaitingCount() > 0 && GetRunningCount() < kMaxRunning) {
            ExecuteNextTask();
            continue;
        }
        std::unique_lock<std::mutex> locker(m_wakeMutex);
        // A task added after the test above but before this lock has set m_wakePending, so it does
        // not wait for the timeout. A timeout or a spurious wake-up only costs one more turn.
        if (!m_wakePending && !m_stop)
            m_wakeCondition.wait_for(locker, std::chrono::milliseconds(kIdleMs));
        m_wakePending = false;
    }
    std::lock_guard<std::mutex> locker(m_wakeMutex);
    m_loopRunning = false;
    m_loopEnded.notify_all();
    qCDebug(lcMedia, "------------------------CExportExecuter EndTask----------------------------");
}

// Adds a task or replaces the one with the same id. The session pointer in the argument is
// ignored: sessions come only from StartTask. If the task is just being started, its session is
// left to the worker, which lets it go at the end of the start unless the task is then Running.
void CExportExecuter::UpdateTask(const EXPORT_TASK &task)
{
    IExportSession *replaced = nullptr;
    QList<quint64> evict;
    {
        std::unique_lock<std::shared_mutex> locker(m_lock);
        const auto it = m_tasks.find(task.taskId);
        // A replaced run must not keep a session no task owns.
        if (it != m_tasks.end() && it->session && task.taskId != m_starting)
            replaced = it->session;
        EXPORT_TASK stored = task;
        stored.session = nullptr;
        m_tasks.insert(task.taskId, stored);
        // The map is not changed in this loop, so the difference is the size it will have after
        // the removals: two tasks over kMaxTasks give two ids. They are removed below because
        // RemoveTask takes m_lock itself.
        for (auto i = m_tasks.begin(); m_tasks.size() - evict.size() > kMaxTasks; ++i)
            evict << i.key();
    }
    if (replaced)
        DropSession(replaced);
    for (quint64 id : qAsConst(evict))
        RemoveTask(id);
    Notify(TaskAdded, task.taskId);
    WakeWorker();
}

EXPORT_TASK CExportExecuter::FindTask(quint64 taskId) const
{
    std::shared_lock<std::shared_mutex> locker(m_lock);
    EXPORT_TASK copy = m_tasks.value(taskId, EXPORT_TASK());
    // Copies leave without the session, here and in GetTasks, because another thread may delete it
    // once the lock is free. An unknown id gives a default task.
    copy.session = nullptr;
    return copy;
}

int CExportExecuter::GetTasks(int status, QList<EXPORT_TASK> &out) const
{
    out.clear();
    std::shared_lock<std::shared_mutex> locker(m_lock);
    for (const EXPORT_TASK &task : m_tasks) {
        if (task.status == status) {
            out << task;
            out.last().session = nullptr;
        }
    }
    return out.size();
}

int CExportExecuter::GetProgressPercent(quint64 taskId) const
{
    std::shared_lock<std::shared_mutex> locker(m_lock);
    const auto it = m_tasks.constFind(taskId);
    if (it == m_tasks.cend() || it->progress == 0 || it->progressTotal == 0)
        return 0;
    // Widened before multiplying so that large values do not overflow; progress 3 of 8 gives 37,
    // and more than the total gives 100.
    return int(qMin<quint64>(100, quint64(it->progress) * 100 / it->progressTotal));
}

int CExportExecuter::GetTaskResult(quint64 taskId, bool) const
{
    // The lock is recursive: taking it is always safe.
    std::shared_lock<std::shared_mutex> locker(m_lock);
    return m_tasks.value(taskId).result;
}

void CExportExecuter::CancelTask(quint64 taskId)
{
    IExportSession *session = nullptr;
    {
        std::unique_lock<std::shared_mutex> locker(m_lock);
        const auto it = m_tasks.find(taskId);
        if (it != m_tasks.end() &&
            (it->status == EXPORT_TASK::Waiting || it->status == EXPORT_TASK::Running)) {
            // The state changes and the pointer is taken under one lock, so only one thread drops
            // the session. During a start the pointer stays, and StartTask sees the new status and
            // drops the session itself.
            it->status = EXPORT_TASK::Ended;
            it->result = EXPORT_TASK::Cancelled;
            if (taskId != m_starting) {
                session = it->session;
                it->session = nullptr;
            }
        }
    }
    if (session)
        DropSession(session);
    // Sent for every id but 0, even when the task had already ended; RemoveTask on a finished task
    // therefore reports TaskCancelled and then TaskRemoved.
    if (taskId != 0) {
        Notify(TaskCancelled, taskId);
        WakeWorker();
    }
}

void CExportExecuter::RemoveTask(quint64 taskId)
{
    {
        std::shared_lock<std::shared_mutex> locker(m_lock);
        if (!m_tasks.contains(taskId))
            return;
    }
    CancelTask(taskId);
    IExportSession *session = nullptr;
    {
        std::unique_lock<std::shared_mutex> locker(m_lock);
        const auto it = m_tasks.find(taskId);
        if (it == m_tasks.end())
            return;
        // Still set only when the task had ended before and kept its session, since CancelTask
        // leaves ended tasks as they are.
        if (taskId != m_starting)
            session = it->session;
        m_tasks.erase(it);
    }
    if (session)
        DropSession(session);
    Notify(TaskRemoved, taskId);
}

void CExportExecuter::RemoveTasksWithStatus(int status)
{
    // The ids are collected first because RemoveTask changes the map and takes the lock itself.
    QList<quint64> ids;
    {
        std::shared_lock<std::shared_mutex> locker(m_lock);
        for (const EXPORT_TASK &task : m_tasks)
            if (task.status == status)
                ids << task.taskId;
    }
    for (quint64 id : qAsConst(ids))
        RemoveTask(id);
}

// Lets go of an ended task's session and measures what was written. OnNRSManageMessageCore only
// marks the task as ended, since deleting the session there would destroy it in the middle of its
// own message.
void CExportExecuter::TaskEndProc(quint64 taskId)
{
    IExportSession *session = nullptr;
    bool close = false;
    QStringList files;
    {
        std::unique_lock<std::shared_mutex> locker(m_lock);
        const auto it = m_tasks.find(taskId);
        if (it == m_tasks.end())
            return;
        if (it->session && taskId != m_starting) {
            session = it->session;
            close = it->result == EXPORT_TASK::Completed;
            it->session = nullptr;
        }
        files = it->outputNames;
        if (files.isEmpty())
            files << it->outputPath;
    }
    if (session) {
        session->GetMessageSender()->UnregisterHandler(&CExportExecuter::OnNRSManageMessage, this);
        if (close)
            session->CloseExport();
        ReleaseSession(session);
    }
    // An MP4 export writes one file per channel: its size is theirs together.
    quint64 size = 0;
    bool found = false;
    // Two files of 300 and 200 bytes give 500; a name without a file adds nothing. The disk is
    // read without the lock.
    for (const QString &file : qAsConst(files)) {
        const QFileInfo info(file);
        if (!file.isEmpty() && info.isFile()) {
            size += quint64(info.size());
            found = true;
        }
    }
    // Without a file the size known so far stays. The task is looked up again because it may have
    // been removed meanwhile.
    if (found) {
        std::unique_lock<std::shared_mutex> locker(m_lock);
        const auto it = m_tasks.find(taskId);
        if (it != m_tasks.end())
            it->size = size;
    }
}

void CExportExecuter::ExecuteNextTask()
{
    // Works through a snapshot and may start several tasks in one call, so each one is checked
    // again in the map before its status changes.
    QList<EXPORT_TASK> waiting;
    if (GetTasks(EXPORT_TASK::Waiting, waiting) == 0) {
        qCDebug(lcMedia, "[CExportExecuter::ExecuteNextTask] INFO - Have not tasks for execution.");
        return;
    }
    for (const EXPORT_TASK &copy : qAsConst(waiting)) {
        if (m_stop || GetRunningCount() >= kMaxRunning)
            break;
        {
            std::unique_lock<std::shared_mutex> locker(m_lock);
            const auto it = m_tasks.find(copy.taskId);
            // Only a waiting task starts: one cancelled meanwhile stays ended.
            if (it == m_tasks.end() || it->status != EXPORT_TASK::Waiting) {
                qCDebug(lcMedia, "[CExportExecuter::ExecuteNextTask] ERROR - Can't change task status\n");
                continue;
            }
            it->status = EXPORT_TASK::Running;
            m_starting = copy.taskId;
        }
        Notify(TaskStarted, copy.taskId);
        StartTask(copy);
        std::unique_lock<std::shared_mutex> locker(m_lock);
        // StartTask clears this at its handover; this line covers its early returns.
        m_starting = 0;
    }
}

bool CExportExecuter::IsStillRunning(quint64 taskId) const
{
    std::shared_lock<std::shared_mutex> locker(m_lock);
    const auto it = m_tasks.constFind(taskId);
    return it != m_tasks.cend() && it->status == EXPORT_TASK::Running;
}

void CExportExecuter::FailTask(quint64 taskId)
{
    {
        std::unique_lock<std::shared_mutex> locker(m_lock);
        const auto it = m_tasks.find(taskId);
        if (it == m_tasks.end())
            return;
        // Cleared before the caller drops the session, so the task never points at a deleted one.
        it->session = nullptr;
        // A task cancelled while it started keeps its result.
        if (it->status != EXPORT_TASK::Running)
            return;
        it->status = EXPORT_TASK::Ended;
        it->result = EXPORT_TASK::Failed;
    }
    Notify(TaskEnded, taskId);
}

void CExportExecuter::ForgetSession(quint64 taskId)
{
    std::unique_lock<std::shared_mutex> locker(m_lock);
    const auto it = m_tasks.find(taskId);
    if (it != m_tasks.end())
        it->session = nullptr;
}

// Takes one task from device lookup to running export, on the worker. m_starting names the task
// until the handover near the end, so no other thread drops the session before that, and each
// early exit has to drop it here.
void CExportExecuter::StartTask(const EXPORT_TASK &task)
{
    QGlobalConfig *config = m_config;
    const TySpDeviceInfo device = config ? config->getDeviceInfo(task.deviceKey) : TySpDeviceInfo();
    if (!device && task.deviceType != kDeviceTypeWithoutSession) {
        qCWarning(lcMedia, "[CExportExecuter::ExecuteNextTask] ERROR - Can't find device(DeviceID: %s)\n",
                  qUtf8Printable(task.deviceKey));
        FailTask(task.taskId);
        return;
    }
    ExportSessionFactory factory;
    {
        std::shared_lock<std::shared_mutex> locker(m_lock);
        factory = m_factory;
    }
    // A task that gets no session fails instead of holding up the queue.
    IExportSession *session = nullptr;
    // The session gets the task id because its messages must carry it as sender:
    // OnNRSManageMessageCore finds the task by it.
    if (task.deviceType != kDeviceTypeWithoutSession && factory)
        session = factory(qint64(task.taskId), task.deviceType, task.deviceKey,
                          device ? device->GetPdiModelID() : 0, config);
    if (!session) {
        qCWarning(lcMedia, "[CExportExecuter::ExecuteNextTask] ERROR - No export session for the device");
        FailTask(task.taskId);
        return;
    }
    // Registered before the connect, so no message sent during the connect or the start is missed.
    session->GetMessageSender()->RegisterHandler(&CExportExecuter::OnNRSManageMessage, this);
    {
        std::unique_lock<std::shared_mutex> locker(m_lock);
        const auto it = m_tasks.find(task.taskId);
        if (it != m_tasks.end())
            it->session = session;
    }
    session->SetExportOption(task.streamChoice);
    if (!session->ConnectExport(task.hashFlag)) {
        FailTask(task.taskId);
        DropSession(session);
        return;
    }
    // Catches a cancel or removal that came during the connect, before any stream is opened.
    if (!IsStillRunning(task.taskId)) {
        ForgetSession(task.taskId);
        DropSession(session);
        return;
    }
    if (OpensChannelsTogether(task.deviceType)) {
        session->OpenExportStreams(task.channelKeys, task.start, task.streamMode);
    } else {
        for (const QString &key : task.channelKeys)
            session->OpenExportStream(key, task.start, task.streamMode);
    }
    session->SetExportPassword(task.password);
    session->SetExportPath(task.outputPath);
    session->SetExportKind(task.exportKind);
    session->SetExportFlag(task.optionByte);
    session->SetExportValue(task.sessionValue);
    if (!session->StartExport(task.start, task.end, task.startDst, task.endDst, task.startValue,
                              task.streamFlag != 0, task.channelNumbers)) {
        FailTask(task.taskId);
        DropSession(session);
        return;
    }
    // The size is asked of the session only when neither the task nor an ExportSize message has
    // given one. The call runs unlocked, so the size is tested again below and a reported one
    // wins.
    bool needSize = false;
    {
        std::shared_lock<std::shared_mutex> locker(m_lock);
        const auto it = m_tasks.constFind(task.taskId);
        needSize = it != m_tasks.cend() && it->size == 0;
    }
    quint64 size = 0;
    if (needSize) {
        qCDebug(lcMedia) << task.start << task.end << "export s e time";
        size = session->CalcDataSize(task.channelNumbers, task.start, task.end, task.startDst,
                                     task.endDst, -1, false, 3);
    }
    bool wanted = false;
    {
        std::unique_lock<std::shared_mutex> locker(m_lock);
        // Decided under the lock that hands the session over: from here on a
        // replace, cancel or remove lets the session go itself.
        m_starting = 0;
        // An export whose end was reported before this point is no longer Running either, and its
        // session is dropped here too. A task replaced by a waiting one stays in the queue and
        // gets a new session later.
        const auto it = m_tasks.find(task.taskId);
        // Cancelled or removed while it started: the session goes with it.
        if (it != m_tasks.end() && it->status == EXPORT_TASK::Running) {
            if (needSize && it->size == 0)
                it->size = size;
            m_lastStarted = task.taskId;
            wanted = true;
        } else if (it != m_tasks.end()) {
            it->session = nullptr;
        }
    }
    if (!wanted)
        DropSession(session);
}

void CExportExecuter::DropSession(IExportSession *session)
{
    // Unregistered before the close, because a replaced task keeps its id: a late ExportStopped
    // from the old run would otherwise be booked to the new one.
    session->GetMessageSender()->UnregisterHandler(&CExportExecuter::OnNRSManageMessage, this);
    session->CloseExport();
    ReleaseSession(session);
}

void CExportExecuter::ReleaseSession(IExportSession *session)
{
    if (session->GetKeptFlag() == 1)
        return;  // its owner deletes it
    delete session;
}

void CExportExecuter::OnNRSManageMessage(int code, intptr_t sender, intptr_t data, void *user)
{
    static_cast<CExportExecuter *>(user)->OnNRSManageMessageCore(code, sender, data);
}

void CExportExecuter::OnNRSManageMessageCore(int code, intptr_t sender, intptr_t data)
{
    // The size block is ours whatever becomes of the message.
    std::unique_ptr<quint64> size(code == IExportSession::ExportSize ? reinterpret_cast<quint64 *>(data)
                                                                      : nullptr);
    const quint64 taskId = quint64(sender);
    int message = -1;
    {
        std::unique_lock<std::shared_mutex> locker(m_lock);
        const auto it = m_tasks.find(taskId);
        if (it == m_tasks.end()) {
            qCWarning(lcMedia, "[CExportExecuter::OnNRSManageMessageCore] ERROR - Can't find task");
            return;
        }
        switch (code) {
        case IExportSession::ExportProgress:
            // Here data is the number itself, while for ExportSize it is a pointer to a heap
            // block.
            it->progress = int(data);
            message = TaskProgress;
            break;
        case IExportSession::ExportSize:
            if (size)
                it->size = *size;
            message = TaskSize;
            break;
        case IExportSession::ExportCompleted:
        case IExportSession::ExportFailed:
        case IExportSession::ExportStopped:
            // A cancelled task keeps its Cancelled result when its session reports the stop
            // afterwards; the handlers still get TaskEnded.
            if (it->status == EXPORT_TASK::Running) {
                it->status = EXPORT_TASK::Ended;
                it->result = code == IExportSession::ExportCompleted ? EXPORT_TASK::Completed
                                                                     : EXPORT_TASK::Failed;
            }
            message = TaskEnded;
            break;
        default:
            return;
        }
    }
    Notify(message, taskId);
    // An ended task frees a running place, so the loop looks for the next waiting one without
    // sitting out its timeout.
    if (message == TaskEnded)
        WakeWorker();
}
