/*
 * Device events wait in a queue until a user is logged in, then a worker thread matches them
 * against the event policies and carries out those that fire. PushEvent stores an event and wakes
 * process(), which swaps out the whole queue and gives each event to HandleEvent; from there
 * EvaluatePolicies checks the schedules and Act emits the signals or asks for a recording. The
 * worker holds m_servicesMutex over a whole batch, and StartEmergencyRecord takes the same mutex
 * on the GUI thread. The queue, the recent events and the status records each have a lock of their
 * own, so sessions can push while a batch is handled.
 */
#include "deviceeventmanager.h"
#include "sessionshell.h"

#include <common/singleton.h>
#include <config/deviceevent.h>
#include <config/globalconfig.h>
#include <media/erecordermanager.h>

#include <QCoreApplication>
#include <QDebug>

#include <chrono>
#include <cstring>
#include <thread>
#include <session/sessionlog.h>

namespace {

// Event-in codes of the policy editor.
enum EventInCode : int {
    kInCameraAlarm1 = 0,
    kInCameraAlarm2 = 1,
    kInMotion = 2,
    kInTrigger = 3,
    kInDisconnect = 4,
    kInVideoLoss = 5,
    kInAudioDetection = 7,
    kInVaLine = 8,
    kInVaField = 9,
    kInVaAbsent = 10,
    kInVaMotion = 11,
    kInVaIntrusion = 12,
    kInVaLoitering = 13,
    kInVaHumanDetect = 14,
    kInFlameDetect = 15,
    kInHddError = 16,
    kInTampering = 17,
    kInCameraAlarm3 = 18,
    kInCameraAlarm4 = 19,
    kInRecorderAlarm = 20,
};

// Event-out codes.
enum EventOutCode : int {
    kOutPtz = 0,
    kOutPopup = 1,
    kOutEventSpot = 2,
    kOutTrigger = 3,
    kOutSound = 4,
    kOutEmergencyRecord = 5,
    kOutMessagePopup = 6,
};

// The event types the sessions may queue, with the bytes of the plug-in's
// event data each keeps.
int PayloadBytes(int type)
{
    // The result is both a filter and a copy length: PushEvent drops an event that gets 0 here and
    // otherwise copies exactly this many bytes, so 4 fills one payload word, 8 two and 32 eight.
    // The caller's buffer must be at least that long. Type 8 is queued but has no row in
    // kEvaluations, so it is listed without firing a policy.
    switch (type) {
    case 6: case 7: case 8:
        return 4;
    case 9: case 16: case 17: case 22:
        return 8;
    case 2: case 3: case 5: case 11: case 15: case 18: case 19: case 20: case 21: case 23:
        return 32;
    default:
        return 0;  // 4, 10, 12, 13, 14 and anything outside 2 to 23 are not queued
    }
}

// One evaluation per event type: the event-in code and whether the event's
// number goes with it (else -1). Alarms (type 6) have a table of their own.
const struct
{
    int type;
    int code;
    // A type 16 event whose first payload word is 3 is looked up as code 8 with number 3; a type 2
    // event is looked up as code 2 with number -1, whatever its payload holds.
    bool numbered;
} kEvaluations[] = {
    {kEventMotion, kInMotion, false},
    {kEventVideoLoss, kInVideoLoss, false},
    {kEventDisconnect, kInDisconnect, false},
    {kEventTrigger, kInTrigger, true},
    {kEventAudio, kInAudioDetection, false},
    {kEventHdd, kInHddError, false},
    {kEventVaMotion, kInVaMotion, false},
    {kEventVaLine, kInVaLine, true},
    {kEventVaField, kInVaField, true},
    {kEventVaAbsent, kInVaAbsent, false},
    {kEventVaLoitering, kInVaLoitering, false},
    {kEventTampering, kInTampering, false},
    {kEventVaHumanDetect, kInVaHumanDetect, false},
    {kEventVaIntrusion, kInVaIntrusion, true},
    {kEventFlame, kInFlameDetect, false},
};

// Alarm inputs 1 to 4 of a camera.
const int kCameraAlarmCodes[] = {kInCameraAlarm1, kInCameraAlarm2, kInCameraAlarm3, kInCameraAlarm4};

// One policy lookup for an event. HandleEvent builds none, one or two of them per event; two only
// for input 1 of a recorder's channel.
struct Evaluation
{
    int code;
    int number;
};

DEVSTATUS_TIME TimeNow()
{
    return StatusTimeOfMs(QDateTime::currentMSecsSinceEpoch());
}

int ValueOf(const TySpEventPolicy &policy, const char *name)
{
    // A missing name and a text that is not a number both read as 0. Where 0 is itself a valid
    // choice, the caller has to test contains() first, as Act does for WINDOW.
    return policy->eventout_map.value(QLatin1String(name)).toInt();
}

} // namespace

QDeviceEventManager *QDeviceEventManager::instance()
{
    return PDICOMMON::singleton<QDeviceEventManager>::getInstance();
}

QDeviceEventManager::QDeviceEventManager()
{
    // The worker's signals reach objects of other threads through queued connections, and Qt can
    // copy their arguments only if the types are registered by name.
    qRegisterMetaType<NOTIFY_DEVICE_EVENT>("NOTIFY_DEVICE_EVENT");
    qRegisterMetaType<PNOTIFY_DEVICE_EVENT>("PNOTIFY_DEVICE_EVENT");
    qRegisterMetaType<TySpDeviceInfo>("TySpDeviceInfo");
    qRegisterMetaType<TySpEventPolicy>("TySpEventPolicy");
    // Calls queued to this object run on the GUI thread, whichever thread
    // made the manager first.
    if (QCoreApplication *app = QCoreApplication::instance())
        moveToThread(app->thread());
    StartWorker("QDeviceEventMan", [this] { process(); });
    // Until this is set PushEvent discards what it is given, so it comes after the worker has been
    // started.
    m_running = true;
}

QDeviceEventManager::~QDeviceEventManager()
{
    // The worker uses the locks and the queue, so it has to be joined before the members are
    // destroyed.
    Stop(true);
}

QDateTime QDeviceEventManager::LocalNow()
{
    return m_clock ? m_clock() : QDateTime::currentDateTime();
}

void QDeviceEventManager::Stop(bool flag)
{
    // Set before the wake-up, so the woken worker finds it. The caller must not hold
    // m_servicesMutex when flag is true: the worker may need that mutex to reach its next look at
    // m_stop, and the join would then wait forever. With flag false this only clears the stop
    // request and starts no thread.
    m_stop = flag;
    if (flag)
        m_running = false;
    {
        std::lock_guard<std::mutex> lock(m_wakeMutex);
        m_woken = true;
    }
    m_wake.notify_all();
    if (flag)
        JoinWorker();
}

void QDeviceEventManager::Start()
{
    // While the worker has not been told to stop there is nothing to restart, and a second thread
    // must not be started beside it.
    if (!m_stop)
        return;
    // Joined before m_stop is cleared: an old worker still on its way out would otherwise see
    // false and go on looping.
    JoinWorker();
    m_stop = false;
    StartWorker("QDeviceEventMan", [this] { process(); });
    m_running = true;
}

// ------------------------------------------------------------------ queue

void QDeviceEventManager::PushEvent(int type, const QString &deviceKey, const DEVSTATUS_TIME *time,
                                    const void *payload)
{
    const int bytes = PayloadBytes(type);
    if (bytes == 0 || !m_running)
        return;
    auto event = std::make_shared<QUEUED_DEVICE_EVENT>();
    event->type = type;
    event->deviceKey = deviceKey;
    event->time = time ? *time : TimeNow();
    // Without a payload the words keep their zero initial value, so a numbered event is then
    // evaluated with number 0. Words beyond the copied bytes are zero too.
    if (payload)
        std::memcpy(event->payload, payload, size_t(bytes));
    {
        std::unique_lock<std::shared_mutex> lock(m_queueLock);
        // Nobody may log in for a long while: the oldest events give way.
        if (m_queue.size() >= kMaxQueuedEvents) {
            // Removing one before each append keeps the length at 1000 at the most: with 1000
            // waiting, the new event takes the place of the oldest.
            m_queue.removeFirst();
            if (!m_overflowWarned) {
                // One warning for each spell of overflow; process() clears the flag when it takes
                // the queue.
                m_overflowWarned = true;
                qCWarning(lcSession, "device events: more than %d waiting, the oldest are dropped",
                          kMaxQueuedEvents);
            }
        }
        m_queue.append(event);
    }
    {
        std::lock_guard<std::mutex> lock(m_wakeMutex);
        // The flag outlasts the notification: if the worker is busy with a batch now, its next
        // wait returns at once instead of sleeping out the cycle.
        m_woken = true;
    }
    m_wake.notify_all();
}

int QDeviceEventManager::GetQueuedEventCount()
{
    std::shared_lock<std::shared_mutex> lock(m_queueLock);
    // Events that process() has already swapped out for its current batch are not counted.
    return m_queue.size();
}

void QDeviceEventManager::RemoveDeviceEvents(const QString &deviceKey)
{
    std::unique_lock<std::shared_mutex> lock(m_queueLock);
    // Walked from the end, so that a removal does not shift the entries still to be looked at.
    for (int i = m_queue.size() - 1; i >= 0; --i) {
        if (m_queue[i]->deviceKey == deviceKey)
            m_queue.removeAt(i);
    }
    // The worker cannot wait for the event it is handling itself.
    if (OnWorker())
        return;
    // The wait gives up m_queueLock, which SetCurrentDevice needs to change the key. The timeout
    // makes the loop look again every 100 ms even without a notification.
    while (m_currentDevice == deviceKey)
        m_currentDone.wait_for(lock, std::chrono::milliseconds(kCycleMs));
}

void QDeviceEventManager::SetCurrentDevice(const QString &deviceKey)
{
    {
        std::unique_lock<std::shared_mutex> lock(m_queueLock);
        // An empty key means that no event is being handled. The key shares the queue's lock so
        // that RemoveDeviceEvents can clear the queue and test it in one step.
        m_currentDevice = deviceKey;
    }
    m_currentDone.notify_all();
}

// ------------------------------------------------------------------ recent events

void QDeviceEventManager::SetRecentEvent(const QString &deviceKey, int type, const DEVSTATUS_TIME *time,
                                         int value, int value2)
{
    RecentEntry entry;
    entry.value = value;
    entry.time = time ? *time : TimeNow();
    entry.value2 = value2;
    std::unique_lock<std::shared_mutex> lock(m_recentLock);
    // One entry per device and type: a newer call replaces the older entry without comparing their
    // times.
    m_recent[deviceKey][type] = entry;
}

int QDeviceEventManager::GetRecentEventMask(const QString &deviceKey, const DEVSTATUS_TIME *time)
{
    // Read before m_recentLock is taken, so the two locks are never held together here.
    const int window = GetRecentWindow();
    std::shared_lock<std::shared_mutex> lock(m_recentLock);
    const auto device = m_recent.constFind(deviceKey);
    if (device == m_recent.constEnd())
        return 0;
    int mask = 0;
    for (auto it = device->constBegin(); it != device->constEnd(); ++it) {
        if (!time || !ElapsedAtLeast(it->time, *time, window))
            mask |= it.key();
    }
    return mask;
}

void QDeviceEventManager::SetRecentWindow(int seconds)
{
    std::lock_guard<std::mutex> lock(m_windowMutex);
    // Set in seconds but kept and returned in milliseconds: after SetRecentWindow(5),
    // GetRecentWindow gives 5000.
    m_recentWindowMs = seconds * 1000;
}

int QDeviceEventManager::GetRecentWindow()
{
    std::lock_guard<std::mutex> lock(m_windowMutex);
    return m_recentWindowMs;
}

// ------------------------------------------------------------------ status records

TySpDevStatus QDeviceEventManager::AddDeviceStatus(const TySpDeviceInfo &device)
{
    if (!device)
        return TySpDevStatus();
    TySpDevStatus status(new _DEVSTATUS);
    // The device is set before the record enters the map, so no other thread can find a record
    // without one.
    status->SetDevice(device);
    std::unique_lock<std::shared_mutex> lock(m_statusLock);
    // An existing record under the same key is replaced; whoever still holds the old one no longer
    // sees what is written through FindDeviceStatus.
    m_status.insert(device->GetUuid(), status);
    return status;
}

bool QDeviceEventManager::FindDeviceStatus(const QString &deviceKey, TySpDevStatus &status)
{
    std::shared_lock<std::shared_mutex> lock(m_statusLock);
    const auto it = m_status.constFind(deviceKey);
    if (it == m_status.constEnd())
        return false;
    // Left untouched when the key is unknown. The lock covers the lookup only, not what the caller
    // later does with the record.
    status = *it;
    return true;
}

bool QDeviceEventManager::UpdateDeviceStatus(const QString &deviceKey, const TySpDevStatus &status)
{
    std::unique_lock<std::shared_mutex> lock(m_statusLock);
    const auto it = m_status.find(deviceKey);
    if (it == m_status.end())
        return false;
    *it = status;
    return true;
}

void QDeviceEventManager::ClearDeviceStatus()
{
    std::unique_lock<std::shared_mutex> lock(m_statusLock);
    m_status.clear();
}

void QDeviceEventManager::slotChangeLogginStatus(bool bLogin)
{
    if (!bLogin)
        ClearDeviceStatus();
}

// ------------------------------------------------------------------ worker

void QDeviceEventManager::process()
{
    while (!m_stop) {
        {
            std::unique_lock<std::mutex> lock(m_wakeMutex);
            // The timeout matters as well as the wake-up: events left waiting for a login have
            // already used up their wake-up, so it is the 100 ms cycle that picks them up once a
            // user is there.
            m_wake.wait_for(lock, std::chrono::milliseconds(kCycleMs), [this] { return m_woken; });
            m_woken = false;
        }
        if (m_stop)
            break;
        std::lock_guard<std::mutex> services(m_servicesMutex);
        // Nobody logged in: the events wait.
        if (!m_config || !m_config->isLoggedIn())
            continue;
        QList<TySpQueuedEvent> events;
        {
            std::unique_lock<std::shared_mutex> lock(m_queueLock);
            // Swapping keeps the lock for a moment only; PushEvent never waits for the handling of
            // a batch, just for this exchange.
            events.swap(m_queue);
            m_overflowWarned = false;
        }
        for (const TySpQueuedEvent &event : qAsConst(events)) {
            // A stop in the middle of a batch drops its remaining events, as they are no longer in
            // m_queue.
            if (m_stop)
                break;
            HandleEvent(*event);
            // A burst does not hold the processor.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    emit finished();
}

void QDeviceEventManager::HandleEvent(const QUEUED_DEVICE_EVENT &event)
{
    // Runs with m_servicesMutex held by process(). An event whose device the configuration no
    // longer knows ends here, neither evaluated nor listed.
    const TySpDeviceInfo device = m_config->getDeviceInfo(event.deviceKey);
    if (!device)
        return;
    // From here to the end of the method RemoveDeviceEvents waits for this device, unless it is
    // called on the worker itself.
    SetCurrentDevice(event.deviceKey);

    QList<Evaluation> evaluations;
    int number = -1;
    const int word = event.payload[0];
    if (event.type == kEventAlarm) {
        number = word;
        if (DEVICE_INFO::IsChildType(device->GetDeviceType())) {
            // A recorder's channel raises its recorder alarm and camera alarm 1 from input 1 only.
            if (word == 1)
                evaluations = {{kInRecorderAlarm, 1}, {kInCameraAlarm1, 1}};
        } else if (word >= 1 && word <= 4) {
            // Input 3 takes index 2 and gives kInCameraAlarm3, which is 18: the codes are not
            // consecutive, hence the table. An input outside 1 to 4 matches no policy but is still
            // listed with its number.
            evaluations = {{kCameraAlarmCodes[word - 1], word}};
        }
    } else {
        for (const auto &row : kEvaluations) {
            if (row.type == event.type) {
                number = row.numbered ? word : -1;
                evaluations = {{row.code, number}};
                break;
            }
        }
    }
    QStringList keys;
    for (const Evaluation &e : qAsConst(evaluations))
        keys = EvaluatePolicies(device, e.code, e.number);

    NOTIFY_DEVICE_EVENT notify;
    // Only the low 32 bits of the seconds are used, read as unsigned, so a value above 2147483647
    // does not turn negative. Fractions of a second are lost.
    notify.time = QDateTime::fromSecsSinceEpoch(qint64(quint32(quint64(event.time.seconds))));
    notify.type = event.type;
    notify.device = event.deviceKey;
    notify.value = event.type == kEventAudio ? word : 0;
    notify.text = event.text;
    notify.number = number;
    notify.policyKeys = keys;
    // Without the main window nothing is listed or announced.
    if (m_shell) {
        m_shell->addEventListItem(notify);
        VKDEVICE_EVENT_INFO_T info;
        info.time = notify.time;
        info.type = notify.type;
        // The list item above carries the key the event was queued with; this record carries the
        // device's unique key.
        info.device = device->GetUniqueKey();
        info.value = notify.value;
        info.text = notify.text;
        info.number = notify.number;
        info.policyKeys = notify.policyKeys;
        m_config->emitDeviceEvent(info);
        emit device->sigEventOccur(info);
    }
    // Cleared only after the announcements, so a waiting RemoveDeviceEvents returns when nothing
    // more is done for this event.
    SetCurrentDevice(QString());
}

QStringList QDeviceEventManager::EvaluatePolicies(const TySpDeviceInfo &device, int code, int number)
{
    const int panelCount = m_shell ? m_shell->getMainPanels().size() : 0;
    QStringList fired;
    for (const TySpEventPolicy &policy : m_config->findEventPolicies(device, code, number)) {
        const QDateTime now = LocalNow();
        // Qt counts days from 1 for Monday to 7 for Sunday, so the schedule is keyed that way. On
        // a Tuesday at 14:30 entry 14 of day 2 decides, and it holds for the whole hour up to
        // 14:59.
        const QList<int> hours = policy->schedule.value(now.date().dayOfWeek());
        const int hour = now.time().hour();
        // A day missing from the schedule, or short of its 24 hours, is not scheduled.
        if (hours.size() < 24 || hours[hour] == 0) {
            qCDebug(lcSession, "Event Occur!! but not schedules~~");
            continue;
        }
        // A policy counts as fired once its schedule allows it, even if Act then finds no target
        // to act on.
        fired << policy->key;
        Act(policy, device, panelCount);
    }
    return fired;
}

void QDeviceEventManager::Act(const TySpEventPolicy &policy, const TySpDeviceInfo &device, int panelCount)
{
    const QList<TySpDeviceInfo> &targets = policy->eventout_devices;
    switch (policy->eventout_type) {
    case kOutPtz:
    case kOutTrigger: {
        if (policy->eventout_type == kOutPtz)
            qCDebug(lcSession, "Need PTZ move move!!");
        const auto send = [&](const TySpDeviceInfo &target) {
            if (policy->eventout_type == kOutPtz)
                emit signalDoPTZ(target, policy);
            else
                emit signalDoManualTrigger(target, policy);
        };
        for (const TySpDeviceInfo &target : targets) {
            if (!target)
                continue;
            // A recorder stands for its channels: one with 16 children gives 16 signals and none
            // for the recorder itself.
            if (DEVICE_INFO::IsRecorderType(target->GetDeviceType())) {
                for (const TySpDeviceInfo &channel : target->GetChildren())
                    send(channel);
            } else {
                send(target);
            }
        }
        break;
    }
    case kOutPopup:
        qCDebug(lcSession, "Need Event popup~~~");
        if (!targets.isEmpty())
            emit signalShowEventPopupWindow(targets.first(), ValueOf(policy, "MONITOR"),
                                            ValueOf(policy, "DWELL_TIME") + 1);
        break;
    case kOutEventSpot: {
        // WINDOW has to be present, because ValueOf would read a missing one as 0, which is a
        // valid window.
        if (targets.isEmpty() || !targets.first()
            || !policy->eventout_map.contains(QStringLiteral("WINDOW")))
            break;
        const int window = ValueOf(policy, "WINDOW");
        // Windows 0 to 3 pass through unchanged; any other number, such as 4, becomes -1.
        const int classification = window >= 0 && window <= 3 ? window : -1;
        // The same signal goes out once per main panel, so without panels there is none.
        for (int i = 0; i < panelCount; ++i) {
            NOTIFY_DEVICE_EVENT spot;
            spot.device = targets.first()->GetUuid();
            // Here value carries the dwell time, not an event value: 10 is sent as 11, and a
            // missing DWELL_TIME as 1.
            spot.value = ValueOf(policy, "DWELL_TIME") + 1;
            emit signalViewEventChannel(classification, spot);
        }
        break;
    }
    case kOutSound: {
        const QString path = policy->eventout_map.value(QStringLiteral("SOUND_PATH"));
        qCDebug(lcSession) << "emit signalPlaySound" << path;
        emit signalPlaySound(path);
        break;
    }
    case kOutEmergencyRecord:
        EmergencyRecord(policy);
        break;
    case kOutMessagePopup:
        qCDebug(lcSession, "Need Event popup~~~");
        // The message follows the event-in code of the policy and names the device that raised the
        // event, not the policy's targets. Codes without a case show nothing.
        switch (policy->eventin_type) {
        case kInDisconnect:
            emit signalShowEventPopupDisconnectMessage(device);
            break;
        case kInVideoLoss:
            emit signalShowEventPopupVideolossMessage(device);
            break;
        case kInFlameDetect:
            emit signalShowEventPopupFlameDetectMessage(device);
            break;
        case kInHddError:
            emit signalShowEventPopupHddErrorMessage(device);
            break;
        case kInTampering:
            emit signalShowEventPopupTamperErrorMessage(device);
            break;
        default:
            break;
        }
        break;
    default:
        break;
    }
}

void QDeviceEventManager::EmergencyRecord(const TySpEventPolicy &policy)
{
    qCDebug(lcSession, "Event Out::Emergency Record");
    // Runs on the worker with m_servicesMutex held. StartEmergencyRecord takes that mutex on the
    // GUI thread, so the start has to be queued: waiting for it here would block both threads.
    ERecorderManager *recorder = ERecorderManager::Instance();
    for (const TySpDeviceInfo &target : policy->eventout_devices) {
        if (!target)
            continue;
        const QString key = target->GetUuid();
        const QString name = target->GetDeviceName(true);
        if (recorder->Contains(key)) {
            // Found by the target's own stream key: session indexes are
            // shared with the registered sessions and renumbered.
            const TySpRecordSession session = recorder->Find(key);
            // The recording may have ended since Contains() was asked, so the result is tested
            // again.
            if (session) {
                const qint64 remaining = session->GetRemainingTime(key);
                // A recording is extended only near its end: with 4000 remaining it gets 1 more,
                // with 6000 it is left alone, so repeated events do not pile up extensions. A
                // result of -1 is never extended.
                if (remaining != -1 && remaining <= 5000) {
                    session->ExtendRecording(key, 1);
                    qCDebug(lcSession) << "Event Out::Emergency Record - Append 1Min" << name;
                }
            }
            qCDebug(lcSession) << "Event Out::Emergency Record - Already Recoding.." << name;
        } else if (m_shell) {
            // The start reads the preferences and the mark changes the display
            // panels, both the GUI thread's; this thread never waits for it.
            QMetaObject::invokeMethod(
                this, [this, target] { StartEmergencyRecord(target); }, Qt::QueuedConnection);
        }
    }
}

void QDeviceEventManager::StartEmergencyRecord(const TySpDeviceInfo &target)
{
    // The GUI thread waits here until the worker has finished its current batch, since process()
    // keeps this mutex throughout.
    std::lock_guard<std::mutex> services(m_servicesMutex);
    const QString key = target->GetUuid();
    // Another event may have started it since this one was queued.
    if (!m_shell || ERecorderManager::Instance()->Contains(key))
        return;
    // Marked only when a recording runs: a refused start leaves no mark.
    if (m_shell->startEmergencyRecord(target))
        m_shell->setEmergencyRecordStateAll(key, true);
}
