// The device table's row painter: background and separator from the setup
// tables' painter, then each cell by the kind of its column: a check box,
// padded text (or an image item), plain text, or an icon or text.
#pragma once

#include <setup/tables/qcmnsetuptablestyleditemdelegate.h>

#include <QMap>

class QDeviceTblView;

class QDeviceItemDelegate : public QCmnSetupTableStyledItemDelegate
{
public:
    enum CellKind : quint8 { CheckBox = 0, PaddedText = 1, IconOrText = 6 };

    QDeviceItemDelegate(QDeviceTblView *view, OvContainer *container);
    ~QDeviceItemDelegate() override;

    void setColumnKinds(int mode);
    // A column without an entry counts as a check box.
    quint8 columnKind(int column) const { return m_columnKinds.value(quint8(column), CheckBox); }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // A release on the box of an enabled check cell toggles it; the event
    // always goes on to the view.
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

private:
    QDeviceTblView *m_table;
    QMap<quint8, quint8> m_columnKinds;
};
