// The one-view quick view: its build, its private session (live and
// instant playback), the time bar placed at the creator's start time, its
// menus, fisheye control and handing its device to other panels.
#include "quickviewpanel.h"
#include "instantplayback.h"
#include "panelkinds.h"
#include "surfacewiring.h"
#include "viewactions.h"

#include <config/globalconfig.h>
#include <dizezaruda/dizezaruda.h>
#include <dizezaruda/dizezarudawindow.h>
#include <media/pbmanage.h>
#include <session/pdimanage.h>
#include <session/pdimanageregistry.h>
#include <skin/skinentry.h>
#include <widgets/panelseams.h>
#include <widgets/pixmapwidget.h>
#include <widgets/skinholder.h>
#include <widgets/vkmenu.h>

#include <QAction>
#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <panels/panelslog.h>

namespace ORVALITEV2 {

namespace {

// The live stream and the search stream are both opened with this one value, so a change here
// reaches both.
constexpr int kMediaSelector = 7;

// Fisheye filters of the four modes, in action order.
constexpr unsigned int kFisheyeModes[4] = {DispPanel::kFisheyePanomorphCeiling, DispPanel::kFisheyePanomorphWall,
                                           DispPanel::kFisheyeQuadCeiling, DispPanel::kFisheyeQuadWall};

} // namespace

// The whole build runs inside the constructor, so initUI resolves to this class even though it is
// virtual. A failed build throws nothing: the object still exists and the creator has to ask
// isBuilt().
QuickViewDisplyaWidget::QuickViewDisplyaWidget(QGlobalConfig *hub, TySpDeviceInfo device,
                                               UI::CSkinHolder *container, CPDIManageRegistry *registry,
                                               int instantPlayback, QDateTime start, QWidget *parent)
    : LivePanel(hub, parent, container, nullptr, -1, false),
      m_device(std::move(device)),
      m_instantPlayback(instantPlayback),
      m_startTime(std::move(start)),
      m_registry(registry)
{
    setObjectName(QStringLiteral("ORVALITEV2::QuickViewDisplyaWidget"));
    setViewCount(1);
    initUI();
    setAttribute(Qt::WA_DeleteOnClose);
}

QuickViewDisplyaWidget::~QuickViewDisplyaWidget()
{
    // The tick reads m_session, so the timer stops before the session is taken down.
    ptz()->fisheyeTimer()->stop();
    // Taken out under the lock, ended after it: the session's notification
    // thread may be waiting for the lock in onRecordRange, and deleting the
    // session waits for that call.
    instantPlayback()->close(0);
    // By now playback has let go of the session. The view's key is cleared only afterwards, when
    // nothing can still deliver to the view.
    endSession();
    setViewDeviceKey(0, QString());
    m_device.reset();
}

// ---- building ------------------------------------------------------------------

void QuickViewDisplyaWidget::initUI()
{
    // initUI is public, so a second call must not connect every signal again. The flag is set
    // before build() runs, which means a failed build is not tried again either.
    if (m_quickBuilt)
        return;
    m_quickBuilt = true;
    m_buildResult = build();
}

// A false result can leave the panel partly built: without a surface nothing is wired, while a
// device that got no session leaves a wired but empty view.
bool QuickViewDisplyaWidget::build()
{
    installEventFilter(this);
    createActions();
    createQuickActions();
    // setTimeSpec keeps the clock reading and changes only its meaning: 14:30 local becomes 14:30
    // UTC, with no shift. The recorded range is later compared with this value.
    m_startTime.setTimeSpec(Qt::UTC);

    // One view in the single-view layout; the base makes the surface.
    setCurrentLayout(kSingleViewLayout);
    // Leaving here before wire() matters, because wire() uses GetDisplay() without testing it for
    // null.
    if (!buildViewSurface())
        return false;
    CDizezarUda *surface = GetDisplay();
    // Focus given to the surface's container lands on the panel, whose key handling then applies.
    if (QWidget *container = surfaceContainer())
        container->setFocusProxy(this);

    CLayoutItem item;
    if (surface->GetLayout(currentLayoutCode(), item))
        setCurrentLayoutItem(item);
    skin()->load_display_lib_images(surface);
    QElapsedTimer took;
    took.start();
    // Called for its effect alone; the result is dropped and only the time it took is logged.
    surface->GetContext();
    qCDebug(lcPanels, "Create ThreadPool %d", int(took.elapsed()));

    wire();

    // An empty panel counts as built. A device can still come later through showDevice or a drop.
    if (!m_device)
        return true;
    if (m_instantPlayback == 1 && hub() && !hub()->loginUserHolds(Rights::kLive)) {
        // Playback without the Live right: the view shows the recording
        // alone, never the live stream first.
        setViewDeviceKey(0, m_device->GetUuid());
        surface->SetCaption(0, m_device->GetDeviceName(true));
        startInstantPlayback(0);
        // startInstantPlayback returns nothing, so a null session is the sign that it gave up. Key
        // and caption are then taken back and the view counts as empty again.
        if (!m_session) {
            setViewDeviceKey(0, QString());
            surface->SetCaption(0, QString());
            return false;
        }
        m_session->SetSearchStreamType(kQuickStreamType);
        return true;
    }
    slotNeedConnectDevices({}, {m_device}, 0);
    // A session here means that the object was created. It does not prove that the stream opened,
    // since connectChannel keeps the session in that case too.
    if (!m_session)
        return false;
    m_session->SetStreamType(kQuickStreamType);
    // Live comes first on this path, so startInstantPlayback finds m_session set and adds the
    // search side to it instead of creating another.
    if (m_instantPlayback == 1) {
        startInstantPlayback(0);
        if (m_session)
            m_session->SetSearchStreamType(kQuickStreamType);
    }
    return true;
}

// Runs once, from build(), after the surface exists. Surface signals go either to this panel,
// where the private session is needed, or straight to the menu, PTZ and playback controllers.
void QuickViewDisplyaWidget::wire()
{
    connect(this, &QuickViewDisplyaWidget::clicked, strip(), &ControlStripController::slotClickMenuButtons);
    connect(this, &QuickViewDisplyaWidget::signalNeedConnectDevices, this,
            &QuickViewDisplyaWidget::slotNeedConnectDevices);

    QDizezarUdaWindow *w = GetDisplay()->GetSurface();
    // Without a surface window only the connections to it are left out; those below are still
    // made.
    if (w) {
        connect(w, &QDizezarUdaWindow::signalUpdatePage, this, &LivePanel::slotUpdatePage);
        connect(w, &QDizezarUdaWindow::signalDisconnect, this, &LivePanel::slotDisconnect);
        connect(w, &QDizezarUdaWindow::signalKeyPress, this, &QuickViewDisplyaWidget::slotKeyPress);
        connect(w, &QDizezarUdaWindow::signalContextMenu, this, &QuickViewDisplyaWidget::slotContextMenu);
        connect(w, &QDizezarUdaWindow::signalSnapshot, viewMenu(), &ViewMenuController::slotActSnapShot);
        ptz()->followSurface(w);
        connect(w, &QDizezarUdaWindow::signalInstantPlayback, this, &LivePanel::slotInstantPlayback);
        instantPlayback()->followSurface(w);
        connect(w, &QDizezarUdaWindow::signalExport, this, &LivePanel::slotExport);
        connect(w, &QDizezarUdaWindow::signalCloseInstantPlayback, this,
                &QuickViewDisplyaWidget::slotCloseInstantPlayback);
        connect(w, &QDizezarUdaWindow::signalTimeJump, this, &QuickViewDisplyaWidget::slotTimeJump);
        connect(w, &QDizezarUdaWindow::signalInstPlayContextMenu, this,
                &QuickViewDisplyaWidget::slotInstPlayContextMenu);
        connect(w, &QDizezarUdaWindow::signalAudio, viewMenu(), &ViewMenuController::slotActAudio);
        connect(w, &QDizezarUdaWindow::signalMic, viewMenu(), &ViewMenuController::slotActMicrophone);
        followSurfaceFisheye(w, this);
        connect(w, &QDizezarUdaWindow::signalVideoDropOtherPanel, this,
                &QuickViewDisplyaWidget::slotVideoDropOtherPanel);
        connect(w, &QDizezarUdaWindow::sigFocusIn, this, &QuickViewDisplyaWidget::sltFocusIn);
        connect(w, &QDizezarUdaWindow::sigFocusOut, this, &QuickViewDisplyaWidget::sltFocusOut);
    }
    if (QGlobalConfig *config = hub())
        connect(config, &QGlobalConfig::ChangeLogginStatus, this, &LivePanel::slotChangeLoginStatus);
    // onRecordRange emits this signal on the session's notification thread. The panel lives on the
    // GUI thread, so the automatic connection queues the call and slotTimeJump runs there.
    connect(this, &LivePanel::signalTimeJump, this, &QuickViewDisplyaWidget::slotTimeJump);
    connect(this, &QuickViewDisplyaWidget::signalUpdateRecInfo, instantPlayback(),
            &InstantPlaybackController::slotUpdateRecInfo);
    // The quick view's own tick replaces the live one.
    disconnect(ptz()->fisheyeTimer(), &PanelTimer::timeout, ptz(), &PtzController::slotFisheyeCtrlTimer);
    // The timer still belongs to the PTZ controller; only its receiver changes. With both
    // receivers connected, each tick would be handled twice, once outside the private session.
    connect(ptz()->fisheyeTimer(), &PanelTimer::timeout, this, &QuickViewDisplyaWidget::slotFisheyeCtrlTimer);
}

void QuickViewDisplyaWidget::createQuickActions()
{
    // m_actPtz is the first action made, so it stands for the whole set: once it exists, none of
    // the others is created again.
    if (m_actPtz)
        return;
    // The action is taken by reference so that the lambda fills the member itself. The slot
    // arrives as text from SLOT(), which Qt looks up at run time: a misspelt name gives a warning
    // there, not a compile error.
    auto make = [this](QAction *&action, const QString &text, const char *slot, bool checkable = false) {
        action = new QAction(text, this);
        action->setCheckable(checkable);
        connect(action, SIGNAL(triggered()), this, slot);
    };
    m_actPtz = new QAction(tr("PTZ Control"), this);
    connect(m_actPtz, &QAction::triggered, ptz(), &PtzController::slotActPTZControl);
    make(m_actInstExit, tr("Close Instant Playback"), SLOT(slotActInstPlayExit()));
    m_actMoveTime = new QAction(tr("Move Time"), this);
    connect(m_actMoveTime, &QAction::triggered, instantPlayback(), &InstantPlaybackController::slotActInstPlayTimeJump);
    m_actInstSnapshot = new QAction(tr("Snapshot"), this);
    connect(m_actInstSnapshot, &QAction::triggered, instantPlayback(),
            &InstantPlaybackController::slotActInstPlayCapture);
    // QT_TR_NOOP only marks the texts for translation; the tr() call in the loop below does the
    // lookup.
    const char *fisheyeTexts[4] = {QT_TR_NOOP("Panomorph ceiling"), QT_TR_NOOP("Panomorph wall"),
                                   QT_TR_NOOP("Quad ceiling"), QT_TR_NOOP("Quad wall")};
    const char *fisheyeSlots[4] = {SLOT(slotInstantPBFisheyePanomorphCeiling(bool)),
                                   SLOT(slotInstantPBFisheyePanomorphWall(bool)),
                                   SLOT(slotInstantPBFisheyeQuadCeiling(bool)),
                                   SLOT(slotInstantPBFisheyeQuadWall(bool))};
    // The index ties text, slot and filter together: entry 2 is "Quad ceiling" here and
    // kFisheyeModes[2] in slotInstPlayContextMenu. Reordering one array means reordering all of
    // them.
    for (size_t i = 0; i < m_instFisheyeActions.size(); ++i) {
        m_instFisheyeActions[i] = new QAction(tr(fisheyeTexts[i]), this);
        m_instFisheyeActions[i]->setCheckable(true);
        connect(m_instFisheyeActions[i], SIGNAL(triggered(bool)), this, fisheyeSlots[i]);
    }
}

// ---- views and the private session -------------------------------------------

int QuickViewDisplyaWidget::selectedView() const
{
    // Falls back to view 0 when there is no created surface or the selection is out of range, so a
    // selection of -1 or 3 in this one-view panel gives 0. Callers can use the result as an index.
    CDizezarUda *surface = GetDisplay();
    const int view = surface && surface->IsCreated() ? surface->GetSelect() : 0;
    return view >= 0 && view < viewCount() ? view : 0;
}

// The parent is looked up in the configuration at each call, so the result can be null and callers
// have to test it before use.
TySpDeviceInfo QuickViewDisplyaWidget::connectionRecord(const TySpDeviceInfo &device) const
{
    if (device->GetParentDeviceIndex() == 0)
        return device;
    return hub() ? hub()->getDeviceInfo(device->GetParentUuid()) : TySpDeviceInfo();
}

void QuickViewDisplyaWidget::endSession()
{
    CPDIManage *session = m_session;
    // The member is cleared before the teardown, so code reached during Disconnect or the delete
    // sees no session. It also makes a second call harmless.
    m_session = nullptr;
    if (!session)
        return;
    // A playback still bound to it lets go first.
    if (instantPlayback()->instantPlaybackSession(0) == session)
        instantPlayback()->close(0);
    session->Disconnect();
    delete session;
}

void QuickViewDisplyaWidget::slotNeedConnectDevices(QList<TySpDeviceGroupInfo> groups,
                                                    QList<TySpDeviceInfo> devices, int view)
{
    // This detaches the views but does not delete the session; connectChannel ends it when the
    // next device comes in.
    disconnectAllViews();
    for (const TySpDeviceGroupInfo &group : groups)
        connectGroup(view, group);
    for (const TySpDeviceInfo &device : devices)
        pourDevice(view, device, true);
}

// Replaces the private session with one for this device. An accepted device advances view by one,
// so the caller's next device goes to the next slot.
bool QuickViewDisplyaWidget::connectChannel(int &view, const TySpDeviceInfo &device, bool)
{
    if (!device)
        return false;
    const QString key = device->GetUuid();
    if (key.isEmpty())
        return false;
    const int count = viewCount();
    // Wraps any index into the valid range, negative ones included: 1 of 1 gives 0, and -1 of 4
    // gives (-1 + 4) % 4 = 3. A count of zero would divide by zero, so it gives 0.
    const int at = count > 0 ? ((view % count) + count) % count : 0;

    // The old session ends before the rights are checked, so a refused device leaves the panel
    // with no session and not with the previous one.
    endSession();
    // The private session is built from the stored login: only for a user
    // the registry would give this device's session, with the Live right.
    if (!hub() || !hub()->loginUserMay(Rights::kLive, device))
        return false;

    const bool isChannel = device->GetParentDeviceIndex() != 0;
    const TySpDeviceInfo parent = isChannel ? connectionRecord(device) : TySpDeviceInfo();
    qint64 model = device->GetPdiModelID();
    // A channel without a model of its own takes its parent's: own 0 and parent 512 gives 512. A
    // device without a parent keeps its 0.
    if (model == 0 && isChannel) {
        if (!parent)
            return false;
        model = parent->GetPdiModelID();
    }
    // The session is keyed by the channel's own UUID, while the address and login used below come
    // from the parent when there is one.
    m_session = new CPDIManage(-1, device->GetDeviceType(), key, int(model), hub(), false);
    const TySpDeviceInfo login = isChannel ? parent : device;
    if (!login)
        return false;
    m_session->Connect(login->GetAddress(), login->GetStreamPort(), login->GetWebserverPort(), login->GetID(),
                       login->GetPassword(), -1, true);
    CDizezarUda *surface = GetDisplay();
    m_session->SetViewLayout(surface ? surface->GetViewCount(currentLayoutCode()) : 1, 0);
    m_session->SetStreamType(kQuickStreamType);
    // When the stream does not open, the session is kept but the view gets no buttons, no
    // attachment and no key, so it still counts as empty.
    if (!m_session->OpenStream(key, kMediaSelector, 0, nullptr, nullptr))
        return true;

    m_session->SetChannel(device->GetDeviceChannel(), 1, 0, 1);
    showOverlayButtons(at, device);
    m_session->AttachView(key, this, at);
    // From here on the view counts as occupied. disconnectView returns at once for an empty key,
    // so an attached view without one would never be detached.
    setViewDeviceKey(at, key);
    if (surface)
        viewactions::showDevice(surface, at, device);
    ++view;
    return true;
}

void QuickViewDisplyaWidget::showOverlayButtons(int view, const TySpDeviceInfo &device)
{
    CDizezarUda *s = GetDisplay();
    QGlobalConfig *config = hub();
    if (!s || !config)
        return;
    // PTZ needs both a capable device and the user's right. Audio and microphone follow the global
    // settings alone, and snapshot and playback follow rights alone. These rights are asked
    // without the device; startInstantPlayback asks again for the device itself.
    s->ShowControlBtn(view, DBT_PTZ, device->IsPtzEnable() && config->loginUserHolds(Rights::kPtz));
    s->ShowControlBtn(view, DBT_AUDIO, config->getAudioEnableState());
    s->ShowControlBtn(view, DBT_MIC, config->getMicEnableState());
    s->ShowControlBtn(view, DBT_SNAPSHOT, config->loginUserHolds(Rights::kSnapshot));
    s->ShowControlBtn(view, DBT_INSTANT_PLAYBACK, config->loginUserHolds(Rights::kPlayback));
    s->ShowControlBtn(view, DBT_EMERGENCY_RECORD, false);
}

// Empties one view but leaves the session object alive, so the next connection or the destructor
// still has to end it.
void QuickViewDisplyaWidget::disconnectView(int view)
{
    const QString key = getViewDeviceKey(view);
    if (key.isEmpty())
        return;
    if (m_session) {
        CDizezarUda *s = GetDisplay();
        // The stream closes only with its last view: a count of 1 means this one is the last,
        // while with 2 another view still needs the stream. The count is read before DetachView,
        // while this view is still attached.
        if (m_session->GetViewCount(key) <= 1)
            m_session->CloseStream(key);
        // A hidden popup kept for reuse must not go on sending the microphone.
        if (s && s->IsEnableMic(view))
            m_session->StopTwoWayAudio(key);
        m_session->DetachView(key, this, view, true, 0);
        // The video-loss drawing stays as it is.
        resetViewMarks(view, true);
    }
    // Done outside the session check, so a view is emptied even when its session has already
    // ended.
    setViewDeviceKey(view, QString());
    blankView(view);
}

void QuickViewDisplyaWidget::disconnectAllViews()
{
    for (int view = 0; view < viewCount(); ++view)
        disconnectView(view);
}

void QuickViewDisplyaWidget::applyViewLayoutToStreams(int viewsPerPage)
{
    if (!m_session)
        return;
    for (int view = 0; view < viewCount(); ++view) {
        if (!getViewDeviceKey(view).isEmpty())
            m_session->SetViewLayout(viewsPerPage, 0);
    }
}

// The drop position plays no part, since there is one view: the dropped device replaces the
// current one. An unknown key changes nothing.
void QuickViewDisplyaWidget::dropChannel(int, const QString &deviceKey)
{
    const TySpDeviceInfo device = hub() ? hub()->getDeviceInfo(deviceKey) : TySpDeviceInfo();
    if (device)
        showDevice(device);
}

void QuickViewDisplyaWidget::showDevice(const TySpDeviceInfo &device)
{
    if (!device)
        return;
    // Read before close(0), which ends the very playback this asks about.
    const bool playing = bool(instantPlayback()->instantPlaybackManager(0));
    instantPlayback()->close(0);
    endSession();
    // Only a running playback needs the flag reset and the surface taken out of playback mode, so
    // that the new device starts live.
    if (playing) {
        m_instantPlayback = 0;
        if (CDizezarUda *surface = GetDisplay())
            surface->SetEnableInstPlay(0, false);
    }
    // The old session is gone already, so the key goes too. disconnectAllViews, called by the slot
    // below, then finds an empty view and skips it.
    setViewDeviceKey(0, QString());
    m_device = device;
    slotNeedConnectDevices({}, {device}, 0);
}

// ---- instant playback --------------------------------------------------------------

int QuickViewDisplyaWidget::instantPlaybackStartView() const
{
    const int view = selectedView();
    // An empty view gives -1, which startInstantPlayback turns away.
    return getViewDeviceKey(view).isEmpty() ? -1 : view;
}

// Every refusal is silent, so a caller that needs the outcome has to look at m_session or
// m_instantPlayback afterwards.
void QuickViewDisplyaWidget::startInstantPlayback(int view)
{
    if (view < 0 || view >= viewCount())
        return;
    const TySpDeviceInfo device = viewDevice(view);
    if (!device || !hub() || !hub()->loginUserMay(Rights::kPlayback, device))
        return;
    // Playback without live viewing gets a session of its own here. Connect and OpenStream are not
    // called on it, so no live stream is requested. The model is chosen as in connectChannel.
    if (!m_session) {
        const bool isChannel = device->GetParentDeviceIndex() != 0;
        qint64 model = device->GetPdiModelID();
        if (model == 0 && isChannel) {
            const TySpDeviceInfo parent = connectionRecord(device);
            if (!parent)
                return;
            model = parent->GetPdiModelID();
        }
        m_session = new CPDIManage(-1, device->GetDeviceType(), device->GetUuid(), int(model), hub(), false);
    }
    CDizezarUda *surface = GetDisplay();
    if (surface)
        surface->SetEnableInstPlay(view, true);

    // The search side of the private session shows the view's channel and
    // reports to this panel.
    const std::shared_ptr<CPBManage> engine = instantPlayback()->bind(view, m_session, device);
    // The session receives a plain pointer; ownership of the engine stays with the shared
    // pointers. bind() has to come first because it supplies the engine.
    m_session->OpenSearchStream(engine.get(), kMediaSelector, {{view, device->GetUuid()}});
    // Opens at the creator's start time as it stands. Whether that time lies within the recordings
    // is settled later, when onRecordRange is given the range.
    engine->OpenSearchAt(m_startTime, 0);
    engine->RequestRecordStatus();
    m_instantPlayback = 1;
}

void QuickViewDisplyaWidget::onRecordRange(CPDIManage *session, QDateTime &first, QDateTime &last,
                                           QDateTime &, QDateTime &)
{
    // Written here, read by the timers on the GUI thread.
    const int view = instantPlayback()->noteLastRecorded(session, last);
    // A view outside the panel means there is no time bar here to update for this session.
    if (view < 0 || view >= viewCount())
        return;
    // The bar starts an hour before the last recording, cut down to the full minute: last 15:42:37
    // gives 14:42:37, then 14:42:00.
    QDateTime barStart = last.addSecs(-3600);
    barStart.setTime(QTime(barStart.time().hour(), barStart.time().minute()));
    // Both ends count as inside. With last at 15:42:37, a start of 15:10:00 within the range is
    // kept as the marker, while a start after the last recording or an invalid one gives 15:42:27.
    const bool inRange = m_startTime.isValid() && first <= m_startTime && m_startTime <= last;
    const QDateTime marker = inRange ? m_startTime : last.addSecs(-kOutsideRangeBackSecs);
    // Keeps the marker on the bar. A marker at 13:00:00 lies before a bar start of 14:42:00, so
    // the bar then starts half an hour earlier than the marker, at 12:30:00.
    if (marker < barStart)
        barStart = marker.addSecs(-kMarkerLeadSecs);
    qCDebug(lcPanels).noquote() << "Instant StartTime" << barStart.toString(Qt::ISODate)
                                << "\nInstant EndTime" << last.toString(Qt::ISODate)
                                << "\nInstant CurrTime" << marker.toString(Qt::ISODate);
    if (CDizezarUda *surface = GetDisplay()) {
        surface->SetStartTimeBarTime(view, barStart);
        surface->SetCurTimeBar(view, marker);
    }
    // Sent for each accepted range, so a later report moves playback to the marker again.
    emit LivePanel::signalTimeJump(view, marker);
    emit signalUpdateRecInfo();
}

void QuickViewDisplyaWidget::slotTimeJump(int view, QDateTime time)
{
    // The call may have waited in the event queue, and by now the view may be empty or its
    // playback closed, so both are checked again.
    if (view < 0 || view >= viewCount() || getViewDeviceKey(view).isEmpty())
        return;
    // Holding the shared pointer keeps the engine alive until SetPlayTime returns.
    const std::shared_ptr<CPBManage> engine = instantPlayback()->instantPlaybackManager(view);
    if (engine && engine->GetSession())
        engine->SetPlayTime(time);
}

void QuickViewDisplyaWidget::slotCloseInstantPlayback(int view)
{
    if (view >= 0 && view < viewCount())
        instantPlayback()->slotCloseInstantPlayback(view);
    // Reset even when the view index was out of range and nothing was closed.
    m_instantPlayback = 0;
}

// Switches off only the surface's playback mode and the flag. Closing the engine is the work of
// slotCloseInstantPlayback, which answers the surface's close signal.
void QuickViewDisplyaWidget::slotActInstPlayExit()
{
    if (CDizezarUda *surface = GetDisplay())
        surface->SetEnableInstPlay(selectedView(), false);
    m_instantPlayback = 0;
}

// ---- view actions ------------------------------------------------------------------

void QuickViewDisplyaWidget::sltFocusIn(QFocusEvent *event)
{
    // The surface window's focus is mirrored on the panel with the same reason; without an event
    // the neutral reason is used.
    setFocus(event ? event->reason() : Qt::OtherFocusReason);
}

void QuickViewDisplyaWidget::sltFocusOut(QFocusEvent *)
{
    clearFocus();
}

void QuickViewDisplyaWidget::keyPressEvent(QKeyEvent *event)
{
    // Goes straight to QWidget and past LivePanel's own key handling. QWidget ignores ordinary
    // keys, so they travel on to the parent window.
    QWidget::keyPressEvent(event);
}

void QuickViewDisplyaWidget::DoPtzAction(const TySpDeviceInfo &device, int command, int parameter)
{
    // The live panel's request and mouse speeds, on the private session.
    sendPtzAction(ptz()->ptzMouseState(), m_session, device, command, parameter);
}

// Acts on the selected view and sends the device's lens model along with the filter. Without a
// device or a session the choice is dropped silently.
void QuickViewDisplyaWidget::applyFisheyeMode(unsigned int mode)
{
    const int view = selectedView();
    const TySpDeviceInfo device = viewDevice(view);
    if (device && m_session)
        m_session->SetVideoFilterOption(device->GetUuid(), mode, device->GetFisheyeLensModel());
}

// The checked state is ignored in all four slots: choosing the mode that is already ticked sends
// it again and does not turn it off.
void QuickViewDisplyaWidget::slotFisheyePanomorphCeiling(bool) { applyFisheyeMode(kFisheyeModes[0]); }
void QuickViewDisplyaWidget::slotFisheyePanomorphWall(bool) { applyFisheyeMode(kFisheyeModes[1]); }
void QuickViewDisplyaWidget::slotFisheyeQuadCeiling(bool) { applyFisheyeMode(kFisheyeModes[2]); }
void QuickViewDisplyaWidget::slotFisheyeQuadWall(bool) { applyFisheyeMode(kFisheyeModes[3]); }

void QuickViewDisplyaWidget::slotFisheyePtzStart()
{
    // The drag state is started before the timer, so the first tick, 30 ms later, finds it in its
    // new state.
    ptz()->fisheyeDragState().start();
    ptz()->fisheyeTimer()->start(kFisheyeTickMs);
    qCDebug(lcPanels) << "slotFisheyePtzStart";
}

void QuickViewDisplyaWidget::slotFisheyePtzMouseMove(int nChannel, int nBlock, QPointF pt)
{
    // Stored whether or not the view's device is known; the tick checks it.
    ptz()->fisheyeDragState().move(nChannel, nBlock, pt);
}

// Sends the stored control again on every tick, so the camera view keeps moving while the mouse is
// held still. Mouse moves only change what the next tick sends.
void QuickViewDisplyaWidget::slotFisheyeCtrlTimer()
{
    FisheyeDragState &drag = ptz()->fisheyeDragState();
    // An inactive drag sends nothing but leaves the timer running, as a move may still come.
    if (!drag.isActive())
        return;
    const QString key = getViewDeviceKey(drag.view);
    // The device went away during the drag, so there is nothing left to steer and the timer stops.
    if (key.isEmpty()) {
        ptz()->fisheyeTimer()->stop();
        return;
    }
    if (m_session)
        m_session->SetFisheyeControl(key, &drag.control);
}

void QuickViewDisplyaWidget::slotFisheyePtzStop()
{
    ptz()->fisheyeTimer()->stop();
    ptz()->fisheyeDragState().stop();
    qCDebug(lcPanels) << "slotFisheyePtzStop";
}

// A zoom step is sent once and directly, without the drag state or the timer, so it also works
// when no drag is running. nChannel serves as the view index.
void QuickViewDisplyaWidget::slotFisheyePtzZoom(int nChannel, int nBlock, int zoom)
{
    const QString key = getViewDeviceKey(nChannel);
    if (!m_session || key.isEmpty())
        return;
    const FISHEYE_PTZ_CONTROL once = FisheyeDragState::zoomControl(nBlock, zoom);
    m_session->SetFisheyeControl(key, &once);
}

// ---- menus ---------------------------------------------------------------------------

void QuickViewDisplyaWidget::slotContextMenu(QMouseEvent *event)
{
    QGlobalConfig *config = hub();
    CDizezarUda *surface = GetDisplay();
    QVkMenu *menu = contextMenu();
    // Nothing is shown to a logged-out user or over a locked screen.
    if (!event || !config || !config->isLoggedIn() || config->isScreenLocked() || !surface || !menu)
        return;
    menu->clear();
    ViewMenuController *actions = viewMenu();
    const int view = selectedView();
    const QString key = getViewDeviceKey(view);
    // An empty view has one thing to offer, leaving fullscreen, and only while the controls are
    // hidden; otherwise no menu opens.
    if (key.isEmpty()) {
        if (!areControlsHidden())
            return;
        menu->addAction(actions->closeFullscreenAction());
    } else {
        const TySpDeviceInfo device = viewDevice(view);
        if (!device)
            return;
        actions->addSoundAndSnapshot(menu, config, surface, view, true);
        // Instant playback needs the Playback right, as its overlay button does.
        if (QVkMenu *durations = instantPlayback()->durationMenu(); durations && config->loginUserHolds(Rights::kPlayback)) {
            // The menus are kept and reused, so each is emptied before it is filled; otherwise
            // entries would pile up with each opening.
            durations->clear();
            for (QAction *action : instantPlayback()->durationActions())
                durations->addAction(action);
            menu->addSubMenu(durations);
        }
        if (config->loginUserHolds(Rights::kPtz))
            menu->addAction(m_actPtz);
        menu->addAction(actions->rotationAction());
        menu->addAction(actions->digitalZoomAction());
        if (device->IsSupportFisheye() && m_session && fisheyeMenu()) {
            createFisheyeActions();
            fisheyeMenu()->clear();
            // The live stream's filter, as the private session reports it.
            const unsigned int mode = m_session->GetVideoFilterMode(key);
            // At most one entry is ticked: a reported mode equal to kFisheyeModes[2] ticks the
            // third, and a mode outside the table ticks none.
            for (int i = 0; i < 4; ++i) {
                if (QAction *action = fisheyeAction(i)) {
                    action->setChecked(mode == kFisheyeModes[i]);
                    fisheyeMenu()->addAction(action);
                }
            }
            menu->addSubMenu(fisheyeMenu());
        }
        if (device->GetSupportVA() != 0)
            actions->addOverlayMenu(menu, surface, view);
        menu->addSeparator();
        actions->addAspectRatio(menu, surface->IsEnableAspectRatio(view),
                                device->GetRotationAngle() != 0);
        menu->addAction(actions->webPageAction());
        menu->addSeparator();
        actions->addDisconnect(menu, areControlsHidden());
    }
    menu->setMinimumWidth(kLayoutMenuMinWidth);
    seams::popupMenu(menu, event->globalPos());
}

void QuickViewDisplyaWidget::slotInstPlayContextMenu(QMouseEvent *pEvent)
{
    QGlobalConfig *config = hub();
    QVkMenu *menu = instantPlayback()->playbackMenu();
    if (!pEvent || !config || !config->isLoggedIn() || config->isScreenLocked() || !menu)
        return;
    const int view = selectedView();
    const TySpDeviceInfo device = viewDevice(view);
    if (!device)
        return;
    menu->clear();
    menu->addAction(m_actMoveTime);
    // Asked for this device, unlike the overlay's snapshot button, which looks at the user's right
    // alone.
    if (config->loginUserMay(Rights::kSnapshot, device))
        menu->addAction(m_actInstSnapshot);
    if (device->IsSupportFisheye()) {
        // For a fisheye device the current mode comes from the session, so without one the method
        // leaves before the menu is shown.
        if (!m_session)
            return;
        // Read from the playback side by view number; the live menu asks for the live filter by
        // device key instead.
        const unsigned int mode = m_session->GetPlaybackFisheyeMode(view);
        instantPlayback()->playbackFisheyeMenu()->clear();
        for (size_t i = 0; i < m_instFisheyeActions.size(); ++i) {
            m_instFisheyeActions[i]->setChecked(kFisheyeModes[i] == mode);
            instantPlayback()->playbackFisheyeMenu()->addAction(m_instFisheyeActions[i]);
        }
        menu->addSubMenu(instantPlayback()->playbackFisheyeMenu());
    }
    menu->addSeparator();
    menu->addAction(m_actInstExit);
    menu->setMinimumWidth(kLayoutMenuMinWidth);
    seams::popupMenu(menu, pEvent->globalPos());
}

// Hands the view's device to the panel it was dropped on. A live panel takes it over and this view
// closes. A playback panel only gets a posted event, which Qt deletes after delivery, and this
// view carries on.
void QuickViewDisplyaWidget::slotVideoDropOtherPanel(QObject *target, QPoint position, int view)
{
    const QString key = getViewDeviceKey(view);
    if (key.isEmpty() || !target || target == this)
        return;
    if (auto *live = qobject_cast<LivePanel *>(target)) {
        O2VideoDropEvent event(position.x(), position.y(), key);
        // sendEvent returns only after the target has handled the drop, so the event can live on
        // the stack and the device is handed over before this view lets go of it.
        QCoreApplication::sendEvent(live, &event);
        disconnectView(view);
        // Closing comes last, because it may lead to this panel's destruction; nothing after it
        // touches a member.
        if (QWidget *window = parentWidget())
            window->close();
        return;
    }
    // The surface's window sits in the playback tab's video area, not
    // straight in the panel.
    if (DispPanel *playback = PlaybackPanel::dropTargetOf(target))
        QCoreApplication::postEvent(playback, new O2VideoDropEvent(position.x(), position.y(), key));
}

} // namespace ORVALITEV2
