// The User page's tree of user groups, each under its parent group: one
// group is current, and the tree is the page's authority on which groups
// exist, in which order and under which parent; collecting them numbers
// them afresh. No check boxes, no filter, no drag and drop.
#pragma once

#include <setup/trees/qsetupgrouptreebase.h>
#include <setup/trees/setupgroupmodel.h>

#include <database/records.h>

#include <QFont>
#include <QIcon>
#include <QStandardItemModel>

class QGroupTreeItemDelegate;

class QUserGroupTreeModel : public QSetupGroupModel
{
public:
    QUserGroupTreeModel(QObject *parent, int columns, OvContainer *container);
    ~QUserGroupTreeModel() override;

    // Under the parent's item, at the top level when the parent is not (yet) there.
    void addGroupItem(const TySpUserGroupInfo &parent, const TySpUserGroupInfo &group);
    QStandardItem *findItemByKey(const TySpUserGroupInfo &group) const;
    // An item of the group's name that holds the group's key.
    QStandardItem *findItemByName(const TySpUserGroupInfo &group) const;
};

class QUserGroupTreeView : public QSetupGroupTreeBase
{
    Q_OBJECT

public:
    QUserGroupTreeView(QWidget *parent, OvContainer *container);
    ~QUserGroupTreeView() override;

    void addGroup(const TySpUserGroupInfo &parent, const TySpUserGroupInfo &group);
    void updateGroup(const TySpUserGroupInfo &group);
    // The current row with every group below it.
    void removeCurrentGroup();
    // The item of the group's key with every group below it, wherever the
    // current row is; false when the tree has no such item.
    bool removeGroup(const TySpUserGroupInfo &group);
    // Renumbers the shared records in tree order; skipFirst leaves out the
    // first top-level group and its subtree.
    QList<TySpUserGroupInfo> getGroupList(bool skipFirst) const;
    QList<TySpUserGroupInfo> getSubtreeGroups(const TySpUserGroupInfo &group) const;
    TySpUserGroupInfo getSelectedGroup() const;
    TySpUserGroupInfo groupAt(const QModelIndex &index) const;
    void selectGroup(const TySpUserGroupInfo &group);

    QUserGroupTreeModel *treeModel() const { return m_model; }
    QGroupTreeItemDelegate *rowPainter() const { return m_delegate; }

signals:
    void signalCurrentChanged(QString strGroupId);

public slots:
    void slotExpanded(QModelIndex index);
    void slotCollapsed(QModelIndex index);

protected:
    QStandardItemModel *groupModel() const override { return m_model; }
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;

private:
    void initView();

    QUserGroupTreeModel *m_model = nullptr;
    QGroupTreeItemDelegate *m_delegate = nullptr;
};
