/*
 * Shows the device groups as a tree: the model holds an item per group, the delegate paints rows
 * and toggles their boxes, and the view offers calls that take group records. Those calls find the
 * item in the source model by key, or by name plus key, and turn it into a shown index where the
 * view needs one, since a filter proxy may sit in between. The check state lives in the item under
 * kCheckRole, written by the delegate on a click and by the view on request. If the frame cannot
 * be set up, initView builds nothing, which is what the tests of m_model are for.
 */
#include "qgrouptreeview.h"

#include "qcmnsetuptreeheaderview.h"
#include "setuptreelook.h"

#include <setup/tables/setuptablescheme.h>
#include <skin/skinentry.h>
#include <skin/skinids.h>
#include <widgets/ovcontainer.h>
#include <widgets/vkscrollbar.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QRegExp>
#include <QStyleOptionButton>

namespace {

// Handed to the setuptree lookups so that those templates can read a record's key without knowing
// its fields.
QString keyOf(const DEVICE_GROUP_INFO &group)
{
    return group.group_key;
}

// Field access for setuptree::numberGroups. The setters write into the record itself, so everyone
// who shares that record sees the new numbers.
struct DeviceGroupFields {
    static qint64 index(const DEVICE_GROUP_INFO &g) { return g.device_group_index; }
    static void setIndex(DEVICE_GROUP_INFO &g, qint64 n) { g.device_group_index = n; }
    static void setParentIndex(DEVICE_GROUP_INFO &g, qint64 n) { g.parent_device_group_index = n; }
    static QList<TySpDeviceGroupInfo> &children(DEVICE_GROUP_INFO &g) { return g.child_groups; }
};

void registerTypes()
{
    // A function-local static is initialised once, so the registration runs for the first model
    // and is skipped for later ones.
    static const bool done = [] {
        qRegisterMetaType<TySpDeviceGroupInfo>("TySpDeviceGroupInfo");
        return true;
    }();
    Q_UNUSED(done);
}

// Removes the item's children from the last to the first, each subtree first.
void removeChildren(QStandardItem *item)
{
    // Counting down keeps the rows still to be visited in place: after removing row 2 of three,
    // rows 0 and 1 have not moved.
    for (int r = item->rowCount() - 1; r >= 0; --r) {
        if (QStandardItem *child = item->child(r, 0))
            removeChildren(child);
        // Runs also for a row without an item in column 0, so that no row is left behind.
        item->removeRow(r);
    }
}

} // namespace

// ---- model -------------------------------------------------------------------

QGroupTreeListModel::QGroupTreeListModel(QObject *parent, int columns, OvContainer *container)
    : QSetupGroupModel(parent, columns, container)
{
    registerTypes();
}

QGroupTreeListModel::~QGroupTreeListModel() = default;

void QGroupTreeListModel::addGroupItem(const TySpDeviceGroupInfo &parent, const TySpDeviceGroupInfo &group)
{
    if (!group)
        return;
    // A parent that is null, has an empty key or is not found gives a null item, and the group
    // lands at the top level. Parents therefore have to be added before their sub-groups.
    QStandardItem *under = parent && !parent->group_key.isEmpty() ? findItemByName(parent) : nullptr;
    setuptree::appendGroupItem(this, under, group->device_group_name, group, m_folderIcon, m_checkable);
}

QStandardItem *QGroupTreeListModel::findItemByKey(const QString &key) const
{
    // Starting at the invisible root covers the top-level groups too.
    return setuptree::findByKey<TySpDeviceGroupInfo>(invisibleRootItem(), key, keyOf);
}

QStandardItem *QGroupTreeListModel::findItemByName(const TySpDeviceGroupInfo &group) const
{
    return group ? findItemByName(group->device_group_name, group->group_key) : nullptr;
}

// The key tells apart groups that share a name, for instance a sub-group "Doors" under two
// different parents.
QStandardItem *QGroupTreeListModel::findItemByName(const QString &name, const QString &key) const
{
    return setuptree::findByName<TySpDeviceGroupInfo>(this, name, key, keyOf);
}

// ---- row painter -------------------------------------------------------------

QGroupTreeItemDelegate::QGroupTreeItemDelegate(QTreeView *view, OvContainer *container, int rowHeight,
                                               bool drawLines)
    : QCmnSetupTreeStyledItemDelegate(view, true, container, drawLines), m_tree(view), m_rowHeight(rowHeight)
{
}

QGroupTreeItemDelegate::~QGroupTreeItemDelegate() = default;

QSize QGroupTreeItemDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QSize size = QCmnSetupTreeStyledItemDelegate::sizeHint(option, index);
    // Only the width comes from the base; the height is fixed so that font and icon size cannot
    // change it.
    size.setHeight(m_rowHeight);
    return size;
}

// The base paints the row first, then check box, folder icon and name go on top. Each step moves
// the edge of the text rectangle past what it placed, and the name is elided to what remains, so
// the steps cannot change places.
void QGroupTreeItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                   const QModelIndex &index) const
{
    QStyleOptionViewItem item(option);
    initStyleOption(&item, index);
    QStyle *style = viewStyle();
    QRect text = style->subElementRect(QStyle::SE_ItemViewItemText, &item, m_tree);
    const bool rtl = item.direction == Qt::RightToLeft;
    // The style leaves room for indentation and icon, but both are handled by hand here, so that
    // room is taken back. With a left edge of 60, an indentation of 20 and an icon, the content
    // starts at 60 - 20 - 16 = 24.
    if (m_tree && m_tree->header()->visualIndex(index.column()) == 0)
        text.setLeft(text.left() - m_tree->indentation() - (item.decorationSize.width() > 0 ? 16 : 0));

    // Each way out below has to restore the painter, the early return for the other columns
    // included.
    painter->save();
    painter->setFont(m_font);
    QCmnSetupTreeStyledItemDelegate::paint(painter, option, index);
    const bool selected = item.state & QStyle::State_Selected;
    painter->setPen(cellTextColor(selected));
    const QIcon::Mode iconMode = selected ? QIcon::Selected : QIcon::Normal;
    const int alignment = index.data(Qt::TextAlignmentRole).toInt();
    // Only column 0 has content drawn here; other columns keep what the base painted.
    if (index.column() != 0) {
        painter->restore();
        return;
    }

    if (m_checkable) {
        QStyleOptionButton box;
        box.rect = text.adjusted(13, 0, 0, 0);
        box.palette = item.palette;
        // Set for all three colour groups, so the label colour does not change when the window
        // loses focus.
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            box.palette.setBrush(group, QPalette::WindowText, m_textColors[0]);
        // The state is stored as 0 or 2. A cell that has no state yet reads as 0 and shows an
        // empty box.
        box.state = QStyle::State_Enabled
                    | (index.data(QSetupGroupTreeBase::kCheckRole).toInt() == 2 ? QStyle::State_On : QStyle::State_Off);
        if (item.state & QStyle::State_MouseOver)
            box.state |= QStyle::State_MouseOver;
        box.text = QStringLiteral("empty");
        style->drawControl(QStyle::CE_CheckBox, &box, painter, m_tree);
        // Steps past the box: an indicator 13 wide moves the name by 13 - 1 + 19 = 31. The box
        // itself starts 13 in, so about 5 pixels stay free after it.
        text.setLeft(text.left() + style->subElementRect(QStyle::SE_CheckBoxIndicator, &box, m_tree).width() - 1 + 19);
    } else if (rtl) {
        text.setRight(text.right() - 6);
    } else {
        text.setLeft(text.left() + 6);
    }

    if (!item.icon.isNull()) {
        // Asks the model being shown: under the proxy, a group whose sub-groups are all filtered
        // out counts as having none and gets no folder.
        if (index.model() && index.model()->hasChildren(index)) {
            const bool expanded = m_tree && m_tree->isExpanded(index);
            const QPixmap pixmap = item.icon.pixmap(item.decorationSize, iconMode, expanded ? QIcon::On : QIcon::Off);
            style->drawItemPixmap(painter, text, Qt::AlignLeft | Qt::AlignVCenter, pixmap);
        }
        // A group without sub-groups starts its name where the others do.
        if (rtl)
            text.setRight(text.right() - item.decorationSize.width() - 3);
        else
            text.setLeft(text.left() + item.decorationSize.width() + 3);
    }

    // Measured last, when box and icon have taken their share: with 100 pixels left, the name gets
    // 95.
    const QString elided = QFontMetrics(m_font).elidedText(index.data(Qt::DisplayRole).toString(),
                                                           item.textElideMode, text.width() - 5);
    // NoRole keeps the pen set from cellTextColor; a palette role would replace it.
    style->drawItemText(painter, text, alignment, item.palette, true, elided, QPalette::NoRole);
    painter->restore();
}

// Works from the option alone, because editorEvent has nothing else to go by. In a left-to-right
// layout, a cell that starts at 40 has its indicator placed from 53 on.
QRect QGroupTreeItemDelegate::checkBoxRect(const QStyleOptionViewItem &option) const
{
    QStyleOptionViewItem copy(option);
    copy.rect.setLeft(copy.rect.left() + 13);
    copy.text = QStringLiteral("Dummy");
    return viewStyle()->subElementRect(QStyle::SE_CheckBoxIndicator, &copy, m_tree);
}

bool QGroupTreeItemDelegate::editorEvent(QEvent *event, QAbstractItemModel *model,
                                         const QStyleOptionViewItem &option, const QModelIndex &index)
{
    if (event->type() != QEvent::MouseButtonRelease || !m_checkable || !(index.flags() & Qt::ItemIsEnabled))
        return false;
    // The cast holds because the event type was tested above; other kinds of event arrive here as
    // well.
    const auto *mouse = static_cast<QMouseEvent *>(event);
    if (!checkBoxRect(option).contains(mouse->pos()))
        return false;
    // A stored 2 turns into 0, anything else into 2.
    const bool checked = index.data(QSetupGroupTreeBase::kCheckRole).toInt() != 2;
    // Written before the signal, so a listener that asks for the state already gets the new one.
    // The model here is the shown one, so the index fits it with or without a proxy.
    model->setData(index, checked ? 2 : 0, QSetupGroupTreeBase::kCheckRole);
    emit signalCheckClicked(index, checked);
    // The view's own handling of the release goes on.
    return false;
}

// ---- view --------------------------------------------------------------------

QGroupTreeView::QGroupTreeView(QWidget *parent, OvContainer *container, int rowHeight, bool checkable,
                               bool useProxy)
    : QSetupGroupTreeBase(parent, container, rowHeight), m_checkable(checkable), m_useProxy(useProxy)
{
    initView();
}

QGroupTreeView::~QGroupTreeView() = default;

// The two early returns differ. Without a frame there is no delegate and no model; without the
// flat style the tree is filled and shown, but the slider repaints and the expand and collapse
// slots stay unconnected.
void QGroupTreeView::initView()
{
    if (!initFrame(tr("GROUP LIST")))
        return;
    m_delegate = new QGroupTreeItemDelegate(this, m_container, m_rowHeight, false);
    m_delegate->setCheckable(m_checkable);
    setItemDelegate(m_delegate);
    // The pages with checkable trees provide the slot.
    if (parentWidget() && parentWidget()->metaObject()->indexOfSlot("slotCheckClicked(QModelIndex,bool)") >= 0)
        connect(m_delegate, SIGNAL(signalCheckClicked(QModelIndex, bool)), parentWidget(),
                SLOT(slotCheckClicked(QModelIndex, bool)));

    m_model = new QGroupTreeListModel(this, 1, m_container);
    m_model->setCheckable(m_checkable);
    if (m_useProxy) {
        m_proxy = new QGroupTreeItemProxyModel(this);
        m_proxy->setSourceModel(m_model);
        setModel(m_proxy);
    } else {
        setModel(m_model);
    }

    if (!setuptable::installFlatStyle(this, m_skin, true))
        return;
    setuptree::connectSliderRepaints(this, m_verticalBar, m_horizontalBar);
    connect(this, SIGNAL(expanded(QModelIndex)), this, SLOT(slotExpanded(QModelIndex)));
    connect(this, SIGNAL(collapsed(QModelIndex)), this, SLOT(slotCollapsed(QModelIndex)));
}

// Item indexes belong to m_model and mean nothing to a view that shows the proxy. A null item and
// an item hidden by the filter both give an invalid index, so a failed lookup can be passed
// straight in and callers test the result.
QModelIndex QGroupTreeView::shownIndex(const QStandardItem *item) const
{
    if (!item)
        return QModelIndex();
    const QModelIndex index = item->index();
    return m_proxy ? m_proxy->mapFromSource(index) : index;
}

void QGroupTreeView::addGroup(const TySpDeviceGroupInfo &parent, const TySpDeviceGroupInfo &group)
{
    if (!group || !m_model)
        return;
    m_model->addGroupItem(parent, group);
    updateColumnWidths();
}

bool QGroupTreeView::removeGroup(const TySpDeviceGroupInfo &group)
{
    // The lookup wants the shown name as well as the key, so a rename has to reach the tree
    // through updateGroup before the renamed record can be removed.
    QStandardItem *item = m_model ? m_model->findItemByName(group) : nullptr;
    if (!item)
        return false;
    removeChildren(item);
    // parent() is null for a top-level item, whose row belongs to the invisible root.
    QStandardItem *parent = item->parent() ? item->parent() : m_model->invisibleRootItem();
    // This deletes the item, so it must not be used afterwards.
    parent->removeRow(item->row());
    return true;
}

void QGroupTreeView::updateGroup(const TySpDeviceGroupInfo &oldGroup, const TySpDeviceGroupInfo &newGroup)
{
    if (!m_model || !oldGroup || !newGroup)
        return;
    // The item still carries the old name, while the key is expected to survive the change. A
    // record with a different key finds nothing and the tree stays as it is.
    QStandardItem *item = m_model->findItemByName(oldGroup->device_group_name, newGroup->group_key);
    if (!item)
        return;
    // Record and text both hold the name: groupAt returns the record, the painter draws the text.
    // Changing just one would let them drift apart.
    item->setData(QVariant::fromValue(newGroup), kGroupRole);
    item->setText(newGroup->device_group_name);
}

TySpDeviceGroupInfo QGroupTreeView::findGroup(const QString &key) const
{
    return m_model ? setuptree::groupOf<TySpDeviceGroupInfo>(m_model->findItemByKey(key)) : TySpDeviceGroupInfo();
}

QList<TySpDeviceGroupInfo> QGroupTreeView::getGroupList(bool skipFirst) const
{
    return setuptree::numberGroups<TySpDeviceGroupInfo, DeviceGroupFields>(m_model, skipFirst);
}

QList<TySpDeviceGroupInfo> QGroupTreeView::getSubtreeGroups(const TySpDeviceGroupInfo &group) const
{
    QList<TySpDeviceGroupInfo> out;
    // Walks the items of the source model, so sub-groups hidden by the search are collected too.
    if (m_model && group)
        setuptree::collectSubtree<TySpDeviceGroupInfo>(m_model->findItemByKey(group->group_key), out);
    return out;
}

TySpDeviceGroupInfo QGroupTreeView::getSelectedGroups() const
{
    // There is no selection model as long as no model has been set.
    if (!selectionModel())
        return {};
    const QModelIndexList rows = selectionModel()->selectedRows(0);
    return rows.isEmpty() ? TySpDeviceGroupInfo() : groupAt(rows.first());
}

TySpDeviceGroupInfo QGroupTreeView::getSelectedParentGroup() const
{
    if (!selectionModel())
        return {};
    const QModelIndexList rows = selectionModel()->selectedRows(0);
    // A top-level group has no parent index, and the caller gets a null record.
    if (rows.isEmpty() || !rows.first().parent().isValid())
        return {};
    return groupAt(rows.first().parent());
}

TySpDeviceGroupInfo QGroupTreeView::groupAt(const QModelIndex &index) const
{
    if (!index.isValid())
        return {};
    // The record is read from column 0 whichever cell was passed, and an index of the proxy works
    // as well as one of the model. A cell that holds another type gives a null record.
    const QVariant v = index.sibling(index.row(), 0).data(kGroupRole);
    return v.userType() == qMetaTypeId<TySpDeviceGroupInfo>() ? v.value<TySpDeviceGroupInfo>()
                                                               : TySpDeviceGroupInfo();
}

void QGroupTreeView::selectGroup(const TySpDeviceGroupInfo &group)
{
    if (!m_model || !group)
        return;
    const QModelIndex index = shownIndex(m_model->findItemByKey(group->group_key));
    // A group hidden by the filter is left alone, and so is the current one. Otherwise this leads
    // to currentChanged and its signal.
    if (index.isValid() && index != currentIndex())
        setCurrentIndex(index);
}

void QGroupTreeView::expandGroup(const TySpDeviceGroupInfo &group, bool expand)
{
    if (!m_model || !group)
        return;
    const QModelIndex index = shownIndex(m_model->findItemByKey(group->group_key));
    // Only this group's own branch changes; its ancestors have to be expanded too for it to be
    // seen.
    if (index.isValid())
        setExpanded(index, expand);
}

void QGroupTreeView::setGroupChecked(const TySpDeviceGroupInfo &group, bool checked)
{
    if (!m_model || !group)
        return;
    // Goes to the source item, so a group hidden by the search can be set as well. It sends no
    // signalCheckClicked, which follows clicks only.
    if (QStandardItem *item = m_model->findItemByKey(group->group_key))
        item->setData(checked ? 2 : 0, kCheckRole);
}

bool QGroupTreeView::isGroupChecked(const TySpDeviceGroupInfo &group) const
{
    if (!m_model || !group)
        return false;
    const QStandardItem *item = m_model->findItemByKey(group->group_key);
    return item && item->data(kCheckRole).toInt() == 2;
}

bool QGroupTreeView::hasGroup(const TySpDeviceGroupInfo &group) const
{
    return m_model && group && m_model->findItemByKey(group->group_key);
}

// initView connects these two by signature text, so a changed signature fails at run time, not
// when compiling.
void QGroupTreeView::slotExpanded(QModelIndex) {}
void QGroupTreeView::slotCollapsed(QModelIndex) {}

void QGroupTreeView::slotKeyboardSearch(QString search)
{
    // The text is taken as a regular expression, so "a.c" also finds "abc". A tree built without
    // the proxy ignores the search.
    if (m_proxy)
        m_proxy->setFilterRegExp(QRegExp(search, Qt::CaseInsensitive, QRegExp::RegExp));
}

void QGroupTreeView::currentChanged(const QModelIndex &current, const QModelIndex &)
{
    // When the current row is cleared or has no record, nothing is sent and listeners keep the
    // last key.
    if (const TySpDeviceGroupInfo group = groupAt(current))
        emit signalCurrentChanged(group->group_key);
}
