// The tree of the side panel's "Group" section: device groups with their
// members. It emits the connect and disconnect requests the live panels
// follow; groups, menus and drag and drop grow on this class.
#pragma once

#include "sectiontreeview.h"

#include <devices/deviceinfo.h>

#include <QList>

namespace UI {

class VkGroupTreeView : public VkSectionTreeView
{
    Q_OBJECT

public:
    VkGroupTreeView(QWidget *parent, OvContainer *container);

signals:
    void signalDeviceItemConnect(const QList<TySpDeviceGroupInfo> &lstGroupInfo,
                                 const QList<TySpDeviceInfo> &lstDeviceInfo, int nChannel);
    void signalReorderItems();
    void signalDeviceItemDisconnect(const QList<TySpDeviceGroupInfo> &lstGroupInfo,
                                    const QList<TySpDeviceInfo> &lstDeviceInfo, int nChannel);

public slots:
    void slotGroupCountChange(int nCount);
};

} // namespace UI
