#include "vktreeitemmodels.h"

#include "vkstandarditem.h"

namespace UI {

VkSideTreeItemModel::VkSideTreeItemModel(QObject *parent) : QVkTreeItemModel(parent)
{
    setItemPrototype(new QVkStandardItem);
    // Moves inside the tree carry role 258 through the model's own stream.
    registerTreeItemTypes();
}

VkSideTreeItemModel::~VkSideTreeItemModel() = default;

} // namespace UI
