/*
 * Shows decoder monitors on a video surface and sends the commands of its context menu to the
 * decoder behind the selected view. A drop or connect request arrives in slotNeedConnectDevices,
 * which either binds monitors to consecutive views through connectChannel or assigns cameras to
 * the decoder's channels. A view is bound by its device key, and that key is also how the views
 * sharing a monitor are found across decoder tabs when its stream size is chosen. Releasing a view
 * closes the stream with its last user and otherwise sizes it again for the remaining ones. Menus
 * are refilled on each right click from the decoder's current state, and their actions carry the
 * channel as data.
 */
#include "decoderpanel.h"
#include "panelrights.h"
#include "surfacewiring.h"
#include "viewactions.h"
#include "volumepopups.h"

#include <config/globalconfig.h>
#include <dizezaruda/dizezaruda.h>
#include <dizezaruda/dizezarudawindow.h>
#include <session/livestream.h>
#include <session/pdimanage.h>
#include <skin/skinentry.h>
#include <skin/skinids.h>
#include <widgets/colormessagebox.h>
#include <widgets/ivorabutton.h>
#include <widgets/ivorapagenavi.h>
#include <widgets/pixmapwidget.h>
#include <widgets/skinholder.h>
#include <widgets/skinlook.h>
#include <widgets/topcolumn.h>
#include <widgets/vkmenu.h>
#include <widgets/widgetfactory.h>

#include <QAction>
#include <QDialog>
#include <QDebug>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QResizeEvent>
#include <QSignalMapper>
#include <QSpacerItem>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <panels/panelslog.h>

namespace ORVALITEV2 {

namespace {

// Surface overlay buttons.
constexpr int kViewButtonMic = 7;
// Both buttons are hidden on the views by applyUserRights, and again by connectChannel each time a
// view is bound.
constexpr int kViewButtonAudio = 8;

// Tooltips of the surface's overlay buttons by button type, as the live tab has them.
const QPair<int, const char *> kViewButtonTooltips[] = {
    {7, QT_TRANSLATE_NOOP("ORVALITEV2::DecoderPanel", "Mic")},
    {8, QT_TRANSLATE_NOOP("ORVALITEV2::DecoderPanel", "Audio")},
    {9, QT_TRANSLATE_NOOP("ORVALITEV2::DecoderPanel", "Snapshot")},
    {10, QT_TRANSLATE_NOOP("ORVALITEV2::DecoderPanel", "Instant Playback")},
    {11, QT_TRANSLATE_NOOP("ORVALITEV2::DecoderPanel", "Ptz")},
    {12, QT_TRANSLATE_NOOP("ORVALITEV2::DecoderPanel", "Image Rotation")},
    {13, QT_TRANSLATE_NOOP("ORVALITEV2::DecoderPanel", "Close Sequence Mode")},
    {14, QT_TRANSLATE_NOOP("ORVALITEV2::DecoderPanel", "Digital Zoom")},
    {15, QT_TRANSLATE_NOOP("ORVALITEV2::DecoderPanel", "Emergency Record")},
    {17, QT_TRANSLATE_NOOP("ORVALITEV2::DecoderPanel", "Zoom In")},
    {18, QT_TRANSLATE_NOOP("ORVALITEV2::DecoderPanel", "Zoom Out")},
    {19, QT_TRANSLATE_NOOP("ORVALITEV2::DecoderPanel", "Iris Close")},
    {20, QT_TRANSLATE_NOOP("ORVALITEV2::DecoderPanel", "Iris Open")},
    {21, QT_TRANSLATE_NOOP("ORVALITEV2::DecoderPanel", "Focus Near")},
    {22, QT_TRANSLATE_NOOP("ORVALITEV2::DecoderPanel", "Focus Far")},
    {23, QT_TRANSLATE_NOOP("ORVALITEV2::DecoderPanel", "Smart Focus")},
    {24, QT_TRANSLATE_NOOP("ORVALITEV2::DecoderPanel", "Auto Focus")},
    {25, QT_TRANSLATE_NOOP("ORVALITEV2::DecoderPanel", "Manage")},
    {26, QT_TRANSLATE_NOOP("ORVALITEV2::DecoderPanel", "Iris Close")},
    {27, QT_TRANSLATE_NOOP("ORVALITEV2::DecoderPanel", "Iris Open")},
    {28, QT_TRANSLATE_NOOP("ORVALITEV2::DecoderPanel", "Focus Near")},
    {29, QT_TRANSLATE_NOOP("ORVALITEV2::DecoderPanel", "Focus Far")},
    {30, QT_TRANSLATE_NOOP("ORVALITEV2::DecoderPanel", "Zoom In")},
    {31, QT_TRANSLATE_NOOP("ORVALITEV2::DecoderPanel", "Zoom out")},
    {32, QT_TRANSLATE_NOOP("ORVALITEV2::DecoderPanel", "Ptz")},
    {35, QT_TRANSLATE_NOOP("ORVALITEV2::DecoderPanel", "Fast Backward Play")},
    {36, QT_TRANSLATE_NOOP("ORVALITEV2::DecoderPanel", "Step Backward")},
    {37, QT_TRANSLATE_NOOP("ORVALITEV2::DecoderPanel", "Play/Pause")},
    {38, QT_TRANSLATE_NOOP("ORVALITEV2::DecoderPanel", "Step Forward")},
    {39, QT_TRANSLATE_NOOP("ORVALITEV2::DecoderPanel", "Fast Forward Play")},
    {40, QT_TRANSLATE_NOOP("ORVALITEV2::DecoderPanel", "Move Time")},
    {41, QT_TRANSLATE_NOOP("ORVALITEV2::DecoderPanel", "Snapshot")},
    {42, QT_TRANSLATE_NOOP("ORVALITEV2::DecoderPanel", "Export")},
};

// Not owned here: whoever installs it must keep it alive while it is set. Without it the file and
// assignment dialogs count as cancelled.
IDecoderPanelDialogs *g_dialogs = nullptr;

} // namespace

IDecoderPanelDialogs *decoderPanelDialogs()
{
    return g_dialogs;
}

// Hands back the earlier object so that the caller can restore or delete it.
IDecoderPanelDialogs *setDecoderPanelDialogs(IDecoderPanelDialogs *dialogs)
{
    IDecoderPanelDialogs *previous = g_dialogs;
    g_dialogs = dialogs;
    return previous;
}

DecoderPanel::DecoderPanel(QGlobalConfig *hub, QWidget *parent, UI::CSkinHolder *skinContext,
                           MainFrame_callback *frameCallback, int tabIndex)
    : DispPanel(hub, parent, skinContext, frameCallback, tabIndex)
{
    setObjectName(QStringLiteral("ORVALITEV2::DecoderPanel"));
    setCurrentLayout(kDecoderLayout);
    // The strip and the view actions must exist before initUI, which builds the strip's buttons
    // and creates the shared menu actions through them.
    m_strip = std::make_unique<ControlStripController>(this, this, "ORVALITEV2::DecoderPanel");
    m_viewActions = std::make_unique<ViewMenuController>(this, this);
    if (auto *tabs = qobject_cast<QTabWidget *>(parent))
        m_tabBar = tabs->tabBar();
    DecoderPanel::initUI();
    // Comes after initUI because it hides buttons that are created there.
    DecoderPanel::applyUserRights();
}

DecoderPanel::~DecoderPanel()
{
    // A layout still being edited is cancelled and the timer stopped before the views are
    // released, so that neither acts on a panel being taken apart.
    customLayouts()->slotActCancelLayout();
    if (m_sequenceTimer)
        m_sequenceTimer->stop();
    // Must run while the surface still exists, since releaseView does nothing without one.
    disconnectAll();
    // The menus were created without a parent and a menu does not own its submenus, so each is
    // deleted here. The audio, alarm and file actions are children of the panel and go with it.
    delete m_viewMenu;
    for (QVkMenu *menu : m_layoutSizes)
        delete menu;
    delete m_layoutSetting;
    delete m_audioOutput;
    delete m_alarmOutput;
    delete m_loadFile;
}

QVkMenu *DecoderPanel::layoutSizeMenu(int index) const
{
    // An index outside the range gives null instead of reading past the array; the action getters
    // below do the same.
    return index >= 0 && index < kDecoderLayoutSizes ? m_layoutSizes[size_t(index)] : nullptr;
}

QAction *DecoderPanel::audioOutputAction(int i) const
{
    return i >= 0 && i < kMenuEntries ? m_audioActions[size_t(i)] : nullptr;
}

QAction *DecoderPanel::alarmOutputAction(int i) const
{
    return i >= 0 && i < kMenuEntries ? m_alarmActions[size_t(i)] : nullptr;
}

QAction *DecoderPanel::loadFileAction(int i) const
{
    return i >= 0 && i < kMenuEntries ? m_loadActions[size_t(i)] : nullptr;
}

void DecoderPanel::createActions()
{
    // The menus and actions are made once and reused. Right clicks refill the menus and renew
    // texts and ticks.
    m_viewMenu = new QVkMenu();
    m_layoutSetting = new QVkMenu(QStringLiteral("Layout Setting"));
    m_audioOutput = new QVkMenu(QStringLiteral("Audio Output"));
    m_alarmOutput = new QVkMenu(QStringLiteral("Alarm Output"));
    m_loadFile = new QVkMenu(QStringLiteral("Load File"));
    // One argument fills both places: index 2 gives "3x3".
    for (int i = 0; i < kDecoderLayoutSizes; ++i)
        m_layoutSizes[size_t(i)] = new QVkMenu(QStringLiteral("%1x%1").arg(i + 1));
    for (int i = 0; i < kMenuEntries; ++i) {
        // Owned by the panel, not by a menu, so clearing a menu takes the action out without
        // deleting it. The text is a placeholder that slotContextMenu replaces with the monitor's
        // name.
        QAction *audio = new QAction(QStringLiteral("%1 Channel").arg(i + 1), this);
        audio->setCheckable(true);
        // The zero-based index is what actionData later returns to the slot.
        audio->setData(i);
        connect(audio, &QAction::triggered, this, &DecoderPanel::sltActAudioOutput);
        m_audioActions[size_t(i)] = audio;
        QAction *alarm = new QAction(QStringLiteral("Alarm Out %1").arg(i + 1), this);
        alarm->setCheckable(true);
        alarm->setData(i);
        connect(alarm, &QAction::triggered, this, &DecoderPanel::sltActAlarmOutput);
        m_alarmActions[size_t(i)] = alarm;
        QAction *load = new QAction(QStringLiteral("%1 Channel").arg(i + 1), this);
        load->setData(i);
        connect(load, &QAction::triggered, this, &DecoderPanel::sltActLoadFile);
        m_loadActions[size_t(i)] = load;
    }
    m_viewActions->createActions();
}

void DecoderPanel::slotContextMenu(QMouseEvent *pEvent)
{
    QGlobalConfig *config = hub();
    CDizezarUda *surface = GetDisplay();
    // No menu while nobody is logged in or the screen is locked, as its entries would reach the
    // decoder.
    if (!pEvent || !config || !config->isLoggedIn() || config->isScreenLocked() || !isSurfaceCreated())
        return;
    // The menus keep their entries from the last click, so they are emptied before being filled
    // again.
    m_viewMenu->clear();
    m_layoutSetting->clear();
    for (QVkMenu *menu : m_layoutSizes)
        menu->clear();
    m_audioOutput->clear();
    m_alarmOutput->clear();
    m_loadFile->clear();
    ViewMenuController *actions = m_viewActions.get();

    const int view = surface->GetSelect();
    if (getViewDeviceKey(view).isEmpty()) {
        // On an empty view the menu serves just one purpose, leaving full screen while the
        // controls are hidden; otherwise none appears.
        if (!areControlsHidden())
            return;
        m_viewMenu->addAction(actions->closeFullscreenAction());
    } else {
        const TySpDeviceInfo record = viewRecord(view);
        if (!record)
            return;
        // The view shows a monitor; its parent is the decoder, whose children supply the names for
        // the audio and file entries.
        const TySpDeviceInfo decoder = config->getDeviceInfo(record->GetParentUuid());
        // Created in its default state, so the ticks below can be set even when the decoder has no
        // session.
        auto state = std::make_unique<DECODER_STATE>();
        int alarmInputs = 0;
        int alarmOutputs = 0;
        if (CPDIManage *session = decoderSessionOf(decoder)) {
            readDecoderState(*session, state.get());
            session->GetAlarmCount(&alarmInputs, &alarmOutputs);
        }
        const int channels = record->GetDeviceMaxChannel();
        // The commands are offered while the view has video; without it, the menu holds just the
        // disconnect entries.
        if (surface->IsVideoOn(view)) {
            for (QVkMenu *menu : {m_layoutSetting, m_audioOutput, m_alarmOutput, m_loadFile})
                m_viewMenu->addSubMenu(menu);
            // Counted by the decoder's channels: x channels give 1x1 entries 1 to x.
            buildLayoutMenus(channels);
            const QList<TySpDeviceInfo> children = decoder ? decoder->GetChildren() : QList<TySpDeviceInfo>();
            // Bounded by channels, prepared actions and children alike: 16 channels but 4 children
            // give no more than 4 entries, so children[i] stays in range.
            const int offered = std::min({channels, int(kMenuEntries), int(children.size())});
            for (int i = 0; i < offered; ++i) {
                const QString name = children[i] ? children[i]->GetDeviceName(true) : QString();
                m_audioActions[size_t(i)]->setText(name);
                // The tick comes from the decoder's state, not from the last click, so it also
                // follows a change made elsewhere.
                m_audioActions[size_t(i)]->setChecked(i == state->audioChannel());
                m_audioOutput->addAction(m_audioActions[size_t(i)]);
                m_loadActions[size_t(i)]->setText(name);
                m_loadFile->addAction(m_loadActions[size_t(i)]);
            }
            for (int i = 0; i < std::min(alarmOutputs, int(kMenuEntries)); ++i) {
                // The state has one flag for the alarm output, so all entries are ticked alike.
                m_alarmActions[size_t(i)]->setChecked(state->alarmOutputOn());
                m_alarmOutput->addAction(m_alarmActions[size_t(i)]);
            }
            m_viewMenu->addSeparator();
            if (config->loginUserHolds(Rights::kSnapshot))
                m_viewMenu->addAction(actions->snapshotAction());
            m_viewMenu->addAction(actions->rotationAction());
            m_viewMenu->addAction(actions->digitalZoomAction());
            m_viewMenu->addSeparator();
            actions->addAspectRatio(m_viewMenu, surface->IsEnableAspectRatio(view),
                                    surface->GetRotationAngle(view) != 0.0f);
            m_viewMenu->addAction(actions->webPageAction());
            m_viewMenu->addSeparator();
        }
        actions->addDisconnect(m_viewMenu, areControlsHidden());
    }
    actions->popup(m_viewMenu, pEvent);
}

void DecoderPanel::initUI()
{
    initDecoderUI();
}

// Builds in dependent steps: skin, areas, surface, layout, timer, signals. When the skin or the
// strip fails it stops with false, leaving the timer unmade and nothing connected, which is why
// the destructor tests the timer.
bool DecoderPanel::initDecoderUI()
{
    setMouseTracking(true);
    createActions();
    GUI_SKIN::CSkinEntry *skinObject = beginBuild();
    if (!skinObject)
        return false;
    if (!createDisplayArea() || !createControlStrip())
        return false;
    // Together with the expanding display area this gives the strip its own height and the video
    // the rest.
    m_stripArea->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);

    QElapsedTimer clock;
    clock.start();
    // The base makes the surface's window and container and wires its drops;
    // the container then moves into the display area, where resizeEvent
    // places it.
    DispPanel::initUI(true);
    // A missing surface is logged but does not stop the build; the steps that need it are skipped.
    if (!isSurfaceCreated())
        qCWarning(lcPanels) << "Display Library Create : Fail\n";
    qCDebug(lcPanels) << QStringLiteral("Create Display Lib %1").arg(clock.elapsed());
    // A widget can have one layout, so an existing one has to go before topColumn installs its
    // own. Deleting a layout does not delete the widgets in it.
    delete layout();
    if (QWidget *container = surfaceContainer()) {
        // Changing the parent hides a widget, hence the show below.
        container->setParent(m_displayArea);
        container->setAcceptDrops(true);
        container->show();
    }
    setViewArea(m_displayArea);

    m_panelLayout = UI::topColumn(this, 0, 0, 0, 0);
    m_panelLayout->setObjectName(QStringLiteral("live_layout"));
    m_panelLayout->addWidget(m_displayArea);
    m_panelLayout->addWidget(createHLine(UI::defineColor(skinObject, GUI_SKIN::kColorLine), 1));
    m_panelLayout->addWidget(m_stripArea);

    if (CDizezarUda *surface = isSurfaceCreated() ? GetDisplay() : nullptr) {
        surface->SetViewLayout(currentLayoutCode());
        for (const auto &tip : kViewButtonTooltips)
            surface->SetTooltip(tip.first, tr(tip.second));
        if (hub()) {
            QList<CStoredLayoutRow> rows;
            // Null entries of the stored list are skipped; the others are copied field by field
            // into the rows that CCustomLayout loads.
            for (const TySpLayoutInfo &stored : hub()->getLayoutList()) {
                if (stored)
                    rows.append({stored->unique_key, stored->layout_key, stored->layout_index, stored->view_layout,
                                 stored->layout_name, stored->layout_xml});
            }
            CCustomLayout layouts;
            layouts.Load(rows);
            surface->SetCustomLayout(layouts);
            CLayoutItem item;
            if (surface->GetLayout(currentLayoutCode(), item)) {
                setCurrentLayoutItem(item);
                // The navigator must count the same views per page as the surface, or page numbers
                // and views would drift apart.
                m_strip->pageNavigator()->setItemsPerPage(surface->GetViewCount(currentLayoutCode()));
            }
            if (GUI_SKIN::CSkinEntry *skin = hub()->getSkin())
                skin->load_display_lib_images(surface);
        }
    }
    qCDebug(lcPanels) << QStringLiteral("Create ThreadPool %1").arg(clock.elapsed());

    // Made before wireSurface, which connects it, and started after, so no tick comes before the
    // slot is connected.
    m_sequenceTimer = new PanelTimer(this);
    wireSurface();
    m_sequenceTimer->start(1000);
    return true;
}

void DecoderPanel::wireSurface()
{
    wireStripAndRequests(m_strip.get(), this);
    // The strip, timer and configuration signals are connected even without a surface; just the
    // surface's own signals depend on it.
    if (QDizezarUdaWindow *w = isSurfaceCreated() ? GetDisplay()->GetSurface() : nullptr) {
        followSurfaceViews(w, this);
        m_viewActions->followSurface(w);
        connect(w, &QDizezarUdaWindow::signalMic, m_viewActions.get(), &ViewMenuController::slotActMicrophone);
        connect(w, &QDizezarUdaWindow::signalChannelSelect, this, &DecoderPanel::slotChangeSelectChannel);
    }
    connect(m_sequenceTimer, &PanelTimer::timeout, this, &DecoderPanel::slotSeqlayoutTimer);
    if (hub()) {
        connect(hub(), &QGlobalConfig::ChangeLogginStatus, this, &DecoderPanel::slotChangeLoginStatus);
        // Queued, so the slot runs from the event loop after the code that changed the preferences
        // has returned.
        connect(hub(), &QGlobalConfig::signalPreferenceChange, this, &DecoderPanel::slotPreferenceChange,
                Qt::QueuedConnection);
    }
}

bool DecoderPanel::createDisplayArea()
{
    m_displayArea = new UI::PixmapWidget(this);
    m_displayArea->setObjectName(QStringLiteral("live panel"));
    m_displayArea->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_displayArea->setWindowFlags(m_displayArea->windowFlags() | Qt::FramelessWindowHint);
    m_displayArea->setContentsMargins(0, 0, 0, 0);
    QPalette pal = m_displayArea->palette();
    pal.setColor(QPalette::Window, UI::defineColor(skin(), GUI_SKIN::kColorPanel));
    m_displayArea->setPalette(pal);
    // Needed for the palette colour to be painted as the background.
    m_displayArea->setAutoFillBackground(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    return true;
}

bool DecoderPanel::createControlStrip()
{
    m_stripArea = new UI::PixmapWidget(this);
    m_stripArea->setObjectName(QStringLiteral("live controls"));
    QPalette pal = m_stripArea->palette();
    pal.setColor(QPalette::Window, UI::defineColor(skin(), GUI_SKIN::kColorPanel));
    m_stripArea->setPalette(pal);
    m_stripArea->setAutoFillBackground(true);
    m_stripArea->setFixedHeight(skin()->get_coordinate_size(GUI_SKIN::kSizeBottomBar));
    // The result goes back to initDecoderUI, which gives up the build on false.
    return m_strip->build(m_stripArea);
}

void DecoderPanel::applyUserRights()
{
    // When the right to live view is missing the helper answers true and the rest of the panel is
    // left alone.
    if (closeWithoutRight(this, Rights::kLive))
        return;
    QGlobalConfig *config = hub();
    const bool user = config && config->loginUser();
    // Hides both volume buttons whatever the user's rights are; the decoder tab does not offer
    // microphone or speaker.
    for (int id : {ControlStripController::kMicVolume, ControlStripController::kSpeakerVolume}) {
        if (QIvoraButton *button = m_strip->button(id))
            button->hide();
    }
    if (CDizezarUda *surface = isSurfaceCreated() ? GetDisplay() : nullptr) {
        for (int view = 0; view < kViewCount; ++view) {
            surface->ShowControlBtn(view, kViewButtonMic, false);
            surface->ShowControlBtn(view, kViewButtonAudio, false);
        }
    }
    // Without a logged-in user the button keeps its present visibility. Run again at each login,
    // so it follows the new user's rights.
    if (QIvoraButton *snapshot = m_strip->button(ControlStripController::kSnapshot); user && snapshot)
        snapshot->setVisible(config->loginUserHolds(Rights::kSnapshot));
}

// A login renews the rights on the existing panel; a logout releases all bound views so that no
// video stays up.
void DecoderPanel::slotChangeLoginStatus(bool bLogin)
{
    if (bLogin)
        applyUserRights();
    else
        disconnectAll();
}

// --------------------------------------------------------------------- binding

QVector<DecoderViewOfRecord> DecoderPanel::viewsShowing(const TySpDeviceInfo &record) const
{
    // Collects the views bound to the record in all decoder tabs, because they share one stream
    // whose size must suit them all. Views on hidden pages are listed too, with visible false. A
    // null record gives an empty list.
    QVector<DecoderViewOfRecord> views;
    if (!record)
        return views;
    QList<DispPanel *> panels = allPanels();
    // Added when the list of panels does not hold this one, so that its own views are counted in
    // any case.
    if (!panels.contains(const_cast<DecoderPanel *>(this)))
        panels.append(const_cast<DecoderPanel *>(this));
    const QString key = record->GetUuid();
    for (DispPanel *panel : panels) {
        CDizezarUda *surface = panel ? panel->GetDisplay() : nullptr;
        // Other kinds of panel and decoder tabs without a created surface do not take part in the
        // decision.
        if (!qobject_cast<DecoderPanel *>(panel) || !surface || !surface->IsCreated())
            continue;
        for (int view = 0; view < kViewCount; ++view) {
            if (panel->getViewDeviceKey(view) != key)
                continue;
            DecoderViewOfRecord v;
            // Marks the asking tab, because an excluded view number refers to that tab alone; the
            // same number in another tab is a different view.
            v.ownPanel = panel == this;
            v.view = view;
            v.visible = surface->IsShowChannel(view);
            v.layoutId = panel->currentLayoutCode();
            v.layoutViewCount = surface->GetViewCount(v.layoutId);
            views.append(v);
        }
    }
    return views;
}

bool DecoderPanel::isShownInDecoderPanel(const TySpDeviceInfo &record) const
{
    // Qualified because the plain name would find this method instead of the free function.
    return ORVALITEV2::isShownInDecoderPanel(viewsShowing(record));
}

bool DecoderPanel::isMonitorSubStreamOnly(const TySpDeviceInfo &record, int *excludedView) const
{
    // A null pointer means that no view is left out, which the free function expects as -1.
    return ORVALITEV2::isMonitorSubStreamOnly(viewsShowing(record), excludedView ? *excludedView : -1);
}

// Gives up one view's use of a monitor. Without a surface or session it returns at once, leaving
// the marks as they are.
void DecoderPanel::releaseView(int view, const TySpDeviceInfo &record, bool resetMarks)
{
    CDizezarUda *surface = isSurfaceCreated() ? GetDisplay() : nullptr;
    CPDIManage *session = decoderSessionOf(record);
    if (!surface || !session)
        return;
    const QString key = record->GetUuid();
    // The view itself is still counted, as it is detached further down: 2 means one other view
    // remains, so the stream is resized instead of closed.
    if (session->GetViewCount(key) > 1) {
        // When called from disconnectView the view still has its key and would be found by
        // viewsShowing; passing its number keeps it out of the size decision.
        int excluded = view;
        session->SetChannel(record->GetDeviceChannel(), isShownInDecoderPanel(record),
                            isMonitorSubStreamOnly(record, &excluded), true);
    } else {
        session->CloseStream(key);
    }
    // Talking back to the device ends with the view it was started from, even if other views keep
    // the stream.
    if (surface->IsEnableMic(view))
        session->StopTwoWayAudio(key);
    session->DetachView(key, this, view, true, 0);
    if (resetMarks)
        resetViewMarks(view);
}

void DecoderPanel::disconnectView(int view)
{
    if (getViewDeviceKey(view).isEmpty())
        return;
    // Released while the key is still set, since the record is found through the view.
    releaseView(view, viewRecord(view));
    DispPanel::disconnectView(view);
}

void DecoderPanel::disconnectAll()
{
    for (int view = 0; view < kViewCount; ++view) {
        if (getViewDeviceKey(view).isEmpty())
            continue;
        // Fetched first, because here the base class lets go of the view before releaseView needs
        // the record.
        const TySpDeviceInfo record = viewRecord(view);
        DispPanel::disconnectView(view);
        releaseView(view, record);
    }
}

// A drop takes the same path as any connect request, so a camera dropped on a view ends in a
// channel assignment. A key that is not in the configuration is ignored.
void DecoderPanel::dropChannel(int view, const QString &deviceKey)
{
    const TySpDeviceInfo record = hub() ? hub()->getDeviceInfo(deviceKey) : TySpDeviceInfo();
    if (record)
        slotNeedConnectDevices({}, {record}, view);
}

// Binds one record to the view *pView and moves *pView on when the view was bound or already
// showed it, so a loop over monitors fills consecutive views. False means unusable input, such as
// views running out or a record that is not a decoder type; true does not promise a picture, as a
// missing session or a failed open also return it.
bool DecoderPanel::connectChannel(int *pView, const TySpDeviceInfo &record, bool stopSequence)
{
    if (stopSequence && layoutSequence()->isRunning())
        layoutSequence()->stop();
    if (!pView || *pView >= kViewCount || !record || !DEVICE_INFO::IsDecoderType(record->GetDeviceType()))
        return false;
    CPDIManage *session = decoderSessionOf(record);
    CDizezarUda *surface = isSurfaceCreated() ? GetDisplay() : nullptr;
    if (!session || !surface)
        return true;
    const int view = *pView % kViewCount;
    const QString key = record->GetUuid();
    // Already shown here: the running stream is kept and just the position moves on.
    if (getViewDeviceKey(view) == key) {
        ++*pView;
        return true;
    }
    // Another device holds the view, so it is let go first. Its stream is closed when this was its
    // last view, and that count has to be taken before the detach.
    if (!getViewDeviceKey(view).isEmpty()) {
        const TySpDeviceInfo shown = viewRecord(view);
        if (CPDIManage *old = decoderSessionOf(shown)) {
            if (old->GetViewCount(shown->GetUuid()) <= 1)
                old->CloseStream(shown->GetUuid());
            old->DetachView(shown->GetUuid(), this, view, true, 0);
            resetViewMarks(view);
        }
    }
    // Set before OpenStream so that it applies to the stream being opened; without a configuration
    // the index is 2.
    session->SetStreamType(hub() ? hub()->getLiveStreamIndex() : 2);
    const bool shownBefore = surface->IsShowChannel(view);
    const int channel = record->GetDeviceChannel();
    TySpLiveStream stream;
    if (!session->OpenStream(key, 7, 0, &stream))
        return true;
    // Must come before the size is decided: isMonitorSubStreamOnly looks views up by key, and this
    // view has to be among them.
    setViewDeviceKey(view, key);
    const int layoutViews = surface->GetViewCount(currentLayoutCode());
    const bool small = decoderConnectsSmall(layoutViews, isMonitorSubStreamOnly(record, nullptr));
    // The small stream is told the real number of views, the large one 1 as if it filled the
    // surface: in a layout of 16 views that is 16 or 1. The layout goes before SetChannel, in the
    // order the stream walk also uses.
    session->SetViewLayout(small ? layoutViews : 1, 0);
    session->SetChannel(channel, shownBefore, small, true);

    QGlobalConfig *config = hub();
    // The numbers are button types from the tooltip table: 11 is Ptz, which needs both the user's
    // right and a device that supports it, and 9 is Snapshot.
    surface->ShowControlBtn(view, 11, config && config->loginUserHolds(Rights::kPtz) && record->IsPtzEnable());
    surface->ShowControlBtn(view, 9, config && config->loginUserHolds(Rights::kSnapshot));
    // 10 and 15 are Instant Playback and Emergency Record; they are hidden on decoder views
    // regardless of rights.
    for (int hidden : {kViewButtonAudio, kViewButtonMic, 10, 15})
        surface->ShowControlBtn(view, hidden, false);
    // Attached once the stream is open and its size is set.
    session->AttachView(key, this, view);
    viewactions::showDevice(surface, view, record);
    ++*pView;
    return true;
}

// Decides what a request means. Decoder devices are connected, from the given view or, with a
// negative nChannel, from the first free one. Other devices are assigned as sources to the decoder
// of the given view, and without a view they are ignored.
void DecoderPanel::slotNeedConnectDevices(QList<TySpDeviceGroupInfo> lstGroupInfo,
                                          QList<TySpDeviceInfo> lstDeviceInfo, int nChannel)
{
    Q_UNUSED(lstGroupInfo);
    QGlobalConfig *config = hub();
    CDizezarUda *surface = isSurfaceCreated() ? GetDisplay() : nullptr;
    if (!config || !surface)
        return;
    const auto parentOf = [config](const TySpDeviceInfo &d) {
        return d ? config->getDeviceInfo(d->GetParentUuid()) : TySpDeviceInfo();
    };
    bool decoders = false;
    // One decoder or child of a decoder is enough to treat the whole list as a connect request.
    for (const TySpDeviceInfo &d : lstDeviceInfo) {
        if (!d)
            continue;
        const TySpDeviceInfo parent = DEVICE_INFO::IsChildType(d->GetDeviceType()) ? parentOf(d) : TySpDeviceInfo();
        if (DEVICE_INFO::IsDecoderType(d->GetDeviceType())
            || (parent && DEVICE_INFO::IsDecoderType(parent->GetDeviceType()))) {
            decoders = true;
            break;
        }
    }
    if (nChannel < 0) {
        if (!decoders)
            return;
        const int perPage = surface->GetViewCount(currentLayoutCode());
        int found = -1;
        // Starts at the first view of the current page: with 16 views a page and page 1, at view
        // 16. Free views on earlier pages are not used.
        for (int view = perPage * getCurrentPage(); view < kViewCount; ++view) {
            if (view >= 0 && getViewDeviceKey(view).isEmpty()) {
                found = view;
                break;
            }
        }
        if (found < 0)
            return;
        if (found > perPage * getCurrentPage() + perPage - 1) {
            // The surface counts pages from 1, the strip from 0: view 35 with 16 a page gives 3
            // for the surface and 2 for the strip.
            const int page = perPage > 0 ? found / perPage + 1 : 1;
            surface->SetCurPage(page);
            setCurrentPage(page - 1);
        }
        surface->SetSelect(found);
        nChannel = found;
    } else if (!decoders) {
        // The view is needed just to find the decoder; the cameras themselves are not bound to it.
        assignChannels(nChannel, lstDeviceInfo);
        return;
    }

    QList<TySpDeviceInfo> monitors;
    // Skips duplicates, so two monitors of one decoder in the list do not bring its set in twice.
    const auto take = [&monitors](const TySpDeviceInfo &d) {
        if (d && !monitors.contains(d))
            monitors.append(d);
    };
    const auto takeChildren = [&take](const TySpDeviceInfo &decoder) {
        for (const TySpDeviceInfo &child : decoder->GetChildren()) {
            if (child && child->GetDeviceType() == kMonitorDeviceType)
                take(child);
        }
    };
    for (const TySpDeviceInfo &d : lstDeviceInfo) {
        if (!d)
            continue;
        // A decoder stands for all its monitors, and a single monitor for all monitors of its
        // decoder: dropping one of four connects the four. A device without a known parent is
        // taken as it is, and children of other parents are left out.
        if (d->GetDeviceType() == kDecoderDeviceType) {
            takeChildren(d);
            continue;
        }
        const TySpDeviceInfo parent = parentOf(d);
        if (!parent)
            take(d);
        else if (parent->GetDeviceType() == kDecoderDeviceType)
            takeChildren(parent);
    }
    // Shared by the calls below, each moving it on. Once it reaches kViewCount, connectChannel
    // refuses the remaining monitors.
    int view = nChannel;
    for (const TySpDeviceInfo &record : monitors) {
        const int type = record->GetDeviceType();
        if (DEVICE_INFO::IsRecorderType(type)) {
            // The children are not checked here; connectChannel turns away those that are not
            // decoder types.
            for (const TySpDeviceInfo &child : record->GetChildren())
                connectChannel(&view, child, true);
        } else if (DEVICE_INFO::IsChildType(type) || DEVICE_INFO::IsCameraType(type)) {
            connectChannel(&view, record, true);
        }
    }
}

// Puts microphone and sound back to off after a preference change, since the decoder tab offers
// neither. The buttons are hidden even without a surface; the views are handled when there is one.
void DecoderPanel::slotPreferenceChange()
{
    CDizezarUda *surface = GetDisplay();
    if (QIvoraButton *mic = m_strip->button(ControlStripController::kMicVolume))
        mic->hide();
    for (int view = 0; view < kViewCount; ++view) {
        if (getViewDeviceKey(view).isEmpty() || !surface)
            continue;
        // The view's mark is cleared and the talk stopped in the session too, as one does not
        // follow from the other in this code.
        surface->SetEnableMic(view, false);
        const TySpDeviceInfo record = viewRecord(view);
        if (CPDIManage *session = decoderSessionOf(record))
            session->StopTwoWayAudio(record->GetUuid());
    }
    if (QIvoraButton *audio = m_strip->button(ControlStripController::kSpeakerVolume))
        audio->hide();
    for (int view = 0; view < kViewCount; ++view) {
        if (!getViewDeviceKey(view).isEmpty() && surface)
            surface->SetEnableAudio(view, false);
    }
}

// The surface's container is in no layout, so it is placed by hand. In a display area of 1000 by
// 601 it gets x 2 and width 997, or x 0 and width 999 in full screen, with height 600; the right
// edge is 999 in both cases.
void DecoderPanel::resizeEvent(QResizeEvent *event)
{
    QWidget *m_container = surfaceContainer();
    if (m_container && m_displayArea) {
        const int width = m_displayArea->width();
        const int height = m_displayArea->height() - 1;
        const bool fullScreen = window() && window()->isFullScreen();
        if (fullScreen)
            m_container->setGeometry(0, 0, width - 1, height);
        else
            m_container->setGeometry(2, 0, width - 3, height);
    }
    DispPanel::resizeEvent(event);
}

void DecoderPanel::setControlsHidden(bool hidden)
{
    // The base class keeps the state that areControlsHidden reports; the strip has to be told
    // separately.
    DispPanel::setControlsHidden(hidden);
    m_strip->setHidden(hidden);
}

// The strip is the one holder of the page number, counted from 0; a surface page is this value
// plus 1.
int DecoderPanel::getCurrentPage() const { return m_strip->currentPage(); }

void DecoderPanel::setCurrentPage(int page) { m_strip->setCurrentPage(page); }

void DecoderPanel::setLayoutButtonEnabled(bool on)
{
    if (QIvoraButton *layout = m_strip->button(ControlStripController::kLayout))
        layout->setEnabled(on);
}

// --------------------------------------------------------------------- commands

void DecoderPanel::buildLayoutMenus(int channelCount)
{
    // Copied because an array of QVkMenu pointers does not convert to an array of QMenu pointers,
    // though each pointer does.
    std::array<QMenu *, kDecoderLayoutSizes> menus{};
    for (int i = 0; i < kDecoderLayoutSizes; ++i)
        menus[size_t(i)] = m_layoutSizes[size_t(i)];
    // The order must match the sizes: entry i serves the menu of size i + 1. The names are
    // resolved at run time, so renaming a slot without changing it here still compiles but leaves
    // its menu dead.
    const std::array<const char *, kDecoderLayoutSizes> slotNames = {
        SLOT(sltActLayoutSetting1x1()), SLOT(sltActLayoutSetting2x2()), SLOT(sltActLayoutSetting3x3()),
        SLOT(sltActLayoutSetting4x4()), SLOT(sltActLayoutSetting5x5()), SLOT(sltActLayoutSetting6x6()),
        SLOT(sltActLayoutSetting7x7()), SLOT(sltActLayoutSetting8x8())};
    buildDecoderLayoutMenus(m_layoutSetting, menus, channelCount, this, slotNames);
}

TySpDeviceInfo DecoderPanel::viewRecord(int view) const
{
    // Stays null when the view has no device, which the callers test for or pass on to functions
    // that accept null.
    TySpDeviceInfo record;
    getDeviceInfo(view, record);
    return record;
}

// Finds the target of a menu command: the selected view's record and its session. Both are set or
// both are null, so callers need to test just the record.
TySpDeviceInfo DecoderPanel::commandTarget(CPDIManage **session) const
{
    CDizezarUda *surface = GetDisplay();
    const TySpDeviceInfo record = surface && surface->IsCreated() ? viewRecord(surface->GetSelect()) : TySpDeviceInfo();
    *session = decoderSessionOf(record);
    return *session ? record : TySpDeviceInfo();
}

int DecoderPanel::actionData() const
{
    // sender() works while a slot runs for a signal. Called in any other way there is no action
    // and the value is 0.
    auto *action = qobject_cast<QAction *>(sender());
    return action ? action->data().toInt() : 0;
}

void DecoderPanel::sendDivision(int windows)
{
    // The channel that buildDecoderLayoutMenus stored on the clicked entry; windows is the total
    // number of windows, not the side length.
    const int start = actionData();
    CPDIManage *session = nullptr;
    if (const TySpDeviceInfo record = commandTarget(&session))
        sendDecoderDivision(*session, windows, start, record->GetDeviceMaxChannel());
}

// One slot per size, because the clicked action carries the start channel but not the size; each
// passes the square of its side.
void DecoderPanel::sltActLayoutSetting1x1() { sendDivision(1); }
void DecoderPanel::sltActLayoutSetting2x2() { sendDivision(4); }
void DecoderPanel::sltActLayoutSetting3x3() { sendDivision(9); }
void DecoderPanel::sltActLayoutSetting4x4() { sendDivision(16); }
void DecoderPanel::sltActLayoutSetting5x5() { sendDivision(25); }
void DecoderPanel::sltActLayoutSetting6x6() { sendDivision(36); }
void DecoderPanel::sltActLayoutSetting7x7() { sendDivision(49); }
void DecoderPanel::sltActLayoutSetting8x8() { sendDivision(64); }

// The action's tick changes with the click but is not consulted: sendDecoderAudioOutput asks the
// decoder whether the channel already plays, and the next right click sets the tick afresh.
void DecoderPanel::sltActAudioOutput()
{
    const int channel = actionData();
    qCDebug(lcPanels) << "sltActAudioOutput : " << channel;
    CPDIManage *session = nullptr;
    if (const TySpDeviceInfo record = commandTarget(&session))
        sendDecoderAudioOutput(*session, channel, record->GetDeviceMaxChannel());
}

// As with audio, the decoder's state decides between on and off, not the action's tick.
void DecoderPanel::sltActAlarmOutput()
{
    const int output = actionData();
    qCDebug(lcPanels) << "sltActAlarmOutput : " << output;
    CPDIManage *session = nullptr;
    if (const TySpDeviceInfo record = commandTarget(&session))
        sendDecoderAlarmOutput(*session, output, record->GetDeviceMaxChannel());
}

void DecoderPanel::sltActLoadFile()
{
    const int channel = actionData();
    CDizezarUda *surface = GetDisplay();
    // Taken before the dialog opens, so the file goes to the decoder selected at the click even if
    // the selection changes meanwhile.
    TySpDeviceInfo record;
    if (surface && surface->IsCreated())
        getDeviceInfo(surface->GetSelect(), record);
    loadDecoderFile(record, channel, [this, record]() {
        IDecoderPanelDialogs *dialogs = decoderPanelDialogs();
        QDialog *dialog = dialogs ? dialogs->createLoadFileDialog(this, record) : nullptr;
        if (!dialog)
            return QString();
        // 1 is the accepted result. The path has to be read before the dialog is deleted; a
        // cancelled dialog gives an empty path, which stops the command.
        const QString path = seams::runModal(dialog) == 1 ? dialogs->loadFilePath(dialog) : QString();
        delete dialog;
        return path;
    });
}

// Supplies the questions as callbacks, so assignDecoderChannels decides when to ask and can stop
// before any dialog appears.
void DecoderPanel::assignChannels(int view, const QList<TySpDeviceInfo> &devices)
{
    DecoderAssignPrompts prompts;
    prompts.confirm = [this] {
        return seams::messageBox(this, QColorMessageBox::KindWarning, QString(),
                                 tr("Are you sure you want to channel assign?"), QColorMessageBox::YesNo)
               == 1;
    };
    prompts.choose = [this](int channelCount, const QList<TySpDeviceInfo> &dropped, QList<TySpDeviceInfo> *sources,
                            int *start) {
        IDecoderPanelDialogs *dialogs = decoderPanelDialogs();
        QDialog *dialog = dialogs ? dialogs->createChannelAssignDialog(this, channelCount, dropped) : nullptr;
        if (!dialog)
            return false;
        // The choices are read before the dialog is deleted, also after a cancel; the caller does
        // not use them when the answer is false.
        const bool accepted = seams::runModal(dialog) == 1;
        *sources = dialogs->assignedDevices(dialog);
        *start = dialogs->assignStartChannel(dialog);
        delete dialog;
        return accepted;
    };
    // Stays null for a view without a device, and the assignment then ends before the first
    // question.
    TySpDeviceInfo record;
    getDeviceInfo(view, record);
    assignDecoderChannels(hub(), record, devices, prompts);
}

} // namespace ORVALITEV2
