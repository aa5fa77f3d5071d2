/*
 * Keeps user groups as tree items, each carrying its record under kGroupRole. The view passes
 * edits to its model, which finds items through the setuptree helpers, and reads records back from
 * column 0 of a row. A change of the current row leaves the view as a signal with the group's key,
 * so a listener looks the record up itself.
 */
#include "qusergrouptreeview.h"

#include <setup/trees/qgrouptreeview.h>
#include <setup/trees/setuptreelook.h>

#include <widgets/flatstyle.h>
#include <widgets/ovcontainer.h>

namespace {

QString keyOf(const USERGROUP_STRUCT &group)
{
    return group.user_group_key;
}

// Tells setuptree::numberGroups where this record type keeps its numbers and children. The helper
// counts in qint64 while the record's indexes are set as int, hence the casts.
struct UserGroupFields {
    static qint64 index(const USERGROUP_STRUCT &g) { return g.user_group_index; }
    static void setIndex(USERGROUP_STRUCT &g, qint64 n) { g.user_group_index = int(n); }
    static void setParentIndex(USERGROUP_STRUCT &g, qint64 n) { g.parent_user_group_index = int(n); }
    static QList<TySpUserGroupInfo> &children(USERGROUP_STRUCT &g) { return g.child_groups; }
};

void registerTypes()
{
    // The initialiser of a function-local static runs once, so the type is registered by the first
    // model and later models skip it.
    static const bool done = [] {
        qRegisterMetaType<TySpUserGroupInfo>("TySpUserGroupInfo");
        return true;
    }();
    Q_UNUSED(done);
}

} // namespace

QUserGroupTreeModel::QUserGroupTreeModel(QObject *parent, int columns, OvContainer *container)
    : QSetupGroupModel(parent, columns, container)
{
    registerTypes();
}

QUserGroupTreeModel::~QUserGroupTreeModel() = default;

void QUserGroupTreeModel::addGroupItem(const TySpUserGroupInfo &parent, const TySpUserGroupInfo &group)
{
    if (!group)
        return;
    // The parent is matched by name and key together, so the passed record must carry the name its
    // item has. A null parent, one with an empty key or one not found leaves under null, and the
    // group goes to the top level.
    QStandardItem *under = parent && !parent->user_group_key.isEmpty() ? findItemByName(parent) : nullptr;
    setuptree::appendGroupItem(this, under, group->user_group_name, group, m_folderIcon, m_checkable);
}

QStandardItem *QUserGroupTreeModel::findItemByKey(const TySpUserGroupInfo &group) const
{
    if (!group)
        return nullptr;
    return setuptree::findByKey<TySpUserGroupInfo>(invisibleRootItem(), group->user_group_key, keyOf);
}

QStandardItem *QUserGroupTreeModel::findItemByName(const TySpUserGroupInfo &group) const
{
    if (!group)
        return nullptr;
    return setuptree::findByName<TySpUserGroupInfo>(this, group->user_group_name, group->user_group_key, keyOf);
}

QUserGroupTreeView::QUserGroupTreeView(QWidget *parent, OvContainer *container)
    : QSetupGroupTreeBase(parent, container, 33)
{
    initView();
}

QUserGroupTreeView::~QUserGroupTreeView() = default;

void QUserGroupTreeView::initView()
{
    // When the frame cannot be set up, m_model and m_delegate stay null, which is why the methods
    // that edit the tree test m_model.
    if (!initFrame(tr("GROUP LIST")))
        return;
    m_delegate = new QGroupTreeItemDelegate(this, m_container, m_rowHeight, false);
    m_delegate->setCheckable(false);
    setItemDelegate(m_delegate);
    m_model = new QUserGroupTreeModel(this, 1, m_container);
    m_model->setCheckable(false);
    setModel(m_model);
    // setStyle does not take ownership, so the view is made the style's parent and deletes it.
    auto *flat = new QFlatStyle(QFlatStyle::baseFor(style()));
    flat->setParent(this);
    setStyle(flat);
    setuptree::connectSliderRepaints(this, m_verticalBar, m_horizontalBar);
    // Connected by name at run time: renaming or removing either slot still compiles but breaks
    // the connection.
    connect(this, SIGNAL(expanded(QModelIndex)), this, SLOT(slotExpanded(QModelIndex)));
    connect(this, SIGNAL(collapsed(QModelIndex)), this, SLOT(slotCollapsed(QModelIndex)));
}

void QUserGroupTreeView::addGroup(const TySpUserGroupInfo &parent, const TySpUserGroupInfo &group)
{
    if (!group || !m_model)
        return;
    m_model->addGroupItem(parent, group);
    updateColumnWidths();
}

void QUserGroupTreeView::updateGroup(const TySpUserGroupInfo &group)
{
    // Found by key, not name, because the record may already hold a new name while the item still
    // shows the old one. A null group finds nothing.
    QStandardItem *item = m_model ? m_model->findItemByKey(group) : nullptr;
    if (!item)
        return;
    item->setData(QVariant::fromValue(group), kGroupRole);
    item->setText(group->user_group_name);
}

void QUserGroupTreeView::removeCurrentGroup()
{
    const QModelIndex current = currentIndex();
    if (!m_model || !current.isValid())
        return;
    // The current cell may lie in another column, so the row is addressed through column 0.
    // Removing a row under its parent takes the whole subtree with it.
    const QModelIndex first = current.sibling(current.row(), 0);
    m_model->removeRow(first.row(), first.parent());
}

bool QUserGroupTreeView::removeGroup(const TySpUserGroupInfo &group)
{
    QStandardItem *item = m_model && group ? m_model->findItemByKey(group) : nullptr;
    if (!item)
        return false;
    const QModelIndex index = item->index();
    return m_model->removeRow(index.row(), index.parent());
}

QList<TySpUserGroupInfo> QUserGroupTreeView::getGroupList(bool skipFirst) const
{
    return setuptree::numberGroups<TySpUserGroupInfo, UserGroupFields>(m_model, skipFirst);
}

QList<TySpUserGroupInfo> QUserGroupTreeView::getSubtreeGroups(const TySpUserGroupInfo &group) const
{
    QList<TySpUserGroupInfo> out;
    if (m_model)
        setuptree::collectSubtree<TySpUserGroupInfo>(m_model->findItemByName(group), out);
    return out;
}

TySpUserGroupInfo QUserGroupTreeView::getSelectedGroup() const
{
    if (!selectionModel())
        return {};
    const QModelIndexList rows = selectionModel()->selectedRows(0);
    return rows.isEmpty() ? TySpUserGroupInfo() : groupAt(rows.first());
}

TySpUserGroupInfo QUserGroupTreeView::groupAt(const QModelIndex &index) const
{
    if (!index.isValid())
        return {};
    // Reads column 0 whichever cell was passed. Data of another type, or none, gives a null
    // record, so callers test the result.
    const QVariant v = index.sibling(index.row(), 0).data(kGroupRole);
    return v.userType() == qMetaTypeId<TySpUserGroupInfo>() ? v.value<TySpUserGroupInfo>() : TySpUserGroupInfo();
}

void QUserGroupTreeView::selectGroup(const TySpUserGroupInfo &group)
{
    QStandardItem *item = m_model ? m_model->findItemByKey(group) : nullptr;
    if (!item)
        return;
    const QModelIndex index = item->index();
    // Selecting the group that is already current does nothing, so signalCurrentChanged is not
    // sent again for it.
    if (index != currentIndex())
        setCurrentIndex(index);
}

void QUserGroupTreeView::slotExpanded(QModelIndex) {}
void QUserGroupTreeView::slotCollapsed(QModelIndex) {}

// Sends nothing when the current index becomes invalid, for instance once the tree is empty,
// because groupAt then returns a null record.
void QUserGroupTreeView::currentChanged(const QModelIndex &current, const QModelIndex &)
{
    if (const TySpUserGroupInfo group = groupAt(current))
        emit signalCurrentChanged(group->user_group_key);
}
