/*
 * Turns the mime data of a drop into group and device records by resolving row keys in the hub, so
 * a row whose record is not found there is left out. The tree format is tried before the table
 * format. Tree rows are first sorted into groups, devices and channels, and duplicates are dropped
 * only afterwards, so the order of the dragged rows does not matter. Results are appended to the
 * caller's lists, which are not cleared first.
 */
#include "dropdevices.h"

#include <config/globalconfig.h>
#include <trees/vkstandarditem.h>
#include <widgets/dragitems.h>

#include <QDebug>
#include <QMimeData>
#include <QStandardItem>
#include <panels/panelslog.h>

namespace ORVALITEV2 {

namespace {

// A table row keeps its device record in the first role; a tree row keeps
// its object's key (the plain pointer beside it may be freed and is never
// read).
constexpr int kTableRecordRole = 257;

// The carried record serves only for its UUID; the hub's current record is what comes back. A
// wrong value type or an empty record gives a null result.
TySpDeviceInfo deviceOfTableItem(QGlobalConfig *hub, const QVariant &value)
{
    if (!hub || !value.canConvert<TySpDeviceInfo>())
        return {};
    const TySpDeviceInfo carried = value.value<TySpDeviceInfo>();
    return carried ? hub->getDeviceInfo(carried->GetUuid()) : TySpDeviceInfo();
}

QString keyOf(const QStandardItem *item)
{
    return item->data(UI::TreeRole::Key).toString();
}

// Compares group keys, not pointers, so two records of one group still match. The device must not
// be null; null group entries are skipped.
bool isMemberOf(const TySpDeviceInfo &device, const QList<TySpDeviceGroupInfo> &groups)
{
    for (const TySpDeviceGroupInfo &own : device->GetGroupList()) {
        for (const TySpDeviceGroupInfo &group : groups) {
            if (own && group && own->group_key == group->group_key)
                return true;
        }
    }
    return false;
}

} // namespace

bool readDroppedDevices(const QMimeData *data, QObject *source, QGlobalConfig *hub,
                        QList<TySpDeviceGroupInfo> &groups, QList<TySpDeviceInfo> &devices)
{
    if (!data || !hub)
        return false;
    const QString treeFormat = QString::fromLatin1(UI::kTreeItemDragFormat);
    const QString tableFormat = QString::fromLatin1(UI::kTableItemDragFormat);
    if (data->hasFormat(treeFormat)) {
        qCDebug(lcPanels) << "QDropEvent From DeviceTree or GroupTree";
        QList<TySpDeviceInfo> channels;
        for (QStandardItem *item : UI::draggedItems(data, source, treeFormat)) {
            const QString key = keyOf(item);
            if (key.isEmpty())
                continue;
            switch (item->data(UI::TreeRole::Kind).toInt()) {
            case UI::ItemKind::Group:
                if (TySpDeviceGroupInfo group = hub->getDeviceGroupInfo(key))
                    groups << group;
                break;
            case UI::ItemKind::Device:
                if (TySpDeviceInfo device = hub->getDeviceInfo(key))
                    devices << device;
                break;
            case UI::ItemKind::Channel:
                if (TySpDeviceInfo channel = hub->getDeviceInfo(key))
                    channels << channel;
                break;
            default:
                break;
            }
        }
        // Waits until all rows are read, because a channel row may come before its recorder's. A
        // channel whose parent index is 0 is kept without a search.
        for (const TySpDeviceInfo &channel : channels) {
            bool broughtByRecorder = false;
            if (channel->GetParentDeviceIndex() != 0) {
                for (const TySpDeviceInfo &device : devices)
                    broughtByRecorder = broughtByRecorder || device->GetUuid() == channel->GetParentUuid();
            }
            if (!broughtByRecorder)
                devices << channel;
        }
        // Runs last, so channels added above are tested too. If group G is dropped with its member
        // D, only G remains and D leaves the list.
        QList<TySpDeviceInfo> kept;
        for (const TySpDeviceInfo &device : devices) {
            if (!isMemberOf(device, groups))
                kept << device;
        }
        devices = kept;
        return true;
    }
    if (data->hasFormat(tableFormat)) {
        const QList<QStandardItem *> items = UI::draggedItems(data, source, tableFormat);
        // A table drop yields one device at most, from the first dragged item. The result is true
        // even when none is found, since it reports the format.
        if (!items.isEmpty()) {
            if (TySpDeviceInfo device = deviceOfTableItem(hub, items.first()->data(kTableRecordRole)))
                devices << device;
        }
        return true;
    }
    return false;
}

} // namespace ORVALITEV2
