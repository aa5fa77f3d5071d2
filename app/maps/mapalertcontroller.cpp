/*
 * Opens, reuses and releases the quick views of one map view. Alerts and selections share
 * m_quickViews, keyed by item and guarded by the mutex: an existing view has its time restarted,
 * otherwise makeQuickView() builds one and the caller stores it. When such a view closes, a queued
 * signal brings control to sltQuickViewClose(), which removes the entry. Views opened from the
 * menu stay apart in m_menuQuickViews, have no timeout and are closed by the destructor at the
 * latest.
 */
#include "mapalertcontroller.h"

#include "mapalerts.h"
#include "mapcommander.h"
#include "mapviewhost.h"
#include "mapitemdescription.h"
#include "quickviewlist.h"

#include <config/globalconfig.h>
#include <widgets/iquickview.h>
#include <widgets/ovcontainer.h>

#include <QDateTime>
#include <QGraphicsView>
#include <QMutexLocker>
#include <QWidget>

namespace {
constexpr qreal kQuickViewOffset = 25;
constexpr int kQuickViewWidth = 232;
constexpr int kQuickViewHeight = 202;
} // namespace

MapAlertController::MapAlertController(MapViewHost *view) : m_view(view) {}

MapAlertController::~MapAlertController()
{
    {
        QMutexLocker locker(&m_quickViewMutex);
        m_quickViews.clear();
    }
    // Quick views from the menu go with the view.
    for (const QSharedPointer<IQuickView> &view : qAsConst(m_menuQuickViews))
        if (view)
            view->closeWindow();
    m_menuQuickViews.clear();
}

int MapAlertController::quickViewCount() const
{
    QMutexLocker locker(&m_quickViewMutex);
    return m_quickViews.size();
}

QSharedPointer<IQuickView> MapAlertController::quickView(const QString &itemKey) const
{
    QMutexLocker locker(&m_quickViewMutex);
    return m_quickViews.value(itemKey);
}

// The views are disconnected before they are released, so a close on the way out does not come
// back to sltQuickViewClose(). Views from the menu are left open.
void MapAlertController::dropQuickViews()
{
    QMutexLocker locker(&m_quickViewMutex);
    for (const QSharedPointer<IQuickView> &view : qAsConst(m_quickViews))
        if (view)
            QObject::disconnect(view.data(), nullptr, nullptr, nullptr);
    m_quickViews.clear();
}

QPoint MapAlertController::quickViewPosition(const QString &itemKey) const
{
    // m11 is the horizontal zoom of the view; a value that is not positive cannot be divided by
    // and counts as 1.
    const qreal scale = m_view->graphicsView()->transform().m11() > 0 ? m_view->graphicsView()->transform().m11() : 1.0;
    // The offset is added in scene units, so it is divided by the zoom to stay the same on screen:
    // at zoom 2 it is 12.5 units, drawn as 25 pixels.
    const QPointF at = m_view->itemPosition(itemKey) + QPointF(kQuickViewOffset / scale, kQuickViewOffset / scale);
    return m_view->graphicsView()->viewport()->mapToGlobal(m_view->graphicsView()->mapFromScene(at));
}

bool MapAlertController::mayWatch(const TySpDeviceInfo &device) const
{
    const QGlobalConfig *hub = m_view->config();
    return hub && device && DEVICE_INFO::IsVideoChannelType(device->GetDeviceType())
           && hub->loginUserMay(Rights::kLive, device);
}

// Only builds and shows the view. Storing it under the item's key is left to the caller; a view
// not stored is held by nobody here.
QSharedPointer<IQuickView> MapAlertController::makeQuickView(const TySpDeviceInfo &device, const QString &itemKey,
                                                          int seconds, const QPoint &at)
{
    // Every user may open maps; not every user may watch their cameras.
    if (!mayWatch(device))
        return {};
    OvContainer *container = m_view->config() ? m_view->config()->getContainer() : nullptr;
    const QSharedPointer<IQuickView> view =
        container ? container->createQuickView(device, true, QDateTime::currentDateTime())
                  : QSharedPointer<IQuickView>();
    QWidget *dialog = view ? view->widget() : nullptr;
    if (!dialog)
        return {};
    view->setItemKey(itemKey);
    view->setKeepOpenOnFocus(true);
    // The shared pointer decides how long the view lives, so closing the window must not delete
    // it.
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    // Changing the window flags hides a window in Qt, so this comes before the view is shown.
    dialog->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    // An alert must not take the focus from what the operator is doing.
    dialog->setAttribute(Qt::WA_ShowWithoutActivating, true);
    dialog->setFocusPolicy(Qt::ClickFocus);
    dialog->resize(kQuickViewWidth, kQuickViewHeight);
    dialog->move(at);
    view->showWithTimeout(seconds);
    // Queued, so the slot runs after the close has finished; releasing the last reference directly
    // would destroy the view inside its own signal.
    connect(view.data(), &IQuickView::signalClosed, this, &MapAlertController::sltQuickViewClose,
            Qt::QueuedConnection);
    return view;
}

// sKey names the map item and evt.device the camera. The cheap conditions come first: alerts
// switched on, not in edit mode, a listed event kind, the map visible and a video channel; only
// then are the item's own alert settings read.
void MapAlertController::sltEventOccur(QString sKey, VKDEVICE_EVENT_INFO_T evt)
{
    QGlobalConfig *hub = m_view->config();
    if (!hub || !m_view->commander())
        return;
    const TySpDeviceInfo device = hub->getDeviceInfoByUniqueKey(evt.device);
    if (!device || !hub->m_preference.event_alert || m_view->commander()->getAccessMode() == eMapAccessEdit
        || !isMapAlertEvent(evt.type) || !m_view->graphicsView()->testAttribute(Qt::WA_WState_Visible)
        || !DEVICE_INFO::IsVideoChannelType(device->GetDeviceType()))
        return;
    const tySpMapItem record = hub->getMapItem(sKey);
    if (!record)
        return;
    const MapDescription::ItemAlert alert =
        MapDescription::readAlert(record->_ext_info, hub->m_preference.event_alert_sec);
    if (!alert.useAlert)
        return;
    const QPoint at = quickViewPosition(sKey);
    {
        // Held for the lookup only, and released before a new view is built.
        QMutexLocker locker(&m_quickViewMutex);
        const QSharedPointer<IQuickView> open = m_quickViews.value(sKey);
        // An entry whose widget is gone does not count as open; a new view then replaces it under
        // the same key.
        if (open && open->widget()) {
            // Kept where it was first placed; only its time starts again.
            open->showWithTimeout(alert.alertSec);
            open->widget()->show();
            return;
        }
    }
    const QSharedPointer<IQuickView> view = makeQuickView(device, sKey, alert.alertSec, at);
    if (!view)
        return;
    QMutexLocker locker(&m_quickViewMutex);
    m_quickViews.insert(sKey, view);
}

void MapAlertController::sltSelectMapItem(tySpMapItem spMapItem)
{
    QGlobalConfig *hub = m_view->config();
    if (!spMapItem || !hub || !m_view->commander())
        return;
    const TySpDeviceInfo device =
        hub->getDeviceInfoByUniqueKey(MapDescription::camDeviceKey(spMapItem->_ext_info));
    if (!device || m_view->commander()->getAccessMode() == eMapAccessEdit
        || !DEVICE_INFO::IsVideoChannelType(device->GetDeviceType()))
        return;
    // Only the seconds are taken from the alert settings. A selection opens the view even when
    // alerts are switched off for the item or in the preferences.
    const int seconds =
        MapDescription::readAlert(spMapItem->_ext_info, hub->m_preference.event_alert_sec).alertSec;
    const QString key = spMapItem->_key;
    // Held while the view is built too; the mutex is recursive, so code reached from there on this
    // thread can lock it again.
    QMutexLocker locker(&m_quickViewMutex);
    const auto it = m_quickViews.constFind(key);
    if (it == m_quickViews.cend()) {
        if (const QSharedPointer<IQuickView> view = makeQuickView(device, key, seconds, quickViewPosition(key)))
            m_quickViews.insert(key, view);
    } else if (it.value() && it.value()->widget()) {
        it.value()->showWithTimeout(seconds);
        it.value()->widget()->show();
    }
}

TySpDeviceInfo MapAlertController::selectedCameraDevice(const QString &key) const
{
    const QGlobalConfig *hub = m_view->config();
    // Without a hub the record is null as well, so the check below also covers the use of hub at
    // the end.
    const tySpMapItem record = hub ? hub->getMapItem(key) : tySpMapItem();
    if (!record || record->_type != MapDescription::kCamType)
        return {};
    return hub->getDeviceInfoByUniqueKey(MapDescription::camDeviceKey(record->_ext_info));
}

void MapAlertController::sltActQuickView()
{
    // Works for a single selected item only; with none or several nothing opens.
    const QStringList selected = m_view->selectedItemKeys();
    if (selected.size() != 1)
        return;
    const TySpDeviceInfo device = selectedCameraDevice(selected.first());
    OvContainer *container = m_view->config() ? m_view->config()->getContainer() : nullptr;
    if (!container || !mayWatch(device))
        return;
    // Existing views are not looked up, so choosing the action twice for one camera gives two
    // windows.
    const QSharedPointer<IQuickView> view = container->createQuickView(device, true, QDateTime::currentDateTime());
    QWidget *dialog = view ? view->widget() : nullptr;
    if (!dialog)
        return;
    dialog->setAttribute(Qt::WA_DeleteOnClose, true);
    // Lives until it is closed, or until the view goes.
    holdUntilClosed(this, m_menuQuickViews, view);
    dialog->show();
}

void MapAlertController::sltActMultiView()
{
    OvContainer *container = m_view->config() ? m_view->config()->getContainer() : nullptr;
    if (!container)
        return;
    QList<TySpDeviceInfo> devices;
    // Items that are not cameras and cameras the user may not watch are left out instead of
    // stopping the action: of four selected items with one of each, two are opened.
    for (const QString &key : m_view->selectedItemKeys())
        if (const TySpDeviceInfo device = selectedCameraDevice(key); mayWatch(device))
            devices << device;
    if (!devices.isEmpty())
        container->openMultiView(devices);
}

void MapAlertController::sltQuickViewClose()
{
    // sender() is set only while a signal is being delivered, so a direct call of this slot does
    // nothing.
    auto *closed = qobject_cast<IQuickView *>(sender());
    if (!closed)
        return;
    const QString key = closed->itemKey();
    QMutexLocker locker(&m_quickViewMutex);
    const auto it = m_quickViews.find(key);
    // The signal was queued, so the item may have a newer view by now; that one must stay.
    if (it == m_quickViews.end() || it.value().data() != closed)
        return;
    QObject::disconnect(closed, nullptr, nullptr, nullptr);
    // Erasing the entry releases the dialog once the last holder lets go.
    const QSharedPointer<IQuickView> last = it.value();
    m_quickViews.erase(it);
    // Unlocked by hand because last is destroyed before locker: otherwise the dialog could be torn
    // down with the mutex still held.
    locker.unlock();
}
