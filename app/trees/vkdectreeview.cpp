/*
 * Narrows the shared device row tree to decoders by overriding its filters, first icon and row
 * decoration. Type 23 is refused both as a device and as a channel, even where IsDecoderType
 * accepts it.
 */
#include "vkdectreeview.h"

#include "vkstandarditem.h"
#include <skin/skinids.h>

namespace UI {

namespace {
constexpr int kMonitorType = 23;
constexpr int kBadgeChannelType = 16;
} // namespace

VkDECTreeView::VkDECTreeView(QWidget *parent, OvContainer *container, IHubDevices *devices, IHubUsers *users,
                             IHubPreferences *preferences)
    : VkDeviceRowTreeView(parent, container, OvContainer::kDecoderTree, QStringLiteral("VkDECTreeView"),
                          tr("Decoder"), devices, users, preferences)
{
}

bool VkDECTreeView::listsDevice(const TySpDeviceInfo &device) const
{
    const int type = device->GetDeviceType();
    return DEVICE_INFO::IsDecoderType(type) && type != kMonitorType;
}

bool VkDECTreeView::listsChannel(const TySpDeviceInfo &channel) const
{
    return channel->GetDeviceType() != kMonitorType;
}

quint16 VkDECTreeView::initialIcon(const TySpDeviceInfo &) const
{
    return GUI_SKIN::kIconListDecoder;
}

void VkDECTreeView::decorateRow(QStandardItem *item, const TySpDeviceInfo &device) const
{
    if (device->GetDeviceType() != kBadgeChannelType)
        return;
    // Channel numbers count from 0, so the last one is the maximum less 1: with a maximum of 4,
    // channel 3 is stored under LastChannelNumber and channels 0 to 2 under ChannelNumber.
    const int channel = device->GetDeviceChannel();
    item->setData(channel, device->GetDeviceMaxChannel() == channel + 1 ? TreeRole::LastChannelNumber
                                                                         : TreeRole::ChannelNumber);
}

} // namespace UI
