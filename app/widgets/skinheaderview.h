// The ground of the skinned horizontal headers: the common section setup,
// the header font with its colours, the backgrounds, the opacity, a menu of
// checkable column actions that hide and show columns, a sort order kept per
// section without sorting, and the select-all box of section 0. Each header
// paints its own sections.
#pragma once

#include <QColor>
#include <QHeaderView>
#include <QIcon>
#include <QMap>
#include <QPen>
#include <QRect>

class QAction;
class QMenu;

namespace GUI_SKIN {
class CSkinEntry;
}

class QSkinHeaderView : public QHeaderView
{
    Q_OBJECT

public:
    QSkinHeaderView(QWidget *parent, bool selectAllBox);
    ~QSkinHeaderView() override;

    // The height follows the font (30 pixels at least); others: the
    // second and third text colours.
    void setHeaderFont(const QFont &font, const QColor &first, const QColor &others);
    void setBackgroundColors(const QColor &first, const QColor &second, const QColor &third);
    void setOpacity(double opacity);

    QMenu *columnMenu() const { return m_columnMenu; }
    // 0 ascending, 1 descending, -1 none (also for a section never seen).
    int sortOrderOf(int section) const { return m_sortOrders.value(section, -1); }
    // Where the select-all box was last drawn; null before.
    QRect checkBoxRect() const { return m_checkBoxRect; }

signals:
    void signalSelectAllCheckBox(bool);

public slots:
    // Stores the order of a clicked section; the first and last ignored.
    // Virtual so a string connection made by a base reaches a derived rule.
    virtual void sortIndicatorChanged(int section, Qt::SortOrder order);

protected:
    // With the select-all box: a press on it flips the state; every press
    // repaints.
    void mousePressEvent(QMouseEvent *event) override;
    // Flips the select-all state and tells the owner when pos is on the box.
    bool toggleSelectAllAt(const QPoint &pos);
    void toggleColumn(QAction *action);
    // The sort icon for a section's order at size × size; null without one.
    QPixmap sortPixmap(int section, int size) const;
    // The model's display title of a section; empty without a model.
    QString sectionTitle(int section) const;

    QMenu *m_columnMenu;
    GUI_SKIN::CSkinEntry *m_skin = nullptr;
    double m_opacity = 1.0;
    QColor m_backgroundColors[3];
    QColor m_textColors[3];
    QPen m_gridPen;
    QIcon m_sortIcon;
    QMap<int, int> m_sortOrders;
    int m_sortSection = -1;
    bool m_hasSelectAll;
    bool m_selectAll = false;
    QRect m_checkBoxRect;
};
