#include "sectiontreeview.h"

#include <widgets/vklabel.h>
#include <widgets/vktoolboxheader.h>
#include <widgets/vktreeitemmodel.h>

namespace UI {

VkSectionTreeView::VkSectionTreeView(QWidget *parent, OvContainer *container, const QString &name,
                                     const QString &title)
    : QVkTreeView(parent), m_container(container)
{
    setObjectName(name);
    m_model = new QVkTreeItemModel(this);
    m_proxy = new QVkTreeItemProxyModel(this);
    m_proxy->setSourceModel(m_model);
    setModel(m_proxy);
    m_model->setHorizontalHeaderLabels({title});
}

VkSectionTreeView::~VkSectionTreeView() = default;

void VkSectionTreeView::setToolBoxHeader(QVkToolBoxHeader *header)
{
    m_header = header;
}

int VkSectionTreeView::itemCount() const
{
    return m_model ? m_model->count() : 0;
}

void VkSectionTreeView::slotHeaderButtonClicked(const QString &) {}

void VkSectionTreeView::showItemCount(int count)
{
    if (!m_header)
        return;
    if (QVkLabel *label = m_header->findLabel(QStringLiteral("volumeLabel")))
        label->setText(count == 0 ? QString() : QString::number(count));
}

} // namespace UI
