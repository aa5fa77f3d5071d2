#include "dropdevices.h"

#include <config/globalconfig.h>
#include <widgets/dragitems.h>

#include <QDebug>
#include <QMimeData>
#include <QStandardItem>
#include <panels/panelslog.h>

namespace ORVALITEV2 {

namespace {

// Roles of the kit's tree and table items; a table row keeps its device
// record in the first role.
constexpr int kItemKindRole = 257;
constexpr int kItemRecordRole = 258;
enum TreeItemKind { kKindGroup = 0, kKindDevice = 1, kKindChannel = 2 };

// The device record an item carries, looked up again by its key.
TySpDeviceInfo deviceOfItem(QGlobalConfig *hub, const QVariant &value)
{
    if (!hub || !value.canConvert<TySpDeviceInfo>())
        return {};
    const TySpDeviceInfo carried = value.value<TySpDeviceInfo>();
    return carried ? hub->getDeviceInfo(carried->GetUuid()) : TySpDeviceInfo();
}

// The group an item carries. The item holds a plain pointer, which is
// never followed: it must be one of the hub's live groups.
TySpDeviceGroupInfo groupOfItem(QGlobalConfig *hub, const QVariant &value)
{
    if (!hub || !value.canConvert<LPDEVICE_GROUP_INFO>())
        return {};
    const LPDEVICE_GROUP_INFO carried = value.value<LPDEVICE_GROUP_INFO>();
    if (!carried)
        return {};
    for (const TySpDeviceGroupInfo &group : hub->getDeviceGroupList(true)) {
        if (group.data() == carried)
            return hub->getDeviceGroupInfo(group->group_key);
    }
    return {};
}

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
            const QVariant record = item->data(kItemRecordRole);
            switch (item->data(kItemKindRole).toInt()) {
            case kKindGroup:
                if (TySpDeviceGroupInfo group = groupOfItem(hub, record))
                    groups << group;
                break;
            case kKindDevice:
                if (TySpDeviceInfo device = deviceOfItem(hub, record))
                    devices << device;
                break;
            case kKindChannel:
                if (TySpDeviceInfo channel = deviceOfItem(hub, record))
                    channels << channel;
                break;
            default:
                break;
            }
        }
        for (const TySpDeviceInfo &channel : channels) {
            bool broughtByRecorder = false;
            if (channel->GetParentDeviceIndex() != 0) {
                for (const TySpDeviceInfo &device : devices)
                    broughtByRecorder = broughtByRecorder || device->GetUuid() == channel->GetParentUuid();
            }
            if (!broughtByRecorder)
                devices << channel;
        }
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
        if (!items.isEmpty()) {
            if (TySpDeviceInfo device = deviceOfItem(hub, items.first()->data(kItemKindRole)))
                devices << device;
        }
        return true;
    }
    return false;
}

} // namespace ORVALITEV2
