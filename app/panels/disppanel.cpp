/*
 * Gives the display tabs their common ground: a drawing surface, a table binding views to device
 * keys, and helpers for custom layouts, event spots and layout sequences. The constructor creates
 * the surface object, but its window exists only after initUI, so many methods test
 * isSurfaceCreated and otherwise do nothing or return a default. Drops arrive through
 * slotDropEvent or customEvent and leave as a connect signal or a dropChannel call. The base
 * connect and disconnect just write or clear the key; derived panels add the streams. Hiding and
 * showing release and reopen bound views through hooks, unless a sequence is running.
 */
#include "disppanel.h"
#include "dropdevices.h"
#include "mainframecallback.h"
#include "panelshell.h"

#include <config/globalconfig.h>
#include <dialogs/layoutwidget.h>
#include <dizezaruda/dizezaruda.h>
#include <dizezaruda/dizezarudawindow.h>
#include <session/pdimanage.h>
#include <session/pdimanageregistry.h>
#include <widgets/panelseams.h>
#include <widgets/skinholder.h>
#include <widgets/vkmenu.h>

#include <skin/skinentry.h>
#include <skin/skinids.h>
#include <trees/vkdevicetreeview.h>
#include <trees/vkgrouptreeview.h>

#include <QAction>
#include <QCoreApplication>
#include <QDebug>
#include <QDialog>
#include <QDir>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QStackedWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QVBoxLayout>

#include <memory>
#include <type_traits>
#include <panels/panelslog.h>

namespace ORVALITEV2 {

namespace {
constexpr int kMicButton = 7;
constexpr int kAudioButton = 8;
// These values index m_fisheyeActions and must keep the order of the texts in
// createFisheyeActions, or a menu entry would apply another one's filter.
enum FisheyeAction { PanomorphCeiling = 0, PanomorphWall, QuadCeiling, QuadWall };
} // namespace

QEvent::Type O2Event::registeredType()
{
    // Qt hands out the requested number if it is free and another one if not, so events must be
    // compared with this result and not with the constant. The static registers it once.
    static const QEvent::Type type = QEvent::Type(QEvent::registerEventType(kRequestedType));
    return type;
}

DispPanel::DispPanel(QGlobalConfig *hub, QWidget *parent, UI::CSkinHolder *skinContext,
                     MainFrame_callback *frameCallback, int tabIndex)
    : QWidget(parent),
      m_frameCallback(frameCallback),
      m_skinContext(skinContext),
      m_tabIndex(tabIndex),
      m_customLayouts(std::make_unique<CustomLayoutEditor>(this)),
      m_hub(hub),
      m_eventSpots(std::make_unique<EventSpots>(this)),
      m_sequence(std::make_unique<LayoutSequence>())
{
    // Each binding carries its own index, which lets occupiedViews and getViewsOfDevice report the
    // view while they walk the table without a counter.
    for (int i = 0; i < kViewCount; ++i)
        m_bindings[size_t(i)].view = i;
    // Devices and views are dragged between panels.
    setAcceptDrops(true);
    loadVideoLossLogo(QStringLiteral("video_loss_logo"));
    m_surface = CDizezarUda::CreateDizezarUda();
    // Queued, so the options are applied from the event loop after the code that changed the
    // preferences has finished.
    if (m_hub)
        connect(m_hub, &QGlobalConfig::signalPreferenceChange, this, &DispPanel::slotPreferenceChange,
                Qt::QueuedConnection);
}

DispPanel::~DispPanel()
{
    // A layout edit in progress is cancelled first, while the surface and its window still exist.
    m_customLayouts->slotActCancelLayout();
    m_eventSpots.reset();
    delete m_layoutChooser.data();
    // The surface's window goes with its container; the surface after it.
    delete m_surfaceContainer;
    m_surfaceContainer = nullptr;
    CDizezarUda::DestroyDizezarUda(m_surface);
    m_surface = nullptr;
    // Actions were created with this panel as parent. Deleting them here also takes them off its
    // child list, so the QWidget destructor does not delete them again; if the menu was never
    // built these are null and harmless.
    delete m_fisheyeMenu;
    for (QAction *action : m_fisheyeActions)
        delete action;
}

void DispPanel::initUI(bool live)
{
    // The container doubles as the mark that setup is done, so a second call returns here. If
    // Create fails below there is no container yet, and a later call can try again.
    if (!m_surface || m_surfaceContainer)
        return;
    installEventFilter(this);
    applyBackgroundColor();
    if (!m_surface->Create(m_count, QRect(0, 0, 640, 480), live, this))
        return;
    // setViewLayout may have stored a code before the window existed; it reaches the surface now.
    m_surface->SetViewLayout(m_layoutCode);
    QDizezarUdaWindow *window = m_surface->GetSurface();
    // The container takes ownership of the window, which is why the destructor deletes the
    // container and never the window itself.
    m_surfaceContainer = QWidget::createWindowContainer(window, this);
    m_surfaceContainer->setObjectName(QStringLiteral("DisplayWindowContainer"));
    // A derived panel may have chosen its own view area already, and that choice is kept.
    if (!m_viewArea)
        m_viewArea = m_surfaceContainer;
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_surfaceContainer);
    // Direct, so the window has handled the drag by the time the emit returns.
    connect(this, &DispPanel::signalVideoDrag, window, &QDizezarUdaWindow::slotVideoDrag,
            Qt::DirectConnection);
    connect(window, &QDizezarUdaWindow::signalCustomLayoutContextMenu, m_customLayouts.get(),
            &CustomLayoutEditor::slotCustomLayoutContextMenu);
    applyDisplayOptions();
}

int DispPanel::viewAt(QPoint globalPoint) const
{
    // Only a surface whose window was made answers; before that view 0.
    QDizezarUdaWindow *window = m_surfaceContainer && m_surface ? m_surface->GetSurface() : nullptr;
    return window ? window->slotVideoDrop(globalPoint) : 0;
}

bool DispPanel::isSurfaceCreated() const
{
    return m_surface && m_surface->IsCreated();
}

// Prepares a derived panel for building its widgets. Without a skin it returns null and leaves
// *column unwritten, so callers must test the result before they touch the column.
GUI_SKIN::CSkinEntry *DispPanel::beginBuild(QVBoxLayout **column)
{
    setAcceptDrops(true);
    installEventFilter(this);
    GUI_SKIN::CSkinEntry *skin = m_skinContext ? m_skinContext->skin() : nullptr;
    if (!skin)
        return nullptr;
    setSkin(skin);
    applyBackgroundColor();
    if (column) {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        *column = new QVBoxLayout(this);
        (*column)->setContentsMargins(0, 0, 0, 0);
        (*column)->setSpacing(0);
    }
    return skin;
}

bool DispPanel::isCurrentDisplayPanel() const
{
    // A tab widget keeps its pages in a stacked widget; its current page is
    // its current display panel.
    const auto *pages = qobject_cast<const QStackedWidget *>(parentWidget());
    // A panel whose parent is not a stacked widget, or that has no parent, is never the current
    // one.
    return pages && pages->currentWidget() == this;
}

void DispPanel::slotFullScreen()
{
    if (m_frameCallback)
        m_frameCallback->requestFullScreen(true);
}

void DispPanel::slotCloseFullScreen()
{
    if (m_frameCallback)
        m_frameCallback->requestFullScreen(false);
}

void DispPanel::hideActions()
{
    qCDebug(lcPanels) << "Proc HideAction" << (parentWidget() ? int(parentWidget()->windowState()) : -1)
                      << int(windowState()) << tabIndex();
    // A running sequence is only paused; it brings its own views back.
    if (m_sequence->isRunning()) {
        m_sequence->suspend();
        return;
    }
    // Views without a key are skipped. The keys must survive the release, because showActions
    // finds the views to reopen by them.
    for (int view = 0; view < kViewCount; ++view) {
        if (!getViewDeviceKey(view).isEmpty())
            releaseHiddenView(view);
    }
}

void DispPanel::showActions()
{
    qCDebug(lcPanels) << "Proc ShowAction" << (parentWidget() ? int(parentWidget()->windowState()) : -1)
                      << int(windowState()) << tabIndex();
    // Must mirror hideActions: a sequence that was suspended there is resumed here, and the views
    // are then not reopened one by one.
    if (m_sequence->isRunning()) {
        m_sequence->resume();
        return;
    }
    for (int view = 0; view < kViewCount; ++view) {
        if (!getViewDeviceKey(view).isEmpty())
            reopenView(view);
    }
}

// ---- views -----------------------------------------------------------------

void DispPanel::slotNeedDisconnectDevices(QList<TySpDeviceGroupInfo> groups, QList<TySpDeviceInfo> devices, int)
{
    qCDebug(lcPanels) << "disconnect device";
    // Several panels can be linked to the same trees, so a request from a tree acts on the visible
    // tab alone.
    if (!isCurrentDisplayPanel()) {
        qCDebug(lcPanels) << "slotNeedDisconnectDevices ignored: not the current panel";
        return;
    }
    QList<TySpDeviceInfo> gathered;
    const auto gather = [&gathered](const TySpDeviceInfo &device) {
        if (!device)
            return;
        // A recorder is replaced by its children, since it is the children's keys that are bound
        // to views.
        if (DEVICE_INFO::IsRecorderType(device->GetDeviceType()))
            gathered << device->GetChildren();
        else
            gathered << device;
    };
    for (const TySpDeviceGroupInfo &group : groups) {
        if (group) {
            for (const TySpDeviceInfo &device : group->devices)
                gather(device);
        }
    }
    for (const TySpDeviceInfo &device : devices)
        gather(device);
    for (const TySpDeviceInfo &device : gathered) {
        const QString key = device ? device->GetUuid() : QString();
        // The search goes on after a match because one device may fill several views: a camera in
        // views 0 and 3 is released from both. A null device gives an empty key, which would
        // otherwise match the unbound views.
        for (int view = 0; view < kViewCount && !key.isEmpty(); ++view) {
            if (getViewDeviceKey(view) == key)
                disconnectView(view);
        }
    }
}

void DispPanel::slotDropEvent(const QDizezarUdaDrop &drop, QObject *source, int view)
{
    if (!m_hub || !m_frameCallback || !m_frameCallback->getSidePanel())
        return;
    // The panel owns this data until the slot returns. readDroppedDevices gets a bare pointer,
    // while the groups and devices it fills in are what the signal carries on.
    const std::unique_ptr<QMimeData> data = drop.mimeData();
    QList<TySpDeviceGroupInfo> groups;
    QList<TySpDeviceInfo> devices;
    if (!readDroppedDevices(data.get(), source, m_hub, groups, devices))
        return;
    if (groups.isEmpty() && devices.isEmpty())
        return;
    emit signalNeedConnectDevices(groups, devices, view);
}

// Returns a view to its bare state, for example when its device goes. keepVideoLoss spares just
// the video-loss mark, and instant playback is closed even if there is no surface.
void DispPanel::resetViewMarks(int view, bool keepVideoLoss)
{
    if (CDizezarUda *s = isSurfaceCreated() ? m_surface : nullptr) {
        s->EnableControl(view, false);
        s->SetEnableAspectRatio(view, false, 0);
        s->SetEnableRotation(view, false, 0);
        s->SetEnablePTZ(view, false);
        s->SetEnableInstPlay(view, false);
        s->SetEnableMic(view, false);
        s->SetEnableAudio(view, false);
        s->SetEnableDigitalZoom(view, false);
        // Without a hub the caption falls back to black at alpha 153 of 255, which is 60 percent
        // opaque.
        s->SetCaptionBgColor(view, m_hub ? m_hub->getCaptionBgColor() : QColor(0, 0, 0, 153));
        s->SetDrawDisconnect(view, false);
        if (!keepVideoLoss)
            s->SetDrawVideoLoss(view, false);
        s->SetEventState(view, 1);
        s->SetEnableERecord(view, false);
    }
    closeInstantPlayback(view);
}

QString DispPanel::getViewDeviceKey(int view) const
{
    // The bound is m_count while callers loop to kViewCount. Views past the count in use simply
    // read as unbound, so those loops need no check of their own.
    return view >= 0 && view < m_count ? m_bindings[size_t(view)].deviceKey : QString();
}

// An empty key unbinds the view, which is how disconnectView clears it. A view out of range stores
// nothing and gives false.
bool DispPanel::setViewDeviceKey(int view, const QString &deviceKey)
{
    if (view < 0 || view >= m_count)
        return false;
    m_bindings[size_t(view)].deviceKey = deviceKey;
    return true;
}

bool DispPanel::getDeviceInfo(int view, TySpDeviceInfo &out) const
{
    const QString key = getViewDeviceKey(view);
    if (key.isEmpty() || !m_hub)
        return false;
    // A key can stay bound after the hub has lost the device, so both steps may fail. On failure
    // out keeps whatever the caller had in it.
    TySpDeviceInfo device = m_hub->getDeviceInfo(key);
    if (!device)
        return false;
    out = device;
    return true;
}

QList<int> DispPanel::getViewsOfDevice(const TySpDeviceInfo &device) const
{
    QList<int> views;
    if (!device)
        return views;
    const QString key = device->GetUuid();
    for (const VIEW_BINDING &binding : m_bindings) {
        // Unbound entries are ruled out first, so a device with an empty id does not match every
        // free view.
        if (!binding.deviceKey.isEmpty() && binding.deviceKey == key)
            views << binding.view;
    }
    return views;
}

void DispPanel::setViewLayout(int code)
{
    // A code the surface refuses is not remembered. Without a surface the code is stored unchecked
    // and handed over by initUI.
    if (isSurfaceCreated() && !m_surface->SetViewLayout(code))
        return;
    m_layoutCode = code;
}

void DispPanel::connectChannel(const TySpDeviceInfo &device, int view)
{
    if (device)
        setViewDeviceKey(view, device->GetUuid());
}

void DispPanel::setCurrentPage(int page)
{
    if (isSurfaceCreated())
        m_surface->SetCurPage(page);
}

int DispPanel::getCurrentPage() const
{
    // Surface pages count from 1, so 0 tells the caller that there is no surface yet.
    return isSurfaceCreated() ? m_surface->GetCurPage() : 0;
}

qint64 DispPanel::selectedChannel() const
{
    return isSurfaceCreated() ? m_surface->GetSelect() : 0;
}

void DispPanel::setSelectedChannel(qint64 view)
{
    // The range is checked on the 64-bit value, before the cast, so a large number cannot wrap
    // round into a valid view.
    if (isSurfaceCreated() && view >= 0 && view < kViewCount)
        m_surface->SetSelect(int(view));
}

QList<FAVORITE_VIDEO> DispPanel::occupiedViews() const
{
    QList<FAVORITE_VIDEO> views;
    for (const VIEW_BINDING &binding : m_bindings) {
        if (binding.deviceKey.isEmpty())
            continue;
        // The view index is saved with the key, so gaps survive: devices in views 0 and 5 give two
        // entries numbered 0 and 5.
        FAVORITE_VIDEO video;
        video.ch = binding.view;
        video.deviceUniqueID = binding.deviceKey;
        views << video;
    }
    return views;
}

void DispPanel::runWhenBuilt(const std::function<void()> &fill)
{
    // Built by the constructor. At once: the caller's filler may not
    // outlive the call.
    if (fill)
        fill();
}

void DispPanel::setViewCaption(int view, const QString &text)
{
    if (isSurfaceCreated())
        m_surface->SetCaption(view, text);
}

void DispPanel::disconnectView(int view)
{
    setViewDeviceKey(view, QString());
}

void DispPanel::dropChannel(int view, const QString &deviceKey)
{
    qCDebug(lcPanels) << "drop ch: " << view << " guid: " << deviceKey;
}

void DispPanel::runFavorite(const FAVORITE_LAYOUT &, bool) {}

void DispPanel::runLayoutSequence(const FAVORITE_STRUCT &) {}

// ---- owner and shell ----------------------------------------------------------

void DispPanel::setMainPanel(MainPanel *panel)
{
    // The lock is held while the tree hooks run. An override must not call getMainPanel or
    // setMainPanel from there, as a plain mutex would then block its own thread.
    QMutexLocker locker(&m_mainPanelMutex);
    // Old links are cut while the old owner is still set, and new ones made after the new owner is
    // in place. Passing null just unlinks the trees.
    if (m_mainPanel)
        disconnectTreeSignals();
    m_mainPanel = panel;
    if (m_mainPanel)
        connectTreeSignals();
}

MainPanel *DispPanel::getMainPanel() const
{
    // The lock protects the reading of the pointer, not the life of the panel it points to.
    QMutexLocker locker(&m_mainPanelMutex);
    return m_mainPanel;
}

QList<DispPanel *> DispPanel::panelsOfMainPanel() const
{
    MainPanel *owner = getMainPanel();
    IPanelShell *shell = panelShell();
    return owner && shell ? shell->panelsOf(owner) : QList<DispPanel *>();
}

QList<DispPanel *> DispPanel::allPanels()
{
    IPanelShell *shell = panelShell();
    return shell ? shell->allPanels() : QList<DispPanel *>();
}

void DispPanel::updateSidePanelSections()
{
    if (!getMainPanel() || !m_frameCallback)
        return;
    UI::QVkSidePanel *side = m_frameCallback->getSidePanel();
    IPanelShell *shell = panelShell();
    if (!side || !shell)
        return;
    // Kinds 16 and 17 see decoders in place of groups, favourites, events and maps. The device
    // section is shown for every kind.
    const bool decoder = m_panelKind == 16 || m_panelKind == 17;
    SidePanelSections sections;
    sections.devices = true;
    sections.groups = sections.favorites = sections.events = sections.maps = !decoder;
    sections.decoders = decoder;
    shell->showSidePanelSections(side, sections);
}

// ---- pictures, colours, display options ----------------------------------------

int DispPanel::loadVideoLossLogo(const QString &name)
{
    // Listed by its path: the process's current directory stays where it is
    // (other relative paths and other threads depend on it).
    const QDir folder(QCoreApplication::applicationDirPath() + QStringLiteral("/images"));
    // Any extension will do. The list is sorted by name without regard to case, so with both a
    // .bmp and a .png the .bmp is taken.
    const QStringList matches =
        folder.entryList({name + QStringLiteral(".*")}, QDir::Files | QDir::Hidden | QDir::NoSymLinks,
                         QDir::Name | QDir::IgnoreCase);
    if (!matches.isEmpty()) {
        QPixmap picture;
        // The picture is loaded into a local first, so an unreadable file leaves the previous one
        // in place.
        if (picture.load(folder.filePath(matches.first())))
            m_videoLossPicture = picture;
    }
    return 1;
}

void DispPanel::applyBackgroundColor()
{
    // The skin is fetched on first need, as this can run before or after beginBuild has set it. If
    // the skin has no such colour, the present background stays.
    if (!m_skin && m_skinContext)
        m_skin = m_skinContext->skin();
    if (m_skin) {
        if (const QColor *color = m_skin->get_define_color(GUI_SKIN::kColorPanel))
            m_backgroundColor = *color;
    }
}

void DispPanel::paintEvent(QPaintEvent *)
{
    m_paintRect = rect();
    QPainter painter(this);
    painter.setOpacity(m_opacity);
    painter.fillRect(m_paintRect, m_backgroundColor);
}

void DispPanel::applyDisplayOptions()
{
    if (!m_surface || !m_hub)
        return;
    const PREFERENCE_STRUCT &pref = m_hub->m_preference;
    QString format;
    // The trailing space parts the date from the time: date 0 with time 1 gives "yyyy-MM-dd
    // hh:mm:ss". An unknown code adds nothing, so the format may hold one half or be empty.
    switch (pref.date_format) {
    case 0: format = QStringLiteral("yyyy-MM-dd "); break;
    case 1: format = QStringLiteral("dd-MM-yyyy "); break;
    case 2: format = QStringLiteral("MM-dd-yyyy "); break;
    default: break;
    }
    switch (pref.time_format) {
    // In Qt's formats AP turns hh into a 12-hour value; without it the same hh counts to 23.
    case 0: format += QStringLiteral("AP hh:mm:ss"); break;
    case 1: format += QStringLiteral("hh:mm:ss"); break;
    default: break;
    }
    m_surface->SetDateTimeFormat(format);
    // osd_enable is the master switch: when it is off, the status, name and time are hidden
    // whatever their own settings say.
    m_surface->ShowRecordStatus(pref.osd_enable && pref.osd_record_status);
    m_surface->ShowChannelName(pref.osd_enable && pref.osd_camera_name);
    m_surface->ShowDateTime(pref.osd_enable && pref.osd_datetime);
    const bool audio = m_hub->getAudioEnableState();
    const bool mic = m_hub->getMicEnableState();
    for (int view = 0; view < m_count; ++view) {
        m_surface->ShowControlBtn(view, kAudioButton, audio);
        m_surface->ShowControlBtn(view, kMicButton, mic);
    }
}

void DispPanel::slotPreferenceChange()
{
    applyDisplayOptions();
    // A hook for derived panels; the decoder tab uses it to pass the new stream type to its
    // sessions.
    applyStreamPreference();
}

// ---- layout chooser and custom layouts --------------------------------------------

void DispPanel::showLayoutSelector()
{
    if (m_layoutChooser) {
        // Makes the call a toggle: a visible chooser is closed and that is all, while a hidden one
        // is discarded and built afresh below with current layouts.
        const bool wasVisible = m_layoutChooser->isVisible();
        delete m_layoutChooser.data();
        if (wasVisible)
            return;
    }
    IPanelShell *shell = panelShell();
    if (!shell)
        return;
    // Layouts borrowed from another source can be picked but not edited here, so the add, modify
    // and delete signals are linked only when the panel's own surface supplies them.
    const bool editable = !m_layoutSource;
    CCustomLayout layouts;
    if (m_layoutSource)
        m_layoutSource->getCustomLayout(layouts);
    else if (m_surface)
        m_surface->GetCustomLayout(layouts);
    QWidget *chooser = shell->createLayoutChooser(this, editable, layouts, m_currentLayout);
    if (!chooser)
        return;
    m_layoutChooser = chooser;
    // The shell returns a plain QWidget, so these links go by name and are checked at run time.
    // Renaming a signal or slot would still compile, but the link would fail with a warning.
    connect(chooser, SIGNAL(signalChangeLayout(CLayoutItem *)), this,
            SLOT(slotChangeLayout(CLayoutItem *)));
    // Queued because the slot may delete the chooser; its key handler has to return first.
    connect(chooser, SIGNAL(signalKeyPressEsc()), this, SLOT(slotSelectLayoutEscPress()),
            Qt::QueuedConnection);
    if (editable) {
        QObject *editor = m_customLayouts.get();
        connect(chooser, SIGNAL(signalAddLayout()), editor, SLOT(slotAddLayout()));
        connect(chooser, SIGNAL(signalModifyLayout(CLayoutItem *)), editor,
                SLOT(slotModifyLayout(CLayoutItem *)));
        connect(chooser, SIGNAL(signalDeleteLayout(CLayoutItem *)), editor,
                SLOT(slotDeleteLayout(CLayoutItem *)));
    }
    QWidget *anchor = m_layoutSource ? static_cast<QWidget *>(m_layoutSource)
                                     : (m_viewArea ? m_viewArea : this);
    // The size must settle before it is used to work out the position.
    chooser->adjustSize();
    const QPoint corner = anchor->mapToGlobal(anchor->rect().bottomRight());
    // bottomRight is the last pixel inside the anchor, hence the minus 1. With the corner at (999,
    // 799) and a chooser of 200 by 100, it moves to (800, 700) and ends exactly on the corner.
    chooser->move(corner - QPoint(chooser->width() - 1, chooser->height() - 1));
    chooser->show();
    // Takes the keyboard, so that Escape reaches the chooser.
    chooser->setFocus();
}

void DispPanel::slotChangeLayout(CLayoutItem *) {}

void DispPanel::slotSelectLayoutEscPress() {}

void DispPanel::setLayoutById(int code)
{
    setViewLayout(code);
}

void DispPanel::createFisheyeActions()
{
    // The menu pointer marks the work as done; a second run would replace the actions and connect
    // them again.
    if (m_fisheyeMenu)
        return;
    m_fisheyeMenu = new QVkMenu(this);
    const QString texts[] = {tr("Panomorph ceiling"), tr("Panomorph wall"), tr("Quad ceiling"),
                             tr("Quad wall")};
    for (int i = 0; i < 4; ++i) {
        auto *action = new QAction(texts[i], this);
        action->setCheckable(true);
        m_fisheyeActions[size_t(i)] = action;
        // Adding an action to a menu does not hand over ownership, so the panel remains the parent
        // and the destructor deletes it.
        m_fisheyeMenu->addAction(action);
    }
    connect(m_fisheyeActions[PanomorphCeiling], &QAction::triggered, this,
            &DispPanel::slotFisheyePanomorphCeiling);
    connect(m_fisheyeActions[PanomorphWall], &QAction::triggered, this,
            &DispPanel::slotFisheyePanomorphWall);
    connect(m_fisheyeActions[QuadCeiling], &QAction::triggered, this,
            &DispPanel::slotFisheyeQuadCeiling);
    connect(m_fisheyeActions[QuadWall], &QAction::triggered, this, &DispPanel::slotFisheyeQuadWall);
}

// ---- fisheye -------------------------------------------------------------------

void DispPanel::applyFisheye(int filter, int checkedAction)
{
    if (!isSurfaceCreated())
        return;
    const int view = m_surface->GetSelect();
    TySpDeviceInfo device;
    // An empty view returns before the check marks are touched, so the other entries keep their
    // state.
    if (!getDeviceInfo(view, device))
        return;
    // The actions are not in a group, so the others are unchecked by hand. setChecked does not
    // emit triggered, so this cannot call back into the fisheye slots.
    for (int i = 0; i < 4; ++i) {
        if (i != checkedAction && m_fisheyeActions[size_t(i)])
            m_fisheyeActions[size_t(i)]->setChecked(false);
    }
    // The hub's registry comes first, and the process-wide one serves when there is no hub or it
    // has none.
    CPDIManageRegistry *registry = m_hub ? m_hub->getPDIManageRegistry() : nullptr;
    if (!registry)
        registry = CPDIManageRegistry::Instance();
    if (CPDIManage *session = registry->Find(device->GetManageID()))
        session->SetVideoFilterOption(getViewDeviceKey(view), unsigned(filter),
                                      device->GetFisheyeLensModel());
}

void DispPanel::slotFisheyePanomorphCeiling(bool)
{
    applyFisheye(kFisheyePanomorphCeiling, PanomorphCeiling);
}

void DispPanel::slotFisheyePanomorphWall(bool)
{
    applyFisheye(kFisheyePanomorphWall, PanomorphWall);
}

void DispPanel::slotFisheyeQuadCeiling(bool)
{
    applyFisheye(kFisheyeQuadCeiling, QuadCeiling);
}

void DispPanel::slotFisheyeQuadWall(bool)
{
    applyFisheye(kFisheyeQuadWall, QuadWall);
}

// ---- event spots -------------------------------------------------------------------

void DispPanel::timerEvent(QTimerEvent *event)
{
    // Stays -1 unless the tick names a view to release; 0 would not do, being a real view.
    int release = -1;
    // False means the timer does not belong to the event spots, so the event is passed on to
    // QWidget.
    if (!m_eventSpots->tick(event->timerId(), &release)) {
        QWidget::timerEvent(event);
        return;
    }
    // Outside the panel mutex: disconnecting takes the stream's locks.
    if (release >= 0)
        disconnectView(release);
}

// ---- layout sequence ----------------------------------------------------------------

// ---- events ---------------------------------------------------------------------------

void DispPanel::customEvent(QEvent *event)
{
    if (event->type() == O2Event::registeredType()) {
        // The type number alone does not prove the class, so the cast is checked, and other events
        // of this type go on to the base.
        if (auto *drop = dynamic_cast<O2VideoDropEvent *>(event)) {
            qCDebug(lcPanels) << "VideoDrop" << this << "eventFilter";
            // The event carries global coordinates, which is what viewAt expects; the view is
            // looked up on the receiving panel.
            const int view = viewAt(QPoint(drop->x(), drop->y()));
            dropChannel(view, drop->deviceKey());
            return;
        }
    }
    QWidget::customEvent(event);
}

bool DispPanel::eventFilter(QObject *watched, QEvent *event)
{
    // initUI and beginBuild install the panel as a filter on itself, so it sees its own events
    // here first. It just watches: the base returns false, so even key presses go on to their
    // normal handling.
    if (watched == this) {
        switch (event->type()) {
        case QEvent::KeyPress:
            qCDebug(lcPanels, "Ate key press %d", static_cast<QKeyEvent *>(event)->key());
            break;
        case QEvent::Show:
            qCDebug(lcPanels) << "Disp Show" << m_panelKind;
            // The side panel is shared by the tabs, so its sections are set again whenever another
            // tab comes to the front.
            updateSidePanelSections();
            break;
        case QEvent::Hide:
            qCDebug(lcPanels) << "Disp Hide" << m_panelKind;
            break;
        default:
            if (event->type() == O2Event::registeredType())
                qCDebug(lcPanels) << "VideoDrop" << this << "eventFilter";
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void DispPanel::linkDeviceTreeSignals(bool link)
{
    UI::QVkSidePanel *side = frameCallback() ? frameCallback()->getSidePanel() : nullptr;
    IPanelShell *shell = panelShell();
    if (!side || !shell)
        return;
    const SidePanelTrees trees = shell->sidePanelTrees(side);
    // Generic because the two trees are different classes; the type is deduced so that one body
    // can name the signals of either. A missing tree is skipped.
    const auto follow = [this, link](auto *tree) {
        using Tree = std::remove_pointer_t<decltype(tree)>;
        if (!tree)
            return;
        if (link) {
            // Linking twice is harmless, since a unique connection is made once. The else branch
            // has to name the same pairs, or links would stay behind.
            connect(tree, &Tree::signalDeviceItemConnect, this, &DispPanel::signalNeedConnectDevices,
                    Qt::UniqueConnection);
            connect(tree, &Tree::signalDeviceItemDisconnect, this, &DispPanel::signalNeedDisconnectDevices,
                    Qt::UniqueConnection);
        } else {
            disconnect(tree, &Tree::signalDeviceItemConnect, this, &DispPanel::signalNeedConnectDevices);
            disconnect(tree, &Tree::signalDeviceItemDisconnect, this, &DispPanel::signalNeedDisconnectDevices);
        }
    };
    follow(trees.devices);
    follow(trees.groups);
}

QPixmap DispPanel::containerPicture() const
{
    QWidget *area = surfaceContainer();
    CDizezarUda *surface = GetDisplay();
    if (!area || !surface)
        return QPixmap();
    const QPoint topLeft = area->mapToGlobal(QPoint(0, 0));
    // A ratio of 0 or less counts as 1, which keeps the division below valid.
    const qreal ratio = surface->GetDevicePixelRatio() > 0 ? surface->GetDevicePixelRatio() : 1.0;
    // The size is divided by the surface's ratio: a width of 1920 at 1.5 becomes 1280. The corner
    // is left as mapToGlobal gives it.
    const QRect global(topLeft, QSize(int(area->width() / ratio), int(area->height() / ratio)));
    QScreen *screen = QGuiApplication::screenAt(QRect(topLeft, area->size()).center());
    // The screen is looked up by the area's centre, which may lie off every screen when the window
    // is partly outside; the widget's own screen then serves.
    if (!screen)
        screen = area->screen();
    if (!screen)
        return QPixmap();
    // grabScreen gets a rectangle relative to the screen. On a screen that starts at x 1920, an
    // area at global x 2000 is taken from x 80.
    return seams::grabScreen(screen, global.translated(-screen->geometry().topLeft()));
}

} // namespace ORVALITEV2
