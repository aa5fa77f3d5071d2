/*
 * Paints tree rows by preparing the cell's option and handing it to the shared row painter with a
 * widened fill area.
 */
#include "qcmnsetuptreestyleditemdelegate.h"

QCmnSetupTreeStyledItemDelegate::QCmnSetupTreeStyledItemDelegate(QObject *view, bool customPaint,
                                                                 OvContainer *container,
                                                                 bool drawLines)
    : QSetupRowDelegate(view, customPaint, container), m_drawLines(drawLines)
{
    // The result is dropped: without a skin the delegate still exists, with default colours and
    // font, until applySkin succeeds.
    applySkin();
}

QCmnSetupTreeStyledItemDelegate::~QCmnSetupTreeStyledItemDelegate() = default;

bool QCmnSetupTreeStyledItemDelegate::applySkin()
{
    return loadSkin(GUI_SKIN::kFontSmall);
}

void QCmnSetupTreeStyledItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                            const QModelIndex &index) const
{
    const QStyleOptionViewItem item = cellOption(option, index);
    QRect area = item.rect;
    // The indentation and branches of the row take its colour too.
    if (index.column() == 0)
        area.setLeft(0);
    paintRow(painter, option, item, index, area, kRowFlagRole, m_drawLines);
}
