// The base row painter of the setup tables: each cell filled with the
// skin's row or selection colour and a separator under it, then, unless a
// derived painter takes the contents over, its icon and elided text. The
// text colours and font are kept for the derived painters.
#pragma once

#include "setuprowdelegate.h"

class QCmnSetupTableStyledItemDelegate : public QSetupRowDelegate
{
    Q_OBJECT

public:
    // The row flag a table keeps in its items.
    static constexpr int kRowFlagRole = 262;

    QCmnSetupTableStyledItemDelegate(QObject *view, bool customPaint, OvContainer *container);
    // A table's own painter, which paints the cells' contents itself.
    QCmnSetupTableStyledItemDelegate(QObject *view, OvContainer *container);
    ~QCmnSetupTableStyledItemDelegate() override;

    bool applySkin();
    void setRowColors(const QColor &normal, const QColor &flagged, const QColor &selected,
                      const QColor &fourth);
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;

protected:
    // Prepares the option for the cell and gives its text rectangle, one
    // pixel in on the first visible column, which the option then covers.
    QRect textRect(QStyleOptionViewItem *option, const QModelIndex &index) const;
    // The value elided to the rectangle, moved indent pixels in from the
    // reading side, in the cell's alignment and the painter's pen.
    void drawCellText(QPainter *painter, const QStyleOptionViewItem &item, QRect text, const QString &value,
                      int indent, const QModelIndex &index) const;
};
