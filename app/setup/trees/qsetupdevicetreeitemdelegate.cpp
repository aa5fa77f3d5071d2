/*
 * Paints the rows of the device tree, handles the mouse on them, and defines the icon-and-label
 * value that a cell can carry in kImageRole. In the tree column, paint sets check box, branch icon
 * and content side by side and lets that value draw itself if there is one; the text columns get
 * an elided string. editorEvent derives its hit areas from checkBoxRect, toggles kCheckRole and,
 * in mode 2, keeps a recorder and its channels in step. The mode also sets which columns count as
 * text, so setMode has to fit the columns of the model shown.
 */
#include "qsetupdevicetreeitemdelegate.h"

#include "qsetupdevicetreelistmodel.h"

#include <skin/skinentry.h>
#include <widgets/ovcontainer.h>

#include <QApplication>
#include <QHeaderView>
#include <QIcon>
#include <QMouseEvent>
#include <QPainter>
#include <QSortFilterProxyModel>
#include <QStyleOptionButton>
#include <QTreeView>

namespace {

// Label of a check box the kit's flat style does not draw.
const char *const kNoLabel = "empty";

// Looks through one proxy, not through a stack of them. Any other model gives null, which the
// caller has to test.
QSetupDeviceTreeListModel *sourceOf(QAbstractItemModel *model)
{
    if (auto *proxy = qobject_cast<QSortFilterProxyModel *>(model))
        return qobject_cast<QSetupDeviceTreeListModel *>(proxy->sourceModel());
    return qobject_cast<QSetupDeviceTreeListModel *>(model);
}

// A row without a device record gives a null pointer, so callers can test the result instead of
// the row's type.
TySpDeviceInfo deviceAt(const QModelIndex &index)
{
    const QVariant v = index.data(QSetupDeviceTreeListModel::kDeviceRole);
    return v.userType() == qMetaTypeId<TySpDeviceInfo>() ? v.value<TySpDeviceInfo>() : TySpDeviceInfo();
}

} // namespace

// Even a default value owns a string, because text() dereferences the pointer untested.
QSetupDeviceTreeImageItem::QSetupDeviceTreeImageItem() : m_text(QSharedPointer<QString>::create()) {}

QSetupDeviceTreeImageItem::QSetupDeviceTreeImageItem(OvContainer *container, const QString &text, quint8 kind)
    : m_container(container), m_text(QSharedPointer<QString>::create(text)), m_kind(kind)
{
    m_skin = container ? container->skin() : nullptr;
    // Without a skin the icons stay null and the sizes -1, and paint draws the label alone.
    if (!m_skin)
        return;
    auto icon = [this](quint16 id) -> GUI_SKIN::ICONIMG * { return m_skin->get_icon_image(id); };
    GUI_SKIN::ICONIMG *ptzWarning = icon(57);
    GUI_SKIN::ICONIMG *ptz = icon(53);
    GUI_SKIN::ICONIMG *recorderWarning = icon(30);
    GUI_SKIN::ICONIMG *recorder = icon(24);
    GUI_SKIN::ICONIMG *cameraWarning = icon(12);
    GUI_SKIN::ICONIMG *camera = icon(6);
    // Camera and recorder icons are needed together, otherwise no slot is filled. The PTZ icons
    // may be absent; their slots are then null.
    if (!camera || !cameraWarning || !recorder || !recorderWarning)
        return;
    // Three slots per kind: normal, greyed, warning. The first two hold the same icon, because
    // paint greys variant 1 with QIcon::Disabled.
    QIcon *const table[9] = {camera->icon,   camera->icon,   cameraWarning->icon,
                             recorder->icon, recorder->icon, recorderWarning->icon,
                             ptz ? ptz->icon : nullptr, ptz ? ptz->icon : nullptr,
                             ptzWarning ? ptzWarning->icon : nullptr};
    // Only pointers are copied and this class never deletes them, so the icons have to outlive
    // each copy of the value.
    for (int i = 0; i < 9; ++i)
        m_icons[i] = table[i];
    // The camera's size serves all kinds, which keeps the labels of mixed rows aligned.
    m_iconWidth = camera->width;
    m_iconHeight = camera->height;
}

void QSetupDeviceTreeImageItem::paint(QPainter *painter, const QStyleOptionViewItem &option, int variant,
                                      int alignment, const QFont &font)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    QRect rect = option.rect;
    // Centres the icon in the row: a height of 33 and an icon of 17 give an offset of 8.
    const int offset = (rect.height() - m_iconHeight) / 2;
    // A recorder with a warning is kind 1, variant 2, so slot 1 * 3 + 2 = 5. A variant outside 0
    // to 2 draws no icon.
    QIcon *icon = variant >= 0 && variant <= 2 ? this->icon(m_kind * 3 + variant) : nullptr;
    if (icon && m_iconWidth > 0 && m_iconHeight > 0) {
        const QPixmap pixmap = icon->pixmap(QSize(m_iconWidth, m_iconHeight),
                                            variant == 1 ? QIcon::Disabled : QIcon::Normal, QIcon::Off);
        painter->drawPixmap(rect.left(), rect.top() + offset, pixmap);
    }
    // The label moves even when no icon was drawn, so it stays in line with its neighbours. With
    // no sizes loaded the step is -1 + 16 = 15.
    rect.setLeft(rect.left() + m_iconWidth + 16);
    painter->setFont(font);
    *m_text = QFontMetrics(font).elidedText(*m_text, option.textElideMode, rect.width());
    painter->drawText(rect, alignment, *m_text);
    painter->restore();
}

QSetupDeviceTreeItemDelegate::QSetupDeviceTreeItemDelegate(QTreeView *view, OvContainer *container)
    : QCmnSetupTreeStyledItemDelegate(view, true, container, true), m_tree(view)
{
    // Fills the column kinds at once; with an empty map, paint would take each column for the tree
    // column.
    setMode(0);
}

QSetupDeviceTreeItemDelegate::~QSetupDeviceTreeItemDelegate() = default;

void QSetupDeviceTreeItemDelegate::setMode(quint8 mode)
{
    m_mode = mode;
    m_columnKinds.clear();
    int columns = 0;
    // A mode above 6 paints as the Devices page's.
    if (mode == 0 || mode > 6)
        columns = 5;
    else if (mode == 1)
        columns = 6;
    else
        columns = 1;
    // The kind equals the column number: mode 1 gives kinds 0 to 5, mode 3 only kind 0.
    for (int k = 0; k < columns; ++k)
        m_columnKinds.insert(quint8(k), quint8(k));
}

QSize QSetupDeviceTreeItemDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QSize size = QCmnSetupTreeStyledItemDelegate::sizeHint(option, index);
    size.setHeight(33);
    return size;
}

// The base paints first, then the tree column is filled from the left: each part moves the left
// edge of r past itself, and the content takes what is left. Text columns leave early.
void QSetupDeviceTreeItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                         const QModelIndex &index) const
{
    QStyleOptionViewItem item(option);
    initStyleOption(&item, index);
    QStyle *style = viewStyle();
    QRect r = style->subElementRect(QStyle::SE_ItemViewItemText, &item, m_tree);
    const bool firstVisual = m_tree && m_tree->header()->visualIndex(index.column()) == 0;
    if (firstVisual && item.decorationSize.width() > 0)
        r.setLeft(r.left() - 20);
    QStyleOptionViewItem cell(option);
    cell.rect = r;
    QCmnSetupTreeStyledItemDelegate::paint(painter, cell, index);

    const bool selected = item.state & QStyle::State_Selected;
    // From here on each way out ends with painter->restore(), the early returns included.
    beginCellText(painter, selected);
    const QIcon::Mode iconMode = selected ? QIcon::Selected : QIcon::Normal;
    const int alignment = index.data(Qt::TextAlignmentRole).toInt();
    const bool rtl = QApplication::layoutDirection() == Qt::RightToLeft;
    const QFontMetrics metrics(m_font);

    // A column without an entry reads as 0 and is painted as the tree column.
    const int kind = m_columnKinds.value(quint8(index.column()), 0);
    if (kind >= 1 && kind <= 5) {
        const QString text = metrics.elidedText(index.data(Qt::DisplayRole).toString(), item.textElideMode,
                                                r.width() - 5);
        if (rtl)
            r.setRight(r.right() - 10);
        else
            r.setLeft(r.left() + 10);
        style->drawItemText(painter, r, alignment, item.palette, true, text, QPalette::NoRole);
        painter->restore();
        return;
    }
    // Such a column shows only what the base painted; setMode hands out no kind above 5.
    if (kind > 5) {
        painter->restore();
        return;
    }

    if (m_checkBox) {
        if (rtl)
            r.setRight(r.right() - 12);
        else
            r.setLeft(r.left() + 12);
    }
    // Filled in even when check boxes are off, because the indicator's width is needed below.
    QStyleOptionButton box;
    box.rect = r;
    box.text = QString::fromLatin1(kNoLabel);
    const bool hasChildren = index.model() && index.model()->hasChildren(index);
    if (m_checkBox) {
        box.state = QStyle::State_Enabled
                    | (index.data(QSetupDeviceTreeListModel::kCheckRole).toInt() == 2 ? QStyle::State_On
                                                                                      : QStyle::State_Off);
        // The hover look marks the selected row here; it does not follow the mouse.
        if (selected)
            box.state |= QStyle::State_MouseOver;
        // A row without children shows a box only if the model asks for it, but the space is kept
        // either way.
        if (hasChildren || index.data(QSetupDeviceTreeListModel::kShowCheckRole).toBool())
            style->drawControl(QStyle::CE_CheckBox, &box, painter, m_tree);
    }
    // With an indicator 13 wide, a left-to-right row continues 13 + 12 = 25 in, or 37 with check
    // boxes on.
    r.setLeft(r.left() + style->subElementRect(QStyle::SE_CheckBoxIndicator, &box, m_tree).width() + 12);

    if (!item.icon.isNull()) {
        r.setLeft(r.left() + 4);
        // Only a row with children gets the branch icon; the others skip its width, so labels of
        // one level line up.
        if (hasChildren) {
            const bool expanded = m_tree && m_tree->isExpanded(index);
            const QPixmap pixmap = item.icon.pixmap(item.decorationSize, iconMode, expanded ? QIcon::On : QIcon::Off);
            style->drawItemPixmap(painter, r, Qt::AlignLeft | Qt::AlignVCenter, pixmap);
        }
        r.setLeft(r.left() + item.decorationSize.width() + 4);
    }

    const QVariant image = index.data(QSetupDeviceTreeListModel::kImageRole);
    if (image.userType() == qMetaTypeId<QSetupDeviceTreeImageItem>()) {
        // This is a copy, but its label is shared with the value in the model.
        QSetupDeviceTreeImageItem content = image.value<QSetupDeviceTreeImageItem>();
        QStyleOptionViewItem area(item);
        area.rect = r;
        // The status picks the icon variant; a cell without a status reads as 0, the normal icon.
        content.paint(painter, area, index.data(QSetupDeviceTreeListModel::kStatusRole).toInt(), alignment, m_font);
    } else {
        const QString text = metrics.elidedText(index.data(Qt::DisplayRole).toString(), item.textElideMode,
                                                r.width() - item.decorationSize.width() - 10);
        style->drawItemText(painter, r, alignment, item.palette, true, text, QPalette::NoRole);
    }
    painter->restore();
}

// The one source for hit tests: editorEvent uses it for the box itself and as the base for the
// expander next to it.
QRect QSetupDeviceTreeItemDelegate::checkBoxRect(const QStyleOptionViewItem &option) const
{
    QStyleOptionViewItem copy(option);
    copy.text = QString::fromLatin1(kNoLabel);
    copy.rect.setLeft(copy.rect.left() + 10);
    return viewStyle()->subElementRect(QStyle::SE_CheckBoxIndicator, &copy, m_tree);
}

void QSetupDeviceTreeItemDelegate::toggleExpanded(const QModelIndex &index) const
{
    if (!m_tree)
        return;
    // Children hang under column 0, so a click in another column is led to that cell first.
    const QModelIndex first = index.sibling(index.row(), 0);
    m_tree->setExpanded(first, !m_tree->isExpanded(first));
}

bool QSetupDeviceTreeItemDelegate::editorEvent(QEvent *event, QAbstractItemModel *model,
                                               const QStyleOptionViewItem &option, const QModelIndex &index)
{
    if (!(index.flags() & Qt::ItemIsEnabled))
        return false;
    const int state = index.data(QSetupDeviceTreeListModel::kCheckRole).toInt();
    const QRect box = checkBoxRect(option);
    switch (event->type()) {
    case QEvent::MouseButtonRelease: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (!m_checkBox || !box.contains(mouse->pos()))
            return false;
        const int next = state == 2 ? 0 : 2;
        // Stored before the mode 2 work, because the test of a recorder's channels reads this new
        // state back.
        model->setData(index, next, QSetupDeviceTreeListModel::kCheckRole);
        if (m_mode == 2)
            if (QSetupDeviceTreeListModel *source = sourceOf(model)) {
                const TySpDeviceInfo device = deviceAt(index);
                // A recorder passes its new state to its channels; those not in the tree are
                // skipped.
                if (device && DEVICE_INFO::IsRecorderType(device->GetDeviceType())) {
                    for (const TySpDeviceInfo &channel : device->GetChildren())
                        if (source->findItem(channel))
                            source->setDeviceCheckState(channel, next == 2);
                } else if (device && DEVICE_INFO::IsChildType(device->GetDeviceType()) && index.parent().isValid()) {
                    // A channel works upwards: its recorder is checked only while all its channels
                    // in the tree are. With four checked channels, clearing one clears the
                    // recorder, and checking it again sets the recorder.
                    const TySpDeviceInfo parent = deviceAt(index.parent());
                    if (parent) {
                        bool all = true;
                        for (const TySpDeviceInfo &channel : parent->GetChildren()) {
                            QStandardItem *cell = source->findItem(channel);
                            // A channel that is not in the tree has no state and must not hold the
                            // recorder back.
                            if (!cell)
                                continue;
                            if (cell->data(QSetupDeviceTreeListModel::kCheckRole).toInt() != 2) {
                                all = false;
                                break;
                            }
                        }
                        source->setDeviceCheckState(parent, all);
                    }
                }
            }
        return true;
    }
    case QEvent::MouseButtonDblClick: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (box.contains(mouse->pos()))
            return false;
        toggleExpanded(index);
        // Taking the event keeps the view from its own expanding on a double click, which would
        // undo this one.
        return true;
    }
    case QEvent::MouseButtonPress: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton || m_columnKinds.value(quint8(index.column()), 0) != 0)
            return false;
        QRect expander(QPoint(), box.size());
        // The expander is as large as the box and lies to its right: a box 13 wide centred at 20
        // puts it at 20 + 13 + 8 = 41.
        expander.moveCenter(box.center() + QPoint(box.width() + 8, 0));
        if (expander.contains(mouse->pos()))
            toggleExpanded(index);
        // The view still selects the row.
        return false;
    }
    default:
        return false;
    }
}
