/*
 * Paints tree rows by hand from left to right: branch pixmap, check box, icon, channel badge and
 * text, each placed from the right edge of what came before. The style supplies the panel, the
 * check indicator and the base rectangles. A row with an animation object is covered by a label
 * widget in the view instead. setBranchPixmaps has to be called before ordinary rows can show more
 * than their panel. Opening an editor also locks its item against further editing.
 */
#include "vktreeviewstyleditemdelegate.h"

#include "vkstandarditem.h"

#include <skin/skinentry.h>
#include <widgets/animateimage.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTreeView>
#include <skin/skinids.h>

namespace UI {

namespace {
constexpr int kBadgeOffset = 5;
constexpr int kBadgeFontPixels = 10;
} // namespace

// The parent should be the tree view: with any other, m_view is null, animated rows show nothing
// and the rest count as unselected and collapsed. Without a skin or badge image m_badge is null
// and no badge is drawn.
QVkTreeViewStyledItemDelegate::QVkTreeViewStyledItemDelegate(QObject *parent, GUI_SKIN::CSkinEntry *skin)
    : QStyledItemDelegate(parent), m_view(qobject_cast<QTreeView *>(parent))
{
    GUI_SKIN::PIXIMG *badge = skin ? skin->get_pixmap_image(GUI_SKIN::kPixmapNumberBadge) : nullptr;
    m_badge = badge ? badge->pixmap : nullptr;
}

QVkTreeViewStyledItemDelegate::~QVkTreeViewStyledItemDelegate() = default;

void QVkTreeViewStyledItemDelegate::setBranchPixmaps(QPixmap *collapsed, QPixmap *collapsedSelected,
                                                     QPixmap *expanded, QPixmap *expandedSelected)
{
    // Only the pointers are kept, so the pixmaps must live as long as rows are painted.
    m_collapsed = collapsed;
    m_collapsedSelected = collapsedSelected;
    m_expanded = expanded;
    m_expandedSelected = expandedSelected;
}

QString QVkTreeViewStyledItemDelegate::badgeText(const QModelIndex &index)
{
    const QVariant number = index.data(TreeRole::ChannelNumber);
    // Numbers are stored from 0 and shown from 1 with at least two digits: 0 gives 01, 9 gives 10,
    // 99 gives 100. ChannelNumber wins when both roles are set.
    if (number.isValid())
        return QStringLiteral("%1").arg(number.toInt() + 1, 2, 10, QLatin1Char('0'));
    if (index.data(TreeRole::LastChannelNumber).isValid())
        return QStringLiteral("SUB");
    return QString();
}

void QVkTreeViewStyledItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                          const QModelIndex &index) const
{
    if (!index.isValid() || !index.model()) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    const QVariant animation = index.data(TreeRole::Animation);
    // A role that holds a null object counts as no animation, and the row goes on to paintRow.
    if (QObject *animator = animation.canConvert<QObject *>() ? animation.value<QObject *>() : nullptr) {
        paintAnimated(option, index, animator);
        return;
    }
    paintRow(painter, option, index);
}

void QVkTreeViewStyledItemDelegate::paintAnimated(const QStyleOptionViewItem &option,
                                                  const QModelIndex &index, QObject *animation) const
{
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    // Has to come before the label is made, since only the view would take ownership of it.
    if (!m_view)
        return;
    // Later paints only move the label to the row's current rectangle; a new one each time would
    // replace the widget and connect the animation again.
    if (auto *label = qobject_cast<QLabel *>(m_view->indexWidget(index))) {
        label->setGeometry(opt.rect);
        return;
    }
    // The view owns the label and replaces any earlier index widget.
    auto *label = new QLabel;
    QPalette palette = label->palette();
    palette.setBrush(QPalette::All, label->backgroundRole(), QBrush(Qt::transparent));
    label->setPalette(palette);
    label->setGeometry(opt.rect);
    // The string form works on a plain QObject, so the animation's exact type need not be known
    // here.
    connect(animation, SIGNAL(frameChanged(QPixmap)), label, SLOT(setPixmap(QPixmap)));
    if (auto *animator = qobject_cast<QAnimateImage *>(animation)) {
        // Shown at once, not only from the next frame on.
        label->setPixmap(animator->currentPixmap());
        animator->start();
    }
    m_view->setIndexWidget(index, label);
}

void QVkTreeViewStyledItemDelegate::paintRow(QPainter *painter, const QStyleOptionViewItem &option,
                                             const QModelIndex &index) const
{
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    QStyle *style = opt.widget ? opt.widget->style() : QApplication::style();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);

    const QRect checkStyle = style->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, opt.widget);
    const QRect decorationStyle = style->subElementRect(QStyle::SE_ItemViewItemDecoration, &opt, opt.widget);
    const QRect textStyle = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, opt.widget);
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, nullptr);

    const bool selected = m_view && m_view->selectionModel()
                          && m_view->selectionModel()->isSelected(index);
    const bool expanded = m_view && m_view->isExpanded(index);
    QPixmap *branch = expanded ? (selected ? m_expandedSelected : m_expanded)
                               : (selected ? m_collapsedSelected : m_collapsed);
    // The pixmap also sets the width of the branch space, so without one for the row's state
    // nothing past the panel is drawn. The painter's saved state has to be restored on this way
    // out too.
    if (!branch) {
        painter->restore();
        return;
    }

    const QRect &r = opt.rect;
    QRect branchRect;
    if (index.column() == 0) {
        branchRect = QRect(r.left(), r.top(), branch->width(), r.height());
        // A row without children keeps the empty branch space, so its icon lines up with those of
        // its siblings.
        if (index.model()->hasChildren(index)) {
            const QRect at = QStyle::alignedRect(opt.direction, Qt::AlignHCenter | Qt::AlignVCenter,
                                                 branch->size(), branchRect);
            painter->drawPixmap(at, *branch);
        }
    } else {
        branchRect = QRect(r.left(), r.top(), 0, r.height()); // right() is left - 1
    }

    QRect checkRect = checkStyle;
    checkRect.moveLeft(branchRect.right() + 1 + kCheckGap);
    checkRect.setTop(r.top());
    checkRect.setBottom(checkStyle.bottom());
    // The last pixel column used so far. With left at 0 and a 16 pixel branch it is 15, so without
    // a check box the icon starts at 16 + m_iconGap.
    int edge = branchRect.right();
    if (opt.features & QStyleOptionViewItem::HasCheckIndicator) {
        QStyleOptionViewItem check(opt);
        check.rect = checkRect;
        check.state &= ~QStyle::State_HasFocus;
        switch (opt.checkState) {
        case Qt::Unchecked:
            check.state |= QStyle::State_Off;
            break;
        case Qt::PartiallyChecked:
            check.state |= QStyle::State_NoChange;
            break;
        case Qt::Checked:
            check.state |= QStyle::State_On;
            break;
        }
        style->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &check, painter, opt.widget);
        edge = checkRect.right();
    }

    const bool enabled = opt.state & QStyle::State_Enabled;
    QRect iconRect(edge + m_iconGap + 1, r.top(), decorationStyle.width(), r.height());
    if (opt.features & QStyleOptionViewItem::HasDecoration) {
        QList<QSize> sizes = opt.icon.availableSizes(QIcon::Normal, QIcon::Off);
        const QSize size = sizes.isEmpty() ? opt.decorationSize : sizes.first();
        iconRect.setWidth(size.width());
        // QRect's bottom is inclusive, hence the -1: a 24 pixel icon in a 20 pixel row at top 0
        // gets bottom 23 and extends past the row instead of being scaled down.
        if (r.height() < size.height())
            iconRect.setBottom(r.top() + size.height() - 1);
        // Disabled is tested first, so a disabled row keeps its disabled icon even when selected.
        const QIcon::Mode mode = !enabled ? QIcon::Disabled : selected ? QIcon::Selected : QIcon::Normal;
        const QIcon::State state = (opt.state & QStyle::State_Open) ? QIcon::On : QIcon::Off;
        opt.icon.paint(painter, iconRect, opt.decorationAlignment, mode, state);
    } else {
        // Without an icon only the gap remains, so the text starts at edge + 1 + m_iconGap +
        // m_textGap unless a badge comes between.
        iconRect = QRect(edge + 1, r.top(), m_iconGap, r.height());
    }

    const QPalette::ColorGroup group = !enabled ? QPalette::Disabled
                                       : !(opt.state & QStyle::State_Active) ? QPalette::Inactive
                                                                             : QPalette::Normal;
    const QColor textColor = opt.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text);
    const bool editing = opt.state & QStyle::State_Editing;

    const QString badge = m_badge ? badgeText(index) : QString();
    if (!badge.isEmpty()) {
        QRect badgeRect(iconRect.right() + kBadgeOffset, 0, m_badge->width(), m_badge->height());
        // Centred on the text's height: a 16 pixel badge beside a 24 pixel text rectangle sits 4
        // pixels down.
        badgeRect.moveTop(textStyle.top() + (textStyle.height() - m_badge->height()) / 2);
        painter->drawPixmap(badgeRect.topLeft(), *m_badge);
        painter->setPen(textColor);
        if (editing) {
            painter->setPen(opt.palette.color(group, QPalette::Text));
            // A one pixel pen draws the right and bottom lines just outside the rectangle, so it
            // is shrunk by one to keep the outline inside.
            painter->drawRect(badgeRect.adjusted(0, 0, -1, -1));
        }
        // The inner save keeps the small badge font from reaching the row's text below.
        painter->save();
        QFont font = painter->font();
        font.setPixelSize(kBadgeFontPixels);
        painter->setFont(font);
        painter->drawText(badgeRect, Qt::AlignHCenter | Qt::AlignVCenter, badge);
        painter->restore();
        // Widening iconRect is what moves the text: with its right at 40 and a 20 pixel badge it
        // becomes 60, and the text starts at 61 + m_textGap.
        iconRect.setRight(iconRect.right() + m_badge->width());
    }

    QRect textRect = textStyle;
    // moveLeft keeps the width the style gave the text, so the right edge shifts by the same
    // amount.
    textRect.moveLeft(iconRect.right() + 1 + m_textGap);
    if (!opt.text.isEmpty()) {
        painter->setPen(textColor);
        if (editing) {
            painter->setPen(opt.palette.color(group, QPalette::Text));
            painter->drawRect(textRect.adjusted(0, 0, -1, -1));
        }
        painter->drawText(textRect, int(opt.displayAlignment), opt.text);
    }
    painter->restore();
}

QSize QVkTreeViewStyledItemDelegate::sizeHint(const QStyleOptionViewItem &option,
                                              const QModelIndex &index) const
{
    // The height is m_rowHeight whatever the font or icon size; only the width follows the
    // content.
    return QSize(QStyledItemDelegate::sizeHint(option, index).width(), m_rowHeight);
}

QWidget *QVkTreeViewStyledItemDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                                     const QModelIndex &index) const
{
    QWidget *editor = QStyledItemDelegate::createEditor(parent, option, index);
    // The base class can return null for a value type that its editor factory does not handle.
    if (editor) {
        QPalette palette = editor->palette();
        palette.setBrush(QPalette::All, editor->backgroundRole(), QBrush(Qt::darkGray));
        editor->setPalette(palette);
    }
    return editor;
}

void QVkTreeViewStyledItemDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    QStyledItemDelegate::setEditorData(editor, index);
    // One editor per item: the item is locked as soon as it opens.
    auto *proxy = qobject_cast<const QSortFilterProxyModel *>(index.model());
    // Items exist only in the source model, so a proxy's index is mapped back first. One proxy
    // layer is unwrapped; if no QStandardItemModel lies below it, nothing is locked. The lock
    // clears the item's editable flag and lasts until something sets it again.
    const QModelIndex source = proxy ? proxy->mapToSource(index) : index;
    auto *model = qobject_cast<const QStandardItemModel *>(source.model());
    if (QStandardItem *item = model ? model->itemFromIndex(source) : nullptr)
        item->setEditable(false);
}

} // namespace UI
