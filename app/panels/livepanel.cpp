// The live panel's construction and tear-down: the control strip, the view
// area with the surface's window, the menus and actions, and the wiring.
#include "livepanel.h"
#include "surfacewiring.h"
#include "volumepopups.h"

#include <config/globalconfig.h>
#include <dizezaruda/dizezaruda.h>
#include <dizezaruda/dizezarudawindow.h>
#include <media/pbmanage.h>
#include <session/pdimanageregistry.h>
#include <skin/skinentry.h>
#include <skin/skinids.h>
#include <widgets/ivorabutton.h>
#include <widgets/ivorapagenavi.h>
#include <widgets/pixmapwidget.h>
#include <widgets/skinholder.h>
#include <widgets/topcolumn.h>
#include <widgets/vkmenu.h>
#include <widgets/widgetfactory.h>

#include <QAction>
#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QSignalMapper>
#include <QSpacerItem>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <panels/panelslog.h>

namespace ORVALITEV2 {

namespace {

// One surface button and its tooltip. The text stays an untranslated literal, because a table
// built at static initialisation would come before any translator is installed; buildPanel()
// translates it when it hands it over.
struct ButtonTooltip {
    int type;
    const char *text;
};
// Entries are found by type, not by position, so gaps in the numbers and the order of the rows do
// not matter, and two buttons may share a text. The context given to each macro has to stay the
// class's own, or tr() in buildPanel() would look in the wrong context and show the English text.
const ButtonTooltip kSurfaceTooltips[] = {
    {7, QT_TRANSLATE_NOOP("ORVALITEV2::LivePanel", "Mic")},
    {8, QT_TRANSLATE_NOOP("ORVALITEV2::LivePanel", "Audio")},
    {9, QT_TRANSLATE_NOOP("ORVALITEV2::LivePanel", "Snapshot")},
    {10, QT_TRANSLATE_NOOP("ORVALITEV2::LivePanel", "Instant Playback")},
    {11, QT_TRANSLATE_NOOP("ORVALITEV2::LivePanel", "Ptz")},
    {12, QT_TRANSLATE_NOOP("ORVALITEV2::LivePanel", "Image Rotation")},
    {13, QT_TRANSLATE_NOOP("ORVALITEV2::LivePanel", "Close Sequence Mode")},
    {14, QT_TRANSLATE_NOOP("ORVALITEV2::LivePanel", "Digital Zoom")},
    {15, QT_TRANSLATE_NOOP("ORVALITEV2::LivePanel", "Emergency Record")},
    {17, QT_TRANSLATE_NOOP("ORVALITEV2::LivePanel", "Zoom In")},
    {18, QT_TRANSLATE_NOOP("ORVALITEV2::LivePanel", "Zoom Out")},
    {19, QT_TRANSLATE_NOOP("ORVALITEV2::LivePanel", "Iris Close")},
    {20, QT_TRANSLATE_NOOP("ORVALITEV2::LivePanel", "Iris Open")},
    {21, QT_TRANSLATE_NOOP("ORVALITEV2::LivePanel", "Focus Near")},
    {22, QT_TRANSLATE_NOOP("ORVALITEV2::LivePanel", "Focus Far")},
    {23, QT_TRANSLATE_NOOP("ORVALITEV2::LivePanel", "Smart Focus")},
    {24, QT_TRANSLATE_NOOP("ORVALITEV2::LivePanel", "Auto Focus")},
    {25, QT_TRANSLATE_NOOP("ORVALITEV2::LivePanel", "Manage")},
    {26, QT_TRANSLATE_NOOP("ORVALITEV2::LivePanel", "Iris Close")},
    {27, QT_TRANSLATE_NOOP("ORVALITEV2::LivePanel", "Iris Open")},
    {28, QT_TRANSLATE_NOOP("ORVALITEV2::LivePanel", "Focus Near")},
    {29, QT_TRANSLATE_NOOP("ORVALITEV2::LivePanel", "Focus Far")},
    {30, QT_TRANSLATE_NOOP("ORVALITEV2::LivePanel", "Zoom In")},
    {31, QT_TRANSLATE_NOOP("ORVALITEV2::LivePanel", "Zoom out")},
    {32, QT_TRANSLATE_NOOP("ORVALITEV2::LivePanel", "Ptz")},
    {35, QT_TRANSLATE_NOOP("ORVALITEV2::LivePanel", "Fast Backward Play")},
    {36, QT_TRANSLATE_NOOP("ORVALITEV2::LivePanel", "Step Backward")},
    {37, QT_TRANSLATE_NOOP("ORVALITEV2::LivePanel", "Play/Pause")},
    {38, QT_TRANSLATE_NOOP("ORVALITEV2::LivePanel", "Step Forward")},
    {39, QT_TRANSLATE_NOOP("ORVALITEV2::LivePanel", "Fast Forward Play")},
    {40, QT_TRANSLATE_NOOP("ORVALITEV2::LivePanel", "Move Time")},
    {41, QT_TRANSLATE_NOOP("ORVALITEV2::LivePanel", "Snapshot")},
    {42, QT_TRANSLATE_NOOP("ORVALITEV2::LivePanel", "Export")},
};

// Returns a copy, so no caller holds a pointer into the skin. Without a skin, or for an id it does
// not define, the result is an invalid QColor, not black.
QColor defineColour(GUI_SKIN::CSkinEntry *skin, quint16 id)
{
    const QColor *c = skin ? skin->get_define_color(id) : nullptr;
    return c ? *c : QColor();
}

} // namespace

LivePanel::LivePanel(QGlobalConfig *hub, QWidget *parent, UI::CSkinHolder *skinContext,
                     MainFrame_callback *frameCallback, int tabIndex)
    : DispPanel(hub, parent, skinContext, frameCallback, tabIndex)
{
    construct(true);
}

// With build false the controllers and timers exist but no widget is made and no timer of this
// class is started. A derived class needs this to build its own interface: while this constructor
// runs, initUI() resolves to LivePanel's version, whatever the derived class overrides.
LivePanel::LivePanel(QGlobalConfig *hub, QWidget *parent, UI::CSkinHolder *skinContext,
                     MainFrame_callback *frameCallback, int tabIndex, bool build)
    : DispPanel(hub, parent, skinContext, frameCallback, tabIndex)
{
    construct(build);
}

// Makes the controllers and timers before anything is built, since createActions(),
// buildControlStrip() and wireSurface() use them without a null check.
void LivePanel::construct(bool build)
{
    setObjectName(QStringLiteral("ORVALITEV2::LivePanel"));
    m_ptz = std::make_unique<PtzController>(this, this);
    m_viewMenu = std::make_unique<ViewMenuController>(this, this);
    m_strip = std::make_unique<ControlStripController>(this, this, "ORVALITEV2::LivePanel");
    // The panel fills three roles here: the owner of the views, the host that is asked to start
    // and close playback, and the receiver of the search sessions' reports, which it hands
    // straight back to this controller.
    m_instant = std::make_unique<InstantPlaybackController>(this, this, this);
    // The reports' signals go out as the panel's, on the reporting thread.
    connect(m_instant.get(), &InstantPlaybackController::timeJumpDue, this, &LivePanel::signalTimeJump,
            Qt::DirectConnection);
    connect(m_instant.get(), &InstantPlaybackController::recordInfoDue, this, &LivePanel::signalUpdateRecInfo,
            Qt::DirectConnection);
    // Only created here; buildPanel() starts the three once their slots are connected. As children
    // of the panel they are deleted with it.
    m_eventTimer = new QTimer(this);
    m_eRecordTimer = new QTimer(this);
    m_sequenceTimer = new QTimer(this);
    // The tab bar carries the custom-layout edit buttons.
    if (auto *tabs = qobject_cast<QTabWidget *>(parentWidget()))
        customLayouts()->setTabBar(tabs->tabBar());
    if (build) {
        initUI();
        applyUserRights();
    }
    m_liveControlsHidden = false;
}

// Works from the users of the surface down to the surface itself: timers, live streams, playback
// engines, then the window they draw into. Changing this order would let something draw into a
// surface already destroyed.
LivePanel::~LivePanel()
{
    customLayouts()->slotActCancelLayout();
    // Stopped before the streams and engines go, so that no tick works on views that are half
    // taken down.
    for (QTimer *timer : {m_instant->timeBarTimer(), m_instant->recInfoTimer(), m_eventTimer, m_eRecordTimer,
                          m_sequenceTimer})
        timer->stop();
    m_ptz->stopTimers();
    // Every live stream lets go of the views before the surface goes.
    disconnectAllViews();
    // What is left (a view whose live session went first) closes before the
    // surface goes: its search session draws into it.
    m_instant->closeAll();
    if (CDizezarUda *surface = GetDisplay())
        surface->Destroy();
}

// buildPanel() calls this before it checks m_built, so it can run more than once. The menu and the
// action made here are therefore created only while null, and the connection sits inside the same
// check: a second one would run the PTZ slot twice for one click.
void LivePanel::createActions()
{
    if (!m_contextMenu)
        m_contextMenu = new QVkMenu(QString(), this);

    m_instant->createActions();

    m_ptz->createActions();
    customLayouts()->createActions();
    createFisheyeActions();
    if (QVkMenu *fisheye = fisheyeMenu())
        fisheye->setTitle(tr("Fisheye Filter"));
    m_viewMenu->createActions();
    if (!m_actPtzControl) {
        m_actPtzControl = new QAction(tr("PTZ Control"), this);
        connect(m_actPtzControl, &QAction::triggered, m_ptz.get(), &PtzController::slotActPTZControl);
    }
}

// Runs after buildViewSurface(), which sets the skin and the background colour read here. On
// false, buildPanel() stops before the wiring and the timers.
bool LivePanel::buildControlStrip()
{
    m_controlsStrip = new UI::PixmapWidget(this);
    m_controlsStrip->setObjectName(QStringLiteral("live controls"));
    m_controlsStrip->setBackgroundColor(m_background);
    m_controlsStrip->setFixedHeight(skin()->get_coordinate_size(GUI_SKIN::kSizeBottomBar));
    if (!m_strip->build(m_controlsStrip))
        return false;
    // The buttons exist only once build() has succeeded. This changes just their pictures, so that
    // a mute already set shows from the start.
    if (AudioSettings::isMuted(AudioSettings::Microphone))
        m_strip->setButtonImage(kControlMicVolume, GUI_SKIN::kButtonMicMuted);
    if (AudioSettings::isMuted(AudioSettings::Speaker))
        m_strip->setButtonImage(kControlSpeakerVolume, GUI_SKIN::kButtonSpeakerMuted);
    return true;
}

// Without a skin it returns before making any widget, so a later buildPanel() can try again from a
// clean state.
bool LivePanel::buildViewSurface()
{
    UI::CSkinHolder *context = skinContext();
    if (!context || !context->skin())
        return false;
    setSkin(context->skin());
    m_background = defineColour(skin(), GUI_SKIN::kColorPanel);
    m_liveViewArea = new UI::PixmapWidget(this);
    m_liveViewArea->setObjectName(QStringLiteral("live panel"));
    m_liveViewArea->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_liveViewArea->setBackgroundColor(m_background);
    m_liveViewArea->setWindowFlags(m_liveViewArea->windowFlags() | Qt::FramelessWindowHint);
    m_liveViewArea->setContentsMargins(0, 0, 0, 0);

    CDizezarUda *surface = GetDisplay();
    QElapsedTimer took;
    took.start();
    // The base makes the surface, its window container and the display
    // options; the container then moves into the view area.
    setViewArea(m_liveViewArea);
    DispPanel::initUI(true);
    // A failure here is only logged; the panel still gets its layout and its control strip.
    if (!surface->IsCreated())
        qCWarning(lcPanels) << "Display Library Create : Fail\n";
    qCDebug(lcPanels, "Create Display Lib %d", int(took.elapsed()));
    // A widget holds one layout, and Qt refuses a second while the first is in place, so whatever
    // the base installed goes before the panel's own column is made. Deleting a layout leaves its
    // widgets alive, and deleting null does nothing.
    delete layout();

    m_panelLayout = UI::topColumn(this, 0, 0, 0, 0);
    m_panelLayout->setObjectName(QStringLiteral("live_layout"));
    m_panelLayout->addWidget(m_liveViewArea);
    if (QWidget *container = surfaceContainer()) {
        container->setParent(m_liveViewArea);
        container->setAcceptDrops(true);
        auto *fill = new QVBoxLayout(m_liveViewArea);
        fill->setContentsMargins(0, 0, 0, 0);
        fill->addWidget(container);
    }
    surface->SetViewLayout(viewLayout());
    const QString background = hub() ? hub()->getClientInfo()->background_image : QString();
    if (!background.isEmpty()) {
        // The setting is a file name below the program's logo folder: "wall.png" gives <program
        // folder>/logo/wall.png. A missing or unreadable file yields a null image, and the surface
        // then keeps the background it has.
        QImage picture(QStringLiteral("%1/logo/%2").arg(QCoreApplication::applicationDirPath(), background));
        if (!picture.isNull())
            surface->SetBgImage(picture);
    }
    return true;
}

void LivePanel::initUI()
{
    buildPanel();
}

// Returns true when the panel is built, also if an earlier call did it. The steps depend on each
// other: actions, surface, strip, surface settings, wiring, and the timers last.
bool LivePanel::buildPanel()
{
    setAcceptDrops(true);
    setMouseTracking(true);
    installEventFilter(this);
    createActions();
    // A repeated call ends here, before it could add second widgets or double the connections. The
    // event filter above does no harm twice, as Qt keeps one entry per filter object.
    if (m_built)
        return true;

    // The strip is not tried when the surface fails, because it needs the skin set there.
    if (!buildViewSurface() || !buildControlStrip())
        return false;
    // The fixed height given in buildControlStrip() still binds, as minimum and maximum outrank
    // the policy; the expanding view area takes the remaining height.
    m_controlsStrip->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    if (QFrame *line = createHLine(defineColour(skin(), GUI_SKIN::kColorLine), 1)) {
        line->setParent(this);
        m_panelLayout->addWidget(line);
    }
    m_panelLayout->addWidget(m_controlsStrip);

    CDizezarUda *surface = GetDisplay();
    for (const ButtonTooltip &t : kSurfaceTooltips)
        surface->SetTooltip(t.type, tr(t.text));
    surface->SetDisconnectMsg(tr("Disconnect"));

    if (QGlobalConfig *config = hub())
        surface->SetCustomLayout(config->layoutCatalogue());
    CLayoutItem item;
    if (surface->GetLayout(viewLayout(), item))
        setCurrentLayoutItem(item);
    // A page holds as many items as the layout has views, so a layout of 16 views pages by 16.
    m_strip->pageNavigator()->setItemsPerPage(surface->GetViewCount(viewLayout()));
    skin()->load_display_lib_images(surface);
    surface->GetContext();

    wireSurface();
    m_eventTimer->start(1000);
    m_eRecordTimer->start(1000);
    // A layout sequence advances on the first tick at or after its dwell. With a dwell of 10 s, a
    // tick 9990 ms after the last step gives nothing and the next one, at about 10990 ms, moves
    // on.
    m_sequenceTimer->start(1000);
    // Set last, so that a failed attempt does not count as built.
    m_built = true;
    return true;
}

// Must run once per panel, since Qt does not merge equal connections; m_built in buildPanel() sees
// to that. The strip is wired first because it does not need the surface's window.
void LivePanel::wireSurface()
{
    wireStripAndRequests(m_strip.get(), this);

    QDizezarUdaWindow *w = GetDisplay()->GetSurface();
    if (!w)
        return;
    followSurfaceViews(w, this);
    m_viewMenu->followSurface(w);
    m_ptz->followSurface(w);
    connect(w, &QDizezarUdaWindow::signalAutoFocus, m_ptz.get(), &PtzController::slotAutoFocus);
    m_instant->followSurface(w);
    connect(w, &QDizezarUdaWindow::signalInstantPlayback, this, &LivePanel::slotInstantPlayback);
    connect(w, &QDizezarUdaWindow::signalInstPlayContextMenu, this, &LivePanel::slotInstPlayContextMenu);
    connect(w, &QDizezarUdaWindow::signalExport, this, &LivePanel::slotExport);
    connect(w, &QDizezarUdaWindow::signalCloseInstantPlayback, m_instant.get(), &InstantPlaybackController::slotCloseInstantPlayback);
    connect(w, &QDizezarUdaWindow::signalTimeJump, m_instant.get(), &InstantPlaybackController::slotTimeJump);
    connect(w, &QDizezarUdaWindow::signalMic, m_viewMenu.get(), &ViewMenuController::slotActMicrophone);
    connect(w, &QDizezarUdaWindow::signalEmergencyRecord, m_viewMenu.get(), &ViewMenuController::slotEmergencyRecord);
    followSurfaceFisheye(w, this);
    connect(w, &QDizezarUdaWindow::signalChannelSelect, this, &LivePanel::slotChangeSelectChannel);

    connect(m_eventTimer, &QTimer::timeout, this, &LivePanel::slotEventTimer);
    connect(m_eRecordTimer, &QTimer::timeout, m_viewMenu.get(), &ViewMenuController::slotERecordTimer);
    connect(m_sequenceTimer, &QTimer::timeout, this, &LivePanel::slotSeqlayoutTimer);
    if (QGlobalConfig *config = hub()) {
        connect(config, &QGlobalConfig::ChangeLogginStatus, this, &LivePanel::slotChangeLoginStatus);
        // Queued, so the slot runs from the event loop after the code that changed the preference
        // has returned.
        connect(config, &QGlobalConfig::signalPreferenceChange, this, &LivePanel::slotPreferenceChange,
                Qt::QueuedConnection);
    }
    // These two signals are emitted on the reporting thread. The default connection type compares
    // threads at each emit and so queues the call to the GUI thread, where the controller lives.
    connect(this, &LivePanel::signalTimeJump, m_instant.get(), &InstantPlaybackController::slotTimeJump);
    connect(this, &LivePanel::signalUpdateRecInfo, m_instant.get(), &InstantPlaybackController::slotUpdateRecInfo);
    connect(this, &LivePanel::signalADUPLogin, m_instant.get(), &InstantPlaybackController::slotADUPLogin,
            Qt::QueuedConnection);
}

void LivePanel::setViewCaption(int view, const QString &text)
{
    if (CDizezarUda *surface = GetDisplay())
        surface->SetCaption(view, text);
}

// A code the surface does not know changes nothing. The item is a local, so the pointer handed on
// is valid only during the call.
void LivePanel::setLayoutById(int code)
{
    CLayoutItem item;
    if (GetDisplay() && GetDisplay()->GetLayout(code, item))
        slotChangeLayout(&item);
}

void LivePanel::setLayoutButtonEnabled(bool on)
{
    if (QWidget *button = m_strip->button(kControlLayout))
        button->setEnabled(on);
}

void LivePanel::setMicMute(bool mute)
{
    m_strip->setMicMute(mute);
}

void LivePanel::setAudioMute(bool mute)
{
    m_strip->setAudioMute(mute);
}

int LivePanel::getCurrentPage() const { return m_strip->currentPage(); }

void LivePanel::setCurrentPage(int page) { m_strip->setCurrentPage(page); }

// ---- instant playback, handed to its controller ------------------------------

bool LivePanel::isInstantPlaybackView(int view, const TySpDeviceInfo &device) const
{
    return m_instant->isInstantPlaybackView(view, device);
}

void LivePanel::closeInstantPlayback(int view)
{
    m_instant->close(view);
}

// The selected view, provided it shows a device; without a surface, a selection or a device the
// answer is -1 and no playback starts.
int LivePanel::instantPlaybackStartView() const
{
    CDizezarUda *surface = GetDisplay();
    const int view = surface ? surface->GetSelect() : -1;
    return viewDevice(view) ? view : -1;
}

void LivePanel::startInstantPlayback(int view)
{
    m_instant->startLive(view);
}

void LivePanel::takeInstantSnapshot()
{
    m_viewMenu->slotActSnapShot();
}

// Goes through the virtual startInstantPlayback(), as the duration entries do through the host, so
// a panel that overrides it changes both ways of starting.
void LivePanel::slotInstantPlayback(int view)
{
    startInstantPlayback(view);
}

void LivePanel::slotInstPlayContextMenu(QMouseEvent *pEvent)
{
    m_instant->popupMenu(pEvent);
}

void LivePanel::slotInstantPBFisheyePanomorphCeiling(bool) { m_instant->applyFisheye(kFisheyePanomorphCeiling); }
void LivePanel::slotInstantPBFisheyePanomorphWall(bool) { m_instant->applyFisheye(kFisheyePanomorphWall); }
void LivePanel::slotInstantPBFisheyeQuadCeiling(bool) { m_instant->applyFisheye(kFisheyeQuadCeiling); }
void LivePanel::slotInstantPBFisheyeQuadWall(bool) { m_instant->applyFisheye(kFisheyeQuadWall); }

// Can run on a session's notification thread, so it touches no widget. Only the last recorded time
// is used; the other three are left unnamed.
void LivePanel::onRecordRange(CPDIManage *session, QDateTime &, QDateTime &last, QDateTime &, QDateTime &)
{
    m_instant->onRecordRange(session, last);
}

void LivePanel::onRecInfo1Min(CPDIManage *session, PB_REC_INFO &info)
{
    m_instant->onRecInfo1Min(session, info);
}

// Does nothing but emit: the queued connection made in wireSurface() moves the work to the GUI
// thread, after this report has returned.
void LivePanel::onADUPLogin(CPDIManage *session)
{
    emit signalADUPLogin(session);
}

// ---- PTZ, handed to its controller --------------------------------------------

void LivePanel::DoPtzAction(const TySpDeviceInfo &device, int command, int parameter)
{
    // The namespace is needed because this member hides the free function of the same name. The
    // mouse state is the PTZ controller's own, so actions started here and there share it.
    ORVALITEV2::DoPtzAction(m_ptz->ptzMouseState(), CPDIManageRegistry::Instance(), device, command, parameter);
}

void LivePanel::slotFisheyePtzStart() { m_ptz->fisheyeStart(); }
void LivePanel::slotFisheyePtzStop() { m_ptz->fisheyeStop(); }
void LivePanel::slotFisheyePtzMouseMove(int nChannel, int nBlock, QPointF pt) { m_ptz->fisheyeMove(nChannel, nBlock, pt); }
void LivePanel::slotFisheyePtzZoom(int nChannel, int nBlock, int zoom) { m_ptz->fisheyeZoom(nChannel, nBlock, zoom); }

} // namespace ORVALITEV2
