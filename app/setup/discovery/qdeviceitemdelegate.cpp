/*
 * Draws the device table's cells and toggles its check boxes. The column is first mapped to a
 * kind, and paint() picks a box, an image item, elided text or an icon by that kind, on top of
 * what the base class has painted. editorEvent() uses the same mapping and writes the new check
 * value to the model under the role that paint() reads.
 */
#include "qdeviceitemdelegate.h"

#include "qdevicetblimageitem.h"
#include "qdevicetblview.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>

namespace {
// Holds 0 or 2 for a check box; in an icon cell, paint() reads the same role as the QIcon mode.
constexpr int kCheckRole = Qt::UserRole + 1;

QStyle *styleOf(const QStyleOptionViewItem &option, const QWidget *view)
{
    if (view)
        return view->style();
    return option.widget ? option.widget->style() : QApplication::style();
}

// The text rectangle moved 10 pixels in from its leading edge.
QRect padded(QRect rect, Qt::LayoutDirection direction)
{
    if (direction == Qt::RightToLeft)
        rect.setRight(rect.right() - 10);
    else
        rect.setLeft(rect.left() + 10);
    return rect;
}
} // namespace

QDeviceItemDelegate::QDeviceItemDelegate(QDeviceTblView *view, OvContainer *container)
    : QCmnSetupTableStyledItemDelegate(view, true, container), m_table(view)
{
    // Reads the mode from the view, so the view must have set it before it creates its delegate. A
    // null view counts as mode 1.
    setColumnKinds(view ? view->mode() : 1);
}

QDeviceItemDelegate::~QDeviceItemDelegate() = default;

void QDeviceItemDelegate::setColumnKinds(int mode)
{
    m_columnKinds.clear();
    // In mode 1 the kind equals the column number: 0 is a box, 1 padded text, 6 icon or text, and
    // 2 to 5 fall to the last branch of paint(). Any other mode leaves the map empty, so
    // columnKind() answers CheckBox for each column.
    if (mode == 1)
        for (quint8 column = 0; column <= 6; ++column)
            m_columnKinds.insert(column, column);
}

void QDeviceItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                const QModelIndex &index) const
{
    QStyleOptionViewItem item(option);
    initStyleOption(&item, index);
    QStyle *style = styleOf(option, m_table);
    QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &item, item.widget);

    // The base class paints first, since the content drawn below has to lie on top of its
    // background.
    QCmnSetupTableStyledItemDelegate::paint(painter, option, index);

    // The restore() at the end of paint() has no save() beside it in this function, so a return
    // added in between would leave the painter state unbalanced.
    beginCellText(painter, option.state & QStyle::State_Selected, index.flags() & Qt::ItemIsEnabled);
    const int alignment = index.data(Qt::TextAlignmentRole).toInt();
    const quint8 kind = columnKind(index.column());
    const QString text = index.data(Qt::DisplayRole).toString();
    const QFontMetrics metrics(painter->font());
    // The argument is the width withheld before eliding: with a 100 pixel rectangle, drawText(20)
    // cuts the text to 80 and draws it in the 90 left after padding.
    auto drawText = [&](int less) {
        const QString shown = metrics.elidedText(text, item.textElideMode, textRect.width() - less);
        style->drawItemText(painter, padded(textRect, item.direction), alignment, item.palette, true, shown,
                            QPalette::NoRole);
    };

    if (kind == CheckBox) {
        if (!index.data(kRowFlagRole).toBool()) {
            QStyleOptionButton box;
            box.rect = option.rect;
            box.state = QStyle::State_Enabled
                        | (index.data(kCheckRole).toInt() == 2 ? QStyle::State_On : QStyle::State_Off);
            if (option.state & QStyle::State_MouseOver)
                box.state |= QStyle::State_MouseOver;
            style->drawControl(QStyle::CE_CheckBox, &box, painter, nullptr);
        }
    } else if (kind == PaddedText) {
        const QVariant value = index.data(Qt::DisplayRole);
        if (value.userType() == qMetaTypeId<QDeviceTblImageItem>()) {
            // Works on a copy, so the text width that paint() records in the item does not reach
            // the model.
            QDeviceTblImageItem image = value.value<QDeviceTblImageItem>();
            image.paint(painter, item, 0, alignment, painter->font());
        } else {
            drawText(20);
        }
    } else if (kind == IconOrText) {
        if (item.icon.isNull()) {
            drawText(1);
        } else {
            // The icon is a square of four fifths of the text height, for example 16 pixels for a
            // height of 20.
            const int s = int(0.8 * textRect.height());
            const QPixmap pixmap =
                item.icon.pixmap(QSize(s, s), QIcon::Mode(index.data(kCheckRole).toInt()), QIcon::Off);
            style->drawItemPixmap(painter, option.rect, Qt::AlignCenter, pixmap);
        }
    } else {
        drawText(5);
    }
    painter->restore();
}

bool QDeviceItemDelegate::editorEvent(QEvent *event, QAbstractItemModel *model,
                                      const QStyleOptionViewItem &option, const QModelIndex &index)
{
    // Acts on the release only, and a disabled cell, such as one of a registered device, keeps its
    // value.
    if (event->type() != QEvent::MouseButtonRelease || columnKind(index.column()) != CheckBox
        || !(index.flags() & Qt::ItemIsEnabled))
        return false;
    QStyle *style = styleOf(option, m_table);
    const QRect box = style->subElementRect(QStyle::SE_CheckBoxIndicator, &option, option.widget);
    // A value of 2 becomes 0 and anything else becomes 2, matching the test in paint().
    if (box.contains(static_cast<QMouseEvent *>(event)->pos()))
        model->setData(index, index.data(kCheckRole).toInt() == 2 ? 0 : 2, kCheckRole);
    return false;
}
