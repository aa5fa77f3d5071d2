// The row painter of the setup trees: as the table painter, but the row
// flag sits in role 306, column 0 is filled from the viewport's left edge so
// the indentation takes the row's colour, and the separator is optional.
#pragma once

#include <setup/tables/setuprowdelegate.h>

class QCmnSetupTreeStyledItemDelegate : public QSetupRowDelegate
{
    Q_OBJECT

public:
    static constexpr int kRowFlagRole = 306;

    QCmnSetupTreeStyledItemDelegate(QObject *view, bool customPaint, OvContainer *container,
                                    bool drawLines);
    ~QCmnSetupTreeStyledItemDelegate() override;

    bool applySkin();
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;

protected:
    bool m_drawLines;
};
