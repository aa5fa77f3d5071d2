/*
 * Turns drops and connect requests into recordings bound to views, and keeps layout, page and the
 * session's channel list in step. Drop handlers decode the data into groups and devices and emit
 * signalNeedConnectDevices; slotNeedConnectDevice settles on one recorder, filters its channels by
 * right, gets a session, binds channels to views and passes the pairs to m_ctrlManager. A view is
 * bound while its device key is not empty, and placement, exchange and release all go by that key.
 * Page and layout slots use updatePlaybackChannels to tell the session which channels are on show.
 */
#include "playbackpanel.h"

#include "dropdevices.h"
#include "mainframecallback.h"
#include "viewactions.h"

#include <config/globalconfig.h>
#include <database/records.h>
#include <dizezaruda/dizezaruda.h>
#include <dizezaruda/dizezarudawindow.h>
#include <playback/vktplaybackctrlmanager.h>
#include <session/pdimanage.h>
#include <session/pdimanageregistry.h>
#include <trees/vkdevicetreeview.h>
#include <widgets/dragitems.h>
#include <widgets/ivorapagenavi.h>

#include <QCoreApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QStandardItem>
#include <panels/panelslog.h>

namespace ORVALITEV2 {

namespace {

// This is Qt::UserRole + 1. Event rows carry their device under it in the first column and their
// time under it in the time column.
constexpr int kTableRecordRole = 257;
constexpr int kTableTimeColumn = 2;
constexpr int kEventLeadSeconds = 10;

// The first device of the groups, depth first: a group's own devices
// before its child groups.
TySpDeviceInfo firstDeviceOf(const QList<TySpDeviceGroupInfo> &groups, TySpDeviceGroupInfo *holder, int depth = 0)
{
    // Bounds the recursion should groups ever contain each other. A search that finds nothing
    // leaves holder as the caller set it.
    if (depth > 64)
        return {};
    for (const TySpDeviceGroupInfo &group : groups) {
        if (!group)
            continue;
        for (const TySpDeviceInfo &device : group->devices) {
            if (device) {
                *holder = group;
                return device;
            }
        }
        // The inner call fills holder itself, so it names the group that directly lists the
        // device, not the outermost one.
        if (TySpDeviceInfo inner = firstDeviceOf(group->child_groups, holder, depth + 1))
            return inner;
    }
    return {};
}

// The hub's registry wins; the process-wide instance stands in when there is no hub or the hub has
// none.
CPDIManageRegistry *registryOf(QGlobalConfig *hub)
{
    return hub && hub->getPDIManageRegistry() ? hub->getPDIManageRegistry() : CPDIManageRegistry::Instance();
}

} // namespace

bool PlaybackPanel::isCurrentTab() const
{
    return DispPanel::isCurrentDisplayPanel();
}

int PlaybackPanel::viewMenuView() const
{
    return isSurfaceCreated() ? GetDisplay()->GetSelect() : -1;
}

TySpDeviceInfo PlaybackPanel::viewMenuDevice(int view) const
{
    TySpDeviceInfo device;
    return getDeviceInfo(view, device) ? device : TySpDeviceInfo();
}

// The pointer is borrowed from the manager's shared_ptr, so it must not be kept past a change of
// session. The device is ignored because the tab plays from a single session.
CPDIManage *PlaybackPanel::viewMenuSession(const TySpDeviceInfo &) const
{
    return m_ctrlManager ? m_ctrlManager->session().get() : nullptr;
}

// ---------------------------------------------------------------- drops

void PlaybackPanel::dropEvent(QDropEvent *event)
{
    // A drop on the panel itself names no view, so -1 goes out with the signal and the channels
    // are placed in free views. The base handler gets the event in either case.
    UI::QVkSidePanel *side = frameCallback() ? frameCallback()->getSidePanel() : nullptr;
    if (side && event->mimeData()->hasFormat(QString::fromLatin1(UI::kTreeItemDragFormat))) {
        QList<TySpDeviceGroupInfo> groups;
        QList<TySpDeviceInfo> devices;
        if (readDroppedDevices(event->mimeData(), event->source(), hub(), groups, devices)
            && !(groups.isEmpty() && devices.isEmpty()))
            emit signalNeedConnectDevices(groups, devices, -1);
    }
    QWidget::dropEvent(event);
}

// Handles a drop on a view of the surface, whose number travels on as nChannel. Tree items and
// event rows are accepted, and data in another format is ignored.
void PlaybackPanel::slotDropEvent(const QDizezarUdaDrop &drop, QObject *source, int nChannel)
{
    UI::QVkSidePanel *side = frameCallback() ? frameCallback()->getSidePanel() : nullptr;
    if (!side || !hub())
        return;
    const std::unique_ptr<QMimeData> data = drop.mimeData();
    if (!data)
        return;
    QList<TySpDeviceGroupInfo> groups;
    QList<TySpDeviceInfo> devices;
    const QString tableFormat = QString::fromLatin1(UI::kTableItemDragFormat);
    if (data->hasFormat(QString::fromLatin1(UI::kTreeItemDragFormat))) {
        if (!readDroppedDevices(data.get(), source, hub(), groups, devices))
            return;
        // Tree items carry no time, so a jump still waiting from an earlier event row must not be
        // applied to them.
        if (m_ctrlManager)
            m_ctrlManager->clearPendingJump();
    } else if (data->hasFormat(tableFormat)) {
        // An event row: its device and the time of the event, through the
        // kit's checked reader like the trees' items.
        const QList<QStandardItem *> row = UI::draggedItems(data.get(), source, tableFormat);
        // Reading index 2 below needs at least three cells in the row.
        if (row.size() <= kTableTimeColumn)
            return;
        const QVariant carried = row.first()->data(kTableRecordRole);
        const TySpDeviceInfo rowDevice =
            carried.canConvert<TySpDeviceInfo>() ? carried.value<TySpDeviceInfo>() : TySpDeviceInfo();
        const QDateTime time = row.at(kTableTimeColumn)->data(kTableRecordRole).toDateTime();
        qCDebug(lcPanels) << "event time jump data" << time;
        // Looked up again by its id, so the configured device is used rather than the object the
        // row carried; a device no longer known ends the drop.
        const TySpDeviceInfo device = rowDevice ? hub()->getDeviceInfo(rowDevice->GetUuid()) : TySpDeviceInfo();
        if (!device || !time.isValid())
            return;
        devices << device;
        if (m_ctrlManager) {
            m_ctrlManager->closeDevice();
            // setTimeSpec relabels the clock reading without converting it: 14:00:00 stays
            // 14:00:00 but now counts as UTC. With the lead taken off, the jump goes to 13:59:50,
            // shortly before the event.
            QDateTime utc = time;
            utc.setTimeSpec(Qt::UTC);
            m_ctrlManager->setPendingJump(utc.addSecs(-kEventLeadSeconds));
        }
    } else {
        return;
    }
    if (groups.isEmpty() && devices.isEmpty())
        return;
    emit signalNeedConnectDevices(groups, devices, nChannel);
}

void PlaybackPanel::dropChannel(int, const QString &deviceKey)
{
    const TySpDeviceInfo device = hub() ? hub()->getDeviceInfo(deviceKey) : TySpDeviceInfo();
    if (device)
        slotNeedConnectDevice({}, {device}, -1);
}

// Climbs from the target to the nearest DispPanel and tests only that one; a panel further out is
// not tried. A null target, or one outside a panel, ends with kind -1 and gives null.
DispPanel *PlaybackPanel::dropTargetOf(QObject *target)
{
    DispPanel *panel = nullptr;
    for (QObject *o = target; o && !panel; o = o->parent())
        panel = qobject_cast<DispPanel *>(o);
    const int kind = panel ? panel->getPanelKind() : -1;
    return kind >= kFirstPlaybackKind && kind <= kLastPlaybackKind ? panel : nullptr;
}

void PlaybackPanel::slotVideoDropOtherPanel(QObject *target, QPoint pt, int view)
{
    const QString key = getViewDeviceKey(view);
    if (key.isEmpty() || !target)
        return;
    DispPanel *panel = nullptr;
    for (QObject *o = target; o && !panel; o = o->parent())
        panel = qobject_cast<DispPanel *>(o);
    // The event is queued, and Qt owns and deletes it after posting. It carries just the key, so
    // the receiving panel has to look the device up itself. A drop within this same panel posts
    // nothing.
    if (panel && panel != this)
        QCoreApplication::postEvent(panel, new O2VideoDropEvent(pt.x(), pt.y(), key));
}

// ---------------------------------------------------------------- connecting

std::shared_ptr<CPDIManage> PlaybackPanel::sessionFor(const TySpDeviceInfo &recorder, bool newRecorder) const
{
    // The registry must hold a shared session for the recorder, even when the panel's current one
    // ends up being reused; otherwise the result is empty and the callers give up. A shared
    // session also proves the registry is not null for the GetConfig() call below.
    CPDIManageRegistry *registry = registryOf(hub());
    const TySpPDIManage shared = registry ? registry->FindShared(recorder->GetManageID()) : TySpPDIManage();
    if (!shared)
        return {};
    // Reuse does not compare recorders, so the caller must pass newRecorder as true whenever the
    // recorder differs from the one now playing.
    if (!newRecorder && m_ctrlManager && m_ctrlManager->session())
        return m_ctrlManager->session();
    // A session of the panel's own, beside the registry's shared one.
    return std::make_shared<CPDIManage>(shared->GetIndex(), shared->GetDeviceType(), shared->GetDeviceKey(),
                                        shared->GetPDIModelID(), registry->GetConfig(), false);
}

void PlaybackPanel::placeChannel(int view, const TySpDeviceInfo &channel)
{
    // The key is stored even without a surface, since the binding lives in the panel and the
    // surface only displays it.
    setViewDeviceKey(view, channel->GetUuid());
    if (CDizezarUda *surface = isSurfaceCreated() ? GetDisplay() : nullptr)
        viewactions::showDevice(surface, view, channel);
}

// Opens channels of one recorder per call. The lead device, first in the list or first found in
// the groups, decides which; a lead with a parent leaves out devices of other recorders. Groups
// win over the device list when both are given. For such channels an nChannel of -1 means free
// views, and another value is the first view to fill.
void PlaybackPanel::slotNeedConnectDevice(QList<TySpDeviceGroupInfo> lstGroupInfo,
                                          QList<TySpDeviceInfo> lstDeviceInfo, int nChannel)
{
    if (!isCurrentTab()) {
        qCDebug(lcPanels) << "slotNeedConnectDevices refuse!!";
        return;
    }
    QGlobalConfig *config = hub();
    if (!config || !m_ctrlManager)
        return;
    TySpDeviceGroupInfo holder;
    TySpDeviceInfo lead;
    if (lstGroupInfo.isEmpty()) {
        if (lstDeviceInfo.isEmpty())
            return;
        lead = lstDeviceInfo.first();
    } else {
        lead = firstDeviceOf(lstGroupInfo, &holder);
    }
    if (!lead || DEVICE_INFO::IsDecoderType(lead->GetDeviceType()))
        return;

    TySpDeviceInfo recorder;
    QList<TySpDeviceInfo> channels;
    bool automatic = true;
    if (lead->GetParentDeviceIndex() != 0) {
        recorder = config->getDeviceInfo(lead->GetParentUuid());
        // A group brings its own members of that recorder, in group order;
        // a drop of devices the listed ones.
        const QList<TySpDeviceInfo> &pool = holder ? holder->devices : lstDeviceInfo;
        for (const TySpDeviceInfo &device : pool) {
            if (device && device->GetParentUuid() == lead->GetParentUuid())
                channels << device;
        }
        automatic = nChannel == -1;
    } else {
        // A parent index of zero marks a top-level device: a recorder brings its children, and
        // another type is its own single channel. Automatic placement stays on here, so nChannel
        // is not used.
        recorder = lead;
        if (DEVICE_INFO::IsRecorderType(lead->GetDeviceType()))
            channels = lead->GetChildren();
        else
            channels << lead;
    }
    // A group, a recorder's channels or all of a drop: each channel is
    // asked for, and nothing at all is played when none may be.
    QList<TySpDeviceInfo> allowed;
    for (const TySpDeviceInfo &channel : qAsConst(channels))
        if (config->loginUserMay(Rights::kPlayback, channel))
            allowed << channel;
    channels = allowed;
    // Tested before this method closes a view, so a request with nothing left to play does not
    // disturb the current recordings.
    if (!recorder || channels.isEmpty())
        return;
    // Has to be known before views are filled: a different recorder needs the old views cleared
    // and a session of its own, while the same one adds to what is playing.
    const bool newRecorder = !m_ctrlManager->belongsToSession(lead);
    if (newRecorder) {
        showPlayImage(false);
        closeAllCameras();
    }
    const std::shared_ptr<CPDIManage> session = sessionFor(recorder, newRecorder);
    if (!session)
        return;

    const int count = viewCount();
    QList<QPair<int, QString>> pairs;
    int lastView = -1;
    int target = automatic ? 0 : nChannel;
    for (const TySpDeviceInfo &channel : channels) {
        if (!channel)
            continue;
        const QString key = channel->GetUuid();
        int view = -1;
        if (automatic) {
            // A channel already on a view is not opened twice by automatic placement.
            if (!getViewsOfDevice(channel).isEmpty())
                continue;
            // Takes the lowest free view: with 0 and 2 occupied, the first channel goes to 1 and
            // the next to 3. Once all are taken, the remaining channels are left out.
            for (int v = 0; v < count && view < 0; ++v) {
                if (getViewDeviceKey(v).isEmpty())
                    view = v;
            }
            if (view < 0)
                continue;
        } else {
            // Chosen views run upwards from the target: three channels dropped on view 2 aim at 2,
            // 3 and 4. With a count of 4, the third ends the loop.
            if (target < 0 || target >= count)
                break;
            view = target++;
            // The same channel elsewhere trades places with the target.
            for (int other : getViewsOfDevice(channel)) {
                if (other != view) {
                    // The exchange rebinds both views, so the list being walked is out of date
                    // afterwards and the loop must end here.
                    slotExchangeChannel(other, view);
                    break;
                }
            }
            // True when the channel was dropped on its own view or the exchange has just brought
            // it here. It is then already open and must not join the pairs.
            if (getViewDeviceKey(view) == key)
                continue;
            // A single replacement keeps the playback running for the other views. With several
            // channels, the device is closed if this was the last bound view.
            if (!getViewDeviceKey(view).isEmpty())
                disconnectCamera(view, channels.size() == 1);
        }
        placeChannel(view, channel);
        pairs << qMakePair(view, key);
        lastView = view;
    }

    CDizezarUda *surface = isSurfaceCreated() ? GetDisplay() : nullptr;
    if (pairs.size() == 1) {
        const TySpDeviceInfo device = config->getDeviceInfo(pairs.first().second);
        m_ctrlManager->openDevice(session, device, pairs.first().first);
    } else if (!pairs.isEmpty()) {
        m_ctrlManager->openChannels(session, pairs);
    }
    if (surface && lastView >= 0)
        surface->SetSelect(lastView);
    if (newRecorder && !pairs.isEmpty())
        refreshSpeedControls();

    // Comes after the opening because the channel count is taken from the manager's device;
    // without a device, one channel is assumed.
    applyLayoutFor(m_ctrlManager->device() ? m_ctrlManager->device()->GetDeviceMaxChannel() : 1);
    syncPageNavigator();
    if (surface && m_ctrlManager->session())
        m_ctrlManager->session()->SetViewLayout(surface->GetViewCount(), 1);
}

void PlaybackPanel::applyLayoutFor(int channelCount)
{
    CDizezarUda *surface = isSurfaceCreated() ? GetDisplay() : nullptr;
    if (!surface)
        return;
    // The first layout with enough views wins, so kAutoLayouts has to run from small to large. If
    // it offered 1, 4 and 9 views, six channels would get the 9.
    for (int code : kAutoLayouts) {
        const int views = surface->GetViewCount(code);
        if (views >= channelCount) {
            surface->SetViewLayout(code);
            setCurrentLayout(code);
            updatePlaybackChannels(views);
            if (m_pageNavi)
                m_pageNavi->setItemsPerPage(views);
            return;
        }
    }
    surface->SetViewLayout(kAutoLayouts.back());
}

void PlaybackPanel::syncPageNavigator()
{
    CDizezarUda *surface = isSurfaceCreated() ? GetDisplay() : nullptr;
    if (!surface || !m_pageNavi)
        return;
    // Page size is set before the page number, so the number is applied to the right division of
    // the views.
    m_pageNavi->setItemsPerPage(surface->GetViewCount(surface->GetViewLayout()));
    // The surface counts pages from 1 and the navigator from 0: surface page 3 is navigator page
    // 2. slotUpdateCurrentPage adds the one back.
    m_pageNavi->setCurrentPage(surface->GetCurPage() - 1);
}

// Opens a list in which each device already names its view. It asks for a new session every time,
// made for the recorder of the first entry, and releases the bound views only once that session
// exists.
void PlaybackPanel::slotNeedConnectDevice(std::list<PLAYBACKDEVICEINFO> lstDeviceInfo)
{
    QGlobalConfig *config = hub();
    if (lstDeviceInfo.empty() || !config || !m_ctrlManager)
        return;
    const TySpDeviceInfo first = config->getDeviceInfo(lstDeviceInfo.front().deviceKey);
    if (!first)
        return;
    const TySpDeviceInfo recorder =
        first->GetParentDeviceIndex() != 0 ? config->getDeviceInfo(first->GetParentUuid()) : first;
    if (!recorder)
        return;
    const std::shared_ptr<CPDIManage> session = sessionFor(recorder, true);
    if (!session)
        return;
    // The new session replaces the one the bound views play from.
    for (int view = 0; view < kViewCount; ++view) {
        if (!getViewDeviceKey(view).isEmpty())
            releaseView(view, true);
    }
    QList<QPair<int, QString>> pairs;
    for (const PLAYBACKDEVICEINFO &entry : lstDeviceInfo) {
        const TySpDeviceInfo device = config->getDeviceInfo(entry.deviceKey);
        // A bad entry is skipped by itself, whether its device is unknown, its view is out of
        // range or the user lacks the playback right; the others still open.
        if (!device || entry.view < 0 || entry.view >= viewCount()
            || !config->loginUserMay(Rights::kPlayback, device))
            continue;
        placeChannel(entry.view, device);
        pairs << qMakePair(entry.view, entry.deviceKey);
    }
    if (pairs.isEmpty())
        return;
    m_ctrlManager->openChannels(session, pairs);
    if (isSurfaceCreated())
        GetDisplay()->SetSelect(0);
}

// ---------------------------------------------------------------- pages and layouts

void PlaybackPanel::updatePlaybackChannels(int viewCount)
{
    CDizezarUda *surface = isSurfaceCreated() ? GetDisplay() : nullptr;
    if (!surface || !m_ctrlManager)
        return;
    std::list<int> channels;
    // Walks every view slot, not just the first viewCount, because on a later page the visible
    // views have higher numbers. The parameter is only passed on to the session.
    for (int view = 0; view < kViewCount; ++view) {
        TySpDeviceInfo device;
        if (surface->IsShowChannel(view) && getDeviceInfo(view, device))
            channels.push_back(device->GetDeviceChannel());
    }
    if (const std::shared_ptr<CPDIManage> session = m_ctrlManager->session()) {
        session->SetSearchChannelChange(channels);
        session->SetViewLayout(viewCount, 1);
    }
}

// Previous and next do the same work: the page is read back from the navigator, which must have
// moved before either slot runs.
void PlaybackPanel::slotClickedPrevBtn()
{
    slotUpdateCurrentPage();
}

void PlaybackPanel::slotClickedNextBtn()
{
    slotUpdateCurrentPage();
}

void PlaybackPanel::slotUpdateCurrentPage()
{
    CDizezarUda *surface = isSurfaceCreated() ? GetDisplay() : nullptr;
    if (!surface || !m_pageNavi)
        return;
    surface->SetCurPage(m_pageNavi->currentPage() + 1);
    updatePlaybackChannels(surface->GetViewCount(currentLayoutCode()));
}

// Follows a change already made on the surface, so it updates the panel's record, the session and,
// if asked, the navigator, without setting the surface again. nCurPage counts from 1.
void PlaybackPanel::slotUpdatePage(int nViewLayout, int nCurPage, bool bUpdatePage)
{
    CDizezarUda *surface = isSurfaceCreated() ? GetDisplay() : nullptr;
    if (!surface)
        return;
    setCurrentLayout(nViewLayout);
    const int views = surface->GetViewCount(nViewLayout);
    updatePlaybackChannels(views);
    if (bUpdatePage && m_pageNavi) {
        m_pageNavi->setItemsPerPage(views);
        m_pageNavi->setCurrentPage(nCurPage - 1);
    }
}

void PlaybackPanel::slotChangeLayout(CLayoutItem *pLayoutItem)
{
    CDizezarUda *surface = isSurfaceCreated() ? GetDisplay() : nullptr;
    if (!pLayoutItem || !surface)
        return;
    // The item may be the panel's own current layout record.
    const CLayoutItem chosen = *pLayoutItem;
    setCurrentLayout(chosen.ViewLayout);
    surface->SetViewLayout(chosen.ViewLayout);
    updatePlaybackChannels(surface->GetViewCount(chosen.ViewLayout));
    syncPageNavigator();
    setCurrentLayoutItem(chosen);
    if (IPanelShell *shell = panelShell())
        shell->hideLayoutEditButtons(this);
}

void PlaybackPanel::slotChangeSelectChannel(int ch)
{
    qCDebug(lcPanels) << "select ch :" << ch;
    TySpDeviceInfo device;
    // Selecting an empty view changes nothing, so the thumbnails stay with the channel chosen
    // before.
    if (!m_ctrlManager || !getDeviceInfo(ch, device))
        return;
    m_ctrlManager->setThumbnailChannel(device->GetDeviceChannel());
    if (m_ctrlManager->isThumbnailShown())
        m_ctrlManager->requestThumbnails(m_ctrlManager->viewStart(), m_ctrlManager->viewEnd());
    UI::QVkSidePanel *side = frameCallback() ? frameCallback()->getSidePanel() : nullptr;
    IPanelShell *shell = panelShell();
    if (side && shell && m_ctrlManager->device()) {
        // The tree marks the device the manager has open, not the channel of the selected view.
        if (UI::VkDeviceTreeView *tree = shell->sidePanelTrees(side).devices)
            tree->selectDevice(m_ctrlManager->device());
    }
}

} // namespace ORVALITEV2
