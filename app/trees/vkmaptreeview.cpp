#include "vkmaptreeview.h"

#include <widgets/vktreeitemmodel.h>

namespace UI {

VkMapTreeView::VkMapTreeView(QWidget *parent, OvContainer *container)
    : VkSectionTreeView(parent, container, OvContainer::kMapTree, QStringLiteral("VkMapTreeView"), tr("Maps"))
{
    connect(itemModel(), &QVkTreeItemModel::signalCountChange, this,
            &VkMapTreeView::slotMapCountChange, Qt::QueuedConnection);
}

void VkMapTreeView::slotMapCountChange(int nCount)
{
    showItemCount(nCount);
}

} // namespace UI
