// The tree of the side panel's "Decoder" section: the hardware decoders
// with their channels (never their monitor outputs). The decoder panels
// follow its requests and read its drags; otherwise it behaves as the
// device tree does.
#pragma once

#include "devicerowtreeview.h"

namespace UI {

class VkDECTreeView : public VkDeviceRowTreeView
{
    Q_OBJECT

public:
    VkDECTreeView(QWidget *parent, OvContainer *container, IHubDevices *devices, IHubUsers *users,
                  IHubPreferences *preferences);

protected:
    bool listsDevice(const TySpDeviceInfo &device) const override;
    bool listsChannel(const TySpDeviceInfo &channel) const override;
    quint16 initialIcon(const TySpDeviceInfo &device) const override;
    // Channels of a type-16 device carry their number for the badge.
    void decorateRow(QStandardItem *item, const TySpDeviceInfo &device) const override;
    // A decoder row keeps its first icon and badge until its record updates.
    bool startsFromRecordState() const override { return false; }
};

} // namespace UI
