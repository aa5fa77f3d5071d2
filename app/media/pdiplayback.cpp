/*
 * Runs queued recorded frames through decode tasks and keeps the stream in step with its control
 * manager. A scheduled task finds its queue by key and runs it; the queue hands each packet back
 * to the stream's deliver slot, then reports it delivered so the packet can be released. Control
 * messages arrive by a separate path, through a table of gate ids, and change the remembered play
 * state, the flow control and the queues. The queue map, the control pointer and the play state
 * each have their own lock. Open must come before frames are run, and Close undoes it in a fixed
 * order.
 */
#include "pdiplayback.h"

#include "displaypanel.h"
#include "pbmanage.h"
#include "playbacksession.h"
#include "streamdata.h"

#include <dizezaruda/dizezaruda.h>
#include <dizezaruda/mvinfo.h>

#include <QDebug>
#include <QElapsedTimer>
#include <QThread>

#include <condition_variable>
#include <unordered_map>
#include <utility>
#include <media/medialog.h>

namespace {

QDateTime WallNow()
{
    // The local wall clock tagged UTC, like every playback time.
    QDateTime now = QDateTime::currentDateTime();
    // Changes only the tag, not the digits: 14:00 local stays 14:00, so it compares directly with
    // item times tagged the same way.
    now.setTimeSpec(Qt::UTC);
    return now;
}

constexpr int kDrainPollMs = 10;

// The control manager calls its handlers from a copy of its list, so a
// message may still reach a stream that has closed. Streams are registered
// by a gate id; a closed gate takes no call, and closing waits for the
// calls under way.
std::mutex g_gateMutex;
std::condition_variable g_gateIdle;
// An id missing here means the gate is closed. Open adds the entry and CloseGate erases it.
std::unordered_map<quintptr, CPDIPlayback *> g_gates;
// Entries are erased when they reach zero, so a missing id means that no call is under way.
std::unordered_map<quintptr, int> g_callsInFlight;
// Starts at 1 because a gate id of 0 means that the stream has none.
quintptr g_nextGateId = 1;
// The gate whose message this thread is handling.
thread_local quintptr t_gate = 0;

} // namespace

CPDIPlayback::CPDIPlayback(CPBManage *control, IPlaybackSession *session, qint64 value)
    : m_panel(control ? control->GetContext() : nullptr), m_session(session), m_control(control),
      m_rememberedState(control ? control->GetPlayState() : 0), m_value(value), m_wallClock(WallNow)
{
}

// Virtual calls made from here reach this class's own versions, not a derived stream's overrides.
// A derived stream that needs its CloseAllChannels to run must be closed before its own part is
// destroyed.
CPDIPlayback::~CPDIPlayback()
{
    Close();
    // Close returns early for a stream that is not open, so the pool is stopped here as well. The
    // queues go last because they hold a bare pointer to this stream.
    m_pool.Stop();
    std::unique_lock<std::shared_mutex> lock(m_queueLock);
    m_queues.clear();
}

// ---------------------------------------------------------------- defaults

void CPDIPlayback::OnNotify(_PDINOTIFYMSG *) {}
void CPDIPlayback::OnStreamData(_PDISTREAMDATA *) {}

void CPDIPlayback::DisconnectSearch()
{
    if (m_session)
        m_session->DisconnectSearch();
}

int CPDIPlayback::OpenChannel(int view, const TySpDeviceInfo &)
{
    return view;
}

void CPDIPlayback::SetChannelOption(int, int) {}
int CPDIPlayback::FindChannelByDecoder(int) { return -1; }
void CPDIPlayback::CloseChannel(int) {}
void CPDIPlayback::CloseAllChannels() {}
// True counts as taken. A false answer makes the queue offer a video packet again every
// millisecond while the stream is open.
bool CPDIPlayback::DeliverFrame(_PDISTREAMDATA2 *, bool) { return true; }
bool CPDIPlayback::DeliverStepFrame(_PDISTREAMDATA2 *, bool) { return true; }
bool CPDIPlayback::TextQuery(const QString &) { return false; }
void CPDIPlayback::TextCommand(const QString &) {}
bool CPDIPlayback::GetDeliverFlag() { return true; }
int CPDIPlayback::GetExtraValueA() { return 0; }
int CPDIPlayback::GetExtraValueB() { return 0; }
// With a null clock, synchronised clock-paced video stays queued unless its item is marked noWait.
QDateTime CPDIPlayback::GetPlayClock() { return QDateTime(); }
int CPDIPlayback::GetChannelCount() { return 0; }
void CPDIPlayback::OnControlParameter(int) {}
bool CPDIPlayback::StartDecodeWorkers() { return true; }
void CPDIPlayback::NotifyFrameTime(int, int, int, bool) {}

void CPDIPlayback::OnItemDelivered(CPlaybackItem *item)
{
    if (item && item->packet) {
        item->packet->ReleaseBlock();
        // The queue releases whatever packet is still set after this call, so leaving the pointer
        // would release the block twice.
        item->packet = nullptr;
    }
}

// A run that keeps offering a refused frame gives up only once m_opened is false, which Close sees
// to before it calls this.
void CPDIPlayback::StopDecodeWorkers()
{
    m_pool.SetStopping(true);
    m_pool.ClearQueues();
    m_pool.Stop();
}

// ---------------------------------------------------------------- control

CPBManage *CPDIPlayback::GetControl() const
{
    // The lock ends with this call, so callers can use the manager without it. Some of those calls
    // come back as messages whose handling takes this lock.
    std::shared_lock<std::shared_mutex> lock(m_controlLock);
    return m_control;
}

int CPDIPlayback::ControlState() const
{
    // Held across the call, so the destroyed message cannot clear the pointer between the test and
    // the use.
    std::shared_lock<std::shared_mutex> lock(m_controlLock);
    return m_control ? m_control->GetPlayState() : CPBManage::kStopped;
}

int CPDIPlayback::ControlSpeed() const
{
    std::shared_lock<std::shared_mutex> lock(m_controlLock);
    return m_control ? m_control->GetSpeed() : 1;
}

bool CPDIPlayback::IsSynchronised()
{
    const int state = ControlState();
    const int speed = ControlSpeed();
    // The state is compared whole, so forward play with any further bit set, such as paused, does
    // not count. Forward at speed 2 waits for the clock; forward at speed 4 does not.
    return state == CPBManage::kModeForward && (speed == 1 || speed == 2);
}

bool CPDIPlayback::IsPlaying()
{
    return CPBManage::IsPlayingWord(ControlState());
}

void CPDIPlayback::OnControlMessage(int code, intptr_t parameter, void *user)
{
    // The user value is a gate id, not a pointer, so a late message can be looked up without
    // touching a stream that may be gone.
    const auto id = reinterpret_cast<quintptr>(user);
    CPDIPlayback *self = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_gateMutex);
        const auto it = g_gates.find(id);
        if (it == g_gates.end())
            return;
        self = it->second;
        // Counted under the same lock as the lookup. From here CloseGate waits for this call,
        // which keeps self valid after the lock is released.
        ++g_callsInFlight[id];
    }
    // The previous id is restored afterwards, because handling one message may lead to another on
    // the same thread.
    const quintptr previous = std::exchange(t_gate, id);
    // An exception must not skip the countdown below, or CloseGate would wait forever.
    try {
        self->OnPlayControlMessage(code, parameter);
    } catch (...) {
    }
    t_gate = previous;
    std::lock_guard<std::mutex> lock(g_gateMutex);
    if (--g_callsInFlight[id] == 0)
        g_callsInFlight.erase(id);
    // Wakes all waiters, since several streams may be closing, each waiting for its own id.
    g_gateIdle.notify_all();
}

void CPDIPlayback::CloseGate()
{
    std::unique_lock<std::mutex> lock(g_gateMutex);
    // The exchange lets only one caller close the gate; later ones find 0 and return.
    const quintptr id = m_gateId.exchange(0);
    if (id == 0)
        return;
    // Erased before the wait, so no new call can start and the count can only fall.
    g_gates.erase(id);
    // A stream closed from its own message handler cannot wait for it.
    if (t_gate == id)
        return;
    // The five seconds only space out the warnings. The wait itself ends when the count is gone.
    while (!g_gateIdle.wait_for(lock, std::chrono::seconds(5), [&] { return g_callsInFlight.count(id) == 0; }))
        qCWarning(lcMedia, "playback stream still waiting for a control message");
}

void CPDIPlayback::OnPlayControlMessage(int message, intptr_t parameter)
{
    switch (message) {
    case CPBManage::kMsgPlayState: {
        // The state is read from the manager, not from the parameter, so a late message acts on
        // the current state.
        const int state = ControlState();
        const bool playing = CPBManage::IsPlayingWord(state);
        bool wasPlaying;
        {
            std::lock_guard<std::recursive_mutex> lock(m_stateMutex);
            // Read before the new state is stored below. Going from playing to paused gives true
            // here and drops the pending tasks; going from stopped to paused does not.
            wasPlaying = CPBManage::IsPlayingWord(m_rememberedState);
        }
        if (playing) {
            std::lock_guard<std::recursive_mutex> lock(m_stateMutex);
            m_flowArmed = true;
        } else {
            // Decode tasks queued for the old play run are dropped.
            if (wasPlaying)
                m_pool.ClearQueues();
            std::lock_guard<std::recursive_mutex> lock(m_stateMutex);
            m_flowArmed = false;
            // Forgets the hold without calling the session, so the next play run starts with the
            // device counted as not held.
            m_deviceHeld.store(false);
        }
        std::lock_guard<std::recursive_mutex> lock(m_stateMutex);
        m_rememberedState = state;
        break;
    }
    case CPBManage::kMsgDirection:
    case CPBManage::kMsgTimeJump:
        // After a change of direction or a time jump, the frames still queued belong to the old
        // position.
        ResetQueues();
        break;
    case CPBManage::kMsgStep: {
        // A shared lock is enough: the map does not change, and the mark in each queue is atomic.
        // Clearing it lets a held queue show one more picture.
        std::shared_lock<std::shared_mutex> lock(m_queueLock);
        for (auto &entry : m_queues)
            entry.second->ClearShownWhileStopped();
        break;
    }
    case CPBManage::kMsgControlParameter:
        OnControlParameter(int(parameter));
        break;
    case CPBManage::kMsgDestroyed: {
        CPBManage *control = nullptr;
        {
            std::unique_lock<std::shared_mutex> lock(m_controlLock);
            // From here ControlState answers stopped and ControlSpeed 1, and Close finds no
            // manager to unregister from.
            control = std::exchange(m_control, nullptr);
        }
        // Without the lock: the unregistering waits for the control's other
        // calls under way, which read it.
        if (control)
            control->UnregisterHandler(&CPDIPlayback::OnControlMessage, reinterpret_cast<void *>(m_gateId.load()));
        break;
    }
    default:
        break;
    }
}

// ---------------------------------------------------------------- life

void CPDIPlayback::Open()
{
    std::unique_lock<std::shared_mutex> lock(m_queueLock);
    // Set before the workers start, because a run whose frame is refused gives up at once when the
    // stream is not open.
    m_opened.store(true);
    {
        std::lock_guard<std::mutex> gate(g_gateMutex);
        // A second Open keeps the existing gate. The gate is entered in the table before the
        // handler is registered, so the first message already finds it.
        if (m_gateId.load() == 0) {
            m_gateId = g_nextGateId++;
            g_gates.emplace(m_gateId.load(), this);
        }
    }
    if (CPBManage *control = GetControl())
        control->RegisterHandler(&CPDIPlayback::OnControlMessage, reinterpret_cast<void *>(m_gateId.load()));
    StartDecodeWorkers();
}

void CPDIPlayback::Close()
{
    {
        std::unique_lock<std::shared_mutex> lock(m_queueLock);
        // Only the first caller goes on, so closing twice, or closing and then destroying, does
        // the work once.
        if (!m_opened.exchange(false))
            return;
    }
    // Without the queue lock: the unregistering waits for a control message
    // under way, and its handling may take that lock.
    if (CPBManage *control = GetControl())
        control->UnregisterHandler(&CPDIPlayback::OnControlMessage, reinterpret_cast<void *>(m_gateId.load()));
    CloseGate();
    // Workers are stopped before the channels are closed, because decode runs deliver frames into
    // those channels.
    StopDecodeWorkers();
    CloseAllChannels();
    FreeMotionData();
}

void CPDIPlayback::FreeMotionData()
{
    std::lock_guard<std::mutex> lock(m_overlayMutex);
    CDecoder::FreeMV(m_mvInfo);
    m_mvInfo = nullptr;
}

void CPDIPlayback::SetMotionOverlay(bool on, int channel)
{
    std::lock_guard<std::mutex> lock(m_overlayMutex);
    // Only switching off with channel -1 frees the motion data; switching off channel 2 alone
    // keeps it.
    if (!on && channel == -1) {
        CDecoder::FreeMV(m_mvInfo);
        m_mvInfo = nullptr;
    }
    m_mvOverlay = on;
    m_mvChannel = channel;
}

void CPDIPlayback::ClearVideo(int view)
{
    if (m_panel && m_panel->GetDisplay())
        m_panel->GetDisplay()->ClearVideo(view);
}

// ---------------------------------------------------------------- queues

bool CPDIPlayback::InsertQueue(int key, int channel, bool clockPaced)
{
    // The exclusive lock covers both the check and the insertion, so two callers cannot both
    // create a queue for one key.
    std::unique_lock<std::shared_mutex> lock(m_queueLock);
    if (m_queues.count(key))
        return false;
    auto queue = std::make_shared<CPlaybackQueue>(this, channel, clockPaced);
    // Registered before the queue can be found in the map, so no delivery goes unreported.
    queue->RegisterHandler(&CPDIPlayback::OnQueueMessage, this);
    m_queues.emplace(key, std::move(queue));
    return true;
}

void CPDIPlayback::AddQueue(int channel)
{
    // Not clock-paced: its frames never wait for the play clock, and it is not held after one
    // picture while stopped.
    if (InsertQueue(channel, channel, false))
        qCDebug(lcMedia, "Add Queue 2 : %d", channel);
}

void CPDIPlayback::RemoveQueue(int channel)
{
    // Declared outside the locked block, so if this is the last reference, the packets are
    // released after the map is unlocked.
    std::shared_ptr<CPlaybackQueue> removed;
    {
        std::unique_lock<std::shared_mutex> lock(m_queueLock);
        auto it = m_queues.find(channel);
        if (it == m_queues.end())
            return;
        removed = std::move(it->second);
        m_queues.erase(it);
    }
    // A run under way keeps its own reference; the queue goes with the last one.
    qCDebug(lcMedia, "RemoveQueue 2 : %d", channel);
}

void CPDIPlayback::ClearQueues()
{
    std::map<int, std::shared_ptr<CPlaybackQueue>> removed;
    {
        std::unique_lock<std::shared_mutex> lock(m_queueLock);
        // Swapping empties the map at once; the queues are then destroyed without the lock.
        removed.swap(m_queues);
    }
    qCDebug(lcMedia, "ClearQueues 2 : ");
}

std::shared_ptr<CPlaybackQueue> CPDIPlayback::FindQueue(int key) const
{
    std::shared_lock<std::shared_mutex> lock(m_queueLock);
    auto it = m_queues.find(key);
    return it == m_queues.end() ? nullptr : it->second;
}

QList<int> CPDIPlayback::GetQueueKeys() const
{
    // A snapshot in ascending order. A key may be gone by the time the caller looks it up.
    std::shared_lock<std::shared_mutex> lock(m_queueLock);
    QList<int> keys;
    for (const auto &entry : m_queues)
        keys.append(entry.first);
    return keys;
}

void CPDIPlayback::OnQueueMessage(int code, intptr_t, intptr_t item, void *user)
{
    if (code == CPlaybackQueue::kMsgDelivered)
        static_cast<CPDIPlayback *>(user)->OnItemDelivered(reinterpret_cast<CPlaybackItem *>(item));
}

void CPDIPlayback::ResetQueues()
{
    {
        std::shared_lock<std::shared_mutex> lock(m_queueLock);
        CDizezarUda *display = m_panel ? m_panel->GetDisplay() : nullptr;
        for (auto &entry : m_queues) {
            if (display)
                display->SetAudioClear(entry.first);
            // Clear also marks the queue as not started, so Push refuses video with a negative
            // frameCode until some other item has been accepted.
            entry.second->Clear();
            entry.second->ResetCounter();
        }
    }
    std::lock_guard<std::recursive_mutex> lock(m_stateMutex);
    m_deviceHeld.store(false);
    // Zero makes the next synchronised frame set a new reference without a jump test, so a seek
    // from 10:00 to 15:00 is not taken for a jump.
    m_lastFrameMs = 0;
}

unsigned CPDIPlayback::GetQueuedCount() const
{
    std::shared_lock<std::shared_mutex> lock(m_queueLock);
    unsigned count = 0;
    // Adds up video only, over all channels: 800, 700 and 500 queued frames give 2000, which is
    // above the stop mark.
    for (const auto &entry : m_queues)
        count += unsigned(entry.second->GetCount());
    return count;
}

QDateTime CPDIPlayback::FrontTime(bool latest) const
{
    std::shared_lock<std::shared_mutex> lock(m_queueLock);
    QDateTime found;
    for (const auto &entry : m_queues) {
        const QDateTime t = entry.second->GetFirstTime();
        // Queues without video give a null time and are passed over. Fronts of 10:00:05, null and
        // 10:00:02 give 10:00:02 as the earliest and 10:00:05 as the latest; with no video at all
        // the result is null.
        if (t.isValid() && (!found.isValid() || (latest ? t > found : t < found)))
            found = t;
    }
    return found;
}

QDateTime CPDIPlayback::GetFirstQueuedTime() const
{
    return FrontTime(false);
}

QDateTime CPDIPlayback::GetLatestFirstQueuedTime() const
{
    return FrontTime(true);
}

// ---------------------------------------------------------------- decoding

void CPDIPlayback::ScheduleDecode(int worker)
{
    // The queue key doubles as the worker number, and the task uses its index to find the queue
    // again.
    m_pool.AddStreamTask(worker, &CPDIPlayback::DecodeTask, this, 0, nullptr);
}

void CPDIPlayback::ScheduleStepDecode(int worker)
{
    m_pool.AddStreamTask(worker, &CPDIPlayback::StepTask, this, 0, nullptr);
}

bool CPDIPlayback::DecodeTask(void *user, int, IStreamBlock *, int index)
{
    static_cast<CPDIPlayback *>(user)->DecodeWorker(index);
    return true;
}

bool CPDIPlayback::StepTask(void *user, int, IStreamBlock *, int index)
{
    static_cast<CPDIPlayback *>(user)->StepDecodeWorker(index);
    return true;
}

void CPDIPlayback::DecodeWorker(int worker)
{
    RunQueue(worker, false);
}

void CPDIPlayback::StepDecodeWorker(int worker)
{
    RunQueue(worker, true);
}

void CPDIPlayback::RunQueue(int worker, bool step)
{
    try {
        // This reference keeps the queue alive for the whole run, even if RemoveQueue takes it out
        // of the map meanwhile.
        const std::shared_ptr<CPlaybackQueue> queue = FindQueue(worker);
        if (!queue) {
            qCWarning(lcMedia, "CPDIPlayback::DecodeWorker ERROR - Can't find playback queue(Key: %d)", worker);
            return;
        }
        {
            std::shared_lock<std::shared_mutex> lock(m_controlLock);
            if (m_control) {
                // Copied before each run, so a change takes effect with the next one. Once the
                // manager is gone, the queue keeps its last values.
                queue->SetSkipDecode(m_control->GetSkipDecode());
                queue->SetRunParameter(m_control->GetRunParameter());
            }
        }
        // A single step takes the front video item without looking at the skip-decode flag.
        if (step)
            queue->DeliverOne();
        else
            queue->Run(!IsPlaying());
    } catch (...) {
    }
}

// The channel is ignored: all channels share one last frame time and one flow state.
bool CPDIPlayback::AcceptFrameTime(int, const QDateTime &time, bool checkFlow)
{
    const QDateTime now = m_wallClock();
    const quint64 t = quint64(time.toMSecsSinceEpoch());
    const int state = ControlState();
    const bool synchronised = IsSynchronised();
    const bool playing = CPBManage::IsPlayingWord(state);
    // Counted before the state lock, which is never held while the queue
    // map is locked.
    const unsigned queued = checkFlow ? GetQueuedCount() : 0;
    bool stopDevice = false;
    bool resumeDevice = false;
    {
        std::lock_guard<std::recursive_mutex> lock(m_stateMutex);
        if (synchronised) {
            if (m_lastFrameMs == 0 || t == 0) {
                m_lastFrameMs = t;
            } else if (CPBManage::IsForwardMode(state)) {
                // With the last frame at 10000 ms, 11500 is still normal progress and 11501 is a
                // jump. An earlier time is no jump and simply becomes the new reference.
                if (t > m_lastFrameMs && t - kJumpMs > m_lastFrameMs) {
                    // At most one jump in the recording per wall-clock second.
                    const qint64 second = now.toSecsSinceEpoch();
                    // Returns before the last frame time is updated, so the same frame offered
                    // again still counts as a jump and passes once the wall clock reaches another
                    // second.
                    if (second == m_jumpSecond)
                        return false;
                    m_jumpSecond = second;
                }
                m_lastFrameMs = t;
            } else if (CPBManage::IsBackwardMode(state)) {
                m_lastFrameMs = t;
            }
        }
        // checkFlow must be tested first: without it the count is left at 0, which would look like
        // drained queues and resume the device.
        if (checkFlow && m_flowArmed && playing) {
            // Two marks keep the device from switching back and forth: 1921 queued frames stop it,
            // it stays held down to 960, and 959 resumes it. Changing the flag under the lock
            // leaves each stop or resume to a single caller.
            if (queued > kFlowStopAbove && !m_deviceHeld.load()) {
                m_deviceHeld.store(true);
                stopDevice = true;
            } else if (m_deviceHeld.load() && queued < kFlowResumeBelow) {
                m_deviceHeld.store(false);
                resumeDevice = true;
            }
        }
    }
    // The session is called without the state lock: it talks to the plug-in.
    if (m_session && stopDevice)
        m_session->StopPlayback(0);
    if (m_session && resumeDevice) {
        m_session->SetResumePending(true);
        m_session->ResumePlayback();
    }
    return true;
}

void CPDIPlayback::WaitDrainedThenPause(int timeoutMs)
{
    QElapsedTimer waited;
    waited.start();
    try {
        // Only video is counted, so sound may still be queued when this ends. The pause below
        // follows whichever condition ended the wait, the timeout and a closed stream included.
        while (GetQueuedCount() != 0 && m_opened.load() && !waited.hasExpired(timeoutMs))
            QThread::msleep(kDrainPollMs);
    } catch (...) {
    }
    // Not under the control lock: the pause comes back here as a message.
    if (CPBManage *control = GetControl())
        control->Pause(0);
}
