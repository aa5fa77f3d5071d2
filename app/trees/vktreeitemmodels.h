// The item models of the side-panel trees and of the decoder storage tree.
// Each makes its rows as UI::QVkStandardItem (also the rows a move brings
// back) and differs from the kit's tree model only in the drag and drop
// actions it announces: the favourites move only.
#pragma once

#include <widgets/vktreeitemmodel.h>

namespace UI {

// What the six share: the item prototype.
class VkSideTreeItemModel : public QVkTreeItemModel
{
    Q_OBJECT

public:
    explicit VkSideTreeItemModel(QObject *parent = nullptr);
    ~VkSideTreeItemModel() override;
};

class VkDeviceTreeItemModel : public VkSideTreeItemModel
{
    Q_OBJECT

public:
    explicit VkDeviceTreeItemModel(QObject *parent = nullptr) : VkSideTreeItemModel(parent) {}
    Qt::DropActions supportedDragActions() const override { return Qt::CopyAction | Qt::MoveAction; }
    Qt::DropActions supportedDropActions() const override { return Qt::CopyAction | Qt::MoveAction; }
};

class VkDECTreeItemModel : public VkSideTreeItemModel
{
    Q_OBJECT

public:
    explicit VkDECTreeItemModel(QObject *parent = nullptr) : VkSideTreeItemModel(parent) {}
    Qt::DropActions supportedDragActions() const override { return Qt::CopyAction | Qt::MoveAction; }
    Qt::DropActions supportedDropActions() const override { return Qt::CopyAction | Qt::MoveAction; }
};

class VkGroupTreeItemModel : public VkSideTreeItemModel
{
    Q_OBJECT

public:
    explicit VkGroupTreeItemModel(QObject *parent = nullptr) : VkSideTreeItemModel(parent) {}
    Qt::DropActions supportedDragActions() const override { return Qt::CopyAction | Qt::MoveAction; }
    Qt::DropActions supportedDropActions() const override { return Qt::CopyAction | Qt::MoveAction; }
};

class VkDECFileTreeItemModel : public VkSideTreeItemModel
{
    Q_OBJECT

public:
    explicit VkDECFileTreeItemModel(QObject *parent = nullptr) : VkSideTreeItemModel(parent) {}
    Qt::DropActions supportedDragActions() const override { return Qt::CopyAction | Qt::MoveAction; }
    Qt::DropActions supportedDropActions() const override { return Qt::CopyAction | Qt::MoveAction; }
};

class VkFavoriteTreeItemModel : public VkSideTreeItemModel
{
    Q_OBJECT

public:
    explicit VkFavoriteTreeItemModel(QObject *parent = nullptr) : VkSideTreeItemModel(parent) {}
    Qt::DropActions supportedDragActions() const override { return Qt::MoveAction; }
    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }
};

// The base model's actions (Copy and Move).
class VkMapTreeItemModel : public VkSideTreeItemModel
{
    Q_OBJECT

public:
    explicit VkMapTreeItemModel(QObject *parent = nullptr) : VkSideTreeItemModel(parent) {}
};

} // namespace UI
