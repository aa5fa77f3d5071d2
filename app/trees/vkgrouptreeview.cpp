#include "vkgrouptreeview.h"

#include "treeheader.h"

#include <widgets/vktreeitemmodel.h>

namespace UI {

VkGroupTreeView::VkGroupTreeView(QWidget *parent, OvContainer *container)
    : QVkTreeView(parent), m_container(container)
{
    setObjectName(QStringLiteral("VkGroupTreeView"));
    m_model = installTreeModel(this, &m_proxy);
    m_model->setHorizontalHeaderLabels({tr("Groups")});
    connect(m_model, &QVkTreeItemModel::signalCountChange, this, &VkGroupTreeView::slotGroupCountChange,
            Qt::QueuedConnection);
}

VkGroupTreeView::~VkGroupTreeView() = default;

void VkGroupTreeView::setToolBoxHeader(QVkToolBoxHeader *header)
{
    m_header = header;
}

int VkGroupTreeView::itemCount() const
{
    return m_model ? m_model->count() : 0;
}

void VkGroupTreeView::slotHeaderButtonClicked(const QString &) {}

void VkGroupTreeView::slotGroupCountChange(int nCount)
{
    showItemCount(m_header, nCount);
}

} // namespace UI
