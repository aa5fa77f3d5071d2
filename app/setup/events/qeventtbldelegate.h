// The painter of the event policy table: the tick box of column 0, the
// event-in and event-out lists (made on a row's first paint and kept as the
// cells' index widgets), and the texts with their add-more buttons. It
// makes no editor through the editing path; the view's edit triggers are off.
#pragma once

#include <setup/tables/qcmnsetuptablestyleditemdelegate.h>

#include <QPixmap>

class OvContainer;
class QEventTblView;

namespace GUI_SKIN {
struct TEXT_BUTTON;
}
namespace UI {
class QColorComboBox;
}

class QEventTblDelegate : public QCmnSetupTableStyledItemDelegate
{
    Q_OBJECT

public:
    // The event-in codes in the order the list offers them.
    static const QList<int> &eventInOrder();
    // Event-in codes whose parameter is asked through the list's add-more button.
    static bool eventInHasAddMore(int code);

    QEventTblDelegate(QEventTblView *view, OvContainer *container);
    ~QEventTblDelegate() override;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;
    // A list keeps the cell less a pixel on the left, right and bottom.
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const override;

    // Where a text cell's add-more button sits; empty without the picture.
    QRect addMoreRect(const QRect &cell) const;
    QRect checkBoxRect(const QStyleOptionViewItem &option) const;

private:
    UI::QColorComboBox *makeCombo(const QModelIndex &index) const;
    void styleCombo(UI::QColorComboBox *box) const;

    QEventTblView *m_table;
    // Text-button 10: its colour flag says whether the lists take the skin's colours.
    const GUI_SKIN::TEXT_BUTTON *m_comboLook = nullptr;
    QPixmap m_addMore;
};
