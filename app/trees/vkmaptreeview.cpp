#include "vkmaptreeview.h"

#include "treeheader.h"

#include <widgets/vktreeitemmodel.h>

namespace UI {

VkMapTreeView::VkMapTreeView(QWidget *parent, OvContainer *container)
    : QVkTreeView(parent), m_container(container)
{
    setObjectName(QStringLiteral("VkMapTreeView"));
    m_model = installTreeModel(this, &m_proxy);
    m_model->setHorizontalHeaderLabels({tr("Maps")});
    connect(m_model, &QVkTreeItemModel::signalCountChange, this, &VkMapTreeView::slotMapCountChange,
            Qt::QueuedConnection);
}

VkMapTreeView::~VkMapTreeView() = default;

void VkMapTreeView::setToolBoxHeader(QVkToolBoxHeader *header)
{
    m_header = header;
}

int VkMapTreeView::itemCount() const
{
    return m_model ? m_model->count() : 0;
}

void VkMapTreeView::slotHeaderButtonClicked(const QString &) {}

void VkMapTreeView::slotMapCountChange(int nCount)
{
    showItemCount(m_header, nCount);
}

} // namespace UI
