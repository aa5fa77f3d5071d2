#include "vkgrouptreeview.h"

#include <widgets/vktreeitemmodel.h>

namespace UI {

VkGroupTreeView::VkGroupTreeView(QWidget *parent, OvContainer *container)
    : VkSectionTreeView(parent, container, OvContainer::kGroupTree, QStringLiteral("VkGroupTreeView"), tr("Groups"))
{
    connect(itemModel(), &QVkTreeItemModel::signalCountChange, this,
            &VkGroupTreeView::slotGroupCountChange, Qt::QueuedConnection);
}

void VkGroupTreeView::slotGroupCountChange(int nCount)
{
    showItemCount(nCount);
}

} // namespace UI
