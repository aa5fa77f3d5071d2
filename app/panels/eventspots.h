// The event spots of a display panel: up to 16 views that show the device
// of the last event routed to them, count down its dwell once a second on
// the panel clock and then let go of it. The recursive mutex guards the
// view states and the spots; nothing connects or disconnects a view while
// holding it (instant playback takes its engine lock first and this mutex
// second on a session thread). Each display panel owns one; its countdown
// timers are the panel's, whose timerEvent hands them on to tick.
#pragma once

#include <devices/deviceinfo.h>
#include <session/deviceeventmanager.h>

#include <QMap>
#include <QRecursiveMutex>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

#include <vector>

namespace ORVALITEV2 {

class DispPanel;

// What one view keeps as an event spot.
struct VIEW_STATE {
    bool spotEnabled = false;   // the view is an event spot
    bool timerActive = false;   // its countdown runs
    bool showingEvent = false;  // it shows an event's device
    qint32 view = -1;
    qint32 remaining = 0;       // seconds left of the dwell
    qint32 initial = 0;         // what the countdown started from
    qint32 dwell = 0;           // of the last event; -1: never released by the countdown
    QString deviceKey;
    TySpDeviceInfo device;
    NOTIFY_DEVICE_EVENT lastEvent;
    qint64 stampMs = 0;         // panel clock time of the last event for this spot
};
using TySpViewState = QSharedPointer<VIEW_STATE>;

class EventSpots
{
public:
    static constexpr int kMaxEventSpots = 16;
    static constexpr int kSpotTickMs = 1000;
    // An event spot of dwell -1 counts down from this.
    static constexpr int kEndlessDwellSeconds = 3600;
    // A spot lets go no sooner than this after its last event.
    static constexpr int kSpotReleaseHoldMs = 3000;

    explicit EventSpots(DispPanel *panel);
    // Kills the countdown timers.
    ~EventSpots();

    bool setEventSpot(int view, bool on);
    bool isEventSpot(int view) const;
    // Two views that swap places swap their spot marks too.
    void exchangeSpots(int first, int second);
    QStringList getEventSpotViews() const;
    // Caller holds the mutex. The spot for deviceKey: its own spot when it
    // has one, else the first free or expired spot; false when none.
    bool assignEventSpot(const QString &deviceKey, TySpViewState &out);
    // What showDeviceEvent does to the spots, under the mutex: stamps the
    // event's spot and, when the spot is to show the event's device, fills
    // it, starts its countdown and returns true with the view and device to
    // connect; the caller connects after this returns (never under the
    // mutex).
    bool routeEventToSpot(const NOTIFY_DEVICE_EVENT &event, int *connectView, TySpDeviceInfo *connectDevice);
    // A copy of a view's state, taken under the mutex.
    VIEW_STATE viewState(int view) const;
    bool isSpotTimerActive(int view) const;
    QRecursiveMutex &mutex() const { return m_mutex; }
    // A tick of timerId: false when it is no spot's; else true, with
    // *releaseView the view whose countdown ran out (to be disconnected by
    // the caller, outside the mutex) or -1.
    bool tick(int timerId, int *releaseView);

private:
    void startSpotTimer(int view);
    void killSpotTimer(int view);
    // Releases a spot whose countdown ran out; under the mutex. True when
    // the view is to be disconnected.
    bool tickSpot(int view);

    DispPanel *m_panel;
    std::vector<TySpViewState> m_viewStates;
    QMap<int, TySpViewState> m_eventSpots;
    QMap<QString, TySpViewState> m_spotAssignment;
    mutable QRecursiveMutex m_mutex;
    QMap<int, int> m_spotTimers; // view -> timer id of the panel clock
};

} // namespace ORVALITEV2
