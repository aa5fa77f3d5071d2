/*
 * Draws setup-table cells in two stages. The paint method prepares an option for the cell and
 * passes it to the inherited paintRow, together with the role that holds the row flag. A derived
 * painter can then place its own contents with two helpers: textRect works out where the text
 * goes, and drawCellText elides and draws it there. Font and pen are taken from the painter, so
 * the caller sets both before drawing.
 */
#include "qcmnsetuptablestyleditemdelegate.h"
#include "setuptablescheme.h"

#include <skin/skinentry.h>
#include <skin/skinids.h>
#include <widgets/ovcontainer.h>
#include <widgets/skinlook.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QHeaderView>
#include <QTableView>
#include <QPainter>

QCmnSetupTableStyledItemDelegate::QCmnSetupTableStyledItemDelegate(QObject *view, bool customPaint,
                                                                   OvContainer *container)
    : QSetupRowDelegate(view, customPaint, container)
{
    applySkin();
}

QCmnSetupTableStyledItemDelegate::QCmnSetupTableStyledItemDelegate(QObject *view, OvContainer *container)
    : QCmnSetupTableStyledItemDelegate(view, true, container)
{
}

QCmnSetupTableStyledItemDelegate::~QCmnSetupTableStyledItemDelegate() = default;

bool QCmnSetupTableStyledItemDelegate::applySkin()
{
    return loadSkin(GUI_SKIN::kFontSetupCell);
}

void QCmnSetupTableStyledItemDelegate::setRowColors(const QColor &normal, const QColor &flagged,
                                                    const QColor &selected, const QColor &fourth)
{
    m_rowColors[0] = normal;
    m_rowColors[1] = flagged;
    m_rowColors[2] = selected;
    m_rowColors[3] = fourth;
}

// The option is changed in place, so callers pass a copy of their own. The first column is found
// by its visual index, so the extra pixel follows whichever column has been moved to the front.
QRect QCmnSetupTableStyledItemDelegate::textRect(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    initStyleOption(option, index);
    const QWidget *widget = option->widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    QRect text = style->subElementRect(QStyle::SE_ItemViewItemText, option, widget);
    const auto *table = qobject_cast<const QTableView *>(m_view);
    if (table && table->horizontalHeader()->visualIndex(index.column()) == 0) {
        text.setLeft(text.left() + 1);
        option->rect = text;
    }
    return text;
}

void QCmnSetupTableStyledItemDelegate::drawCellText(QPainter *painter, const QStyleOptionViewItem &item, QRect text,
                                                    const QString &value, int indent, const QModelIndex &index) const
{
    // Measured with the painter's current font, keeping 5 pixels free: a rectangle 100 pixels wide
    // elides the value at 95.
    const QString shown = painter->fontMetrics().elidedText(value, item.textElideMode, text.width() - 5);
    if (item.direction == Qt::RightToLeft)
        text.setRight(text.right() - indent);
    else
        text.setLeft(text.left() + indent);
    QStyle *style = item.widget ? item.widget->style() : QApplication::style();
    // NoRole stops the style from taking a pen from the palette, so the colour the caller set
    // stays in force.
    style->drawItemText(painter, text, index.data(Qt::TextAlignmentRole).toInt(), item.palette, true, shown,
                        QPalette::NoRole);
}

void QCmnSetupTableStyledItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                             const QModelIndex &index) const
{
    const QStyleOptionViewItem item = cellOption(option, index);
    paintRow(painter, option, item, index, item.rect, kRowFlagRole, true);
}
