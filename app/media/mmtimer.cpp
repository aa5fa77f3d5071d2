/*
 * Runs a play clock on a worker thread through a one-shot timer that is armed again after each
 * tick. A running tick first advances the clock under the clock mutex, then calls the listeners
 * under a separate mutex. Start and Stop switch the advancing on and off, while the thread keeps
 * ticking until destruction.
 */
#include "mmtimer.h"

#include <algorithm>

namespace {

std::chrono::nanoseconds SteadyNow()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
}

} // namespace

CMMTimer::CMMTimer(int periodMs, TimeSource now)
    : m_period(std::max(1, periodMs)), m_now(now ? std::move(now) : TimeSource(SteadyNow)),
      m_timer(m_io)
{
    m_lastTick = m_now();
    // Arming comes before the thread starts, because run() returns at once when the context has no
    // pending work.
    Arm();
    m_thread = std::thread([this] { m_io.run(); });
}

CMMTimer::~CMMTimer()
{
    m_io.stop();
    if (m_thread.joinable())
        m_thread.join();
    // The timer object is not thread-safe, so it is touched here after the join.
    m_timer.cancel();
}

void CMMTimer::Arm()
{
    m_timer.expires_after(std::chrono::milliseconds(m_period));
    m_timer.async_wait([this](const asio::error_code &error) { OnTick(error); });
}

void CMMTimer::OnTick(const asio::error_code &error)
{
    if (error)
        return;
    // Advance has released the clock mutex by now, so listeners can read or set the clock. A Stop
    // arriving between the two calls does not hold back this notification.
    if (m_running.load() && Advance())
        NotifyListeners();
    Arm();
}

bool CMMTimer::Advance()
{
    std::lock_guard<std::mutex> lock(m_clockMutex);
    // Checked again under the lock: once Stop has returned, no tick moves the clock.
    if (!m_running.load())
        return false;
    const std::chrono::nanoseconds now = m_now();
    // The sub-millisecond rest is carried to the next tick, so the clock
    // does not fall behind by up to a millisecond per tick.
    const std::chrono::nanoseconds total = now - m_lastTick + m_carry;
    // With ticks 1.6 ms apart, the first adds 1 ms and carries 0.6; the second totals 2.2, adds 2
    // and carries 0.2. Speed multiplies the whole milliseconds afterwards.
    const qint64 elapsedMs = std::chrono::duration_cast<std::chrono::milliseconds>(total).count();
    m_carry = total - std::chrono::milliseconds(elapsedMs);
    m_lastTick = now;
    if (!m_clock.isNull())
        m_clock = m_clock.addMSecs(elapsedMs * m_speed.load());
    return true;
}

void CMMTimer::AddListener(CMMTimerListener *listener)
{
    std::lock_guard<std::mutex> lock(m_listenerMutex);
    m_listeners.push_back(listener);
}

void CMMTimer::RemoveListener(CMMTimerListener *listener)
{
    std::lock_guard<std::mutex> lock(m_listenerMutex);
    m_listeners.erase(std::remove(m_listeners.begin(), m_listeners.end(), listener), m_listeners.end());
}

void CMMTimer::NotifyListeners()
{
    // Held during the callbacks and not recursive: a listener must not add or remove listeners
    // from OnTimer.
    std::lock_guard<std::mutex> lock(m_listenerMutex);
    for (CMMTimerListener *listener : m_listeners)
        listener->OnTimer(this);
}

bool CMMTimer::Start()
{
    std::lock_guard<std::mutex> lock(m_clockMutex);
    // Starting a running clock keeps its last tick and carry, so no elapsed time is lost.
    if (!m_running.load()) {
        // Counting starts here, not at the last tick before the pause.
        m_lastTick = m_now();
        m_carry = std::chrono::nanoseconds(0);
        m_running.store(true);
    }
    return true;
}

void CMMTimer::Stop()
{
    std::lock_guard<std::mutex> lock(m_clockMutex);
    m_running.store(false);
}

QDateTime CMMTimer::GetClock() const
{
    std::lock_guard<std::mutex> lock(m_clockMutex);
    return m_clock;
}

void CMMTimer::SetClock(const QDateTime &clock)
{
    std::lock_guard<std::mutex> lock(m_clockMutex);
    m_clock = clock;
}
