// Instant playback in a panel's views; the class comment is in the header.
#include "instantplaybackcontroller.h"
#include "disppanel.h"
#include "viewactions.h"

#include <config/globalconfig.h>
#include <dialogs/aduplogindlg.h>
#include <dizezaruda/dizezaruda.h>
#include <dizezaruda/dizezarudawindow.h>
#include <media/pbmanage.h>
#include <playback/timejumpdialog.h>
#include <session/pdimanage.h>
#include <session/pdimanageregistry.h>
#include <widgets/panelseams.h>
#include <widgets/vkmenu.h>

#include <QAction>
#include <QDebug>
#include <QMouseEvent>
#include <QTimer>
#include <panels/panelslog.h>

namespace ORVALITEV2 {

using viewactions::liveText;

namespace {

constexpr int kTimeBarMs = 500;
constexpr int kRecInfoMs = 30000;
constexpr qint64 kBarSpanMs = 3600000;
// Twelve hours in seconds. With the 24 hours asked for, a request reaches well to both sides of
// the hour on the bar.
constexpr qint64 kRecInfoBackSecs = 43200;
constexpr int kRecInfoHours = 24;
constexpr int kPlaybackMedia = 7;
constexpr int kSpeedMax = 5;
constexpr int kMenuMinWidth = 185;

// The four fisheye entries of the instant-playback menu, in menu order.
struct FisheyeEntry {
    const char *text;
    unsigned int mode;
};
// popupMenu and createActions index this table, m_fisheyeActions and the slot list with the same
// number, so all of them must keep one order.
const FisheyeEntry kFisheyeEntries[] = {
    {QT_TRANSLATE_NOOP("ORVALITEV2::LivePanel", "Panomorph ceiling"), 0x10000000},
    {QT_TRANSLATE_NOOP("ORVALITEV2::LivePanel", "Panomorph wall"), 0x20000000},
    {QT_TRANSLATE_NOOP("ORVALITEV2::LivePanel", "Quad ceiling"), 0x100000},
    {QT_TRANSLATE_NOOP("ORVALITEV2::LivePanel", "Quad wall"), 0x200000},
};

QDateTime toMinute(const QDateTime &time)
{
    // A QTime made of hour and minute alone has no seconds: 10:15:42 becomes 10:15:00.
    QDateTime cut = time;
    cut.setTime(QTime(time.time().hour(), time.time().minute()));
    return cut;
}

// 1, 2, 3, 4, 5, 1 ... in the direction already played, else 1.
int nextSpeed(const CPBManage &engine, int direction)
{
    if (engine.GetDirection() != direction)
        return 1;
    const int speed = engine.GetSpeed();
    // Speed 5 fails the second test and wraps to 1; a speed below 1 also restarts at 1.
    return speed >= 1 && speed < kSpeedMax ? speed + 1 : 1;
}

} // namespace

// Call it once per surface. A second call would double the connections, and one click would then
// run its slot twice.
void InstantPlaybackController::followSurface(QDizezarUdaWindow *surface)
{
    connect(surface, &QDizezarUdaWindow::signalPlayPause, this, &InstantPlaybackController::slotPlayPause);
    connect(surface, &QDizezarUdaWindow::signalStepBackward, this, &InstantPlaybackController::slotStepBackward);
    connect(surface, &QDizezarUdaWindow::signalStepForward, this, &InstantPlaybackController::slotStepForward);
    connect(surface, &QDizezarUdaWindow::signalFastBackwardPlay, this, &InstantPlaybackController::slotFastBackwardPlay);
    connect(surface, &QDizezarUdaWindow::signalFastForwardPlay, this, &InstantPlaybackController::slotFastForwardPlay);
    connect(surface, &QDizezarUdaWindow::signalTimeJumpWidget, this, &InstantPlaybackController::slotTimeJumpWidget);
}

InstantPlaybackController::InstantPlaybackController(DispPanel *panel, InstantPlaybackHost *host,
                                                     PDISearchMessageCallback *reports)
    : m_panel(panel), m_host(host), m_reports(reports)
{
    // Both timers are created idle. createInstantPlaybackManager starts them with the first engine
    // and close stops them with the last.
    m_timeBarTimer = new QTimer(panel);
    m_recInfoTimer = new QTimer(panel);
    connect(m_timeBarTimer, &QTimer::timeout, this, &InstantPlaybackController::slotUpdateTimeBar);
    connect(m_recInfoTimer, &QTimer::timeout, this, &InstantPlaybackController::slotUpdateRecInfo);
}

// The timers are children of the panel, so this has to run before the panel deletes its children.
InstantPlaybackController::~InstantPlaybackController()
{
    m_timeBarTimer->stop();
    m_recInfoTimer->stop();
    closeAll();
}

TySpDeviceInfo InstantPlaybackController::viewDevice(int view) const
{
    // Looked up anew on each call, so the result follows the view's current device and is empty
    // without a key or a hub.
    const QString key = m_panel->getViewDeviceKey(view);
    return key.isEmpty() || !m_panel->hub() ? TySpDeviceInfo() : m_panel->hub()->getDeviceInfo(key);
}

// ---------------------------------------------------------------- engines

std::shared_ptr<CPBManage> InstantPlaybackController::instantPlaybackManager(int view) const
{
    if (view < 0 || view >= kViewCount)
        return {};
    // The lock covers only the copy of the pointer. The caller's share keeps the engine alive even
    // if close takes it out of the array meanwhile.
    std::shared_lock<std::shared_mutex> locker(m_engineLock);
    return m_engines[size_t(view)];
}

// Gives the view's engine, making it when there is none. The engine has no session yet; startLive
// and bind supply that. Call it on the panel's thread, because it may start timers and a QTimer
// can only be started from its own thread.
std::shared_ptr<CPBManage> InstantPlaybackController::createInstantPlaybackManager(int view)
{
    if (view < 0 || view >= kViewCount)
        return {};
    std::shared_ptr<CPBManage> engine;
    bool first = false;
    {
        std::unique_lock<std::shared_mutex> locker(m_engineLock);
        engine = m_engines[size_t(view)];
        if (engine)
            return engine;
        engine = std::make_shared<CPBManage>();
        m_engines[size_t(view)] = engine;
        // Counted under the lock, so exactly one caller sees the step from 0 to 1 and starts the
        // timers.
        first = ++m_engineCount == 1;
    }
    if (first) {
        m_timeBarTimer->start(kTimeBarMs);
        m_recInfoTimer->start(kRecInfoMs);
    }
    return engine;
}

// The pointer is borrowed and may be null. A session made by startLive lasts until close(view), so
// do not keep the pointer across anything that can close the view.
CPDIManage *InstantPlaybackController::instantPlaybackSession(int view) const
{
    const std::shared_ptr<CPBManage> engine = instantPlaybackManager(view);
    return engine ? dynamic_cast<CPDIManage *>(engine->GetSession()) : nullptr;
}

// The gate of the transport slots: they act only on an engine that has a session and whose view
// still has a device.
std::shared_ptr<CPBManage> InstantPlaybackController::boundManager(int view) const
{
    std::shared_ptr<CPBManage> engine = instantPlaybackManager(view);
    if (!engine || !engine->GetSession() || !viewDevice(view))
        return {};
    return engine;
}

// The caller holds m_engineLock, shared or exclusive. It is not taken here because
// noteLastRecorded and onRecordRange already hold it exclusively, and a std::shared_mutex must not
// be locked twice by one thread.
int InstantPlaybackController::viewOf(const CPDIManage *session) const
{
    if (!session)
        return -1;
    // Converted to the base type once, so that the comparison is between pointers of the same
    // type.
    const IPlaybackSession *bound = session;
    for (int view = 0; view < kViewCount; ++view) {
        const std::shared_ptr<CPBManage> &engine = m_engines[size_t(view)];
        if (engine && engine->GetSession() == bound)
            return view;
    }
    return -1;
}

bool InstantPlaybackController::isOwnSession(const CPDIManage *session) const
{
    std::shared_lock<std::shared_mutex> locker(m_engineLock);
    return viewOf(session) >= 0;
}

int InstantPlaybackController::instantPlaybackDuration() const
{
    std::shared_lock<std::shared_mutex> locker(m_engineLock);
    return m_duration;
}

bool InstantPlaybackController::buildRecordMarks(int view, QMap<qint64, bool> &marks) const
{
    const TySpDeviceInfo device = viewDevice(view);
    // slotUpdateTimeBar calls this while it holds m_engineLock, so that lock must not be taken
    // here. The store's own mutex comes after it.
    return device && m_recInfo.buildRecordMarks(view, device->GetDeviceChannel(), marks);
}

bool InstantPlaybackController::isInstantPlaybackView(int view, const TySpDeviceInfo &device) const
{
    if (view < 0 || view >= kViewCount || !device)
        return false;
    std::shared_lock<std::shared_mutex> locker(m_engineLock);
    // The key is the one noted when the engine was bound, so a view that has since been given
    // another device does not count.
    return m_engines[size_t(view)] && m_engineKeys[size_t(view)] == device->GetUuid();
}

// Takes engine and session out of the arrays under the lock and tears them down after it. Closing
// a view that has neither is harmless. It leaves the view's record block alone; closeAll and
// slotCloseInstantPlayback see to that.
void InstantPlaybackController::close(int view)
{
    if (view < 0 || view >= kViewCount)
        return;
    std::shared_ptr<CPBManage> engine;
    std::unique_ptr<CPDIManage> session;
    bool none = false;
    {
        std::unique_lock<std::shared_mutex> locker(m_engineLock);
        engine = std::move(m_engines[size_t(view)]);
        session = std::move(m_sessions[size_t(view)]);
        // The count goes down only for an engine that was there, so a repeated close cannot push
        // it below zero.
        if (engine) {
            m_engineKeys[size_t(view)].clear();
            --m_engineCount;
        }
        m_lastRecordedTime.remove(view);
        none = m_engineCount == 0;
    }
    if (none) {
        m_timeBarTimer->stop();
        m_recInfoTimer->stop();
    }
    // Only now: the session's notification thread and the decode workers
    // wait for the engine lock, and deleting the session waits for them.
    if (engine) {
        engine->Close();
        // Another holder may keep the engine alive past this call, so it must drop its raw session
        // pointer before the session is deleted below.
        engine->SetSession(nullptr);
    }
    session.reset();
}

void InstantPlaybackController::closeAll()
{
    for (int view = 0; view < kViewCount; ++view)
        close(view);
    // After the engines are gone, so that a late report finds no block to replace and leaves
    // nothing behind.
    m_recInfo.removeAll();
    // Locked only after the loop, since close takes the same lock itself.
    std::unique_lock<std::shared_mutex> locker(m_engineLock);
    m_lastRecordedTime.clear();
}

// Ties a session of the caller's to the view's engine. The session does not go into m_sessions, so
// close detaches it without deleting it, and the caller must keep it alive until then. The device
// must not be empty. Unlike startLive, this opens no search; the result is empty for a view out of
// range.
std::shared_ptr<CPBManage> InstantPlaybackController::bind(int view, CPDIManage *session,
                                                           const TySpDeviceInfo &device)
{
    const std::shared_ptr<CPBManage> engine = createInstantPlaybackManager(view);
    if (!engine)
        return engine;
    {
        std::unique_lock<std::shared_mutex> locker(m_engineLock);
        m_engineKeys[size_t(view)] = device->GetUuid();
    }
    engine->SetSession(session);
    engine->SetContext(m_panel);
    m_recInfo.ensure(view);
    // The search side reports to the panel.
    engine->SetOwnerData(m_reports);
    return engine;
}

int InstantPlaybackController::noteLastRecorded(CPDIManage *session, const QDateTime &last)
{
    // Exclusive, because the map is written. A session that belongs to no view changes nothing and
    // gives -1.
    std::unique_lock<std::shared_mutex> locker(m_engineLock);
    const int view = viewOf(session);
    if (view >= 0)
        m_lastRecordedTime[view] = last;
    return view;
}

// ---------------------------------------------------------------- start

void InstantPlaybackController::startFor(int durationMs)
{
    const int view = m_host->instantPlaybackStartView();
    if (view < 0)
        return;
    {
        // Read on the notification thread when the record range arrives.
        std::unique_lock<std::shared_mutex> locker(m_engineLock);
        // One value serves all views: a record range that arrives later is measured with the
        // duration chosen last.
        m_duration = durationMs;
    }
    // Only after the duration is stored, as the start can bring the record range that uses it.
    m_host->startInstantPlayback(view);
}

// Durations are in milliseconds; onRecordRange goes back this far from the last recorded minute.
void InstantPlaybackController::slotActInstPlay1Min() { startFor(60000); }
void InstantPlaybackController::slotActInstPlay2Min() { startFor(120000); }
void InstantPlaybackController::slotActInstPlay3Min() { startFor(180000); }
void InstantPlaybackController::slotActInstPlay5Min() { startFor(300000); }
void InstantPlaybackController::slotActInstPlay10Min() { startFor(600000); }
void InstantPlaybackController::slotActInstPlay30Min() { startFor(1800000); }
void InstantPlaybackController::slotActInstPlay60Min() { startFor(3600000); }

// Opens a search session beside the view's live one and plays from it. It does nothing without a
// surface, a live session for the view's device, or the user's playback right. The order matters:
// the old playback is closed, engine and session are registered, the record block is made, and
// only then is the search opened, because its reports are matched to a view through what was
// registered.
void InstantPlaybackController::startLive(int view)
{
    CDizezarUda *surface = m_panel->GetDisplay();
    const TySpDeviceInfo device = viewDevice(view);
    CPDIManageRegistry *registry = CPDIManageRegistry::Instance();
    CPDIManage *live = device ? registry->Find(device->GetManageID()) : nullptr;
    if (!surface || !live || !m_panel->hub() || !m_panel->hub()->loginUserMay(Rights::kPlayback, device))
        return;
    // A second start on the same view lets the first session go.
    m_host->closeInstantPlayback(view);

    // Takes index, type, key and model from the live session, so it addresses the same device
    // while remaining an object of its own.
    auto session = std::make_unique<CPDIManage>(live->GetIndex(), live->GetDeviceType(), live->GetDeviceKey(),
                                                live->GetPDIModelID(), registry->GetConfig(), false);
    CPDIManage *search = session.get();
    surface->SetEnableInstPlay(view, true);

    const std::shared_ptr<CPBManage> engine = createInstantPlaybackManager(view);
    {
        // Session, owner and key are set in one locked step, so a lookup from another thread never
        // meets a session without its key.
        std::unique_lock<std::shared_mutex> locker(m_engineLock);
        engine->SetSession(search);
        engine->SetContext(m_panel);
        // Every search connect the engine makes reports here.
        engine->SetOwnerData(m_reports);
        // From here close(view) deletes the session; search is only a borrowed pointer to it.
        m_sessions[size_t(view)] = std::move(session);
        m_engineKeys[size_t(view)] = device->GetUuid();
    }
    // Cleared once the live stream draws no more into the view.
    surface->ClearVideo(view);
    // Needed before the search opens, since replace drops a report for a view without a block.
    m_recInfo.ensure(view);

    const QList<QPair<int, QString>> views = {{view, device->GetUuid()}};
    int stream = m_panel->hub() ? m_panel->hub()->getLiveStreamIndex() : 2;
    // Index 2 leaves the choice to the layout: 1 to 4 views take stream 0, while 9 views, or a
    // count of 0, take stream 1.
    if (stream == 2) {
        const int count = surface->GetViewCount(m_panel->viewLayout());
        stream = count == 0 || count > 4 ? 1 : 0;
    }
    search->SetSearchStreamType(stream);
    search->OpenSearchStream(engine.get(), kPlaybackMedia, views);
    // Connected playing forward, so the jump that the record range makes
    // plays from the cursor.
    if (!engine->OpenSearchAt(engine->GetPlayTime(), 1))
        qCWarning(lcPanels) << "Instant playback: the search session did not connect";
}

// ---------------------------------------------------------------- reports

void InstantPlaybackController::onRecordRange(CPDIManage *session, const QDateTime &last)
{
    if (!last.isValid())
        return;
    int view = -1;
    QDateTime cursor;
    {
        std::unique_lock<std::shared_mutex> locker(m_engineLock);
        view = viewOf(session);
        if (view < 0)
            return;
        // slotUpdateRecInfo passes over a view until this entry exists, so minute reports are
        // requested only once a range is known.
        m_lastRecordedTime[view] = last;
        // With a last recording at 14:37:25 and a duration of 300000 ms, minute is 14:37, the
        // cursor goes to 14:32 and the bar starts at 13:37.
        const QDateTime minute = toMinute(last);
        cursor = minute.addMSecs(-qint64(m_duration));
        // The bar's setters are safe from any thread.
        if (CDizezarUda *surface = m_panel->GetDisplay()) {
            surface->SetStartTimeBarTime(view, minute.addMSecs(-kBarSpanMs));
            surface->SetCurTimeBar(view, cursor);
        }
    }
    // Queued to the GUI thread; a direct call would take the engine lock again.
    emit timeJumpDue(view, cursor);
    emit recordInfoDue();
}

void InstantPlaybackController::onRecInfo1Min(CPDIManage *session, const PB_REC_INFO &info)
{
    const IPlaybackSession *bound = session;
    // Held while the store takes its mutex, which is the order the store's header asks for. The
    // copy is stored before close can take the engine out.
    std::shared_lock<std::shared_mutex> locker(m_engineLock);
    for (int view = 0; view < kViewCount; ++view) {
        const std::shared_ptr<CPBManage> &engine = m_engines[size_t(view)];
        // Without the test of bound, a null session would match an engine that has no session yet.
        if (engine && bound && engine->GetSession() == bound)
            m_recInfo.replace(view, info);
    }
}

// Asks for a login on behalf of a session. Until the second check has passed, the pointer is only
// compared with the bound sessions and not called through.
void InstantPlaybackController::slotADUPLogin(CPDIManage *session)
{
    // Queued: the playback may have closed, and its session gone, meanwhile.
    if (!isOwnSession(session))
        return;
    auto *dialog = new UI::ADUPLogInDlg(m_panel, QString(), QString());
    const bool accepted = seams::runModal(dialog) == 1;
    const QString user = dialog->getLoginID();
    const QString password = dialog->getLoginPassword();
    delete dialog;
    // And again after the dialog, which let events run.
    if (accepted && isOwnSession(session))
        session->SetADUPLoginInfo(user, password);
}

// ---------------------------------------------------------------- timers

void InstantPlaybackController::slotUpdateRecInfo()
{
    CDizezarUda *surface = m_panel->GetDisplay();
    if (!surface)
        return;
    // Holds shares of the engines, so one that is closed before its request goes out is still a
    // valid object.
    QList<QPair<std::shared_ptr<CPBManage>, QDateTime>> requests;
    {
        std::shared_lock<std::shared_mutex> locker(m_engineLock);
        for (int view = 0; view < kViewCount; ++view) {
            const std::shared_ptr<CPBManage> &engine = m_engines[size_t(view)];
            QDateTime start;
            if (!engine || !m_lastRecordedTime.contains(view) || !surface->GetStartTimeBarTime(view, start))
                continue;
            // A bar starting at 10:20:30 gives a request from 22:20 of the day before, covering 24
            // hours.
            requests.append({engine, toMinute(start).addSecs(-kRecInfoBackSecs)});
        }
    }
    // The requests reach the plug-in: not under the engine lock.
    for (const auto &request : requests) {
        qCDebug(lcPanels, "UpdateRecInfo:: %s", qPrintable(request.second.toString(Qt::ISODate)));
        request.first->RequestRecInfo1Min(request.second, kRecInfoHours);
    }
}

void InstantPlaybackController::slotUpdateTimeBar()
{
    CDizezarUda *surface = m_panel->GetDisplay();
    if (!surface)
        return;
    // Shared and held for the whole pass, so no engine leaves the array during it. Nothing called
    // in the loop may ask for this lock exclusively.
    std::shared_lock<std::shared_mutex> locker(m_engineLock);
    for (int view = 0; view < kViewCount; ++view) {
        const std::shared_ptr<CPBManage> &engine = m_engines[size_t(view)];
        if (!engine)
            continue;
        const QDateTime t = engine->GetPlayTime();
        const int state = engine->GetPlayState();
        // State 0 is not playing, and the paused bit rules out the rest.
        const bool playing = state != 0 && !(state & CPBManage::kPaused);
        // The cursor stays put while the surface reports a click on the view or its bar, so the
        // tick does not pull it away from the user.
        if (!surface->IsBgClick(view) && !surface->IsTimeBarClick(view) && playing &&
            surface->IsVisibleTimeBar(view)) {
            // The bar spans an hour and scrolls when the cursor reaches its end.
            QDateTime start;
            if (surface->GetStartTimeBarTime(view, start)) {
                if (t >= start) {
                    // With a start of 10:00 and a play time of 11:05 the bar moves to 10:05, which
                    // puts the cursor at its right end. A play time of 09:50, as in backward play,
                    // makes 09:50 the start.
                    if (start.msecsTo(t) >= kBarSpanMs)
                        surface->SetStartTimeBarTime(view, t.addMSecs(-kBarSpanMs));
                } else {
                    surface->SetStartTimeBarTime(view, t);
                }
            }
            surface->SetCurTimeBar(view, t);
        }
        // Outside the playing branch, so a paused view also gets marks from reports that arrive
        // late.
        QMap<qint64, bool> marks;
        if (buildRecordMarks(view, marks))
            surface->SetRecInfo(view, marks);
    }
}

// ---------------------------------------------------------------- transport

void InstantPlaybackController::slotTimeJump(int view, QDateTime time)
{
    // The view may have closed since the jump was requested; boundManager then gives nothing and
    // the jump is dropped.
    if (const std::shared_ptr<CPBManage> engine = boundManager(view))
        engine->SetPlayTime(time);
}

void InstantPlaybackController::slotTimeJumpWidget(int view, QDateTime time)
{
    auto *dialog = new UI::QTimeJumpDialog(m_panel, time, m_panel->hub());
    dialog->setWindowFlags(dialog->windowFlags() | Qt::WindowStaysOnTopHint);
    // The dialog must survive its closing, because the chosen time is read from it afterwards; it
    // is deleted by hand below.
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    dialog->setFocus();
    const bool accepted = seams::runModal(dialog) == 1;
    const QDateTime chosen = dialog->getDateTime();
    delete dialog;
    if (!accepted)
        return;
    if (CDizezarUda *surface = m_panel->GetDisplay()) {
        // The bar begins at the chosen time, so the cursor stands at its left end until the engine
        // plays on.
        surface->SetStartTimeBarTime(view, chosen);
        surface->SetCurTimeBar(view, chosen);
    }
    emit timeJumpDue(view, chosen);
}

// The flag that comes with the signal is ignored; the engine's own paused bit decides.
void InstantPlaybackController::slotPlayPause(int view, bool)
{
    const std::shared_ptr<CPBManage> engine = boundManager(view);
    if (!engine)
        return;
    if (engine->GetPlayState() & CPBManage::kPaused) {
        // Resumes forward at speed 1 whatever was played before: a view paused in backward play at
        // 3 goes on forward at 1.
        engine->PlayFrom(1);
        if (CDizezarUda *surface = m_panel->GetDisplay())
            surface->SetForwardSpeed(view, 1);
    } else {
        engine->Pause(0);
    }
}

void InstantPlaybackController::slotFastForwardPlay(int view)
{
    const std::shared_ptr<CPBManage> engine = boundManager(view);
    if (!engine)
        return;
    // Worked out before the engine is told to play, since it depends on the present direction:
    // forward at 2 becomes 3, and a switch from backward begins at 1.
    const int speed = nextSpeed(*engine, CPBManage::kForward);
    engine->PlayFrom(speed);
    if (CDizezarUda *surface = m_panel->GetDisplay())
        surface->SetForwardSpeed(view, speed);
    qCDebug(lcPanels, "speed : %d", speed);
}

void InstantPlaybackController::slotFastBackwardPlay(int view)
{
    const std::shared_ptr<CPBManage> engine = boundManager(view);
    if (!engine)
        return;
    const int speed = nextSpeed(*engine, CPBManage::kBackward);
    // Backward play starts through StartPlayback, where forward play uses PlayFrom.
    engine->StartPlayback(speed);
    if (CDizezarUda *surface = m_panel->GetDisplay())
        surface->SetBackwardSpeed(view, speed);
    qCDebug(lcPanels, "speed : %d", speed);
}

void InstantPlaybackController::slotStepBackward(int view)
{
    if (const std::shared_ptr<CPBManage> engine = boundManager(view))
        engine->StepPrevious();
}

void InstantPlaybackController::slotStepForward(int view)
{
    if (const std::shared_ptr<CPBManage> engine = boundManager(view))
        engine->StepNext();
}

// ---------------------------------------------------------------- close

void InstantPlaybackController::slotCloseInstantPlayback(int view)
{
    const std::shared_ptr<CPBManage> engine = instantPlaybackManager(view);
    if (!engine || !engine->GetSession())
        return;
    // Hidden while the view changes back, when it shows at all: a panel of
    // another tab must not come up over the current one.
    const bool shown = m_panel->isVisible();
    if (shown)
        m_panel->hide();
    // The local share keeps the engine valid while the host closes the view below.
    engine->Close();
    m_host->closeInstantPlayback(view);
    // An empty block has no channel rows, so buildRecordMarks returns false and old minutes are
    // not drawn again.
    m_recInfo.clear(view);
    if (CDizezarUda *surface = m_panel->GetDisplay())
        surface->SetEnableInstPlay(view, false);
    if (shown)
        m_panel->show();
}

void InstantPlaybackController::slotActInstPlayExit()
{
    CDizezarUda *surface = m_panel->GetDisplay();
    if (!surface)
        return;
    const int view = surface->GetSelect();
    // The surface reports no close for a view switched off here, and a view
    // left with its engine would show neither playback controls nor live video.
    if (instantPlaybackManager(view))
        slotCloseInstantPlayback(view);
    // Also reached for a view without an engine, so the surface's playback mode goes off in either
    // case.
    surface->SetEnableInstPlay(view, false);
}

// ---------------------------------------------------------------- menu

void InstantPlaybackController::createActions()
{
    // Everything below is made in one go on the first menu, so this one action tells whether it
    // has been done.
    if (m_moveTimeAction)
        return;
    // Children of the panel, as the panel's other menus and actions.
    m_durationMenu = new QVkMenu(liveText("Instant Playback"), m_panel);
    m_playbackMenu = new QVkMenu(QString(), m_panel);
    m_playbackFisheyeMenu = new QVkMenu(liveText("Fisheye Filter"), m_panel);
    const struct {
        const char *text;
        void (InstantPlaybackController::*slot)();
    } durations[] = {
        {QT_TRANSLATE_NOOP("ORVALITEV2::LivePanel", "1 Min"), &InstantPlaybackController::slotActInstPlay1Min},
        {QT_TRANSLATE_NOOP("ORVALITEV2::LivePanel", "2 Min"), &InstantPlaybackController::slotActInstPlay2Min},
        {QT_TRANSLATE_NOOP("ORVALITEV2::LivePanel", "3 Min"), &InstantPlaybackController::slotActInstPlay3Min},
        {QT_TRANSLATE_NOOP("ORVALITEV2::LivePanel", "5 Min"), &InstantPlaybackController::slotActInstPlay5Min},
        {QT_TRANSLATE_NOOP("ORVALITEV2::LivePanel", "10 Min"), &InstantPlaybackController::slotActInstPlay10Min},
        {QT_TRANSLATE_NOOP("ORVALITEV2::LivePanel", "30 Min"), &InstantPlaybackController::slotActInstPlay30Min},
        {QT_TRANSLATE_NOOP("ORVALITEV2::LivePanel", "60 Min"), &InstantPlaybackController::slotActInstPlay60Min},
    };
    // The loop runs over m_durationActions, so the table above needs an entry for each of its
    // slots, and the table's order decides which index means which duration.
    for (size_t i = 0; i < m_durationActions.size(); ++i) {
        QAction *action = new QAction(liveText(durations[i].text), m_panel);
        action->setCheckable(true);
        connect(action, &QAction::triggered, this, durations[i].slot);
        m_durationActions[i] = action;
    }
    m_moveTimeAction = new QAction(liveText("Move Time"), m_panel);
    connect(m_moveTimeAction, &QAction::triggered, this, &InstantPlaybackController::slotActInstPlayTimeJump);
    m_snapshotAction = new QAction(liveText("Snapshot"), m_panel);
    connect(m_snapshotAction, &QAction::triggered, this, &InstantPlaybackController::slotActInstPlayCapture);
    m_closeAction = new QAction(liveText("Close Instant Playback"), m_panel);
    connect(m_closeAction, &QAction::triggered, this, &InstantPlaybackController::slotActInstPlayExit);
    // The panel's fisheye slots, which a panel kind may override.
    const char *handlers[] = {SLOT(slotInstantPBFisheyePanomorphCeiling(bool)),
                              SLOT(slotInstantPBFisheyePanomorphWall(bool)),
                              SLOT(slotInstantPBFisheyeQuadCeiling(bool)), SLOT(slotInstantPBFisheyeQuadWall(bool))};
    for (size_t i = 0; i < m_fisheyeActions.size(); ++i) {
        QAction *action = new QAction(liveText(kFisheyeEntries[i].text), m_panel);
        action->setCheckable(true);
        // A connect by name is resolved at run time: the panel must declare these slots with a
        // bool argument, and a wrong name shows up only as a warning in the log.
        connect(action, SIGNAL(triggered(bool)), m_panel, handlers[i]);
        m_fisheyeActions[i] = action;
    }
}

void InstantPlaybackController::popupMenu(QMouseEvent *pEvent)
{
    CDizezarUda *surface = m_panel->GetDisplay();
    QGlobalConfig *config = m_panel->hub();
    if (!pEvent || !surface || !config || !config->isLoggedIn() || config->isScreenLocked())
        return;
    const int view = surface->GetSelect();
    if (m_panel->getViewDeviceKey(view).isEmpty())
        return;
    createActions();
    const TySpDeviceInfo device = viewDevice(view);
    const bool fisheye = device && device->IsSupportFisheye();
    CPDIManage *session = instantPlaybackSession(view);
    // The current fisheye mode is read from the session, so a fisheye device without one gets no
    // menu.
    if (fisheye && !session)
        return;

    // Refilled each time, because the user's snapshot right and the fisheye entries depend on the
    // selected view. The actions themselves are reused.
    m_playbackMenu->clear();
    m_playbackMenu->addAction(m_moveTimeAction);
    if (m_panel->hub() && m_panel->hub()->loginUserMay(Rights::kSnapshot, device))
        m_playbackMenu->addAction(m_snapshotAction);
    if (fisheye) {
        const unsigned int mode = session->GetPlaybackFisheyeMode(view);
        m_playbackFisheyeMenu->clear();
        for (size_t i = 0; i < m_fisheyeActions.size(); ++i) {
            // A mode outside the table leaves all entries unchecked.
            m_fisheyeActions[i]->setChecked(kFisheyeEntries[i].mode == mode);
            m_playbackFisheyeMenu->addAction(m_fisheyeActions[i]);
        }
        m_playbackMenu->addSubMenu(m_playbackFisheyeMenu);
    }
    m_playbackMenu->addSeparator();
    m_playbackMenu->addAction(m_closeAction);
    m_playbackMenu->setMinimumWidth(kMenuMinWidth);
    seams::popupMenu(m_playbackMenu, pEvent->globalPos());
}

void InstantPlaybackController::applyFisheye(unsigned int mode)
{
    CDizezarUda *surface = m_panel->GetDisplay();
    // Without a surface the view is -1, for which instantPlaybackSession gives null, so nothing is
    // applied.
    const int view = surface ? surface->GetSelect() : -1;
    const TySpDeviceInfo device = viewDevice(view);
    CPDIManage *session = instantPlaybackSession(view);
    if (device && session)
        session->SetPlaybackFilterOption(view, mode, device->GetFisheyeLensModel());
}

void InstantPlaybackController::slotActInstPlayCapture()
{
    m_host->takeInstantSnapshot();
}

void InstantPlaybackController::slotActInstPlayTimeJump()
{
    CDizezarUda *surface = m_panel->GetDisplay();
    if (!surface)
        return;
    const int view = surface->GetSelect();
    // The dialog opens at the cursor's present time, and the jump then takes the same path as one
    // asked for on the surface.
    slotTimeJumpWidget(view, surface->GetCurTimeBar(view));
}

} // namespace ORVALITEV2
