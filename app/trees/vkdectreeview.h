// The tree of the side panel's "Decoder" section: the hardware decoders
// with their channels. The decoder panels follow its disconnect requests;
// rows, menus and drag and drop grow on this class.
#pragma once

#include "sectiontreeview.h"

#include <devices/deviceinfo.h>

#include <QList>

namespace UI {

class VkDECTreeView : public VkSectionTreeView
{
    Q_OBJECT

public:
    VkDECTreeView(QWidget *parent, OvContainer *container);

signals:
    void signalDeviceItemConnect(const QList<TySpDeviceGroupInfo> &lstGroupInfo,
                                 const QList<TySpDeviceInfo> &lstDeviceInfo, int nChannel);
    void signalDeviceItemDisconnect(const QList<TySpDeviceGroupInfo> &lstGroupInfo,
                                    const QList<TySpDeviceInfo> &lstDeviceInfo, int nChannel);
    void signalReorderItems();

public slots:
    void slotDeviceCountChange(int nCount);
};

} // namespace UI
