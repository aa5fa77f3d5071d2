#include "vkdectreeview.h"

#include "treeheader.h"

#include <widgets/vktreeitemmodel.h>

namespace UI {

VkDECTreeView::VkDECTreeView(QWidget *parent, OvContainer *container)
    : QVkTreeView(parent), m_container(container)
{
    setObjectName(QStringLiteral("VkDECTreeView"));
    m_model = installTreeModel(this, &m_proxy);
    m_model->setHorizontalHeaderLabels({tr("Decoder")});
    connect(m_model, &QVkTreeItemModel::signalCountChange, this, &VkDECTreeView::slotDeviceCountChange,
            Qt::QueuedConnection);
}

VkDECTreeView::~VkDECTreeView() = default;

void VkDECTreeView::setToolBoxHeader(QVkToolBoxHeader *header)
{
    m_header = header;
}

int VkDECTreeView::itemCount() const
{
    return m_model ? m_model->count() : 0;
}

void VkDECTreeView::slotHeaderButtonClicked(const QString &) {}

void VkDECTreeView::slotDeviceCountChange(int nCount)
{
    showItemCount(m_header, nCount);
}

} // namespace UI
