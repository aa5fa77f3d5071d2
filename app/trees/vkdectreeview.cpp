#include "vkdectreeview.h"

#include <widgets/vktreeitemmodel.h>

namespace UI {

VkDECTreeView::VkDECTreeView(QWidget *parent, OvContainer *container)
    : VkSectionTreeView(parent, container, QStringLiteral("VkDECTreeView"), tr("Decoder"))
{
    connect(itemModel(), &QVkTreeItemModel::signalCountChange, this,
            &VkDECTreeView::slotDeviceCountChange, Qt::QueuedConnection);
}

void VkDECTreeView::slotDeviceCountChange(int nCount)
{
    showItemCount(nCount);
}

} // namespace UI
