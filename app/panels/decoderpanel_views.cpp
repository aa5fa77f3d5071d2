// The decoder tab's views beyond connecting one channel: releasing on
// request, drops from the trees and to other tabs, swapping two views, the
// tree wiring, pages and layouts with their stream re-choice, favourites,
// layout sequences, hiding and showing the tab, and event alerts.
#include "decoderpanel.h"
#include "dropdevices.h"
#include "favoriteitems.h"
#include "mainframecallback.h"

#include <config/globalconfig.h>
#include <database/records.h>
#include <dizezaruda/dizezaruda.h>
#include <dizezaruda/dizezarudawindow.h>
#include <session/livestream.h>
#include <session/pdimanage.h>
#include <skin/skinids.h>
#include <trees/vkdectreeview.h>
#include <trees/vkdevicetreeview.h>
#include <widgets/ivorapagenavi.h>

#include <QCoreApplication>
#include <QDebug>
#include <QMimeData>
#include <QReadLocker>
#include <QStackedWidget>

#include <memory>
#include <panels/panelslog.h>

namespace ORVALITEV2 {

namespace {

// Playback tabs take a dragged view without it leaving this tab.
constexpr int kFirstPlaybackKind = 4;
// Both ends are inclusive, so kinds 4, 5 and 6 accept such a drop. slotVideoDropOtherPanel tests
// for another decoder tab first, and this range matters just for the remaining panels.
constexpr int kLastPlaybackKind = 6;


} // namespace

int DecoderPanel::selectedView() const
{
    // Without a surface the answer is -1, not 0, because 0 is a valid view.
    return isSurfaceCreated() ? GetDisplay()->GetSelect() : -1;
}

// --------------------------------------------------------------------- requests

void DecoderPanel::slotExchangeChannel(int nFromChannel, int nToChannel)
{
    if (nFromChannel < 0 || nFromChannel >= kViewCount || nToChannel < 0 || nToChannel >= kViewCount)
        return;
    eventSpots()->exchangeSpots(nFromChannel, nToChannel);
    // Both records are read before either view is rebound. Connecting the first view changes what
    // it shows, and the second call still needs the old device.
    const TySpDeviceInfo a = viewRecord(nFromChannel);
    const TySpDeviceInfo b = viewRecord(nToChannel);
    // connectChannel takes the view by address, so it gets copies. nFromChannel and nToChannel
    // stay fixed for the disconnectView calls whatever happens to these.
    int from = nFromChannel;
    int to = nToChannel;
    if (!a && !b) {
        disconnectView(nFromChannel);
    } else if (!a) {
        disconnectView(nToChannel);
        connectChannel(&from, b, true);
    } else if (b) {
        connectChannel(&from, b, true);
        connectChannel(&to, a, true);
    } else {
        // Here just the source is occupied. With A in view 2 and view 5 empty, A is connected to 5
        // first and view 2 is released afterwards.
        connectChannel(&to, a, true);
        disconnectView(nFromChannel);
    }
}

void DecoderPanel::slotChangeSelectChannel(int ch)
{
    TySpDeviceInfo record = viewRecord(ch);
    if (!record || !hub())
        return;
    // A nonzero parent index marks a child record, so the tree selects its parent device instead.
    // If the hub no longer knows that parent, the child itself is selected.
    if (record->GetParentDeviceIndex() != 0) {
        if (const TySpDeviceInfo parent = hub()->getDeviceInfo(record->GetParentUuid()))
            record = parent;
    }
    UI::QVkSidePanel *side = frameCallback() ? frameCallback()->getSidePanel() : nullptr;
    IPanelShell *shell = panelShell();
    if (UI::VkDeviceTreeView *tree = side && shell ? shell->sidePanelTrees(side).devices : nullptr)
        tree->selectDevice(record);
}

// Climbs from the widget under the cursor to the nearest enclosing DispPanel and hands it the
// view's device key. An empty view, or a target outside a panel, ends the drag with nothing
// changed.
void DecoderPanel::slotVideoDropOtherPanel(QObject *target, QPoint point, int view)
{
    const QString key = getViewDeviceKey(view);
    if (key.isEmpty())
        return;
    DispPanel *panel = nullptr;
    for (QObject *o = target; o && !panel; o = o->parent())
        panel = qobject_cast<DispPanel *>(o);
    if (!panel)
        return;
    if (qobject_cast<DecoderPanel *>(panel)) {
        // sendEvent delivers before it returns, which is why the event may live on the stack, and
        // the other decoder tab has handled the drop by the time this view is released.
        O2VideoDropEvent event(point.x(), point.y(), key);
        QCoreApplication::sendEvent(panel, &event);
        disconnectView(view);
    } else if (panel->getPanelKind() >= kFirstPlaybackKind && panel->getPanelKind() <= kLastPlaybackKind) {
        // postEvent takes ownership and deletes the event later, so it must come from the heap.
        // This view stays connected, as the playback tab just needs the key.
        QCoreApplication::postEvent(panel, new O2VideoDropEvent(point.x(), point.y(), key));
    }
}

void DecoderPanel::connectTreeSignals()
{
    UI::QVkSidePanel *side = frameCallback() ? frameCallback()->getSidePanel() : nullptr;
    IPanelShell *shell = panelShell();
    // A signal is linked to a signal here: the tree's request is re-emitted by the panel. The
    // unique connection keeps a repeated call from delivering each request twice.
    if (UI::VkDECTreeView *tree = side && shell ? shell->sidePanelTrees(side).decoders : nullptr)
        connect(tree, &UI::VkDECTreeView::signalDeviceItemDisconnect, this,
                &DecoderPanel::signalNeedDisconnectDevices, Qt::UniqueConnection);
}

void DecoderPanel::disconnectTreeSignals()
{
    UI::QVkSidePanel *side = frameCallback() ? frameCallback()->getSidePanel() : nullptr;
    IPanelShell *shell = panelShell();
    if (UI::VkDECTreeView *tree = side && shell ? shell->sidePanelTrees(side).decoders : nullptr)
        disconnect(tree, &UI::VkDECTreeView::signalDeviceItemDisconnect, this,
                   &DecoderPanel::signalNeedDisconnectDevices);
}

// --------------------------------------------------------------------- pages and layouts

void DecoderPanel::chooseStreams(int viewCount, bool sendViewLayout)
{
    // The two lists grow in step, so entry i of both describes one view. The choices below are
    // read with the same index, and a view skipped in one list must be skipped in the other.
    QVector<DecoderBoundView> bound;
    QVector<TySpDeviceInfo> records;
    CDizezarUda *surface = isSurfaceCreated() ? GetDisplay() : nullptr;
    if (!surface)
        return;
    for (int view = 0; view < kViewCount; ++view) {
        const TySpDeviceInfo record = viewRecord(view);
        if (!decoderSessionOf(record))
            continue;
        DecoderBoundView v;
        v.view = view;
        // Visibility comes from the surface as it stands now. Callers therefore set the new layout
        // or page on the surface before they ask for streams.
        v.visible = surface->IsShowChannel(view);
        v.shownInDecoderPanel = isShownInDecoderPanel(record);
        v.subStreamOnly = isMonitorSubStreamOnly(record, nullptr);
        bound.append(v);
        records.append(record);
    }
    const QVector<DecoderStreamChoice> choices = decoderStreamChoices(viewCount, bound);
    for (int i = 0; i < choices.size(); ++i) {
        CPDIManage *session = decoderSessionOf(records[i]);
        if (!session)
            continue;
        // A page turn passes false because the number of views is unchanged, so just the shown and
        // small choices are sent again.
        if (sendViewLayout)
            session->SetViewLayout(choices[i].viewLayout, 0);
        session->SetChannel(records[i]->GetDeviceChannel(), choices[i].shown, choices[i].small, true);
    }
}

void DecoderPanel::applyViewLayout(int viewCount)
{
    chooseStreams(viewCount, true);
}

void DecoderPanel::stripPageTurned()
{
    QIvoraPageNavi *navi = m_strip->pageNavigator();
    if (!isSurfaceCreated() || !navi)
        return;
    // The navigator counts pages from 0 and the surface from 1: navigator page 2 is surface page
    // 3. The surface must turn first, since chooseStreams asks it which views are visible.
    GetDisplay()->SetCurPage(navi->currentPage() + 1);
    chooseStreams(GetDisplay()->GetViewCount(currentLayoutCode()), false);
}

void DecoderPanel::setLayoutById(int code)
{
    // The item can live on the stack because slotChangeLayout copies it at once. A code the
    // surface does not know changes nothing.
    CLayoutItem item;
    if (isSurfaceCreated() && GetDisplay()->GetLayout(code, item))
        slotChangeLayout(&item);
}

void DecoderPanel::slotChangeLayout(CLayoutItem *pLayoutItem)
{
    if (!pLayoutItem)
        return;
    // The chooser may go while the views are re-chosen.
    const CLayoutItem item = *pLayoutItem;
    CDizezarUda *surface = isSurfaceCreated() ? GetDisplay() : nullptr;
    setCurrentLayout(item.ViewLayout);
    // The surface is laid out before applyViewLayout, which reads from it which views are now
    // shown.
    if (surface)
        surface->SetViewLayout(item.ViewLayout);
    applyViewLayout(int(item.NumberOfView));
    if (QIvoraPageNavi *navi = m_strip->pageNavigator()) {
        navi->setItemsPerPage(int(item.NumberOfView));
        // Goes back from the surface's count to the navigator's, so surface page 1 becomes 0. The
        // items per page are set first, so that the page is chosen against the new page size.
        if (surface)
            navi->setCurrentPage(surface->GetCurPage() - 1);
    }
    if (surface)
        surface->SetEnableCustomLayout(false);
    setCurrentLayoutItem(item);
    if (IPanelShell *shell = panelShell())
        shell->hideLayoutEditButtons(this);
}

void DecoderPanel::slotUpdatePage(int nViewLayout, int nCurPage, bool bUpdatePage)
{
    setCurrentLayout(nViewLayout);
    const int views = isSurfaceCreated() ? GetDisplay()->GetViewCount(nViewLayout) : 0;
    applyViewLayout(views);
    // With bUpdatePage false the navigator is left as it is, while the streams have still been
    // chosen again for the new layout.
    if (QIvoraPageNavi *navi = m_strip->pageNavigator(); bUpdatePage && navi) {
        navi->setItemsPerPage(views);
        navi->setCurrentPage(nCurPage - 1);
    }
}

void DecoderPanel::applyStreamPreference()
{
    QGlobalConfig *config = hub();
    if (!config)
        return;
    // The setting goes to the session, not to one channel. Views that share a session merely give
    // it the same value again, and nothing is reopened here.
    const int type = config->getLiveStreamIndex();
    for (int view = 0; view < kViewCount; ++view) {
        if (CPDIManage *session = decoderSessionOf(viewRecord(view)))
            session->SetStreamType(type);
    }
}

void DecoderPanel::slotChangeConfig(int)
{
    disconnectAll();
}

void DecoderPanel::slotSelectChViewCloseRequested()
{
    if (QWidget *chooser = layoutChooser())
        delete chooser;
    // The button picture is put back even when no chooser was open, so the strip does not depend
    // on who closed it.
    m_strip->setButtonImage(ControlStripController::kLayout, GUI_SKIN::kButtonLayout);
}

void DecoderPanel::slotSelectChannelEvent(int)
{
    if (layoutChooser())
        slotSelectChViewCloseRequested();
}

void DecoderPanel::slotSelectLayoutEscPress()
{
    // Escape takes the same path as a click on the layout button, so both ways of leaving the
    // chooser stay alike.
    m_strip->slotClickMenuButtons(ControlStripController::kLayout);
}

// --------------------------------------------------------------------- favourites and sequences

void DecoderPanel::runFavorite(const FAVORITE_LAYOUT &layout, bool manual)
{
    CDizezarUda *surface = isSurfaceCreated() ? GetDisplay() : nullptr;
    QGlobalConfig *config = hub();
    if (!surface || !config)
        return;
    // Views are emptied first, so none keeps a device the favourite does not mention.
    disconnectAll();
    // The callback captures manual by reference, so it is valid just until runFavoriteLayout
    // returns and must not be kept.
    runFavoriteLayout(this, surface, m_strip->pageNavigator(), config, layout,
                      [&](int view, const TySpDeviceInfo &device) {
                          // Only decoders' monitors bind; connectChannel refuses the rest.
                          if (DEVICE_INFO::IsRecorderType(device->GetDeviceType())) {
                              // The children share one view variable passed by address, so a
                              // change connectChannel makes to it carries over to the next child.
                              for (const TySpDeviceInfo &child : device->GetChildren())
                                  connectChannel(&view, child, manual);
                          } else if (DEVICE_INFO::IsChildType(device->GetDeviceType())
                                     || DEVICE_INFO::IsCameraType(device->GetDeviceType())) {
                              connectChannel(&view, device, manual);
                          }
                      });
}

void DecoderPanel::runLayoutSequence(const FAVORITE_STRUCT &sequence)
{
    layoutSequence()->start(sequence);
}

void DecoderPanel::slotSeqlayoutTimer()
{
    // The favourite runs with manual false: it leaves the sequence going.
    if (const TySpFavoriteInfo step = layoutSequence()->due())
        runFavorite(step->layout, false);
}

// --------------------------------------------------------------------- hide, show, events

void DecoderPanel::releaseHiddenView(int view)
{
    // showActions reopens just the views that still have a device key, so the binding has to
    // outlast the release for the view to come back.
    releaseView(view, viewRecord(view), false);
}

void DecoderPanel::reopenView(int view)
{
    const TySpDeviceInfo record = viewRecord(view);
    CPDIManage *session = decoderSessionOf(record);
    CDizezarUda *surface = isSurfaceCreated() ? GetDisplay() : nullptr;
    if (!session || !surface)
        return;
    const QString key = record->GetUuid();
    session->SetStreamType(hub() ? hub()->getLiveStreamIndex() : 2);
    // Read before the stream opens and passed on below, so the channel resumes as shown or hidden
    // just as the surface had it.
    const bool shownBefore = surface->IsShowChannel(view);
    TySpLiveStream stream;
    if (!session->OpenStream(key, 7, 0, &stream))
        return;
    const int layoutViews = surface->GetViewCount(currentLayoutCode());
    const bool small = decoderConnectsSmall(layoutViews, isMonitorSubStreamOnly(record, nullptr));
    // A small picture is told the real number of views, a full one is told 1. In a 16-view layout
    // that means 16 for a small stream and 1 otherwise.
    session->SetViewLayout(small ? layoutViews : 1, 0);
    session->SetChannel(record->GetDeviceChannel(), shownBefore, small, true);
    // The view is attached last, once the stream is open and its channel set up. A failed
    // OpenStream returned earlier, with nothing attached.
    session->AttachView(key, this, view);
}

void DecoderPanel::showDeviceEvent(const NOTIFY_DEVICE_EVENT &event)
{
    int view = -1;
    TySpDeviceInfo device;
    // Routed under the panel mutex, connected after it; an event of a
    // camera marks its spot but binds nothing here.
    if (eventSpots()->routeEventToSpot(event, &view, &device))
        connectChannel(&view, device, true);
}

} // namespace ORVALITEV2
