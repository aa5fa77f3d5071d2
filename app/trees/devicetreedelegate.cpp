/*
 * Paints the status tree's cells in two layers and turns mouse clicks into opening and closing
 * rows. The base class takes its font, colours and grid pen from the skin once, at construction,
 * and paints the background and bottom line; the derived class lays arrow, label or text over
 * that. What is painted comes from the roles the list model sets on the index, with column 0
 * treated apart from the others. Mouse events come through editorEvent, which sets one small area
 * of a cell apart from the rest and expands or collapses through the tree view.
 */
#include "devicetreedelegate.h"

#include "devicetreelistmodel.h"
#include "treestatusimageitem.h"

#include <skin/skinentry.h>
#include <skin/skinids.h>
#include <widgets/skinholder.h>

#include <QApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QTreeView>

namespace {
// Text colours of the status tree's cells: normal, alternate, selected.

QColor colourOr(const QColor *colour, const QColor &fallback)
{
    // A null colour leaves the fallback in force, so a skin may lack an entry.
    return colour ? *colour : fallback;
}

QStyle *styleOf(const QStyleOptionViewItem &option)
{
    // An option can come without a widget; the application's style then stands in.
    return option.widget ? option.widget->style() : QApplication::style();
}
} // namespace

QCustomTreeStyledItemDelegate::QCustomTreeStyledItemDelegate(QAbstractItemView *view,
                                                             UI::CSkinHolder *context)
    : QStyledItemDelegate(view), m_view(view), m_context(context),
      m_skin(context ? context->skin() : nullptr)
{
    // Without a skin the members keep their default values until the two setters replace them.
    if (!m_skin)
        return;
    if (QFont *font = m_skin->get_font(GUI_SKIN::kFontSmall))
        m_font = *font;
    // The normal colour is read first because the next two lines fall back on it.
    m_textColor = colourOr(m_skin->get_skin_text_color(GUI_SKIN::kTextTableCell), m_textColor);
    m_alternateTextColor = colourOr(m_skin->get_skin_text_color(GUI_SKIN::kTextTableCellSecond), m_textColor);
    m_selectedTextColor = colourOr(m_skin->get_skin_text_color(GUI_SKIN::kTextTableCellSelected), m_textColor);
    m_background = colourOr(m_skin->get_define_color(GUI_SKIN::kColorGround), m_background);
    // Placed cells look like normal ones until setBackgroundColors gives them a colour of their
    // own.
    m_alternateBackground = m_background;
    m_selectedBackground =
        colourOr(m_skin->get_define_color(GUI_SKIN::kColorSelection), m_selectedBackground);
    if (const GUI_SKIN::LINEINFO *line = m_skin->get_skin_line_info(GUI_SKIN::kLineGrid))
        m_gridPen = QPen(colourOr(m_skin->get_define_color(GUI_SKIN::kColorPanel), QColor()),
                         line->width);
}

QCustomTreeStyledItemDelegate::~QCustomTreeStyledItemDelegate() = default;

// Nothing here asks for a repaint, so the new colours show when the view next paints its cells.
void QCustomTreeStyledItemDelegate::setBackgroundColors(const QColor &normal,
                                                        const QColor &alternate,
                                                        const QColor &selected)
{
    m_background = normal;
    m_alternateBackground = alternate;
    m_selectedBackground = selected;
}

void QCustomTreeStyledItemDelegate::setTextColors(const QFont &font, const QColor &normal,
                                                  const QColor &alternate, const QColor &selected)
{
    m_font = font;
    m_textColor = normal;
    m_alternateTextColor = alternate;
    m_selectedTextColor = selected;
}

void QCustomTreeStyledItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                          const QModelIndex &index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    opt.state &= ~QStyle::State_HasFocus;
    // The opacity and grid pen must not leak out: the derived paint has set its own pen and font
    // before calling here and draws its text afterwards.
    painter->save();
    painter->setOpacity(m_opacity);
    painter->setPen(m_gridPen);
    QRect background = opt.rect;
    // Column 0 also covers what lies left of the cell.
    if (index.column() == 0)
        background.setLeft(0);
    // Selection wins over placement, so a selected channel cell gets the selection colour and not
    // the alternate one.
    if (opt.state & QStyle::State_Selected)
        painter->fillRect(background, m_selectedBackground);
    else if (index.data(QDeviceTreeListModel::kPlacedRole).toBool())
        painter->fillRect(background, m_alternateBackground);
    else
        painter->fillRect(background, m_background);
    // The line uses the widened rectangle, so in column 0 it also runs below the indentation.
    painter->drawLine(background.left(), opt.rect.bottom(), background.right(), opt.rect.bottom());
    painter->restore();
}

QDeviceTreeItemDelegate::QDeviceTreeItemDelegate(QTreeView *treeView, UI::CSkinHolder *context)
    : QCustomTreeStyledItemDelegate(treeView, context), m_treeView(treeView)
{
    // Each column starts as its own kind, so column 0 is the one drawn with arrow and label.
    for (quint8 c = 0; c < 10; ++c)
        m_columnKinds.insert(c, c);
}

QDeviceTreeItemDelegate::~QDeviceTreeItemDelegate() = default;

QSize QDeviceTreeItemDelegate::sizeHint(const QStyleOptionViewItem &option,
                                        const QModelIndex &index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // The width stays what the style works out from the content; the height is fixed whatever the
    // font.
    size.setHeight(kRowHeight);
    return size;
}

void QDeviceTreeItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                    const QModelIndex &index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    QStyle *style = styleOf(opt);
    QRect rect = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, opt.widget);
    const QHeaderView *header = m_treeView ? m_treeView->header() : nullptr;
    // Finds the leftmost column on screen. Sections can be moved or hidden, so the loop walks
    // visual positions and turns each into a logical index; if all are hidden, 0 remains.
    int firstVisible = 0;
    if (header) {
        for (int v = 0; v < header->count(); ++v) {
            const int logical = header->logicalIndex(v);
            if (!header->isSectionHidden(logical)) {
                firstVisible = logical;
                break;
            }
        }
    }
    // In the leftmost column the text area moves back 20 pixels, which makes up for part of the
    // insets added below.
    if (index.column() == firstVisible && opt.decorationSize.width() > 0)
        rect.setLeft(rect.left() - 20);

    painter->save();
    painter->setFont(m_font);
    const bool selected = opt.state & QStyle::State_Selected;
    const QIcon::Mode mode = selected ? QIcon::Selected : QIcon::Normal;
    // drawItemText is called with NoRole below and so uses this pen, not a palette colour.
    painter->setPen(selected ? m_selectedTextColor : m_textColor);

    // The background has to be filled before any text or arrow, or it would cover them. The base
    // call restores the painter, so the font and pen set above still hold.
    QCustomTreeStyledItemDelegate::paint(painter, option, index);

    const int alignment = index.data(Qt::TextAlignmentRole).toInt();
    const bool rtl = opt.direction == Qt::RightToLeft;
    // A column that is not in the map counts as its own number.
    const quint8 kind = m_columnKinds.value(quint8(index.column()), quint8(index.column()));
    if (kind != kStatusColumn) {
        const QString text =
            opt.fontMetrics.elidedText(opt.text, opt.textElideMode, rect.width() - 4);
        if (rtl)
            rect.setRight(rect.right() - 10);
        else
            rect.setLeft(rect.left() + 10);
        style->drawItemText(painter, rect, alignment, opt.palette,
                            opt.state & QStyle::State_Enabled, text, QPalette::NoRole);
    } else {
        if (rtl)
            rect.setRight(rect.right() - 12);
        else
            rect.setLeft(rect.left() + 12);
        const int decoration = opt.decorationSize.width();
        if (!opt.icon.isNull()) {
            rect.setLeft(rect.left() + 4);
            // Children hang under the column 0 cell, so that sibling is asked. A row without
            // children gets no arrow.
            if (index.model() && index.model()->hasChildren(index.sibling(index.row(), 0))) {
                const bool open = m_treeView && m_treeView->isExpanded(index.sibling(index.row(), 0));
                // On and Off match the states under which the model's constructor filed the open
                // and closed images.
                const QPixmap pixmap =
                    opt.icon.pixmap(opt.decorationSize, mode, open ? QIcon::On : QIcon::Off);
                const QRect place = QStyle::alignedRect(opt.direction, Qt::AlignLeft | Qt::AlignVCenter,
                                                        opt.decorationSize, rect);
                painter->drawPixmap(place.topLeft(), pixmap);
            }
            // The arrow's room is taken even when none was drawn, so labels line up. Left to right
            // with a 16 pixel decoration, the label starts 12 + 4 + 16 + 4 = 36 pixels into the
            // text area.
            if (rtl)
                rect.setRight(rect.right() + decoration + 4);
            else
                rect.setLeft(rect.left() + decoration + 4);
        }
        const QVariant item = index.data(QDeviceTreeListModel::kStatusItemRole);
        // A cell carrying a status item leaves the drawing of icon and label to it, with the
        // status index choosing the state; a cell without one shows its plain text.
        if (item.canConvert<QTreeStatusImageItem>()) {
            item.value<QTreeStatusImageItem>().paint(
                painter, opt, rect, m_font,
                index.data(QDeviceTreeListModel::kStatusIndexRole).toInt(), alignment);
        } else {
            const QString text = opt.fontMetrics.elidedText(opt.text, opt.textElideMode,
                                                            rect.width() - decoration - 9);
            style->drawItemText(painter, rect, alignment, opt.palette,
                                opt.state & QStyle::State_Enabled, text, QPalette::NoRole);
        }
    }
    painter->restore();
}

QRect QDeviceTreeItemDelegate::hotRect(const QStyleOptionViewItem &option) const
{
    QStyleOptionViewItem opt = option;
    opt.text = QStringLiteral("empty");
    opt.rect.setLeft(opt.rect.left() + 10);
    // The area is the style's check box indicator for a cell whose left edge is moved in by 10
    // pixels. Its size and place follow the style and not the arrow that paint draws.
    return styleOf(opt)->subElementRect(QStyle::SE_CheckBoxIndicator, &opt, opt.widget);
}

void QDeviceTreeItemDelegate::toggle(const QModelIndex &index) const
{
    if (!m_treeView)
        return;
    // A click may land in any column, but the children belong to the row's first cell, so that is
    // the index to expand.
    const QModelIndex first = index.sibling(index.row(), 0);
    if (m_treeView->isExpanded(first))
        m_treeView->collapse(first);
    else
        m_treeView->expand(first);
}

bool QDeviceTreeItemDelegate::editorEvent(QEvent *event, QAbstractItemModel *model,
                                          const QStyleOptionViewItem &option,
                                          const QModelIndex &index)
{
    Q_UNUSED(model);
    if (!(index.flags() & Qt::ItemIsEnabled))
        return false;
    const auto *mouse = dynamic_cast<QMouseEvent *>(event);
    if (!mouse)
        return false;
    // The position and the option's rectangle are both in viewport coordinates, so they compare
    // directly.
    const bool inHot = hotRect(option).contains(mouse->pos());
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        // Returning true marks the press as handled, which happens only inside the hot area.
        return inHot;
    case QEvent::MouseButtonRelease:
        // A release inside the hot area does nothing; elsewhere in the cell it opens or closes the
        // row. In the hot area of column 0 the left double click below does that instead.
        if (inHot)
            return false;
        toggle(index);
        return true;
    case QEvent::MouseButtonDblClick:
        if (mouse->button() == Qt::LeftButton && inHot &&
            m_columnKinds.value(quint8(index.column())) == kStatusColumn)
            toggle(index);
        // False even after a toggle, so the view goes on with its own handling of the double
        // click.
        return false;
    default:
        return false;
    }
}
