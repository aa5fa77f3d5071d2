#include "vkfavoritetreeview.h"

#include <widgets/vktreeitemmodel.h>

namespace UI {

VkFavoriteTreeView::VkFavoriteTreeView(QWidget *parent, OvContainer *container)
    : VkSectionTreeView(parent, container, OvContainer::kFavoriteTree, QStringLiteral("VkFavoriteTreeView"), tr("Favorite"))
{
    connect(itemModel(), &QVkTreeItemModel::signalCountChange, this,
            &VkFavoriteTreeView::slotFavoriteCountChange, Qt::QueuedConnection);
}

void VkFavoriteTreeView::slotFavoriteCountChange(int nCount)
{
    showItemCount(nCount);
}

} // namespace UI
