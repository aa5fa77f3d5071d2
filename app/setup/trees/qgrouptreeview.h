// The device groups of the configuration as a one-column tree, each group
// under its parent: the Devices page picks its current group in it, the
// user's device-group page picks groups with its check boxes, filtered by
// a search text. Groups only, no devices, no drag and drop.
#pragma once

#include "qcmnsetuptreestyleditemdelegate.h"
#include "qsetupgrouptreebase.h"
#include "setupgroupmodel.h"

#include <setup/tables/setupfilterproxy.h>

#include <database/records.h>

#include <QFont>
#include <QIcon>
#include <QStandardItemModel>

class QGroupTreeListModel : public QSetupGroupModel
{
    Q_OBJECT

public:
    QGroupTreeListModel(QObject *parent, int columns, OvContainer *container);
    ~QGroupTreeListModel() override;

    // Under the parent's item, at the top level when the parent is not in the tree.
    void addGroupItem(const TySpDeviceGroupInfo &parent, const TySpDeviceGroupInfo &group);
    QStandardItem *findItemByKey(const QString &key) const;
    // An item of the group's name that holds the group's key.
    QStandardItem *findItemByName(const TySpDeviceGroupInfo &group) const;
    QStandardItem *findItemByName(const QString &name, const QString &key) const;
};

class QGroupTreeItemProxyModel : public QSetupTreeFilterProxy
{
public:
    using QSetupTreeFilterProxy::QSetupTreeFilterProxy;
};

// The rows of the group trees: optional check box, folder icon for groups
// with sub-groups, the name; a click on the box toggles it.
class QGroupTreeItemDelegate : public QCmnSetupTreeStyledItemDelegate
{
    Q_OBJECT

public:
    QGroupTreeItemDelegate(QTreeView *view, OvContainer *container, int rowHeight, bool drawLines);
    ~QGroupTreeItemDelegate() override;

    void setCheckable(bool checkable) { m_checkable = checkable; }
    bool isCheckable() const { return m_checkable; }
    // Where a release toggles the box of a cell with that option.
    QRect checkBoxRect(const QStyleOptionViewItem &option) const;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

signals:
    void signalCheckClicked(QModelIndex selectIndex, bool bCheck);

private:
    QTreeView *m_tree;
    bool m_checkable = false;
    int m_rowHeight;
};

class QGroupTreeView : public QSetupGroupTreeBase
{
    Q_OBJECT

public:
    QGroupTreeView(QWidget *parent, OvContainer *container, int rowHeight, bool checkable, bool useProxy);
    ~QGroupTreeView() override;

    void addGroup(const TySpDeviceGroupInfo &parent, const TySpDeviceGroupInfo &group);
    // The group's item with everything below it.
    bool removeGroup(const TySpDeviceGroupInfo &group);
    // The item of the old name that holds the new group's key.
    void updateGroup(const TySpDeviceGroupInfo &oldGroup, const TySpDeviceGroupInfo &newGroup);
    TySpDeviceGroupInfo findGroup(const QString &key) const;
    // Renumbers the shared records in tree order; skipFirst leaves out the
    // first top-level group and its subtree.
    QList<TySpDeviceGroupInfo> getGroupList(bool skipFirst) const;
    QList<TySpDeviceGroupInfo> getSubtreeGroups(const TySpDeviceGroupInfo &group) const;
    TySpDeviceGroupInfo getSelectedGroups() const;
    TySpDeviceGroupInfo getSelectedParentGroup() const;
    TySpDeviceGroupInfo groupAt(const QModelIndex &index) const;
    void selectGroup(const TySpDeviceGroupInfo &group);
    void expandGroup(const TySpDeviceGroupInfo &group, bool expand);
    void setGroupChecked(const TySpDeviceGroupInfo &group, bool checked);
    bool isGroupChecked(const TySpDeviceGroupInfo &group) const;
    bool hasGroup(const TySpDeviceGroupInfo &group) const;

    QGroupTreeListModel *listModel() const { return m_model; }
    QGroupTreeItemProxyModel *proxyModel() const { return m_proxy; }
    QGroupTreeItemDelegate *rowPainter() const { return m_delegate; }
    bool isCheckable() const { return m_checkable; }

signals:
    void signalCurrentChanged(QString strGroupId);

public slots:
    void slotExpanded(QModelIndex index);
    void slotCollapsed(QModelIndex index);
    void slotKeyboardSearch(QString search);

protected:
    QStandardItemModel *groupModel() const override { return m_model; }
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;

private:
    void initView();
    // The shown index of a model item.
    QModelIndex shownIndex(const QStandardItem *item) const;

    QGroupTreeListModel *m_model = nullptr;
    QGroupTreeItemProxyModel *m_proxy = nullptr;
    QGroupTreeItemDelegate *m_delegate = nullptr;
    bool m_checkable;
    bool m_useProxy;
};
