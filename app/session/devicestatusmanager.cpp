/*
 * A worker thread polls the registered sessions while a user is logged in, refreshing online
 * states and channel names, and gives the reconnect manager its steps. process() wakes after its
 * loop time or on RequestReconnect and calls StatusPass and ReconnectTick, which each decide from
 * the elapsed time whether they are due. StatusPass hands one session after another to
 * UpdateSession, which writes to the status records kept by QDeviceEventManager. A logout sets
 * m_paused and then waits until the session being updated is done.
 */
#include "devicestatusmanager.h"
#include "deviceeventmanager.h"
#include "pdimanage.h"
#include "pdimanageregistry.h"
#include "reconnectmanager.h"
#include "sessionshell.h"

#include <common/singleton.h>
#include <config/globalconfig.h>

#include <QDateTime>

#include <chrono>
#include <cstdlib>
#include <thread>

QDeviceStatusManager *QDeviceStatusManager::instance()
{
    return PDICOMMON::singleton<QDeviceStatusManager>::getInstance();
}

QDeviceStatusManager::QDeviceStatusManager()
{
    StartWorker("QDeviceStatusMa", [this] { process(); });
}

QDeviceStatusManager::~QDeviceStatusManager()
{
    Stop(true);
}

void QDeviceStatusManager::Stop(bool flag)
{
    {
        std::unique_lock<std::shared_mutex> lock(m_pauseLock);
        m_stop = flag;
    }
    {
        // Taking the mutex and letting it go looks idle but is needed: m_stop is guarded by
        // another lock, and without this step the notification could fall between the worker's
        // test of it and its sleep, and be lost.
        std::lock_guard<std::mutex> lock(m_sleepMutex);
    }
    m_wake.notify_all();
    if (flag)
        JoinWorker();
}

void QDeviceStatusManager::Start()
{
    if (!IsStopping())
        return;
    // The old thread must be gone before m_stop is cleared, or it would carry on beside the new
    // one.
    JoinWorker();
    {
        std::unique_lock<std::shared_mutex> lock(m_pauseLock);
        m_stop = false;
    }
    StartWorker("QDeviceStatusMa", [this] { process(); });
}

bool QDeviceStatusManager::IsPaused()
{
    std::shared_lock<std::shared_mutex> lock(m_pauseLock);
    return m_paused;
}

bool QDeviceStatusManager::IsStopping()
{
    std::shared_lock<std::shared_mutex> lock(m_pauseLock);
    return m_stop;
}

bool QDeviceStatusManager::Pause(int ms)
{
    std::unique_lock<std::mutex> lock(m_sleepMutex);
    // A wake-up asked for while the worker was busy ends the next sleep at once.
    m_wake.wait_for(lock, std::chrono::milliseconds(ms),
                    [&] { return IsStopping() || m_wakeups != m_seenWakeups; });
    // Wake-ups are counted, not queued: three requests made during one pass end a single sleep.
    // The result is false once a stop is asked for, which ends the loop in process().
    m_seenWakeups = m_wakeups;
    return !IsStopping();
}

void QDeviceStatusManager::RequestReconnect()
{
    // Set before the count goes up, so the worker woken by it finds the request.
    m_reconnectAsked = true;
    {
        std::lock_guard<std::mutex> lock(m_sleepMutex);
        ++m_wakeups;
    }
    m_wake.notify_all();
}

bool QDeviceStatusManager::IsLoggedIn()
{
    std::lock_guard<std::mutex> lock(m_servicesMutex);
    return m_config && m_config->isLoggedIn();
}

void QDeviceStatusManager::slotChangeLogginStatus(bool bLogin)
{
    {
        std::unique_lock<std::shared_mutex> lock(m_pauseLock);
        m_paused = !bLogin;
    }
    if (!bLogin) {
        // Paused first, so the walk takes no further session; then the one
        // being updated is waited for: none is updated once the user has gone.
        std::unique_lock<std::mutex> lock(m_busyMutex);
        while (m_busy)
            m_busyDone.wait_for(lock, std::chrono::milliseconds(10));
    }
}

void QDeviceStatusManager::process()
{
    while (Pause(kLoopMs)) {
        if (!IsLoggedIn())
            continue;
        qint64 now;
        {
            // Held only to read the clock; StatusPass and ReconnectTick lock this mutex
            // themselves.
            std::lock_guard<std::mutex> lock(m_servicesMutex);
            now = m_clock ? m_clock() : QDateTime::currentMSecsSinceEpoch();
        }
        // An asked-for step does not wait behind a status pass's walk.
        if (m_reconnectAsked)
            ReconnectTick(now);
        StatusPass(now, false);
        // If the step above has just run, no time has passed since m_lastReconnect and this call
        // returns, unless a new request has come in.
        ReconnectTick(now);
    }
    emit finished();
}

void QDeviceStatusManager::StatusPass(qint64 nowMs, bool first)
{
    std::lock_guard<std::mutex> pass(m_passMutex);
    if (!first && IsPaused())
        return;
    std::lock_guard<std::mutex> services(m_servicesMutex);
    if (!m_config || !m_config->isLoggedIn())
        return;
    if (m_shell && m_shell->IsDoingSetupApply()) {
        // The next pass runs at once after the setup is applied.
        m_lastPass = 0;
        Pause(kSetupApplyPauseMs);
        return;
    }
    // The absolute difference keeps passes coming when the clock is set back: a last pass that
    // lies far in the future counts as due too.
    if (std::llabs(nowMs - m_lastPass) <= kStatusIntervalSeconds * 1000)
        return;
    CPDIManageRegistry *registry = m_config->getPDIManageRegistry();
    if (!registry)
        registry = CPDIManageRegistry::Instance();
    // The list holds the sessions by smart pointer, so the walk can sleep between them without
    // keeping the registry locked.
    const std::vector<TySpPDIManage> sessions = registry->GetAll();
    for (const TySpPDIManage &session : sessions) {
        std::this_thread::sleep_for(std::chrono::milliseconds(kSessionPauseMs));
        // Leaves m_lastPass as it was, so a walk cut short is not counted as a pass.
        if (!m_config->isLoggedIn() || IsPaused())
            return;
        UpdateSession(session.get());
    }
    m_lastPass = nowMs;
    // A setting of 60 gives 60000 ms. It is looked at only after a complete walk, so the signal
    // never comes more often than the passes.
    const qint64 interval = qint64(m_config->m_preference.status_check) * 1000;
    if (std::llabs(nowMs - m_lastSignal) >= interval) {
        emit signalNeedStatusUpdate(false);
        m_lastSignal = nowMs;
        if (m_shell) {
            for (ISessionMainPanel *panel : m_shell->getMainPanels()) {
                if (panel)
                    panel->emitDeviceRename(TySpDeviceInfo());
            }
        }
    }
}

void QDeviceStatusManager::UpdateSession(CPDIManage *session)
{
    const TySpDeviceInfo device = session->GetDeviceInfo();
    if (!device)
        return;
    {
        std::lock_guard<std::mutex> lock(m_busyMutex);
        m_busy = true;
    }
    QDeviceEventManager *events = QDeviceEventManager::instance();
    const QList<TySpDeviceInfo> children = device->GetChildren();
    const bool connected = session->IsConnected();
    // Online state of the device and of every channel with a status record.
    const auto mark = [&](const TySpDeviceInfo &record, bool isDevice) {
        // A lost connection takes the channels offline with their device; a working one says
        // nothing about them, so their own state is kept.
        if (isDevice || !connected)
            record->SetConnectStatus(connected ? 1 : 0);
        TySpDevStatus status;
        if (events->FindDeviceStatus(record->GetUuid(), status)) {
            if (isDevice || !connected)
                status->SetOnline(connected);
            emit record->signalUpdate();
        }
    };
    mark(device, true);
    for (const TySpDeviceInfo &child : children)
        mark(child, false);
    if (connected) {
        if (DEVICE_INFO::IsRecorderType(device->GetDeviceType())) {
            QStringList names;
            if (session->ReadCameraNames(device, names)) {
                bool changed = false;
                // Names are matched to channels by position, up to the shorter of the two lists.
                for (int i = 0; i < children.size() && i < names.size(); ++i) {
                    // An empty name from the device never replaces one.
                    if (!names[i].isEmpty() && children[i]->SetDeviceName(names[i]))
                        changed = true;
                }
                // All renames of a pass are stored with one call.
                if (changed)
                    m_config->modifyDevice(device, true);
            }
        }
        session->GetChannelStatus();
    }
    {
        std::lock_guard<std::mutex> lock(m_busyMutex);
        m_busy = false;
    }
    m_busyDone.notify_all();
}

void QDeviceStatusManager::ReconnectTick(qint64 nowMs)
{
    std::lock_guard<std::mutex> tick(m_reconnectMutex);
    if (IsPaused())
        return;
    {
        std::lock_guard<std::mutex> services(m_servicesMutex);
        if (std::llabs(nowMs - m_lastReconnect) <= kReconnectTickMs && !m_reconnectAsked)
            return;
        // The request flag is still set at this point, so a step asked for during the setup is
        // made by a later tick.
        if (m_shell && m_shell->IsDoingSetupApply())
            return;
    }
    // Cleared before the step: a request made while it runs gets one more.
    m_reconnectAsked = false;
    // Called after m_servicesMutex is released, so a long step does not hold up those who need the
    // services; m_reconnectMutex still keeps steps from overlapping.
    QReconnectManager::Instance()->Reconnect(5);
    m_lastReconnect = nowMs;
}
