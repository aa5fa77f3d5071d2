// Instant playback in the views of a display panel: the last minutes of a
// device's recordings played in place, one engine per view on a search
// session, with the time bar, the record marks, the transport buttons and
// the instant-playback menus. The live panel owns one; any panel that plays
// back in place (the quick view, a playback panel) can own one too.
//
// Locks: the engine lock guards the engines, their sessions, their keys,
// the last recorded times and the duration; the record-information store's
// mutex is taken after it and never held across anything else. The
// session's reports arrive on its notification thread and take the engine
// lock there, so nothing that waits for that thread (closing or deleting a
// session, a call into the plug-in) runs under the engine lock.
#pragma once

#include "instantplayback.h"

#include <devices/deviceinfo.h>

#include <QDateTime>
#include <QMap>
#include <QObject>

#include <array>
#include <memory>
#include <shared_mutex>

class CPBManage;
class CPDIManage;
class PDISearchMessageCallback;
class QAction;
class QDizezarUdaWindow;
class QMouseEvent;
class QTimer;
class QVkMenu;

namespace ORVALITEV2 {

class DispPanel;

// What the controller asks of the panel that owns it.
class InstantPlaybackHost
{
public:
    // The view a duration entry starts on; -1 when none may start.
    virtual int instantPlaybackStartView() const = 0;
    // Starts the view's instant playback (a panel may bring its own session).
    virtual void startInstantPlayback(int view) = 0;
    // Takes the view's engine and session away.
    virtual void closeInstantPlayback(int view) = 0;
    // The menu's "Snapshot" entry.
    virtual void takeInstantSnapshot() = 0;

protected:
    ~InstantPlaybackHost() = default;
};

class InstantPlaybackController : public QObject
{
    Q_OBJECT

public:
    static constexpr int kViewCount = 64;
    static constexpr int kDefaultDurationMs = 3600000;

    // panel: the views, the surface and the dialogs' parent; reports: what
    // every search session reports to; menus and actions are the panel's
    // children.
    InstantPlaybackController(DispPanel *panel, InstantPlaybackHost *host, PDISearchMessageCallback *reports);
    ~InstantPlaybackController() override;

    // The surface's play, step and fast play requests and its time jump
    // widget reach these slots; closing and the time jump stay the panel's.
    void followSurface(QDizezarUdaWindow *surface);

    // The view's engine under the read lock; empty when the view is live.
    std::shared_ptr<CPBManage> instantPlaybackManager(int view) const;
    // The view's engine, made when absent; the first one starts the time-bar
    // and record-information timers.
    std::shared_ptr<CPBManage> createInstantPlaybackManager(int view);
    // The search session the view's engine plays through; null when none.
    CPDIManage *instantPlaybackSession(int view) const;
    // Asked by the decode workers for every frame: no GUI call, no walk.
    bool isInstantPlaybackView(int view, const TySpDeviceInfo &device) const;
    // The minute marks of the view's time bar; false without record
    // information or without the row of the view's channel.
    bool buildRecordMarks(int view, QMap<qint64, bool> &marks) const;
    // The span the duration entries go back, in milliseconds.
    int instantPlaybackDuration() const;
    // Takes the view's engine and its owned session out, stops the timers
    // after the last, and closes both (never under the lock).
    void close(int view);
    // Closes every view and forgets the record information.
    void closeAll();

    // The live start: a search session of the view's own beside the
    // device's registered session, opened at the duration's span back.
    void startLive(int view);
    // Binds engine of view to session (owned by the caller) for device.
    std::shared_ptr<CPBManage> bind(int view, CPDIManage *session, const TySpDeviceInfo &device);

    // The reports of the search sessions (any thread).
    void onRecordRange(CPDIManage *session, const QDateTime &last);
    // Stores last for the view whose engine plays through session, under
    // the engine lock; that view, or -1.
    int noteLastRecorded(CPDIManage *session, const QDateTime &last);
    void onRecInfo1Min(CPDIManage *session, const PB_REC_INFO &info);
    void clearRecordInfo(int view) { m_recInfo.clear(view); }

    // Menus and actions: made on first use, parented to the panel.
    void createActions();
    QVkMenu *durationMenu() const { return m_durationMenu; }
    const std::array<QAction *, 7> &durationActions() const { return m_durationActions; }
    QVkMenu *playbackMenu() const { return m_playbackMenu; }
    QVkMenu *playbackFisheyeMenu() const { return m_playbackFisheyeMenu; }
    QTimer *timeBarTimer() const { return m_timeBarTimer; }
    QTimer *recInfoTimer() const { return m_recInfoTimer; }
    // The view menu of an instant playback over the selected view.
    void popupMenu(QMouseEvent *event);
    void applyFisheye(unsigned int mode);

signals:
    // From the notification thread: the cursor to jump to, the marks to fetch.
    void timeJumpDue(int view, QDateTime time);
    void recordInfoDue();

public slots:
    void slotActInstPlay1Min();
    void slotActInstPlay2Min();
    void slotActInstPlay3Min();
    void slotActInstPlay5Min();
    void slotActInstPlay10Min();
    void slotActInstPlay30Min();
    void slotActInstPlay60Min();
    void slotActInstPlayCapture();
    void slotActInstPlayExit();
    void slotActInstPlayTimeJump();
    void slotPlayPause(int view, bool play);
    void slotFastBackwardPlay(int view);
    void slotFastForwardPlay(int view);
    void slotStepBackward(int view);
    void slotStepForward(int view);
    void slotTimeJump(int view, QDateTime time);
    void slotTimeJumpWidget(int view, QDateTime time);
    void slotCloseInstantPlayback(int view);
    void slotUpdateTimeBar();
    void slotUpdateRecInfo();
    void slotADUPLogin(CPDIManage *session);

private:
    // The duration entries: store the span and start on the host's view.
    void startFor(int durationMs);
    TySpDeviceInfo viewDevice(int view) const;
    // The view's engine when it is bound to a session, else empty.
    std::shared_ptr<CPBManage> boundManager(int view) const;
    // Under the engine lock: the first view whose engine plays through session, or -1.
    int viewOf(const CPDIManage *session) const;
    bool isOwnSession(const CPDIManage *session) const;

    DispPanel *m_panel;
    InstantPlaybackHost *m_host;
    PDISearchMessageCallback *m_reports;
    mutable std::shared_mutex m_engineLock;
    std::array<std::shared_ptr<CPBManage>, kViewCount> m_engines{};
    std::array<QString, kViewCount> m_engineKeys{};
    // The search sessions this controller made, guarded with the engines.
    std::array<std::unique_ptr<CPDIManage>, kViewCount> m_sessions;
    int m_engineCount = 0;
    QMap<int, QDateTime> m_lastRecordedTime;
    int m_duration = kDefaultDurationMs;
    // The record-information mutex is the store's own, taken last.
    RecordInfoStore m_recInfo;
    QTimer *m_timeBarTimer = nullptr;
    QTimer *m_recInfoTimer = nullptr;

    QVkMenu *m_durationMenu = nullptr;
    std::array<QAction *, 7> m_durationActions{};
    QVkMenu *m_playbackMenu = nullptr;
    QVkMenu *m_playbackFisheyeMenu = nullptr;
    QAction *m_moveTimeAction = nullptr;
    QAction *m_snapshotAction = nullptr;
    QAction *m_closeAction = nullptr;
    std::array<QAction *, 4> m_fisheyeActions{};
};

} // namespace ORVALITEV2
