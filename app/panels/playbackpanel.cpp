/*
 * Builds the playback tab and keeps its geometry, user rights, full-view keys and sound button in
 * step with the rest of the program. Construction makes the timer and the view menu, then the
 * control manager, the control strip and the splitter, and last the display surface, whose
 * container is moved into the video area. A click on a strip button runs through one signal mapper
 * to slotClickMenuButtons as an id. Size changes of the panel or the control area end in
 * updateLayoutGeometry, which divides the height between video and controls. Teardown runs under
 * m_closing, which stops that geometry work while widgets disappear.
 */
#include "playbackpanel.h"

#include "mainframecallback.h"
#include "panelrights.h"
#include "panelshell.h"
#include "surfacewiring.h"
#include "volumepopups.h"

#include <config/globalconfig.h>
#include <config/rights.h>
#include <dialogs/micspeakerdialog.h>
#include <dizezaruda/dizezaruda.h>
#include <dizezaruda/dizezarudawindow.h>
#include <media/pbmanage.h>
#include <playback/playbackctrlwidget.h>
#include <playback/vktcustomslider.h>
#include <playback/vktplaybackctrlmanager.h>
#include <session/pdimanage.h>
#include <skin/skinentry.h>
#include <skin/skinids.h>
#include <trees/vkdevicetreeview.h>
#include <trees/vkgrouptreeview.h>
#include <widgets/ivorabutton.h>
#include <widgets/ivoracheckbox.h>
#include <widgets/ivorapagenavi.h>
#include <widgets/panelseams.h>
#include <widgets/pixmapwidget.h>
#include <widgets/skinholder.h>
#include <widgets/skinlook.h>
#include <widgets/topcolumn.h>
#include <widgets/vkmenu.h>
#include <widgets/widgetfactory.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QSignalMapper>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>
#include <panels/panelslog.h>

namespace ORVALITEV2 {

namespace {

// Gives the panel's colour lookups one shared default, so the strip, the lines and both areas are
// treated alike.
QColor skinColor(GUI_SKIN::CSkinEntry *skin, quint16 id)
{
    return UI::defineColor(skin, id, QColor(12, 23, 34));
}

} // namespace

// The order matters: buildPanel uses the view menu and connects the fisheye timer, so both exist
// before initUI, and the rights come last because they act on the buttons and the surface that
// initUI makes. Called from here, the virtual initUI and applyUserRights resolve to this class's
// versions.
PlaybackPanel::PlaybackPanel(QGlobalConfig *hub, QWidget *parent, UI::CSkinHolder *skinContext,
                             MainFrame_callback *frameCallback, int tabIndex)
    : DispPanel(hub, parent, skinContext, frameCallback, tabIndex)
{
    setObjectName(QStringLiteral("PlaybackPanel"));
    // The timer gets no parent, so the destructor deletes it by hand.
    m_fisheyeTimer = new QTimer;
    m_viewMenu = std::make_unique<ViewMenuController>(this, this);
    initUI();
    applyUserRights();
}

PlaybackPanel::~PlaybackPanel()
{
    // Set before anything is torn down: the resize slots and updateLayoutGeometry return at once
    // when they see it, so they do not touch areas that are being deleted.
    m_closing = true;
    if (customLayouts())
        customLayouts()->slotActCancelLayout();
    // The views are released while the manager and the surface both still exist; the bookmark and
    // thumbnail state is cleared after that, just before the manager's widgets go.
    closeAllCameras();
    if (m_ctrlManager) {
        m_ctrlManager->clearBookmarkItems();
        m_ctrlManager->resetThumbnailState();
    }
    delete m_speakerPopup;
    m_speakerPopup = nullptr;
    // The base deletes the surface's container: it leaves the video area
    // first. The control area's widgets draw from the manager: they go
    // before it.
    if (QWidget *container = surfaceContainer())
        container->setParent(this);
    // The splitter is the parent of the video and control areas, so this one delete also takes the
    // strip, its buttons, the page navigator and the control widget.
    delete m_splitter;
    m_splitter = nullptr;
    delete m_stepMenu;
    m_stepMenu = nullptr;
    delete m_ctrlManager;
    m_ctrlManager = nullptr;
    delete m_fisheyeTimer;
    qCDebug(lcPanels) << "destory pb panel!!!";
}

// ---------------------------------------------------------------- building

void PlaybackPanel::initUI()
{
    buildPanel();
}

// Builds the widgets once: m_built is set on the last step, and a call after that returns true
// without doing anything. The steps depend on each other, since the control widget needs the
// manager, the control area needs the finished strip, and the surface needs the video area.
bool PlaybackPanel::buildPanel()
{
    if (m_built)
        return true;
    delete m_ctrlManager;
    m_ctrlManager = new VKTPlayBackCtrlManager(hub());
    m_ctrlManager->setOwnerPanel(this);
    GUI_SKIN::CSkinEntry *skinEntry = skinContext() ? skinContext()->skin() : nullptr;
    m_ctrlManager->setSkin(skinEntry);
    // The timeline starts out on the last hour, in UTC seconds: with now at 1700003600 the range
    // is 1700000000 to 1700003600.
    const quint64 now = quint64(seams::now().toUTC().toSecsSinceEpoch());
    m_ctrlManager->setTimeRange(now - 3600, now);
    m_ctrlManager->pbManage()->SetContext(this);

    setAcceptDrops(true);
    installEventFilter(this);
    m_viewMenu->createActions();
    // Leaving full screen through the menu enables the strip's button again, as leaveFullView does
    // for the Escape key.
    connect(m_viewMenu->closeFullscreenAction(), &QAction::triggered, this, [this] {
        if (QWidget *full = button(kFullscreen))
            full->setEnabled(true);
    });
    if (!m_contextMenu)
        m_contextMenu = new QVkMenu(this);

    if (!skinEntry) {
        // No look to build: the surface alone, in the panel.
        DispPanel::initUI(false);
        return false;
    }
    // Must precede buildStrip, which reads skin() and uses it without a null check.
    setSkin(skinEntry);
    applyBackgroundColor();
    const QColor background = skinColor(skinEntry, GUI_SKIN::kColorPanel);

    m_videoArea = new UI::PixmapWidget(this);
    m_videoArea->setObjectName(QStringLiteral("playback panel"));
    m_videoArea->setBackgroundColor(background);
    m_videoArea->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_videoArea->setContentsMargins(0, 0, 0, 0);

    // A strip that cannot be made ends the build here, before the control area, the splitter and
    // the surface exist; the methods below therefore test these pointers before use.
    if (!buildStrip())
        return false;

    m_ctrlWidget = new PlayBackCtrlWidget(m_ctrlManager, skinEntry, this);
    connect(this, &PlaybackPanel::showExportStatus, m_ctrlWidget, &PlayBackCtrlWidget::showExportStatus);
    m_ctrlWidget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    m_ctrlArea = new UI::PixmapWidget(this);
    m_ctrlArea->setObjectName(QStringLiteral("playback controls"));
    m_ctrlArea->setBackgroundColor(background);
    auto *area = UI::topColumn(m_ctrlArea, 0, 0, 0, 0);
    area->addWidget(m_ctrlStrip);
    area->addWidget(createHLine(skinColor(skinEntry, GUI_SKIN::kColorLine), 1));
    auto *widgetRow = new QHBoxLayout;
    widgetRow->setContentsMargins(0, 0, 0, 0);
    widgetRow->addWidget(m_ctrlWidget);
    widgetRow->addSpacing(3);
    area->addLayout(widgetRow);
    // The control area also changes height when the user drags the splitter, so its resize signal,
    // and not just the panel's own resizeEvent, leads to a new geometry.
    connect(m_ctrlArea, &UI::PixmapWidget::signalResizeEvent, this, [this] { slotDisplayWidgetSizeChange(); });
    connect(m_ctrlWidget, &PlayBackCtrlWidget::widgetHeightChange, this,
            &PlaybackPanel::slotPlaybackCtrlWidgetSizeChange);

    m_splitter = new QSplitter(Qt::Vertical, this);
    m_splitter->setContentsMargins(0, 0, 0, 0);
    m_splitter->setHandleWidth(1);
    // Three panes in a fixed order: 0 is the video, 1 the one-pixel line, 2 the controls. Each
    // setSizes call in this class passes its heights in this order, and the collapsible flags
    // below use the same indexes.
    m_splitter->addWidget(m_videoArea);
    m_splitter->addWidget(createHLine(skinColor(skinEntry, GUI_SKIN::kColorLine), 1));
    m_splitter->addWidget(m_ctrlArea);
    m_splitter->setCollapsible(0, false);
    m_splitter->setCollapsible(2, false);
    // Queued, so that slotSplitterMoved sets the sizes after the splitter has finished handling
    // the drag, not from inside it.
    connect(m_splitter, &QSplitter::splitterMoved, this, &PlaybackPanel::slotSplitterMoved, Qt::QueuedConnection);

    // Made without a parent, because the panel can hold just one layout and the base's initUI has
    // yet to run; it is installed further down.
    m_mainLayout = new QVBoxLayout;
    m_mainLayout->setObjectName(QStringLiteral("Playback_layout"));
    m_mainLayout->setContentsMargins(0, 0, 1, 1);
    m_mainLayout->setSpacing(0);
    m_mainLayout->setAlignment(Qt::AlignTop);
    m_mainLayout->addWidget(m_splitter);

    // The base makes the surface (in playback mode) and its container; the
    // container then moves into the video area.
    setViewArea(m_videoArea);
    DispPanel::initUI(false);
    CDizezarUda *surface = GetDisplay();
    if (!isSurfaceCreated())
        qCWarning(lcPanels) << "Display Library Create : Fail\n";
    // QWidget refuses a second layout, so the one in place is deleted first. Deleting a layout
    // leaves its widgets alive, which keeps the surface's container for the move below.
    delete layout();
    setLayout(m_mainLayout);
    if (QWidget *container = surfaceContainer()) {
        // setParent hides a widget, hence the explicit show() after the move.
        container->setParent(m_videoArea);
        container->setAcceptDrops(true);
        container->show();
    }

    if (isSurfaceCreated()) {
        // Tooltips by the number of the control on a view; 7 and 8 are the microphone and audio
        // controls that applyUserRights shows or hides. QT_TR_NOOP merely marks the texts for
        // translation, and tr() in the loop translates them.
        static const std::array<std::pair<int, const char *>, 18> tips{{
            {7, QT_TR_NOOP("Mic")},
            {8, QT_TR_NOOP("Audio")},
            {9, QT_TR_NOOP("Snapshot")},
            {10, QT_TR_NOOP("Instant Playback")},
            {11, QT_TR_NOOP("Ptz")},
            {12, QT_TR_NOOP("Image Rotation")},
            {13, QT_TR_NOOP("Close Sequence Mode")},
            {14, QT_TR_NOOP("Digital Zoom")},
            {15, QT_TR_NOOP("Emergency Record")},
            {17, QT_TR_NOOP("Zoom In")},
            {18, QT_TR_NOOP("Zoom Out")},
            {19, QT_TR_NOOP("Iris Close")},
            {20, QT_TR_NOOP("Iris Open")},
            {21, QT_TR_NOOP("Focus Near")},
            {22, QT_TR_NOOP("Focus Far")},
            {23, QT_TR_NOOP("Smart Focus")},
            {24, QT_TR_NOOP("Auto Focus")},
            {25, QT_TR_NOOP("Manage")},
        }};
        for (const auto &tip : tips)
            surface->SetTooltip(tip.first, tr(tip.second));
        // The custom layouts are handed over before the current layout code is looked up and
        // applied.
        if (hub())
            surface->SetCustomLayout(hub()->layoutCatalogue());
        CLayoutItem item;
        if (surface->GetLayout(currentLayoutCode(), item))
            setCurrentLayoutItem(item);
        surface->SetViewLayout(currentLayoutCode());
        // One page holds as many channels as the layout has views, so the navigator has to learn
        // the count of the starting layout.
        if (m_pageNavi)
            m_pageNavi->setItemsPerPage(surface->GetViewCount(currentLayoutCode()));
        skinEntry->load_display_lib_images(surface);
        // The client's background picture is a file name inside the logo folder beside the
        // program. With no name set, or a file that does not load, SetBgImage is not called.
        const QString backgroundImage = hub() ? hub()->getClientInfo()->background_image : QString();
        if (!backgroundImage.isEmpty()) {
            QImage picture(QStringLiteral("%1/logo/%2").arg(QCoreApplication::applicationDirPath(), backgroundImage));
            if (!picture.isNull())
                surface->SetBgImage(picture);
        }
        wireSurface();
    }

    connect(m_fisheyeTimer, &QTimer::timeout, this, &PlaybackPanel::slotFisheyeCtrlTimer);
    connect(m_ctrlManager, &VKTPlayBackCtrlManager::signalDstControlShow, this, &PlaybackPanel::slotDstControlShow);
    // Queued, like the preference change below: the slot runs from the event loop after the sender
    // has returned, not in the middle of the sender's work.
    connect(m_ctrlManager, &VKTPlayBackCtrlManager::signalADUPLogin, this, &PlaybackPanel::slotADUPLogin,
            Qt::QueuedConnection);
    if (hub()) {
        connect(hub(), &QGlobalConfig::ChangeLogginStatus, this, &PlaybackPanel::slotChangeLoginStatus);
        connect(hub(), &QGlobalConfig::signalPreferenceChange, this, &PlaybackPanel::slotPreferenceChange,
                Qt::QueuedConnection);
    }
    m_built = true;
    return true;
}

// Makes a strip button and enters it in the two places that know it by id: the mapper, which turns
// its plain clicked() into clicked(id), and m_buttons, which button(id) reads. A click on Snapshot
// thus reaches slotClickMenuButtons as 1. The id indexes the array unchecked, so it must lie in 0
// to kButtonCount - 1. Returns null, with nothing entered, when the button cannot be created.
QWidget *PlaybackPanel::makeButton(int id, quint32 image, const QString &tip, int type, int width, int height)
{
    QIvoraButton *button = createButton(type, width, height, QString(), image, kImageButton, m_ctrlStrip);
    if (!button)
        return nullptr;
    if (!tip.isEmpty())
        button->setToolTip(tip, kTooltipMs);
    connect(button, &QPushButton::clicked, m_buttonMapper, qOverload<>(&QSignalMapper::map));
    m_buttonMapper->setMapping(button, id);
    m_buttons[size_t(id)] = button;
    return button;
}

// Fills the strip in three rows: sound, snapshot, export status and the DST choice on the left,
// the transport controls in the middle, the page navigator and the layout buttons on the right.
// Returns false as soon as a left button's picture, a button or the check box is not to be had,
// which makes buildPanel fail too.
bool PlaybackPanel::buildStrip()
{
    GUI_SKIN::CSkinEntry *skinEntry = skin();
    const int spacing = skinEntry->get_coordinate_size(GUI_SKIN::kSizeStripSpacing);
    // The mapper and the strip come before the first makeButton call, which connects to the one
    // and uses the other as parent.
    m_buttonMapper = new QSignalMapper(this);
    connect(m_buttonMapper, &QSignalMapper::mappedInt, this, &PlaybackPanel::clicked);
    connect(this, &PlaybackPanel::clicked, this, &PlaybackPanel::slotClickMenuButtons);

    m_ctrlStrip = new UI::PixmapWidget(this);
    m_ctrlStrip->setObjectName(QStringLiteral("playback controls"));
    m_ctrlStrip->setFixedHeight(skinEntry->get_coordinate_size(GUI_SKIN::kSizeBottomBar));
    m_ctrlStrip->setBackgroundColor(skinColor(skinEntry, GUI_SKIN::kColorPanel));
    m_stripLayout = new QHBoxLayout;
    m_stripLayout->setContentsMargins(spacing, 4, spacing, 0);
    m_stripLayout->setSpacing(0);

    struct Left {
        int id;
        quint32 image;
        const char *tip;
    };
    static const Left left[] = {
        {kSound, GUI_SKIN::kButtonSpeaker, QT_TR_NOOP("Sound")},
        {kSnapshot, GUI_SKIN::kButtonSnapshot, QT_TR_NOOP("Snapshot")},
        {kExportStatus, GUI_SKIN::kButtonExportStatus, QT_TR_NOOP("Export Status")},
    };
    auto *leftRow = new QHBoxLayout;
    leftRow->setSpacing(0);
    leftRow->setContentsMargins(0, 0, 0, 0);
    for (const Left &entry : left) {
        // The picture is looked up first, so a skin without it stops the build before the button
        // is made.
        if (!skinEntry->get_button_image(entry.image))
            return false;
        QWidget *b = makeButton(entry.id, entry.image, tr(entry.tip), 0, 36, 42);
        if (!b)
            return false;
        leftRow->addWidget(b, 1);
        leftRow->addSpacing(spacing);
    }
    m_dstCheck = createCheckBox(1, tr("USE DST"), GUI_SKIN::kColorBright, m_ctrlStrip);
    if (!m_dstCheck)
        return false;
    // Hidden from the start; the manager's signalDstControlShow drives slotDstControlShow.
    m_dstCheck->hide();
    leftRow->addWidget(m_dstCheck);
    leftRow->addStretch(1);

    auto *middle = new QHBoxLayout;
    middle->setSpacing(0);
    middle->setContentsMargins(0, 0, 0, 0);
    buildTransport(middle);

    auto *right = new QHBoxLayout;
    right->setSpacing(0);
    right->setContentsMargins(0, 0, 0, 0);
    // The left row ends with a stretch and this one begins with one, so the spare width falls on
    // both sides of the transport controls and the outer buttons stay at the edges.
    right->addStretch(1);
    m_pageNavi = new QIvoraPageNavi(m_ctrlStrip);
    connect(m_pageNavi, &QIvoraPageNavi::sigClickedPrevBtn, this, &PlaybackPanel::slotClickedPrevBtn);
    connect(m_pageNavi, &QIvoraPageNavi::sigClickedNextBtn, this, &PlaybackPanel::slotClickedNextBtn);
    connect(m_pageNavi, &QIvoraPageNavi::sigCurPageUpdate, this, &PlaybackPanel::slotUpdateCurrentPage);
    right->addWidget(m_pageNavi);
    static const Left rightButtons[] = {
        {kLayout, GUI_SKIN::kButtonLayout, QT_TR_NOOP("Layout")},
        {kFullscreen, GUI_SKIN::kButtonFullScreen, QT_TR_NOOP("Fullscreen")},
        {kDisconnectAll, GUI_SKIN::kButtonDisconnectAll, QT_TR_NOOP("Disconnect All")},
    };
    for (const Left &entry : rightButtons) {
        QWidget *b = makeButton(entry.id, entry.image, tr(entry.tip), 0, 36, 42);
        if (!b)
            return false;
        right->addSpacing(spacing);
        right->addWidget(b, 1);
    }

    m_stripLayout->addLayout(leftRow);
    m_stripLayout->addLayout(middle);
    m_stripLayout->addLayout(right);
    createStepMenu();
    m_ctrlStrip->setLayout(m_stripLayout);
    m_ctrlStrip->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    return true;
}

// Connects the panel to its own connect and disconnect requests, then to the surface's window. The
// first two links do not involve the window, so they are made even when there is none.
void PlaybackPanel::wireSurface()
{
    CDizezarUda *surface = GetDisplay();
    QDizezarUdaWindow *w = surface ? surface->GetSurface() : nullptr;
    // slotNeedConnectDevice has two overloads, one for recorders and cameras and one for a
    // favourite's views; qOverload picks the first, whose arguments match the signal.
    connect(this, &DispPanel::signalNeedConnectDevices, this,
            qOverload<QList<TySpDeviceGroupInfo>, QList<TySpDeviceInfo>, int>(&PlaybackPanel::slotNeedConnectDevice));
    connect(this, &DispPanel::signalNeedDisconnectDevices, this, &DispPanel::slotNeedDisconnectDevices);
    if (!w)
        return;
    connect(w, &QDizezarUdaWindow::signalChannelSelect, this, &PlaybackPanel::slotChangeSelectChannel,
            Qt::QueuedConnection);
    followSurfaceViews(w, this);
    m_viewMenu->followSurface(w);
    followSurfaceFisheye(w, this);
}

// ---------------------------------------------------------------- rights

void PlaybackPanel::applyUserRights()
{
    // Runs at construction and again at each login, since another user may have other rights. When
    // closeWithoutRight returns true, the buttons and views are left as they are.
    if (closeWithoutRight(this, Rights::kPlayback))
        return;
    QGlobalConfig *config = hub();
    // Without a configuration both count as off, so the sound button is disabled and the two view
    // controls are hidden.
    const bool audio = config && config->getAudioEnableState();
    const bool mic = config && config->getMicEnableState();
    if (QWidget *sound = button(kSound))
        sound->setEnabled(audio);
    if (isSurfaceCreated()) {
        // Covers all the views, bound or not, so a channel placed later finds its controls already
        // set.
        for (int view = 0; view < kViewCount; ++view) {
            GetDisplay()->ShowControlBtn(view, 8, audio);
            GetDisplay()->ShowControlBtn(view, 7, mic);
        }
    }
}

// A login applies the rights afresh; a logout releases every view and closes the playback.
void PlaybackPanel::slotChangeLoginStatus(bool bLogin)
{
    if (bLogin)
        applyUserRights();
    else
        closeAllCameras();
}

void PlaybackPanel::slotPreferenceChange()
{
    DispPanel::slotPreferenceChange();
    const bool audio = hub() && hub()->getAudioEnableState();
    if (QWidget *sound = button(kSound))
        sound->setEnabled(audio);
    // Just the change to "off" has to reach the views. When audio is allowed, the sound button
    // becomes usable but no view's audio is switched on here.
    if (audio || !isSurfaceCreated())
        return;
    for (int view = 0; view < kViewCount; ++view) {
        // Views without a device key are skipped, as no channel is bound to them.
        if (!getViewDeviceKey(view).isEmpty())
            GetDisplay()->SetEnableAudio(view, false);
    }
}

// ---------------------------------------------------------------- geometry

void PlaybackPanel::updateLayoutGeometry()
{
    // Resize signals can arrive before the build is complete or during teardown; there is nothing
    // to lay out then.
    if (m_closing || !m_ctrlWidget || !m_splitter)
        return;
    const int strip = skin() ? skin()->get_coordinate_size(GUI_SKIN::kSizeBottomBar) : 0;
    const int total = height();
    // Hidden while the panes change size and shown again at the end, so it does not follow the
    // intermediate sizes on screen.
    m_ctrlWidget->hide();
    if (m_ctrlManager && !m_ctrlManager->isChildRecInfoShown()) {
        // The controls get exactly the height they need, the 1 being the line between strip and
        // control widget, and the video gets the rest. With a panel height of 800, a strip of 50
        // and a control height of 149, lower is 200 and the panes are 599, 1 and 200.
        const int lower = strip + m_ctrlWidget->controlHeight() + 1;
        m_ctrlArea->setMaximumHeight(lower);
        m_splitter->setSizes({total - lower - 1, 1, lower});
    } else {
        // While the child record info is shown, only the upper limit of the control area is set;
        // the split itself stays where the user or the splitter put it.
        m_ctrlArea->setMaximumHeight(strip + 1 + m_ctrlWidget->maxControlHeight());
    }
    // Read back rather than computed, because QSplitter adjusts the requested sizes to the panes'
    // limits and to the space it has.
    const QList<int> sizes = m_splitter->sizes();
    const int videoHeight = sizes.isEmpty() ? 0 : sizes.first();
    // The 1 taken off the width is the right margin of the main layout.
    m_videoArea->resize(width() - 1, videoHeight);
    // The container is in no layout of the video area, so it is placed by hand. For a video area
    // 1000 wide, it gets x 2 and width 996 in a normal window, x 0 and width 998 beside a shown
    // side panel, and the full 1000 in full screen.
    if (QWidget *container = surfaceContainer()) {
        const bool full = window() && window()->isFullScreen();
        const IPanelShell *shell = panelShell();
        // With no shell installed or no main panel, the side panel counts as hidden and the left
        // inset stays.
        const bool sideShown = shell && getMainPanel() && shell->isSideMenuShown(getMainPanel());
        const int leftInset = full || sideShown ? 0 : 2;
        const int rightInset = full ? 0 : 2;
        container->setGeometry(leftInset, 0, m_videoArea->width() - leftInset - rightInset, videoHeight);
    }
    m_ctrlWidget->show();
    qCDebug(lcPanels) << "playback splitter" << m_splitter->sizes();
}

void PlaybackPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The first resize events may come before the surface and the video area exist.
    if (!surfaceContainer() || !m_videoArea)
        return;
    updateLayoutGeometry();
    // Keeps the splitter from squeezing the video below two fifths of the panel: a height of 801
    // gives 320, the fraction being cut off.
    m_videoArea->setMinimumHeight(int(height() * 0.4));
    if (m_pageNavi) {
        // At 776 the navigator hides, at 777 it stays. isVisible() is also false while the whole
        // panel is hidden; show() then just lets the navigator appear together with its parent.
        if (m_videoArea->width() < kPageNavigatorMinWidth)
            m_pageNavi->hide();
        else if (!m_pageNavi->isVisible())
            m_pageNavi->show();
    }
}

void PlaybackPanel::slotDisplayWidgetSizeChange()
{
    if (!m_closing)
        updateLayoutGeometry();
}

void PlaybackPanel::slotPlaybackCtrlWidgetSizeChange()
{
    // The control widget wants another height. The geometry is computed anew, and then the
    // splitter is given the heights the two areas really have, so its own record agrees with what
    // is on screen.
    if (m_closing || !m_splitter)
        return;
    updateLayoutGeometry();
    const QList<int> sizes = m_splitter->sizes();
    if (sizes.size() == 3)
        m_splitter->setSizes({m_videoArea->height(), 1, m_ctrlArea->height()});
}

// Ignores the position and handle it is given and reads the areas' heights instead; passing 1 for
// the middle pane keeps the line thin whichever of the two handles was dragged.
void PlaybackPanel::slotSplitterMoved(int, int)
{
    if (m_splitter && m_videoArea && m_ctrlArea)
        m_splitter->setSizes({m_videoArea->height(), 1, m_ctrlArea->height()});
}

// ---------------------------------------------------------------- keys and full view

void PlaybackPanel::leaveFullView()
{
    // The full-screen state belongs to the main frame, so the panel can only ask for the change.
    // The button is enabled again even when there is no frame to ask.
    if (frameCallback())
        frameCallback()->requestFullScreen(false);
    if (QWidget *full = button(kFullscreen))
        full->setEnabled(true);
}

void PlaybackPanel::keyPressEvent(QKeyEvent *event)
{
    // Escape asks to leave full view whatever the present state. The event still goes on to
    // QWidget, whose default handling lets unhandled keys travel to the parent.
    if (event->key() == Qt::Key_Escape)
        leaveFullView();
    QWidget::keyPressEvent(event);
}

void PlaybackPanel::slotKeyPress(QKeyEvent *pEvent)
{
    // Unlike keyPressEvent, this acts only while the controls are hidden, so an Escape passed on
    // from elsewhere has no effect in the normal view.
    if (pEvent && pEvent->key() == Qt::Key_Escape && m_controlsHidden)
        leaveFullView();
}

void PlaybackPanel::slotKeyPressChildWidget()
{
    if (skinContext())
        leaveFullView();
}

void PlaybackPanel::setControlsHidden(bool hidden)
{
    // The panel keeps its own copy of the flag because slotKeyPress decides by it.
    m_controlsHidden = hidden;
    DispPanel::setControlsHidden(hidden);
}

// ---------------------------------------------------------------- the strip's other buttons

void PlaybackPanel::slotSelectLayoutEscPress()
{
    // Escape in the layout chooser takes the same path as a click on the Layout button.
    slotClickMenuButtons(kLayout);
}

void PlaybackPanel::setLayoutButtonEnabled(bool on)
{
    if (QWidget *layoutButton = button(kLayout))
        layoutButton->setEnabled(on);
}

int PlaybackPanel::getCurrentPage() const
{
    // Page 0 stands for having no navigator, as when the panel was built without a skin.
    return m_pageNavi ? m_pageNavi->currentPage() : 0;
}

void PlaybackPanel::setCurrentPage(int page)
{
    if (m_pageNavi)
        m_pageNavi->setCurrentPage(page);
}

void PlaybackPanel::setLayoutById(int code)
{
    CLayoutItem item;
    // A code the surface does not know changes nothing. The item lives on this stack frame, so
    // slotChangeLayout may use the pointer during the call but must not keep it.
    if (isSurfaceCreated() && GetDisplay()->GetLayout(code, item))
        slotChangeLayout(&item);
}

void PlaybackPanel::setViewCaption(int view, const QString &text)
{
    if (isSurfaceCreated())
        GetDisplay()->SetCaption(view, text);
}

void PlaybackPanel::hideActions()
{
    if (m_ctrlManager)
        m_ctrlManager->resetThumbnailState();
    refreshSpeedControls();
}

void PlaybackPanel::setAudioMute(bool mute)
{
    // The mute state is kept by AudioSettings, not by the panel. It is given the surface to act
    // on, or null when none was created, and the button's picture is then brought into line.
    AudioSettings::setMuted(AudioSettings::Speaker, mute, isSurfaceCreated() ? GetDisplay() : nullptr);
    showSoundMuted(mute);
}

void PlaybackPanel::showSoundMuted(bool muted)
{
    auto *sound = qobject_cast<QIvoraButton *>(button(kSound));
    if (!sound)
        return;
    const quint32 id = AudioSettings::buttonImage(AudioSettings::Speaker, muted);
    // The geometry is taken before the pixmaps change and put back afterwards, so the button keeps
    // its place and size in the strip whatever the new pictures measure.
    const QRect geometry = sound->geometry();
    if (const GUI_SKIN::BUTTONIMG *image = skin() ? skin()->get_button_image(id) : nullptr)
        sound->setStatePixmaps(image->normal, image->hover, image->pressed, image->fifth, image->disabled);
    // The id is recorded on the button even when the skin had no picture for it and the old
    // pixmaps stayed.
    sound->setProperty("skinImage", id);
    sound->setGeometry(geometry);
    sound->update();
}

void PlaybackPanel::slotChangeSpeakerValue(int nValue)
{
    AudioSettings::setVolume(AudioSettings::Speaker, nValue, isSurfaceCreated() ? GetDisplay() : nullptr);
}

void PlaybackPanel::slotSpeakerClickedMute()
{
    // toggleMuted returns the new state, so the picture is chosen from the setting itself and
    // cannot drift from it.
    const bool muted = AudioSettings::toggleMuted(AudioSettings::Speaker, isSurfaceCreated() ? GetDisplay() : nullptr);
    showSoundMuted(muted);
}

void PlaybackPanel::slotSpeakerEscPress()
{
    slotClickMenuButtons(kSound);
}

// Counterpart of disconnectTreeSignals: both go through linkDeviceTreeSignals, so the links made
// and the links undone come from one place.
void PlaybackPanel::connectTreeSignals()
{
    linkDeviceTreeSignals(true);
}

void PlaybackPanel::disconnectTreeSignals()
{
    linkDeviceTreeSignals(false);
}

} // namespace ORVALITEV2
