// The event spots of a display panel; the class comment is in the header.
#include "eventspots.h"
#include "disppanel.h"
#include "panelslog.h"

#include <config/globalconfig.h>
#include <dizezaruda/dizezaruda.h>

namespace ORVALITEV2 {

// A state is created for each of the 64 possible views, not just for the spots, so any view below
// the panel's view count is a valid index. The spot map later shares these same objects.
EventSpots::EventSpots(DispPanel *panel) : m_panel(panel)
{
    m_viewStates.reserve(DispPanel::kViewCount);
    for (int i = 0; i < DispPanel::kViewCount; ++i)
        m_viewStates.push_back(TySpViewState::create());
}

// The timers were started on the panel, so the panel must still be valid as a timer target when
// its spots are destroyed.
EventSpots::~EventSpots()
{
    QMutexLocker locker(&m_mutex);
    for (auto it = m_spotTimers.cbegin(); it != m_spotTimers.cend(); ++it)
        seams::clock().killTimer(m_panel, it.value());
    m_spotTimers.clear();
}

// True means the timer id belonged to a spot; on false, releaseView is left untouched. The search
// ends before tickSpot is called, because tickSpot may erase the timer's entry and invalidate the
// iterator.
bool EventSpots::tick(int timerId, int *releaseView)
{
    QMutexLocker locker(&m_mutex);
    int view = -1;
    for (auto it = m_spotTimers.cbegin(); it != m_spotTimers.cend(); ++it) {
        if (it.value() == timerId) {
            view = it.key();
            break;
        }
    }
    if (view < 0)
        return false;
    *releaseView = tickSpot(view) ? view : -1;
    return true;
}

// Asking for the state a view already has succeeds without change. False means a view out of range
// or no room for another spot. The mutex must be recursive: killSpotTimer locks it again while it
// is held here.
bool EventSpots::setEventSpot(int view, bool on)
{
    if (view < 0 || view >= m_panel->viewCount())
        return false;
    QMutexLocker locker(&m_mutex);
    const TySpViewState state = m_viewStates[size_t(view)];
    if (state->spotEnabled == on)
        return true;
    if (on) {
        if (m_eventSpots.size() >= kMaxEventSpots)
            return false;
        state->spotEnabled = true;
        state->view = view;
        m_eventSpots.insert(view, state);
        if (m_panel->GetDisplay())
            m_panel->GetDisplay()->SetEventChannel(view, true);
        return true;
    }
    killSpotTimer(view);
    // Must come before the key is cleared, as the key finds the entry. The comparison leaves an
    // entry alone that now points to another spot.
    if (!state->deviceKey.isEmpty() && m_spotAssignment.value(state->deviceKey) == state)
        m_spotAssignment.remove(state->deviceKey);
    state->spotEnabled = false;
    state->deviceKey.clear();
    state->showingEvent = false;
    state->timerActive = false;
    state->remaining = 0;
    state->initial = 0;
    state->device.reset();
    if (m_panel->GetDisplay())
        m_panel->GetDisplay()->SetEventChannel(view, false);
    m_eventSpots.remove(view);
    return true;
}

bool EventSpots::isEventSpot(int view) const
{
    if (view < 0 || view >= m_panel->viewCount())
        return false;
    QMutexLocker locker(&m_mutex);
    return m_viewStates[size_t(view)]->spotEnabled;
}

void EventSpots::exchangeSpots(int first, int second)
{
    const bool firstSpot = isEventSpot(first);
    const bool secondSpot = isEventSpot(second);
    if (firstSpot == secondSpot)
        return;
    setEventSpot(first, secondSpot);
    setEventSpot(second, firstSpot);
}

QStringList EventSpots::getEventSpotViews() const
{
    QMutexLocker locker(&m_mutex);
    QStringList views;
    for (auto it = m_eventSpots.cbegin(); it != m_eventSpots.cend(); ++it)
        views << QString::number(it.key());
    return views;
}

// Hands out a copy, so the caller can read it without the mutex; a view out of range gives a
// default state.
VIEW_STATE EventSpots::viewState(int view) const
{
    QMutexLocker locker(&m_mutex);
    return view >= 0 && view < m_panel->viewCount() ? *m_viewStates[size_t(view)] : VIEW_STATE();
}

// A device that already has a spot gets it back; otherwise the first usable spot is taken. False
// means there is no spot or all are busy.
bool EventSpots::assignEventSpot(const QString &deviceKey, TySpViewState &out)
{
    QMutexLocker locker(&m_mutex);
    if (m_eventSpots.isEmpty())
        return false;
    if (const TySpViewState own = m_spotAssignment.value(deviceKey)) {
        out = own;
        return true;
    }
    for (auto it = m_eventSpots.cbegin(); it != m_eventSpots.cend(); ++it) {
        const TySpViewState &spot = it.value();
        bool usable = false;
        // Usable is a spot that never counted, or one that has counted its whole dwell. With dwell
        // 10, 10 down to 3 is 7 and still busy, while 10 down to 0 frees it. A dwell of -1 passes
        // after a single tick.
        if (spot->initial == 0 && spot->remaining == 0) {
            qCDebug(lcPanels, "event spot assign1: %d", it.key());
            usable = true;
        } else if (spot->initial != spot->remaining && spot->initial - spot->remaining >= spot->dwell) {
            qCDebug(lcPanels, "event spot assign2: %d", it.key());
            usable = true;
        }
        if (!usable)
            continue;
        spot->view = it.key();
        // Drops older keys that still point to this spot, so that it answers to one device only.
        // Erasing already yields the next iterator, hence the separate increment.
        for (auto a = m_spotAssignment.begin(); a != m_spotAssignment.end();) {
            if (a.value() == spot)
                a = m_spotAssignment.erase(a);
            else
                ++a;
        }
        m_spotAssignment.insert(deviceKey, spot);
        out = spot;
        return true;
    }
    return false;
}

bool EventSpots::routeEventToSpot(const NOTIFY_DEVICE_EVENT &event, int *connectView,
                                 TySpDeviceInfo *connectDevice)
{
    QMutexLocker locker(&m_mutex);
    const QString key = event.device;
    if (m_eventSpots.isEmpty() || key.isEmpty() || !m_panel->hub())
        return false;
    // The record first: a spot is not taken for a device that is gone.
    const TySpDeviceInfo device = m_panel->hub()->getDeviceInfo(key);
    if (!device)
        return false;
    TySpViewState spot;
    if (!assignEventSpot(key, spot))
        return false;
    // Stamped before the checks below, so a repeated event from the device already shown still
    // postpones the release in tickSpot, although it returns false and asks for no new connection.
    spot->stampMs = seams::nowMs();
    const bool empty = spot->deviceKey.isEmpty();
    const bool moved = spot->initial - spot->remaining >= 1;
    if (!(empty || moved) || spot->deviceKey == key)
        return false;
    spot->deviceKey = key;
    spot->device = device;
    spot->dwell = event.value;
    // A value of 10 starts both counters at 10. For -1 they start at the endless count, and the
    // dwell of -1 keeps tickSpot from releasing the spot.
    spot->initial = spot->remaining = event.value == -1 ? kEndlessDwellSeconds : event.value;
    spot->lastEvent = event;
    // A spot taken over while its timer still runs keeps that timer; only its counters start anew.
    if (!spot->timerActive) {
        spot->showingEvent = true;
        spot->timerActive = true;
        startSpotTimer(spot->view);
    }
    if (connectView)
        *connectView = spot->view;
    if (connectDevice)
        *connectDevice = device;
    return true;
}

void EventSpots::startSpotTimer(int view)
{
    QMutexLocker locker(&m_mutex);
    // One timer per view: a second id would overwrite the first, which could then no longer be
    // stopped.
    if (m_spotTimers.contains(view))
        return;
    if (const int id = seams::clock().startTimer(m_panel, kSpotTickMs))
        m_spotTimers.insert(view, id);
}

void EventSpots::killSpotTimer(int view)
{
    QMutexLocker locker(&m_mutex);
    const auto it = m_spotTimers.find(view);
    if (it == m_spotTimers.end())
        return;
    seams::clock().killTimer(m_panel, it.value());
    m_spotTimers.erase(it);
}

bool EventSpots::isSpotTimerActive(int view) const
{
    QMutexLocker locker(&m_mutex);
    return m_spotTimers.contains(view);
}

// Called with the mutex held and a valid view. From 3, the third tick reaches 0 and releases the
// spot if the hold time since the last event has passed; otherwise the count stays at 0 and each
// later tick tests again.
bool EventSpots::tickSpot(int view)
{
    const TySpViewState state = m_viewStates[size_t(view)];
    if (!state->timerActive || !state->showingEvent)
        return false;
    if (state->remaining > 0)
        --state->remaining;
    if (state->remaining >= 1 || state->dwell == -1
        || seams::nowMs() - state->stampMs < kSpotReleaseHoldMs)
        return false;
    if (m_spotAssignment.value(state->deviceKey) == state)
        m_spotAssignment.remove(state->deviceKey);
    state->showingEvent = false;
    state->timerActive = false;
    state->deviceKey.clear();
    killSpotTimer(view);
    return true;
}

} // namespace ORVALITEV2
