// The pop-up list of the kit's combo box: a frameless, stay-on-top popup
// holding the rows in a scroll area. It never closes itself: it signals a
// press outside it and its window's deactivation, and the combo box closes
// it. It paints nothing but its palette background.
#pragma once

#include "ivoracomboboxitem.h"

#include <QDialog>
#include <QList>

class QIvoraDroplistItem;
class QScrollArea;
class QScrollBar;
class QVBoxLayout;

namespace UI {
class PixmapWidget;
}

class QIvoraDroplist : public QDialog
{
    Q_OBJECT

public:
    explicit QIvoraDroplist(const COMBO_STYLE_T &style, QWidget *parent = nullptr);
    ~QIvoraDroplist() override;

    COMBO_STYLE_T listStyle() const { return m_style; }
    // The rows in display order.
    QList<QIvoraDroplistItem *> items() const { return m_rows; }
    // Each returns the new row's record value. The rows become children of
    // the list's content.
    int addItemWidget(QIvoraDroplistItem *row);
    // An index outside the list inserts at its nearer end.
    int insertItemWidget(int index, QIvoraDroplistItem *row);
    // The replaced row is hidden; with an index outside the list the new
    // row is deleted and nothing changes.
    int replaceItemWidget(int index, QIvoraDroplistItem *row);
    // Every row leaves the list and is hidden (it lives on with the list,
    // so a click still on its way finds it).
    void clear();
    // First match in list order; null when none.
    QIvoraDroplistItem *findItemByValue(int value) const;
    QIvoraComboboxItem *findItemDataByValue(int value) const;
    void setVerticalScrollBar(QScrollBar *bar);
    QScrollArea *scrollArea() const { return m_scrollArea; }

signals:
    void signalWindowDeactivate();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // Takes every row out of the layout and adds the rows list back in order.
    void relayRows();

    COMBO_STYLE_T m_style;
    QList<QIvoraDroplistItem *> m_rows;
    QScrollArea *m_scrollArea = nullptr;
    QVBoxLayout *m_rowsLayout = nullptr;
    bool m_pointerInside = false;
};
