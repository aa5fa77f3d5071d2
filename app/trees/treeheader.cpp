/*
 * Writes a tree's item count into its section header and puts a filter proxy between a new item
 * model and the view.
 */
#include "treeheader.h"

#include <widgets/vklabel.h>
#include <widgets/vktoolboxheader.h>
#include <widgets/vktreeitemmodel.h>
#include <widgets/vktreeview.h>

namespace UI {

void showItemCount(QVkToolBoxHeader *header, int count)
{
    if (!header)
        return;
    if (QVkLabel *label = header->findLabel(QStringLiteral("volumeLabel")))
        label->setText(count == 0 ? QString() : QString::number(count));
}

// Returns the source model, while the view's indexes belong to the proxy and need mapping first.
// proxy may be null.
QVkTreeItemModel *installTreeModel(QVkTreeView *view, QVkTreeItemProxyModel **proxy)
{
    auto *model = new QVkTreeItemModel(view);
    auto *filter = new QVkTreeItemProxyModel(view);
    filter->setSourceModel(model);
    view->setModel(filter);
    if (proxy)
        *proxy = filter;
    return model;
}

} // namespace UI
