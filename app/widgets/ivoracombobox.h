// The kit's own combo box: a face showing the current item and a pop-up
// list of rows, one per item record. Six kinds of items can be mixed (text,
// check, colour, icon, line style, separator); check items give a multiple
// choice with an optional select-all item and a summary on the face; the
// list opens below or above the box. The current item is the face's item
// record, not an index.
//
// The combo box owns every item record and row handed to it and frees them
// with itself (clear() does not: the face may still show a cleared record).
#pragma once

#include "ivoracomboboxitem.h"
#include "pixmapwidget.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <vector>

class QIvoraDropdown;
class QIvoraDroplist;
class QIvoraDroplistItem;
class QPixmap;
class QScrollBar;

class QIvoraCombobox : public UI::PixmapWidget
{
    Q_OBJECT

public:
    enum DropDirection { DropAuto = 0, DropBelow = 1, DropAbove = 2 };

    QIvoraCombobox(COMBO_STYLE_T faceStyle, COMBO_STYLE_T listStyle, QWidget *parent = nullptr);
    ~QIvoraCombobox() override;

    // Each returns the record's value.
    int addItem(int kind, const QString &text, const QVariant &userData);
    int addItem(int kind, const QString &text, const QVariant &userData, int value);
    // Appends a row for record, which the combo box then owns.
    int insertItemData(QIvoraComboboxItem *record);
    // Rows made by these two do not react to clicks.
    int insertItemDataAt(int index, QIvoraComboboxItem *record);
    int replaceItemDataAt(int index, QIvoraComboboxItem *record);
    // Every row leaves the list; the face keeps its item.
    void clear();

    QList<QIvoraDroplistItem *> items() const;
    // Ticked check records in row order.
    QList<QIvoraComboboxItem *> checkedItems() const;
    QList<QIvoraComboboxItem *> itemsOfKind(int kind) const;
    QIvoraDroplistItem *findItemByValue(int value) const;
    QIvoraComboboxItem *findItemDataByValue(int value) const;
    // Null when nothing is chosen.
    QIvoraComboboxItem *currentItemData() const;
    // The row of the face's item, -1 when there is none.
    int currentIndex() const;

    // Choosing runs the click handling of the row: a check row toggles, any
    // other row closes the list, and itemChange() follows. The current index
    // again does nothing; an index, value or record no row has clears the
    // choice, silently.
    void setCurrentIndex(int index);
    void setCurrentValue(int value);
    // A null record is ignored.
    void setCurrentItemData(QIvoraComboboxItem *record);
    void setCurrentEntry(QIvoraDroplistItem *row);
    // Every record unticked, no current item; no signal.
    void clearSelection();

    // Skin pictures for the closed and the open list.
    void setArrowPixmaps(QPixmap *closed, QPixmap *open);
    void setVerticalScrollBar(QScrollBar *bar);
    // 0 automatic, 1 below, 2 above; another value leaves the list where it was.
    void setDropDirection(int direction);
    void setFixedSize(int width, int height);
    using QWidget::setFixedSize;

    QIvoraDropdown *dropdown() const { return m_face; }
    QIvoraDroplist *droplist() const { return m_dropList; }

signals:
    // After every click handling, whether anything changed or not.
    void itemChange();

protected slots:
    // Toggles the list.
    void openDropList();
    void closeDropList();
    // The click of the row that sent it.
    void ItemClicked();
    void ItemClicked(QIvoraDroplistItem *data);

private:
    QIvoraDroplistItem *makeRow(QIvoraComboboxItem *record);
    void adopt(QIvoraComboboxItem *record);
    // Unticks (or ticks) every record and clears every row's marks.
    void resetRows(bool checked);
    void choose(QIvoraDroplistItem *row);
    void closeFace();

    QIvoraDropdown *m_face = nullptr;
    QIvoraDroplist *m_dropList = nullptr;
    int m_dropDirection = DropAuto;
    std::vector<QIvoraComboboxItem *> m_records;
};
