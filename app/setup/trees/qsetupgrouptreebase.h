// What the device group tree and the user group tree share: a one-column
// tree of groups on the skin's background, its frame, header and scroll
// bars, the single column filling the width, the edge lines, and moves
// that reach the tree only while the left button is held. The group
// records' numbering and searches for both record kinds are here too.
#pragma once

#include <QColor>
#include <QIcon>
#include <QList>
#include <QPen>
#include <QStandardItem>
#include <QString>
#include <QTreeView>

#include <widgets/kitquietview.h>

class OvContainer;
class QCmnSetupTreeHeaderView;

namespace GUI_SKIN {
class CSkinEntry;
}

namespace UI {
class QVkScrollBar;
}

class QSetupGroupTreeBase : public UI::KitQuietView<QTreeView>
{
public:
    static constexpr int kGroupRole = 266;
    static constexpr int kCheckRole = 257;

    ~QSetupGroupTreeBase() override;

    int rowHeight() const { return m_rowHeight; }
    QColor backgroundColor() const { return m_backgroundColor; }
    QCmnSetupTreeHeaderView *treeHeader() const { return m_header; }
    // The single column takes the whole available width.
    void updateColumnWidths();

protected:
    QSetupGroupTreeBase(QWidget *parent, OvContainer *container, int rowHeight);

    // Frame, bars and, when the skin has line info 1, the header titled
    // title and the grid pen; false without it (the tree stays bare).
    bool initFrame(const QString &title);
    // The model the view's operations work on, whatever the view shows.
    virtual QStandardItemModel *groupModel() const = 0;

    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

    int m_rowHeight;
    QPen m_gridPen;
    OvContainer *m_container;
    GUI_SKIN::CSkinEntry *m_skin = nullptr;
    UI::QVkScrollBar *m_verticalBar = nullptr;
    UI::QVkScrollBar *m_horizontalBar = nullptr;
    int m_spreadWidth = 0;
    QColor m_backgroundColor;
    QCmnSetupTreeHeaderView *m_header = nullptr;
};

namespace setuptree {

// The group record of an item's role 266; null for none or another type.
template <class Ptr>
Ptr groupOf(const QStandardItem *item)
{
    if (!item)
        return Ptr();
    const QVariant v = item->data(QSetupGroupTreeBase::kGroupRole);
    return v.userType() == qMetaTypeId<Ptr>() ? v.value<Ptr>() : Ptr();
}

// A group's row, appended under under (the model's top level for none): the
// name, the folder icon, the record in role 266, left aligned, and an
// unticked box where the tree has boxes.
template <class Ptr>
void appendGroupItem(QStandardItemModel *model, QStandardItem *under, const QString &name, const Ptr &group,
                     const QIcon &icon, bool checkable)
{
    auto *item = new QStandardItem(name);
    if (checkable)
        item->setData(0, QSetupGroupTreeBase::kCheckRole);
    item->setData(icon, Qt::DecorationRole);
    item->setData(QVariant::fromValue(group), QSetupGroupTreeBase::kGroupRole);
    item->setData(int(Qt::AlignLeft | Qt::AlignVCenter), Qt::TextAlignmentRole);
    (under ? under : model->invisibleRootItem())->appendRow(item);
}

// Depth first from under, each item before its subtree, by group key.
template <class Ptr, class KeyOf>
QStandardItem *findByKey(QStandardItem *under, const QString &key, KeyOf keyOf)
{
    if (!under)
        return nullptr;
    for (int r = 0; r < under->rowCount(); ++r) {
        QStandardItem *item = under->child(r, 0);
        const Ptr group = groupOf<Ptr>(item);
        if (group && keyOf(*group) == key)
            return item;
        if (QStandardItem *found = findByKey<Ptr>(item, key, keyOf))
            return found;
    }
    return nullptr;
}

// The items of exactly that name at every level, the first with the key.
template <class Ptr, class KeyOf>
QStandardItem *findByName(const QStandardItemModel *model, const QString &name, const QString &key, KeyOf keyOf)
{
    if (!model)
        return nullptr;
    for (QStandardItem *item : model->findItems(name, Qt::MatchExactly | Qt::MatchRecursive | Qt::MatchCaseSensitive, 0)) {
        const Ptr group = groupOf<Ptr>(item);
        if (group && keyOf(*group) == key)
            return item;
    }
    return nullptr;
}

// The group of item, then every group below it, each before its children.
template <class Ptr>
void collectSubtree(const QStandardItem *item, QList<Ptr> &out)
{
    if (!item)
        return;
    if (const Ptr group = groupOf<Ptr>(item))
        out << group;
    for (int r = 0; r < item->rowCount(); ++r)
        collectSubtree<Ptr>(item->child(r, 0), out);
}

// Numbers the groups of a subtree in tree order from next; Fields gives
// the number, the parent's number and the child list of a record.
template <class Ptr, class Fields>
void numberSubtree(const QStandardItem *item, const Ptr &group, qint64 &next, QList<Ptr> &out)
{
    if (!out.contains(group))
        out << group;
    for (int r = 0; r < item->rowCount(); ++r) {
        const QStandardItem *childItem = item->child(r, 0);
        const Ptr child = groupOf<Ptr>(childItem);
        if (!child)
            continue;
        Fields::setParentIndex(*child, Fields::index(*group));
        Fields::setIndex(*child, next++);
        if (!Fields::children(*group).contains(child))
            Fields::children(*group).append(child);
        numberSubtree<Ptr, Fields>(childItem, child, next, out);
    }
}

// Every group, each before its children, numbered 1, 2, 3 ... in that
// order into the shared records; skipFirst leaves out row 0 and its subtree.
template <class Ptr, class Fields>
QList<Ptr> numberGroups(const QStandardItemModel *model, bool skipFirst)
{
    QList<Ptr> out;
    if (!model)
        return out;
    qint64 next = 1;
    QStandardItem *root = model->invisibleRootItem();
    if (const Ptr group = groupOf<Ptr>(root)) {
        Fields::setParentIndex(*group, 0);
        Fields::setIndex(*group, next++);
    }
    for (int r = 0; r < root->rowCount(); ++r) {
        if (r == 0 && skipFirst)
            continue;
        const QStandardItem *item = root->child(r, 0);
        const Ptr group = groupOf<Ptr>(item);
        if (!group)
            continue;
        Fields::setParentIndex(*group, 0);
        Fields::setIndex(*group, next++);
        numberSubtree<Ptr, Fields>(item, group, next, out);
    }
    return out;
}

} // namespace setuptree
