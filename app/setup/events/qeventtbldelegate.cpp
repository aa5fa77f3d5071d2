/*
 * Paints the policy table's cells by the kind bits stored in each item: elided text, a check box
 * or a live combo box, with an extra image for cells that offer more. Combo boxes are made on
 * demand: the first paint of such a cell calls makeCombo, which fills the box, ties it to item and
 * model, connects it to the table's slots and installs it as the index widget. Later paints find
 * that widget and refit it. editorEvent handles presses on check boxes and on the image of text
 * cells.
 */
#include "qeventtbldelegate.h"

#include "qeventtblmodel.h"
#include "qeventtblview.h"

#include <skin/skinentry.h>
#include <skin/skinids.h>
#include <widgets/colorcombobox.h>
#include <widgets/ovcontainer.h>

#include <QApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>

namespace {

constexpr int kTextInset = 10;
constexpr int kAddMoreFromRight = 5;

// The view's cell for the model index the view paints (a proxy index).
QEventTblItem *sourceItem(const QEventTblView *view, const QModelIndex &index)
{
    if (!view || !view->sourceModel() || !view->proxyModel())
        return nullptr;
    const QModelIndex source = view->proxyModel()->mapToSource(index);
    // The result is null when the position holds no item or one of another type, so makeCombo
    // checks it before use.
    return dynamic_cast<QEventTblItem *>(view->sourceModel()->itemFromIndex(source));
}

} // namespace

// This is the order of the entries in the box, so a row is not a code: code 2 sits in row 5. Code
// 6 is not offered. makeCombo therefore stores the code as each entry's data and finds rows by it.
const QList<int> &QEventTblDelegate::eventInOrder()
{
    static const QList<int> order = {20, 0, 1, 18, 19, 2, 3, 4, 5, 7, 16, 17, 8, 9, 10, 11, 12, 13, 14, 15};
    return order;
}

bool QEventTblDelegate::eventInHasAddMore(int code)
{
    return code == 3 || code == 8 || code == 9 || code == 12;
}

QEventTblDelegate::QEventTblDelegate(QEventTblView *view, OvContainer *container)
    : QCmnSetupTableStyledItemDelegate(view, true, container), m_table(view)
{
    if (!m_skin)
        return;
    m_comboLook = m_skin->get_text_button_info(GUI_SKIN::kTextButtonTableCombo);
    if (const GUI_SKIN::PIXIMG *more = m_skin->get_pixmap_image(GUI_SKIN::kPixmapListMore))
        if (more->pixmap)
            m_addMore = *more->pixmap;
}

QEventTblDelegate::~QEventTblDelegate() = default;

// Places the image near the right edge, centred in height. With right() at 199 and an image 16
// wide, x is 199 - 16 - 5 = 178. Without an image the rectangle is null, which both callers test
// for.
QRect QEventTblDelegate::addMoreRect(const QRect &cell) const
{
    if (m_addMore.isNull())
        return QRect();
    const int x = cell.right() - m_addMore.width() - kAddMoreFromRight;
    const int y = cell.top() + (cell.height() - m_addMore.height()) / 2;
    return QRect(x, y, m_addMore.width(), m_addMore.height());
}

// Asks the same style as paint, also without a widget, so the clickable area follows the indicator
// as drawn.
QRect QEventTblDelegate::checkBoxRect(const QStyleOptionViewItem &option) const
{
    QStyleOptionButton box;
    box.rect = option.rect;
    box.direction = option.direction;
    return optionStyle(option)->subElementRect(QStyle::SE_CheckBoxIndicator, &box, nullptr);
}

void QEventTblDelegate::styleCombo(UI::QColorComboBox *box) const
{
    // Both colour sets are needed, one for the box and one for its list. If either is missing, the
    // box keeps the colours it has.
    if (!m_comboLook || !(m_comboLook->flags & GUI_SKIN::SKIN_FLAG_COLOR_SET) || !m_comboLook->buttonColors
        || !m_comboLook->textColors)
        return;
    const GUI_SKIN::BUTTONCOLOR &b = *m_comboLook->buttonColors;
    const GUI_SKIN::BUTTONCOLOR &t = *m_comboLook->textColors;
    box->setColors(b.normal, b.hover, b.pressed, b.fifth, b.disabled, b.normal);
    box->setListColors(t.normal, t.hover, t.pressed, t.fifth, t.disabled);
}

UI::QColorComboBox *QEventTblDelegate::makeCombo(const QModelIndex &index) const
{
    QEventTblItem *item = sourceItem(m_table, index);
    if (!item)
        return nullptr;
    QEventTblModel *model = m_table->sourceModel();
    // The item and the model's editor registry work with source indexes, while the view's index
    // widgets need the proxy index passed in; the two must not be mixed.
    const QModelIndex source = item->index();
    // A box left for this cell by an earlier widget is forgotten first.
    if (UI::QColorComboBox *old = model->findEditor(source))
        model->unregisterEditor(old);
    item->setEditor(nullptr);

    auto *box = new UI::QColorComboBox(m_table, m_container);
    item->setData(QVariant::fromValue(static_cast<QObject *>(box)), QEventTblModel::kEditorRole);
    box->setOwnerItem(item);
    box->setBorderVisible(false);
    box->setAutoFillBackground(true);
    styleCombo(box);
    if (QFont *font = m_skin ? m_skin->get_font(GUI_SKIN::kFontSmall) : nullptr)
        box->setFont(*font);
    item->setEditor(box);

    const TySpEventPolicy policy = item->data(QEventTblModel::kPolicyRole).value<TySpEventPolicy>();
    if (index.column() == QEventTblView::kEventInColumn) {
        for (int code : eventInOrder())
            box->addItem(eventInName(code), code);
        if (policy) {
            // findData gives -1 for a code that is not in the list, which leaves the box without a
            // current entry.
            box->setCurrentIndex(box->findData(policy->eventin_type));
            const bool more = eventInHasAddMore(policy->eventin_type);
            box->setAddMoreButtonVisible(more);
            // The kind is rewritten to fit the code: 12 is 4 with 8 added, so the two cases differ
            // by one bit.
            item->setData(more ? 12 : 4, QEventTblModel::kKindRole);
        } else {
            box->setCurrentIndex(0);
        }
        // Connected only after the entries and the current row are set, so filling the box does
        // not reach the table as if the user had chosen something.
        connect(box, SIGNAL(currentIndexChanged(int)), m_table, SLOT(slotEventInIndexChanged(int)));
    } else {
        // These codes are added in order from 0, so row and code are equal and eventout_type can
        // serve as the index without findData.
        for (int code = 0; code <= 6; ++code)
            box->addItem(eventOutName(code));
        box->setCurrentIndex(policy ? policy->eventout_type : 0);
        connect(box, SIGNAL(currentIndexChanged(int)), m_table, SLOT(slotEventOutIndexChanged(int)));
    }
    connect(box, SIGNAL(signalComboClicked()), m_table, SLOT(slotEventComboClicked()));
    model->registerEditor(box, source);
    // From here the view owns the box and indexWidget returns it, which keeps the next paint from
    // making a second one.
    m_table->setIndexWidget(index, box);
    return box;
}

void QEventTblDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const
{
    QStyleOptionViewItem item(option);
    initStyleOption(&item, index);
    // Uses the visual position, so the one-pixel shift stays with the leftmost column even after
    // columns are moved.
    if (m_table && m_table->horizontalHeader()->visualIndex(index.column()) == 0)
        item.rect.setLeft(item.rect.left() + 1);
    QCmnSetupTableStyledItemDelegate::paint(painter, item, index);

    QStyle *style = optionStyle(option);
    const bool enabled = index.flags() & Qt::ItemIsEnabled;
    const bool selected = option.state & QStyle::State_Selected;
    beginCellText(painter, selected, enabled);
    const int kind = index.data(QEventTblModel::kKindRole).toInt();
    const int alignment = index.data(Qt::TextAlignmentRole).toInt();
    UI::QColorComboBox *box = nullptr;
    // The text bit wins: a cell that has it is drawn as text even if a check box or combo bit is
    // also set.
    if (!(kind & QEventTblModel::kText)) {
        if (kind & QEventTblModel::kCheckBox) {
            QStyleOptionButton check;
            check.rect = item.rect;
            check.direction = item.direction;
            // Only the value 2 counts as checked, matching the 0 and 2 that editorEvent writes.
            check.state = QStyle::State_Enabled
                          | (index.data(QEventTblModel::kCheckRole).toInt() == 2 ? QStyle::State_On
                                                                                  : QStyle::State_Off);
            if (option.state & QStyle::State_MouseOver)
                check.state |= QStyle::State_MouseOver;
            style->drawControl(QStyle::CE_CheckBox, &check, painter, nullptr);
        } else if ((kind & QEventTblModel::kComboBox) && m_table) {
            box = qobject_cast<UI::QColorComboBox *>(m_table->indexWidget(index));
            if (!box)
                box = makeCombo(index);
            if (box) {
                // Leaves one pixel free at the left, right and bottom, so a cell of 100 by 35
                // holds a box of 98 by 34. Doing this on every paint keeps the box fitted after
                // its column or row is resized.
                const QRect r = option.rect.adjusted(1, 0, -1, -1);
                box->setFixedSize(r.size());
                box->setGeometry(r);
                styleCombo(box);
                box->setSelected(selected);
                box->update();
            }
        }
    } else {
        QRect text = item.rect;
        const QString shown =
            painter->fontMetrics().elidedText(item.text, item.textElideMode, text.width() - 5);
        // The inset goes on the side where reading starts.
        if (item.direction == Qt::RightToLeft)
            text.setRight(text.right() - kTextInset);
        else
            text.setLeft(text.left() + kTextInset);
        style->drawItemText(painter, text, alignment, item.palette, enabled, shown, QPalette::NoRole);
    }
    if (kind & QEventTblModel::kAddMore) {
        if (kind & QEventTblModel::kText) {
            const QRect more = addMoreRect(item.rect);
            if (!more.isNull())
                painter->drawPixmap(more.topLeft(), m_addMore);
        } else if (box) {
            // kind was read before makeCombo could change it, so on the first paint it may lack
            // this bit; makeCombo has then already set the button itself.
            box->setAddMoreButtonVisible(true);
        }
    }
    painter->restore();
}

void QEventTblDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                             const QModelIndex &) const
{
    if (!editor)
        return;
    const QRect r = option.rect.adjusted(1, 0, -1, -1);
    editor->setFixedSize(r.size());
    editor->setGeometry(r);
}

bool QEventTblDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                    const QModelIndex &index)
{
    if (event->type() == QEvent::MouseButtonPress && model) {
        const QPoint pos = static_cast<QMouseEvent *>(event)->pos();
        const int kind = index.data(QEventTblModel::kKindRole).toInt();
        if (!(kind & QEventTblModel::kText) && (kind & QEventTblModel::kCheckBox)) {
            // Only a press on the indicator itself toggles the value, not one elsewhere in the
            // cell.
            if (checkBoxRect(option).contains(pos))
                model->setData(index, index.data(QEventTblModel::kCheckRole).toInt() == 2 ? 0 : 2,
                               QEventTblModel::kCheckRole);
        } else if ((kind & QEventTblModel::kText) && (kind & QEventTblModel::kAddMore)) {
            const QRect more = addMoreRect(option.rect);
            // Only the horizontal position is compared, so a press above or below the image within
            // the cell counts too.
            if (!more.isNull() && pos.x() >= more.left() && pos.x() <= more.right())
                QEventTblModel::emitAddMoreClicked(sourceItem(m_table, index));
        }
    }
    // The base class gets every event, including presses already acted on above.
    return QCmnSetupTableStyledItemDelegate::editorEvent(event, model, option, index);
}
