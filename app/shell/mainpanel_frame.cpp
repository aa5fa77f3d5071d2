// The main panel's frame: title bar, tab widget and side panel in their
// splitter, the window modes of panels with a window of their own, and the
// hand-over of tabs to the main window.
#include "mainpanel.h"
#include "windowmodes.h"

#include "ovviewer.h"
#include "sidepanel.h"
#include "tabbar.h"
#include "titlebarex.h"

#include <config/clientinfo.h>
#include <config/globalconfig.h>
#include <dizezaruda/dizezaruda.h>
#include <panels/disppanel.h>
#include <skin/skinentry.h>
#include <skin/skinids.h>
#include <widgets/framelesshelper.h>
#include <widgets/widgetfactory.h>

#include <QApplication>
#include <QCursor>
#include <QDebug>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QScreen>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <shell/shelllog.h>

namespace ORVALITEV2 {

namespace {
// Builds the panel's window from its parts and steers it afterwards. One class serves an embedded
// panel, a popup with a window of its own and a multi view, told apart by m_popup and m_multiView,
// which nearly every step here consults. Popups change their window through setWindowMode(), while
// embedded panels pass full screen requests to m_container. Tabs leave through the attach slots,
// which also ask for the panel's end once no tab is left. m_windowMode, m_previousMode and
// m_splitterSizes carry the state from one call to the next.
constexpr int kPopupTitleFlags = 12;
constexpr int kMultiViewTitleFlags = 4;

} // namespace

// Fails before any widget is made if there is no container or skin. The order of the steps
// matters: createTabWidget() connects to m_titleBar when there is one, and createCentreArea()
// places m_tabWidget and m_sidePanel, so these must exist by then.
bool MainPanel::initialize(DispPanel *panel)
{
    GUI_SKIN::CSkinEntry *skin = m_container ? m_container->skin() : nullptr;
    if (!skin)
        return false;
    setAttribute(Qt::WA_TranslucentBackground, false);
    setWindowFlags(Qt::FramelessWindowHint | (m_popup ? Qt::Window : Qt::Widget));
    setupFramelessHelper();
    setAcceptDrops(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // A null colour leaves the palette and the fill setting as they are.
    if (const QColor *background = skin->get_define_color(GUI_SKIN::kColorPanel)) {
        setBackgroundColor(*background);
        QPalette pal = palette();
        pal.setBrush(QPalette::All, backgroundRole(), *background);
        setPalette(pal);
        setAutoFillBackground(true);
    }
    if ((m_popup || m_multiView) && !createTitleBar())
        return false;
    if (!createTabWidget(panel) || !createSidePanel())
        return false;

    m_mainLayout = new QVBoxLayout;
    m_mainLayout->setObjectName(QStringLiteral("main_layout"));
    m_mainLayout->setSpacing(0);
    // The margins run left, top, right, bottom: a popup gets one pixel all round, an embedded
    // panel none at the top, and a multi view none at all.
    if (m_multiView)
        m_mainLayout->setContentsMargins(0, 0, 0, 0);
    else
        m_mainLayout->setContentsMargins(1, m_popup ? 1 : 0, 1, 1);
    m_mainLayout->setAlignment(Qt::AlignTop);
    if (m_titleBar) {
        m_mainLayout->addWidget(m_titleBar);
        const QColor *line = skin->get_define_color(GUI_SKIN::kColorLine);
        m_mainLayout->addWidget(createHLine(line ? *line : QColor(), 1));
    }
    if (createCentreArea()) {
        m_mainLayout->addWidget(m_centreArea);
        setLayout(m_mainLayout);
    }

    if (m_popup || m_multiView) {
        resize(skin->get_coordinate_size(GUI_SKIN::kSizeWindowWidth),
               skin->get_coordinate_size(GUI_SKIN::kSizeWindowHeight));
        setMinimumSize(kMinimumWidth, kMinimumHeight);
        // screenAt() gives null when the cursor lies on no screen, hence the fallback to the
        // primary one.
        QScreen *screen = QGuiApplication::screenAt(QCursor::pos());
        if (!screen)
            screen = QGuiApplication::primaryScreen();
        const QRect area = screen ? screen->geometry() : QRect();
        // On a 1920x1080 screen whose left edge is at 1920, a 1280x720 window goes to x = 1920 +
        // 640 / 2 = 2240 and y = 360 / 2 = 180.
        move(area.left() + (area.width() - width()) / 2, area.top() + (area.height() - height()) / 2);
    } else {
        // Only a panel that is neither popup nor multi view watches for idle time. The null check
        // keeps a repeated call from adding a second timer; start() then just restarts the one
        // there is.
        if (!m_idleTimer) {
            m_idleTimer = new QTimer(this);
            connect(m_idleTimer, &QTimer::timeout, this, &MainPanel::slotAutoLockLogout);
        }
        m_idleTimer->start(kIdleCheckMs);
    }
    return true;
}

// Both members must be set before initialize() runs, because it reads them for the title bar, its
// flags and the margins.
bool MainPanel::initializeMultiView(DispPanel *panel, bool fullTitleBar, bool showSide)
{
    m_multiView = true;
    m_multiViewTitleFlags = fullTitleBar ? kPopupTitleFlags : kMultiViewTitleFlags;
    if (!initialize(panel))
        return false;
    // The side pane can be hidden only now, since m_sideHost is made within initialize(), by
    // createCentreArea().
    if (!showSide && m_sideHost)
        m_sideHost->hide();
    return true;
}

void MainPanel::setupFramelessHelper()
{
    if (!m_popup || !m_container || !m_container->framelessHelper())
        return;
    m_container->framelessHelper()->manageForResize(this);
}

bool MainPanel::createTitleBar()
{
    m_titleBar = new TitlebarEx(this, m_container, m_multiView ? m_multiViewTitleFlags : kPopupTitleFlags);
    connect(m_titleBar, &UI::Titlebar::movePosition, this, &MainPanel::moveWindow);
    // A multi view goes without this signal, so slotDockEvent() does not change its opacity from
    // the title bar.
    if (!m_multiView)
        connect(m_titleBar, &TitlebarEx::dockEvent, this, &MainPanel::slotDockEvent);
    connect(m_titleBar, &UI::Titlebar::filpMenu, this, &MainPanel::slotToggleSideVisible);
    m_titleBar->setBorderless(true);
    m_titleBar->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The new bar is told the current mode here, since later updates come only with a change of
    // mode.
    m_titleBar->setMaximizeState(m_windowMode);
    return true;
}

// A popup starts with the panel handed in, or empty if there is none; any other panel opens with a
// live request tab and ignores the argument.
bool MainPanel::createTabWidget(DispPanel *panel)
{
    m_tabWidget = new TabWidget(this, m_container, this, !m_popup);
    m_tabWidget->setMainPanel(this);
    m_tabWidget->setDocumentMode(true);
    m_tabWidget->setAttribute(Qt::WA_NoSystemBackground);
    m_tabWidget->setWindowFlags(Qt::FramelessWindowHint);
    // Queued, so that the tabs are detached from the event loop and not while the title bar is
    // still handling the drop.
    if (!m_multiView && m_titleBar)
        connect(m_titleBar, &TitlebarEx::customDropEvent, m_tabWidget,
                &TabWidget::slotTabDetachAllRequested, Qt::QueuedConnection);
    // Connected before the first panel goes in, so that a name signalled during the insertion
    // still reaches the title.
    connect(m_tabWidget, &TabWidget::signalFirstTabName, this, &MainPanel::slotFirstTabName);
    if (m_popup && panel) {
        // With a single panel the title bar names it and the tab bar is not needed. If the
        // insertion fails, both stay as they were.
        if (m_tabWidget->insertDispPanel(panel)) {
            m_tabWidget->setTabBarHidden(true);
            setTitle(panel->getPanelName());
        }
    } else if (!m_popup) {
        m_tabWidget->addDispPanel(TabWidget::KindLiveRequest);
    }
    connect(m_tabWidget, &TabWidget::tabAttachRequested, this, &MainPanel::slotTabAttachRequested);
    connect(m_tabWidget, &TabWidget::tabAttachAllRequested, this,
            &MainPanel::slotTabAttachAllRequested);
    return true;
}

// May be called repeatedly: getSidePanel() relies on it to make the panel on demand. During
// initialize() m_sideHost is still null, so createCentreArea() gives the panel its real parent
// afterwards.
bool MainPanel::createSidePanel()
{
    if (m_sidePanel)
        return true;
    m_sidePanel = new UI::QVkSidePanel(m_sideHost, m_container, QStringLiteral("Sidepanel"), this);
    GUI_SKIN::CSkinEntry *skin = m_container ? m_container->skin() : nullptr;
    if (skin)
        m_sidePanel->setMinimumWidth(skin->get_coordinate_size(GUI_SKIN::kSizeSidePanelWidth));
    m_sidePanel->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    connect(this, &MainPanel::signalDeviceRename, this, &MainPanel::slotDeviceRename,
            Qt::UniqueConnection);
    return true;
}

bool MainPanel::createCentreArea()
{
    GUI_SKIN::CSkinEntry *skin = m_container ? m_container->skin() : nullptr;
    const int sideWidth = skin ? skin->get_coordinate_size(GUI_SKIN::kSizeSidePanelWidth) : 0;
    m_centreArea = new QWidget(this);
    m_centreArea->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_centreLayout = new QHBoxLayout(m_centreArea);
    m_centreLayout->setSpacing(0);
    m_centreLayout->setContentsMargins(0, 0, 0, 0);
    m_splitter = new QSplitter(Qt::Horizontal, m_centreArea);
    m_splitter->setContentsMargins(0, 0, 0, 0);
    m_splitter->setHandleWidth(1);
    m_centreLayout->addWidget(m_splitter);
    // slotSplitterMoved() runs from the event loop, so it reads the sizes after the splitter has
    // finished the move.
    connect(m_splitter, &QSplitter::splitterMoved, this, &MainPanel::slotSplitterMoved,
            Qt::QueuedConnection);

    // A widget made with the splitter as its parent becomes one of its panes at once; orderPanes()
    // settles the sequence later.
    m_sideHost = new QWidget(m_splitter);
    m_sideHost->setObjectName(QStringLiteral("sideHost"));
    m_sideHost->setMinimumWidth(sideWidth);
    m_sideHost->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    m_sideHostLayout = new QVBoxLayout(m_sideHost);
    m_sideHostLayout->setSpacing(0);
    m_sideHostLayout->setContentsMargins(0, 0, 0, 0);
    if (m_sidePanel) {
        // The side panel was made before its host existed, so it moves under the host here.
        m_sidePanel->setParent(m_sideHost);
        m_sideHostLayout->addWidget(m_sidePanel);
    }

    m_tabHost = new QWidget(m_splitter);
    m_tabHost->setObjectName(QStringLiteral("tabHost"));
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The side host has no stretch of its own, so extra width goes to the tabs when the window
    // grows.
    policy.setHorizontalStretch(3);
    m_tabHost->setSizePolicy(policy);
    m_tabHostLayout = new QVBoxLayout(m_tabHost);
    m_tabHostLayout->setSpacing(0);
    m_tabHostLayout->setContentsMargins(0, 0, 0, 0);
    m_tabHostLayout->addWidget(m_tabWidget);

    orderPanes();
    // With this as the context object, the connection ends together with the panel. A changed
    // preference thus swaps the panes at run time.
    connect(QGlobalConfig::instance(), &QGlobalConfig::signalPreferenceChange, this,
            [this] { orderPanes(); });
    return true;
}

// Both panes are added again in the wanted sequence, whatever it was before. With side and tabs
// held and a position other than 0, adding the tabs leaves side, tabs; adding the side then gives
// tabs, side.
void MainPanel::orderPanes()
{
    if (!m_splitter)
        return;
    // Adding a pane the splitter holds moves it to the end.
    if (QGlobalConfig::instance()->m_preference.side_panel_pos == 0) {
        m_splitter->addWidget(m_sideHost);
        m_splitter->addWidget(m_tabHost);
    } else {
        m_splitter->addWidget(m_tabHost);
        m_splitter->addWidget(m_sideHost);
    }
}

UI::QVkSidePanel *MainPanel::getSidePanel()
{
    createSidePanel();
    return m_sidePanel;
}

int MainPanel::countDisplaysOfKind(int kind) const
{
    return m_tabWidget ? m_tabWidget->countDispPanels(kind, true) : 0;
}

void MainPanel::setFullScreenParts(bool on)
{
    if (on) {
        if (m_titleBar)
            m_titleBar->hide();
        if (m_sidePanel)
            m_sidePanel->hide();
        m_sideShown = false;
        if (m_sideHost)
            m_sideHost->hide();
    } else {
        if (m_titleBar)
            m_titleBar->show();
        // A multi view gets only its title bar back, so a side pane that initializeMultiView() hid
        // stays hidden.
        if (!m_multiView) {
            if (m_sidePanel)
                m_sidePanel->show();
            m_sideShown = true;
            if (m_sideHost)
                m_sideHost->show();
        }
    }
    if (m_tabWidget)
        m_tabWidget->setFullScreenMode(on);
}

void MainPanel::showFullScreenParts()
{
    setFullScreenParts(false);
}

// The wish is recorded for a multi view too, but its side pane is not touched.
void MainPanel::setSideMenuShown(bool shown)
{
    m_sideShown = shown;
    if (m_sideHost && !m_multiView)
        m_sideHost->setVisible(shown);
}

void MainPanel::setTabBarHidden(bool hidden)
{
    if (m_tabWidget)
        m_tabWidget->setTabBarHidden(hidden);
}

// Without a title bar the window title stays unchanged as well. An empty title empties the bar,
// while the window falls back to the application name.
void MainPanel::setTitle(const QString &title)
{
    if (!m_titleBar)
        return;
    m_titleBar->setTitle(title);
    setWindowTitle(title.isEmpty() ? QGlobalConfig::instance()->getClientInfo()->app_name : title);
}

// All rectangles are in global coordinates, as QCursor::pos() is. Without a tab widget the answer
// is false, without a tab bar it is true.
bool MainPanel::isCursorOutsideTabBar() const
{
    if (!m_tabWidget)
        return false;
    TabBar *bar = m_tabWidget->displayTabBar();
    if (!bar)
        return true;
    QRect rect;
    // In a popup whose tab bar is hidden, the title bar stands in for it.
    if (m_popup && bar->isHidden() && m_titleBar)
        rect = QRect(m_titleBar->mapToGlobal(QPoint(0, 0)), m_titleBar->size());
    else
        rect = QRect(bar->mapToGlobal(QPoint(0, 0)), bar->size());
    return !rect.contains(QCursor::pos());
}

// Differs from isCursorOutsideTabBar() in when a popup's title bar takes over: if there are no
// tabs, if the tab bar has no valid geometry, or if the caller asks for it. A tab bar that is
// merely hidden is not enough.
bool MainPanel::isCursorOutsideDropArea(bool useTitleBar) const
{
    if (!m_tabWidget)
        return false;
    TabBar *bar = m_tabWidget->displayTabBar();
    if (!bar)
        return true;
    QRect rect(bar->mapToGlobal(QPoint(0, 0)), bar->size());
    if (m_popup) {
        qCDebug(lcShell, "error : tab count %d", m_tabWidget->count());
        if (m_titleBar && (m_tabWidget->count() == 0 || !bar->geometry().isValid() || useTitleBar))
            rect = QRect(m_titleBar->mapToGlobal(QPoint(0, 0)), m_titleBar->size());
    }
    return !rect.contains(QCursor::pos());
}

void MainPanel::requestFullScreen(bool on)
{
    if (!m_popup) {
        // The flag travels as the pointer's value, 1 for on and null for off, so the receiver must
        // not dereference it.
        if (m_container)
            m_container->containerCallback(3, 0, reinterpret_cast<void *>(qintptr(on)), 0);
        return;
    }
    if (!on) {
        setWindowMode(4);
        return;
    }
    // The geometry is kept before the parts are hidden and the state changes, while the window
    // still has its earlier shape.
    keepNormalGeometry(this, m_previousMode, m_normalGeometry);
    setFullScreenParts(true);
    setWindowState(Qt::WindowFullScreen | Qt::WindowActive);
    if (m_titleBar)
        m_titleBar->setMaximizeState(3);
    m_windowMode = 3;
}

QRect MainPanel::screenAvailableGeometry() const
{
    QScreen *s = screen();
    if (!s)
        s = QGuiApplication::primaryScreen();
    return s ? s->availableGeometry() : QRect();
}

// An invalid stored rectangle leaves the window where it is. The size has to be set first, because
// the centring depends on it; the stored position is therefore not the final one.
void MainPanel::applyNormalGeometry()
{
    if (!isValidRect(m_normalGeometry))
        return;
    setGeometry(m_normalGeometry);
    centreIn(this, screenAvailableGeometry());
}

// Flags 0 to 3 are normal, minimised, maximised and full screen. Flag 4 is a request to leave full
// screen, and the mode that follows from it is whatever leaveFullScreen() returns. An unknown flag
// keeps the current mode and only reports it to the title bar again.
void MainPanel::setWindowMode(int flag)
{
    int mode = flag;
    switch (flag) {
    case 0:
        // The hidden parts return only if the window really is full screen, so a side pane the
        // user has closed is not reopened by a plain restore.
        if (windowState() & Qt::WindowFullScreen)
            showFullScreenParts();
        // setWindowState() replaces the whole set of states, which clears minimised, maximised and
        // full screen in one go.
        setWindowState(Qt::WindowActive);
        applyNormalGeometry();
        m_previousMode = 0;
        break;
    case 1:
        keepNormalGeometry(this, m_previousMode, m_normalGeometry);
        setWindowState(Qt::WindowMinimized | Qt::WindowActive);
        break;
    case 2:
        maximiseTo(this, screenAvailableGeometry(), m_previousMode, m_normalGeometry,
                   m_availableGeometry);
        break;
    case 3:
        keepNormalGeometry(this, m_previousMode, m_normalGeometry);
        setFullScreenParts(true);
        setWindowState(Qt::WindowFullScreen | Qt::WindowActive);
        break;
    case 4:
        showFullScreenParts();
        mode = leaveFullScreen(this, m_previousMode, m_availableGeometry, m_normalGeometry);
        m_previousMode = quint8(mode);
        break;
    default:
        mode = m_windowMode;
        break;
    }
    if (m_titleBar)
        m_titleBar->setMaximizeState(mode);
    m_windowMode = quint8(mode);
}

void MainPanel::moveWindow(QPoint pt)
{
    TitlebarEx::dragWindow(this, m_titleBar, m_windowMode, pt, [this] { setWindowMode(0); });
}

// Half opacity marks the window while docking is on; switching it off makes the window opaque
// again.
void MainPanel::slotDockEvent(bool bEnable)
{
    m_opacity = bEnable ? 0.5 : 1.0;
    setWindowOpacity(m_opacity);
}

// Only announces the wish to close, with the panel's id; the panel is not destroyed here.
void MainPanel::closeWindow()
{
    emit signalTerminatePannel(m_uid);
}

void MainPanel::slotFirstTabName(QString strTitle)
{
    setTitle(strTitle);
}

// The sizes are remembered for slotToggleSideVisible(), which has to recognise a side pane dragged
// down to nothing.
void MainPanel::slotSplitterMoved(int, int)
{
    if (m_splitter)
        m_splitterSizes = m_splitter->sizes();
}

void MainPanel::terminateFromUser(quint16)
{
    // Deletion waits for the event loop, so a caller further up the stack can still return through
    // this object.
    deleteLater();
}

void MainPanel::slotTabAttachRequested(int, DispPanel *p)
{
    if (!m_container || !p)
        return;
    m_container->containerCallback(0, 0, p, 0);
    // Counted after the callback, so that a panel left without tabs by the hand-over asks to be
    // ended.
    if (m_tabWidget && m_tabWidget->count() == 0)
        emit signalTerminatePannel(m_uid);
}

void MainPanel::slotTabAttachAllRequested(DispList pList)
{
    if (!m_container || pList.isEmpty())
        return;
    // A second argument of 1 goes with a list, 0 with a single panel. The list is this slot's own
    // copy, so its address is valid only until the callback returns.
    m_container->containerCallback(0, 1, &pList, 0);
    if (m_tabWidget && m_tabWidget->count() == 0)
        emit signalTerminatePannel(m_uid);
}

// A side pane can be out of sight in two ways: hidden, or visible but dragged to width 0. The
// second case gets its width back, since hiding it would change nothing the user sees.
void MainPanel::slotToggleSideVisible()
{
    if (!m_splitter || !m_sideHost || !m_tabHost)
        return;
    if (m_splitterSizes.isEmpty())
        m_splitterSizes = m_splitter->sizes();
    int total = 0;
    for (int size : qAsConst(m_splitterSizes))
        total += size;
    const int sideIndex = m_splitter->indexOf(m_sideHost);
    const int tabIndex = m_splitter->indexOf(m_tabHost);
    if (m_sideHost->isVisible() && sideIndex >= 0 && sideIndex < m_splitterSizes.size()
        && m_splitterSizes[sideIndex] == 0) {
        GUI_SKIN::CSkinEntry *skin = m_container ? m_container->skin() : nullptr;
        const int width = skin ? skin->get_coordinate_size(GUI_SKIN::kSizeSidePanelWidth) : 0;
        QList<int> sizes = m_splitterSizes;
        sizes[sideIndex] = width;
        // The total is preserved: with sizes 0 and 1000 and a skin width of 250, the panes become
        // 250 and 750.
        sizes[tabIndex] = total - width;
        m_splitter->setSizes(sizes);
        // Stored by hand, because setSizes() does not emit splitterMoved; otherwise the next
        // toggle would still find width 0.
        m_splitterSizes = sizes;
        return;
    }
    m_sideShown = !m_sideHost->isVisible();
    m_sideHost->setVisible(m_sideShown);
}

void MainPanel::slotScreenLockChange(bool bLock)
{
    if (m_titleBar)
        m_titleBar->setLock(bLock);
    if (bLock)
        lockPanel();
    else
        slotScreenUnLock();
}

void MainPanel::lockPanel() { setPanelLocked(true); }

void MainPanel::unlockPanel() { setPanelLocked(false); }

// A popup locks only its centre and keeps the title bar enabled, so the bar can still be used. An
// embedded panel is disabled as a whole.
void MainPanel::setPanelLocked(bool locked)
{
    if (m_popup) {
        if (m_centreArea)
            m_centreArea->setEnabled(!locked);
        if (m_titleBar) {
            m_titleBar->setEnabled(true);
            m_titleBar->setLock(locked);
        }
    } else {
        setEnabled(!locked);
    }
    if (m_tabWidget) {
        for (DispPanel *panel : m_tabWidget->getDispPanelList())
            if (CDizezarUda *surface = panel->GetDisplay(); surface && surface->IsCreated())
                surface->SetLock(locked ? 1 : 0);
    }
}

// Walks the panels of all main panels, so one signal is enough to update captions everywhere. With
// a device given, only views showing that device change; with a null one, every view's caption is
// looked up again by its key.
void MainPanel::slotDeviceRename(TySpDeviceInfo spDeviceInfo)
{
    if (!Ovviewer::hasInstance())
        return;
    QGlobalConfig *hub = QGlobalConfig::instance();
    for (MainPanel *main : Ovviewer::instance()->getMainPanels()) {
        if (!main || !main->tabWidget())
            continue;
        for (DispPanel *panel : main->tabWidget()->getDispPanelList()) {
            const int kind = panel->getPanelKind();
            // Kinds -2, 0 to 6, 16 and 17 go on; kind 7, for example, is skipped.
            if (!(kind == -2 || (kind >= 0 && kind <= 6) || kind == 16 || kind == 17))
                continue;
            for (int view = 0; view < DispPanel::kViewCount; ++view) {
                const QString key = panel->getViewDeviceKey(view);
                if (key.isEmpty())
                    continue;
                if (spDeviceInfo) {
                    if (spDeviceInfo->GetUuid() == key)
                        panel->setViewCaption(view, spDeviceInfo->GetDeviceName(true));
                } else if (const TySpDeviceInfo device = hub->getDeviceInfo(key)) {
                    // A key the configuration no longer knows keeps its old caption.
                    panel->setViewCaption(view, device->GetDeviceName(true));
                }
            }
        }
    }
}

// The close event is swallowed and turned into signalTerminatePannel, so the window stays until
// the panel is actually ended.
bool MainPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == this && event->type() == QEvent::Close) {
        closeWindow();
        event->ignore();
        return true;
    }
    return UI::PixmapWidget::eventFilter(watched, event);
}

void MainPanel::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        if (m_popup)
            setWindowMode(4);
        else if (m_container)
            m_container->containerCallback(3, 0, nullptr, 0);
    }
    UI::PixmapWidget::keyPressEvent(event);
}

void MainPanel::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::WindowStateChange && m_tabWidget) {
        const Qt::WindowStates old = static_cast<QWindowStateChangeEvent *>(event)->oldState();
        const Qt::WindowStates now = windowState();
        qCDebug(lcShell) << "MainPanel window state" << now;
        if (now != Qt::WindowNoState && now != old) {
            const bool minimised = now & Qt::WindowMinimized;
            for (DispPanel *panel : m_tabWidget->getDispPanelList()) {
                if (minimised)
                    panel->hideActions();
                else
                    panel->showActions();
            }
        }
    }
    UI::PixmapWidget::changeEvent(event);
}

QList<IFavoriteDisplayPanel *> MainPanel::displayPanels() const
{
    QList<IFavoriteDisplayPanel *> list;
    if (m_tabWidget) {
        for (DispPanel *panel : m_tabWidget->getDispPanelList())
            list << panel;
    }
    return list;
}

IFavoriteDisplayPanel *MainPanel::currentDisplayPanel() const
{
    return m_tabWidget ? m_tabWidget->currentDispPanel() : nullptr;
}

void MainPanel::removeAllTabs()
{
    if (m_tabWidget)
        m_tabWidget->closeAllDispPanels();
}

IFavoriteDisplayPanel *MainPanel::addDisplayTab(int panelKind)
{
    if (!m_tabWidget)
        return nullptr;
    DispPanel *panel = m_tabWidget->addDispPanel(panelKind);
    // A popup's first tab is treated as in createTabWidget(): no tab bar, and the title names the
    // panel. From the second tab on, this step is skipped.
    if (panel && m_popup && m_tabWidget->count() == 1) {
        m_tabWidget->setTabBarHidden(true);
        setTitle(panel->getPanelName());
    }
    return panel;
}

void MainPanel::selectTabOfKind(int panelKind)
{
    if (!m_tabWidget)
        return;
    // A negative index means no tab of that kind is open, and the current tab stays.
    const int index = m_tabWidget->indexOfKind(panelKind);
    if (index >= 0)
        m_tabWidget->setCurrentIndex(index);
}

} // namespace ORVALITEV2
