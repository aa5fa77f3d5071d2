#include "vkfavoritetreeview.h"

#include "treeheader.h"

#include <widgets/vktreeitemmodel.h>

namespace UI {

VkFavoriteTreeView::VkFavoriteTreeView(QWidget *parent, OvContainer *container)
    : QVkTreeView(parent), m_container(container)
{
    setObjectName(QStringLiteral("VkFavoriteTreeView"));
    m_model = installTreeModel(this, &m_proxy);
    m_model->setHorizontalHeaderLabels({tr("Favorite")});
    connect(m_model, &QVkTreeItemModel::signalCountChange, this, &VkFavoriteTreeView::slotFavoriteCountChange,
            Qt::QueuedConnection);
}

VkFavoriteTreeView::~VkFavoriteTreeView() = default;

void VkFavoriteTreeView::setToolBoxHeader(QVkToolBoxHeader *header)
{
    m_header = header;
}

int VkFavoriteTreeView::itemCount() const
{
    return m_model ? m_model->count() : 0;
}

void VkFavoriteTreeView::slotHeaderButtonClicked(const QString &) {}

void VkFavoriteTreeView::slotFavoriteCountChange(int nCount)
{
    showItemCount(m_header, nCount);
}

} // namespace UI
