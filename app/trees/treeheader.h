// What every side-panel tree does with its section header and its model:
// the count label "volumeLabel" shows the item count, or nothing for 0.
#pragma once

namespace UI {

class QVkToolBoxHeader;
class QVkTreeItemModel;
class QVkTreeItemProxyModel;
class QVkTreeView;

// Writes count into header's "volumeLabel"; an empty text for 0.
void showItemCount(QVkToolBoxHeader *header, int count);

// A tree's own item model behind the kit's filter proxy, both children of
// view; the proxy is the view's model.
QVkTreeItemModel *installTreeModel(QVkTreeView *view, QVkTreeItemProxyModel **proxy);

} // namespace UI
