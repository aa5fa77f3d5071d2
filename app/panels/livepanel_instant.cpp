// Instant playback in a live view: the last minutes of a device's
// recordings played in place, on a search session of the view's own.
//
// Locks: the engine lock guards the engines, their sessions, their keys and
// the last recorded times; the record-information store's mutex is taken
// after it and never held across anything else. The session's reports
// arrive on its notification thread and take the engine lock there, so
// nothing that waits for that thread (closing or deleting a session, a call
// into the plug-in) runs under the engine lock.
#include "livepanel.h"
#include "panelseams.h"

#include <config/globalconfig.h>
#include <dizezaruda/dizezaruda.h>
#include <media/pbmanage.h>
#include <session/pdimanageregistry.h>
#include <shell/aduplogindlg.h>
#include <shell/timejumpdialog.h>
#include <widgets/vkmenu.h>

#include <QAction>
#include <QDebug>
#include <QMouseEvent>
#include <QTimer>
#include <panels/panelslog.h>

namespace ORVALITEV2 {

namespace {

// Builds a second session and an engine for one view, opens a search on them and then lets the
// session's reports steer the picture. slotInstantPlayback binds engine, session and device key in
// one step; the first usable record range places the cursor and raises signalTimeJump, and
// slotTimeJump sets the play time. Two timers follow: one moves the bar and paints the record
// marks from m_recInfo, the other asks the engines for fresh record information. The transport
// slots act on an engine only while it has a session and the view a device.
// slotCloseInstantPlayback undoes it all, engine first, then session, then stored marks.
constexpr int kTimeBarMs = 500;
constexpr int kRecInfoMs = 30000;
constexpr qint64 kBarSpanMs = 3600000;
// 43200 seconds are twelve hours. With the 24 hours asked for below, the request reaches half a
// day to either side of the bar's start.
constexpr qint64 kRecInfoBackSecs = 43200;
constexpr int kRecInfoHours = 24;
constexpr int kPlaybackMedia = 7;
constexpr int kSpeedMax = 5;
constexpr int kMenuMinWidth = 185;

// The four fisheye entries of the instant-playback menu, in menu order.
struct FisheyeEntry {
    // Marked for translation here and translated by tr() when the action is created, so the table
    // itself holds the source text.
    const char *text;
    // Handed to the session as the filter mode, and compared with the mode the session reports to
    // set the check mark.
    unsigned int mode;
};
// The index ties this table to the action array, the handler list and the four fisheye slots.
// Reordering it means reordering those as well.
const FisheyeEntry kFisheyeEntries[] = {
    {QT_TRANSLATE_NOOP("ORVALITEV2::LivePanel", "Panomorph ceiling"), 0x10000000},
    {QT_TRANSLATE_NOOP("ORVALITEV2::LivePanel", "Panomorph wall"), 0x20000000},
    {QT_TRANSLATE_NOOP("ORVALITEV2::LivePanel", "Quad ceiling"), 0x100000},
    {QT_TRANSLATE_NOOP("ORVALITEV2::LivePanel", "Quad wall"), 0x200000},
};

// Drops seconds and milliseconds and keeps the date: 14:23:40.500 becomes 14:23:00.000.
QDateTime toMinute(const QDateTime &time)
{
    QDateTime cut = time;
    cut.setTime(QTime(time.time().hour(), time.time().minute()));
    return cut;
}

// 1, 2, 3, 4, 5, 1 ... in the direction already played, else 1.
int nextSpeed(const CPBManage &engine, int direction)
{
    // A change of direction starts again at 1, whatever the speed was: forward at 4, then
    // backward, gives 1.
    if (engine.GetDirection() != direction)
        return 1;
    const int speed = engine.GetSpeed();
    // 4 gives 5 and 5 wraps to 1. A speed below 1 or above the maximum also gives 1.
    return speed >= 1 && speed < kSpeedMax ? speed + 1 : 1;
}

} // namespace

// ---------------------------------------------------------------- engines

std::shared_ptr<CPBManage> LivePanel::instantPlaybackManager(int view) const
{
    // A view of -1, which callers pass when there is no surface, ends here before it can index the
    // array.
    if (view < 0 || view >= kViewCount)
        return {};
    std::shared_lock<std::shared_mutex> locker(m_engineLock);
    // The caller gets its own reference, so the engine outlives the lock even if the view lets go
    // of it in the meantime.
    return m_engines[size_t(view)];
}

// Returns the view's engine, making one if it has none; null for a view out of range. It takes the
// engine lock itself, so a caller must not hold it.
std::shared_ptr<CPBManage> LivePanel::createInstantPlaybackManager(int view)
{
    if (view < 0 || view >= kViewCount)
        return {};
    std::shared_ptr<CPBManage> engine;
    bool first = false;
    {
        // Look-up and insertion share one exclusive lock; otherwise two callers could both find
        // the slot empty and the second engine would replace the first.
        std::unique_lock<std::shared_mutex> locker(m_engineLock);
        engine = m_engines[size_t(view)];
        if (engine)
            return engine;
        engine = std::make_shared<CPBManage>();
        m_engines[size_t(view)] = engine;
        first = ++m_engineCount == 1;
    }
    // The timers serve all views together, so they start when the count goes from 0 to 1 and not
    // for later engines. This happens after the lock is released.
    if (first) {
        m_timeBarTimer->start(kTimeBarMs);
        m_recInfoTimer->start(kRecInfoMs);
    }
    return engine;
}

// Null when the view has no engine, the engine no session, or the session is of another type. The
// pointer is borrowed: m_instantSessions owns the object.
CPDIManage *LivePanel::instantPlaybackSession(int view) const
{
    const std::shared_ptr<CPBManage> engine = instantPlaybackManager(view);
    return engine ? dynamic_cast<CPDIManage *>(engine->GetSession()) : nullptr;
}

// The gate for the transport slots. It asks for engine, session and device together, so a late
// click or queued jump on a closed view does nothing.
std::shared_ptr<CPBManage> LivePanel::boundInstantPlaybackManager(int view) const
{
    std::shared_ptr<CPBManage> engine = instantPlaybackManager(view);
    if (!engine || !engine->GetSession() || !viewDevice(view))
        return {};
    return engine;
}

// Takes no lock: the caller must hold the engine lock, shared or exclusive. Locking here would
// lock a non-recursive mutex twice on one thread.
int LivePanel::instantPlaybackViewOf(const CPDIManage *session) const
{
    if (!session)
        return -1;
    // Engines hand out the interface pointer, so the session is converted to that type once before
    // the comparisons.
    const IPlaybackSession *bound = session;
    for (int view = 0; view < kViewCount; ++view) {
        const std::shared_ptr<CPBManage> &engine = m_engines[size_t(view)];
        if (engine && engine->GetSession() == bound)
            return view;
    }
    return -1;
}

// Answers by comparing addresses with the bound sessions, not by calling the session, which is
// what slotADUPLogin needs for a pointer that waited in the queue.
bool LivePanel::isInstantPlaybackSession(const CPDIManage *session) const
{
    std::shared_lock<std::shared_mutex> locker(m_engineLock);
    return instantPlaybackViewOf(session) >= 0;
}

int LivePanel::instantPlaybackDuration() const
{
    std::shared_lock<std::shared_mutex> locker(m_engineLock);
    return m_instantPlaybackDuration;
}

// slotUpdateTimeBar calls this with the engine lock held, so it must not take that lock again.
// Without a device it returns false and leaves the marks untouched.
bool LivePanel::buildRecordMarks(int view, QMap<qint64, bool> &marks) const
{
    const TySpDeviceInfo device = viewDevice(view);
    return device && m_recInfo.buildRecordMarks(view, device->GetDeviceChannel(), marks);
}

// ---------------------------------------------------------------- start

void LivePanel::startInstantPlaybackFor(int durationMs)
{
    CDizezarUda *surface = GetDisplay();
    const int view = surface ? surface->GetSelect() : -1;
    // Leaves before the duration is stored, so a choice made on a view without a device does not
    // alter a playback that is still waiting for its range.
    if (!viewDevice(view))
        return;
    {
        // Read on the notification thread when the record range arrives.
        std::unique_lock<std::shared_mutex> locker(m_engineLock);
        // One value for the whole panel, not one per view: whichever range arrives next is placed
        // with the length chosen last.
        m_instantPlaybackDuration = durationMs;
    }
    slotInstantPlayback(view);
}

// Lengths are in milliseconds. The longest, 3600000, equals the bar's span, so its cursor lands
// exactly on the bar's start.
void LivePanel::slotActInstPlay1Min() { startInstantPlaybackFor(60000); }
void LivePanel::slotActInstPlay2Min() { startInstantPlaybackFor(120000); }
void LivePanel::slotActInstPlay3Min() { startInstantPlaybackFor(180000); }
void LivePanel::slotActInstPlay5Min() { startInstantPlaybackFor(300000); }
void LivePanel::slotActInstPlay10Min() { startInstantPlaybackFor(600000); }
void LivePanel::slotActInstPlay30Min() { startInstantPlaybackFor(1800000); }
void LivePanel::slotActInstPlay60Min() { startInstantPlaybackFor(3600000); }

void LivePanel::slotInstantPlayback(int view)
{
    CDizezarUda *surface = GetDisplay();
    const TySpDeviceInfo device = viewDevice(view);
    CPDIManageRegistry *registry = CPDIManageRegistry::Instance();
    // The live session is looked up for its identity alone. A view whose device has no registered
    // session cannot start playback.
    CPDIManage *live = device ? registry->Find(device->GetManageID()) : nullptr;
    if (!surface || !live)
        return;
    // A second start on the same view lets the first session go.
    closeInstantPlayback(view);

    // Repeats the live session's index, type, key and model with the registry's configuration, so
    // the search runs beside the live stream and not on it.
    auto session = std::make_unique<CPDIManage>(live->GetIndex(), live->GetDeviceType(), live->GetDeviceKey(),
                                                live->GetPDIModelID(), registry->GetConfig(), false);
    // Kept because the owning pointer is moved into m_instantSessions below, while the search
    // calls after that still need the session.
    CPDIManage *search = session.get();
    surface->SetEnableInstPlay(view, true);

    const std::shared_ptr<CPBManage> engine = createInstantPlaybackManager(view);
    {
        // Engine, owner and key change under one exclusive lock, so a report on the notification
        // thread sees either none of the binding or all of it.
        std::unique_lock<std::shared_mutex> locker(m_engineLock);
        // Bound before the search connects: reports are matched to a view by this pointer, and one
        // that came earlier would be dropped.
        engine->SetSession(search);
        engine->SetContext(this);
        // Every search connect the engine makes reports here.
        engine->SetOwnerData(this);
        m_instantSessions[size_t(view)] = std::move(session);
        m_engineKeys[size_t(view)] = device->GetUuid();
    }
    // Cleared once the live stream draws no more into the view.
    surface->ClearVideo(view);
    // Done before the connect, since onRecInfo1Min may write this view's information from then on.
    m_recInfo.ensure(view);

    const QList<QPair<int, QString>> views = {{view, device->GetUuid()}};
    // 0 and 1 are used as set. 2, also the value without a configuration, means that the layout
    // decides below.
    int stream = hub() ? hub()->getLiveStreamIndex() : 2;
    if (stream == 2) {
        const int count = surface->GetViewCount(viewLayout());
        // One to four views give stream 0; a larger layout, or a count of 0, gives stream 1. Four
        // views give 0, nine give 1.
        stream = count == 0 || count > 4 ? 1 : 0;
    }
    search->SetSearchStreamType(stream);
    // Stream type first, then the stream, then the connect. A failed connect is logged and nothing
    // is undone: engine and session stay bound until the view is closed or started again.
    search->OpenSearchStream(engine.get(), kPlaybackMedia, views);
    // Connected playing forward, so the jump that the record range makes
    // plays from the cursor.
    if (!engine->OpenSearchAt(engine->GetPlayTime(), 1))
        qCWarning(lcPanels) << "Instant playback: the search session did not connect";
}

// ---------------------------------------------------------------- reports

void LivePanel::onRecordRange(CPDIManage *session, QDateTime &, QDateTime &last, QDateTime &, QDateTime &)
{
    // Without a valid last time there is nothing to count back from, so bar, cursor and stored
    // time stay as they are.
    if (!last.isValid())
        return;
    int view = -1;
    QDateTime cursor;
    {
        std::unique_lock<std::shared_mutex> locker(m_engineLock);
        view = instantPlaybackViewOf(session);
        // The session may have been unbound while its report was under way; such a report is
        // dropped.
        if (view < 0)
            return;
        // Stored with its seconds. Its presence is also what admits the view to the requests in
        // slotUpdateRecInfo.
        m_lastRecordedTime[view] = last;
        const QDateTime minute = toMinute(last);
        // With a last time of 14:23:40 and a duration of 300000, the minute is 14:23:00 and the
        // cursor 14:18:00. The bar then starts at 13:23:00.
        cursor = minute.addMSecs(-qint64(m_instantPlaybackDuration));
        // The bar's setters are safe from any thread.
        if (CDizezarUda *surface = GetDisplay()) {
            surface->SetStartTimeBarTime(view, minute.addMSecs(-kBarSpanMs));
            surface->SetCurTimeBar(view, cursor);
        }
    }
    // Queued to the GUI thread; a direct call would take the engine lock again.
    emit signalTimeJump(view, cursor);
    // Raised after the last recorded time is stored, because slotUpdateRecInfo skips a view that
    // has none.
    emit signalUpdateRecInfo();
}

// Stores the report for the view bound to this session. A shared lock is enough: the engines are
// only read, and the store has a mutex of its own.
void LivePanel::onRecInfo1Min(CPDIManage *session, PB_REC_INFO &info)
{
    const IPlaybackSession *bound = session;
    std::shared_lock<std::shared_mutex> locker(m_engineLock);
    for (int view = 0; view < kViewCount; ++view) {
        const std::shared_ptr<CPBManage> &engine = m_engines[size_t(view)];
        // The test of bound matters: without it a null session would match an engine that has no
        // session either.
        if (engine && bound && engine->GetSession() == bound)
            m_recInfo.replace(view, info);
    }
}

// Only passes the request on. The dialog must run on the GUI thread, and the notification thread
// must not wait for a user.
void LivePanel::onADUPLogin(CPDIManage *session)
{
    emit signalADUPLogin(session);
}

void LivePanel::slotADUPLogin(CPDIManage *session)
{
    // Queued: the playback may have closed, and its session gone, meanwhile.
    if (!isInstantPlaybackSession(session))
        return;
    auto *dialog = new UI::ADUPLogInDlg(this, QString(), QString());
    const bool accepted = seams::runModal(dialog) == 1;
    // Both texts are read before the dialog is deleted, and used only if it was accepted.
    const QString user = dialog->getLoginID();
    const QString password = dialog->getLoginPassword();
    delete dialog;
    // And again after the dialog, which let events run.
    if (accepted && isInstantPlaybackSession(session))
        session->SetADUPLoginInfo(user, password);
}

// ---------------------------------------------------------------- timers

void LivePanel::slotUpdateRecInfo()
{
    CDizezarUda *surface = GetDisplay();
    if (!surface)
        return;
    // Each entry holds a reference to its engine, so the engine stays alive when the lock is gone
    // and the request is made.
    QList<QPair<std::shared_ptr<CPBManage>, QDateTime>> requests;
    {
        std::shared_lock<std::shared_mutex> locker(m_engineLock);
        for (int view = 0; view < kViewCount; ++view) {
            const std::shared_ptr<CPBManage> &engine = m_engines[size_t(view)];
            QDateTime start;
            // Skips views without an engine, without a reported range or without a bar start. The
            // last call also fills start, so it has to come before the next line.
            if (!engine || !m_lastRecordedTime.contains(view) || !surface->GetStartTimeBarTime(view, start))
                continue;
            // A bar that starts at 14:20:35 gives 14:20:00 and then 02:20:00. Twenty-four hours
            // from there reach 02:20:00 on the next day.
            requests.append({engine, toMinute(start).addSecs(-kRecInfoBackSecs)});
        }
    }
    // The requests reach the plug-in: not under the engine lock.
    for (const auto &request : requests) {
        qCDebug(lcPanels, "UpdateRecInfo:: %s", qPrintable(request.second.toString(Qt::ISODate)));
        request.first->RequestRecInfo1Min(request.second, kRecInfoHours);
    }
}

void LivePanel::slotUpdateTimeBar()
{
    CDizezarUda *surface = GetDisplay();
    if (!surface)
        return;
    // Held for the whole pass, so neither the engines nor their bindings change between reading
    // the play time and drawing it.
    std::shared_lock<std::shared_mutex> locker(m_engineLock);
    for (int view = 0; view < kViewCount; ++view) {
        const std::shared_ptr<CPBManage> &engine = m_engines[size_t(view)];
        if (!engine)
            continue;
        const QDateTime t = engine->GetPlayTime();
        const int state = engine->GetPlayState();
        // Playing means a non-zero state without the paused bit; 0 and any paused state leave the
        // cursor where it is.
        const bool playing = state != 0 && !(state & CPBManage::kPaused);
        // While the surface reports a click on the background or the bar, the cursor is left alone
        // so that playback does not pull it away from the user.
        if (!surface->IsBgClick(view) && !surface->IsTimeBarClick(view) && playing &&
            surface->IsVisibleTimeBar(view)) {
            // The bar spans an hour and scrolls when the cursor reaches its end.
            QDateTime start;
            if (surface->GetStartTimeBarTime(view, start)) {
                if (t >= start) {
                    // With a start of 13:00:00 and a play time of 14:00:10, the difference is
                    // 3610000, so the start moves to 13:00:10 and the cursor sits at the end.
                    if (start.msecsTo(t) >= kBarSpanMs)
                        surface->SetStartTimeBarTime(view, t.addMSecs(-kBarSpanMs));
                } else {
                    // Playing backward or jumping can put the time before the bar; the start then
                    // follows the cursor.
                    surface->SetStartTimeBarTime(view, t);
                }
            }
            surface->SetCurTimeBar(view, t);
        }
        // Outside the playing test on purpose: marks are refreshed for a paused playback too.
        QMap<qint64, bool> marks;
        if (buildRecordMarks(view, marks))
            surface->SetRecInfo(view, marks);
    }
}

// ---------------------------------------------------------------- transport

void LivePanel::slotTimeJump(int view, QDateTime time)
{
    if (const std::shared_ptr<CPBManage> engine = boundInstantPlaybackManager(view))
        engine->SetPlayTime(time);
}

void LivePanel::slotTimeJumpWidget(int view, QDateTime time)
{
    auto *dialog = new UI::QTimeJumpDialog(this, time);
    dialog->setWindowFlags(dialog->windowFlags() | Qt::WindowStaysOnTopHint);
    // The chosen time is read after the dialog has closed, so closing must not delete it; the
    // delete below does.
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    dialog->setFocus();
    const bool accepted = seams::runModal(dialog) == 1;
    const QDateTime chosen = dialog->getDateTime();
    delete dialog;
    if (!accepted)
        return;
    if (CDizezarUda *surface = GetDisplay()) {
        // Start and cursor get the same time, which puts the cursor at the bar's left end.
        surface->SetStartTimeBarTime(view, chosen);
        surface->SetCurTimeBar(view, chosen);
    }
    emit signalTimeJump(view, chosen);
}

// The flag is ignored; the engine's own state decides, so a button out of step with it cannot
// reverse the action.
void LivePanel::slotPlayPause(int view, bool)
{
    const std::shared_ptr<CPBManage> engine = boundInstantPlaybackManager(view);
    if (!engine)
        return;
    if (engine->GetPlayState() & CPBManage::kPaused) {
        // Resumes forward at speed 1 whatever was played before the pause, and the surface is told
        // the same speed.
        engine->PlayFrom(1);
        if (CDizezarUda *surface = GetDisplay())
            surface->SetForwardSpeed(view, 1);
    } else {
        engine->Pause(0);
    }
}

void LivePanel::slotFastForwardPlay(int view)
{
    const std::shared_ptr<CPBManage> engine = boundInstantPlaybackManager(view);
    if (!engine)
        return;
    // Forward at 2 becomes 3. After backward play the first press gives 1.
    const int speed = nextSpeed(*engine, CPBManage::kForward);
    engine->PlayFrom(speed);
    if (CDizezarUda *surface = GetDisplay())
        surface->SetForwardSpeed(view, speed);
    qCDebug(lcPanels, "speed : %d", speed);
}

void LivePanel::slotFastBackwardPlay(int view)
{
    const std::shared_ptr<CPBManage> engine = boundInstantPlaybackManager(view);
    if (!engine)
        return;
    const int speed = nextSpeed(*engine, CPBManage::kBackward);
    // The backward path uses StartPlayback where the forward one uses PlayFrom; the speed cycle is
    // the same.
    engine->StartPlayback(speed);
    if (CDizezarUda *surface = GetDisplay())
        surface->SetBackwardSpeed(view, speed);
    qCDebug(lcPanels, "speed : %d", speed);
}

void LivePanel::slotStepBackward(int view)
{
    if (const std::shared_ptr<CPBManage> engine = boundInstantPlaybackManager(view))
        engine->StepPrevious();
}

void LivePanel::slotStepForward(int view)
{
    if (const std::shared_ptr<CPBManage> engine = boundInstantPlaybackManager(view))
        engine->StepNext();
}

// ---------------------------------------------------------------- close

void LivePanel::slotCloseInstantPlayback(int view)
{
    // Asks for the plain engine and not the bound one, so a view that has lost its device can
    // still be closed.
    const std::shared_ptr<CPBManage> engine = instantPlaybackManager(view);
    if (!engine || !engine->GetSession())
        return;
    // Hidden while the view changes back, when it shows at all: a panel of
    // another tab must not come up over the current one.
    const bool shown = isVisible();
    if (shown)
        hide();
    // Runs without the engine lock, since closing can wait for the notification thread. The local
    // reference keeps the engine alive until the slot returns.
    engine->Close();
    closeInstantPlayback(view);
    // Cleared after the session is let go, so a late report cannot fill the entry again.
    m_recInfo.clear(view);
    if (CDizezarUda *surface = GetDisplay())
        surface->SetEnableInstPlay(view, false);
    if (shown)
        show();
}

void LivePanel::slotActInstPlayExit()
{
    CDizezarUda *surface = GetDisplay();
    if (!surface)
        return;
    const int view = surface->GetSelect();
    // The surface reports no close for a view switched off here, and a view
    // left with its engine would show neither playback controls nor live video.
    if (instantPlaybackManager(view))
        slotCloseInstantPlayback(view);
    // Also reached when the view has no engine, so that a view left in playback mode is switched
    // back.
    surface->SetEnableInstPlay(view, false);
}

// ---------------------------------------------------------------- menu

void LivePanel::createInstantPlaybackActions()
{
    // The first action doubles as the mark that the set exists, so the actions are created and
    // connected once.
    if (m_instantMoveTimeAction)
        return;
    m_instantMoveTimeAction = new QAction(tr("Move Time"), this);
    connect(m_instantMoveTimeAction, &QAction::triggered, this, &LivePanel::slotActInstPlayTimeJump);
    m_instantSnapshotAction = new QAction(tr("Snapshot"), this);
    connect(m_instantSnapshotAction, &QAction::triggered, this, &LivePanel::slotActInstPlayCapture);
    m_instantCloseAction = new QAction(tr("Close Instant Playback"), this);
    connect(m_instantCloseAction, &QAction::triggered, this, &LivePanel::slotActInstPlayExit);
    void (LivePanel::*const handlers[])(bool) = {
        &LivePanel::slotInstantPBFisheyePanomorphCeiling, &LivePanel::slotInstantPBFisheyePanomorphWall,
        &LivePanel::slotInstantPBFisheyeQuadCeiling, &LivePanel::slotInstantPBFisheyeQuadWall};
    // Entry, handler and action share the index, so the array may hold no more actions than the
    // two tables have rows.
    for (size_t i = 0; i < m_instantFisheyeActions.size(); ++i) {
        QAction *action = new QAction(tr(kFisheyeEntries[i].text), this);
        action->setCheckable(true);
        connect(action, &QAction::triggered, this, handlers[i]);
        m_instantFisheyeActions[i] = action;
    }
}

void LivePanel::slotInstPlayContextMenu(QMouseEvent *pEvent)
{
    CDizezarUda *surface = GetDisplay();
    QGlobalConfig *config = hub();
    if (!pEvent || !surface || !config || !config->isLoggedIn() || config->isScreenLocked())
        return;
    const int view = surface->GetSelect();
    if (getViewDeviceKey(view).isEmpty())
        return;
    createActions();
    createInstantPlaybackActions();
    const TySpDeviceInfo device = viewDevice(view);
    const bool fisheye = device && device->IsSupportFisheye();
    CPDIManage *session = instantPlaybackSession(view);
    // The check marks come from the session, so a fisheye device gets no menu without one. Other
    // devices get theirs regardless.
    if (fisheye && !session)
        return;

    m_instPlayMenu->clear();
    m_instPlayMenu->addAction(m_instantMoveTimeAction);
    m_instPlayMenu->addAction(m_instantSnapshotAction);
    if (fisheye) {
        const unsigned int mode = session->GetPlaybackFisheyeMode(view);
        m_instPlayFisheyeMenu->clear();
        for (size_t i = 0; i < m_instantFisheyeActions.size(); ++i) {
            // setChecked does not emit triggered, so preparing the menu does not send a mode. If
            // the session's mode is none of the four, no entry is checked.
            m_instantFisheyeActions[i]->setChecked(kFisheyeEntries[i].mode == mode);
            m_instPlayFisheyeMenu->addAction(m_instantFisheyeActions[i]);
        }
        m_instPlayMenu->addSubMenu(m_instPlayFisheyeMenu);
    }
    m_instPlayMenu->addSeparator();
    m_instPlayMenu->addAction(m_instantCloseAction);
    m_instPlayMenu->setMinimumWidth(kMenuMinWidth);
    seams::popupMenu(m_instPlayMenu, pEvent->globalPos());
}

void LivePanel::applyInstantPlaybackFisheye(unsigned int mode)
{
    CDizezarUda *surface = GetDisplay();
    const int view = surface ? surface->GetSelect() : -1;
    const TySpDeviceInfo device = viewDevice(view);
    CPDIManage *session = instantPlaybackSession(view);
    // The lens model goes along with the mode, which is why the device is needed as well as the
    // session.
    if (device && session)
        session->SetPlaybackFilterOption(view, mode, device->GetFisheyeLensModel());
}

void LivePanel::slotInstantPBFisheyePanomorphCeiling(bool) { applyInstantPlaybackFisheye(kFisheyeEntries[0].mode); }
void LivePanel::slotInstantPBFisheyePanomorphWall(bool) { applyInstantPlaybackFisheye(kFisheyeEntries[1].mode); }
void LivePanel::slotInstantPBFisheyeQuadCeiling(bool) { applyInstantPlaybackFisheye(kFisheyeEntries[2].mode); }
void LivePanel::slotInstantPBFisheyeQuadWall(bool) { applyInstantPlaybackFisheye(kFisheyeEntries[3].mode); }

void LivePanel::slotActInstPlayCapture()
{
    slotActSnapShot();
}

void LivePanel::slotActInstPlayTimeJump()
{
    CDizezarUda *surface = GetDisplay();
    if (!surface)
        return;
    const int view = surface->GetSelect();
    // The dialog opens at the time under the bar's cursor.
    slotTimeJumpWidget(view, surface->GetCurTimeBar(view));
}

} // namespace ORVALITEV2
