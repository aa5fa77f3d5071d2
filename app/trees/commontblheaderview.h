// The horizontal header of the flat tables: skin background, centred
// titles translated from a stored list of labels, separator lines, an
// optional select-all check box in the first section, a sort order per
// section shown as an icon while the pointer rests on the sorted section,
// and a menu whose actions hide and show columns.
#pragma once

#include <QColor>
#include <QHeaderView>
#include <QIcon>
#include <QMap>
#include <QPen>
#include <QStringList>

class QMenu;
class QAction;

namespace GUI_SKIN {
class CSkinEntry;
}

class QCommonTblHeaderView : public QHeaderView
{
    Q_OBJECT

public:
    static constexpr int kHeight = 44;

    QCommonTblHeaderView(QWidget *parentView, GUI_SKIN::CSkinEntry *skin, bool hasCheckBox,
                         int tableType);
    ~QCommonTblHeaderView() override;

    QSize sizeHint() const override;
    void setModel(QAbstractItemModel *model) override;

    // Titles every section that has a label, translated in this class's
    // context.
    void setHeaderLabels(const QStringList &labels);
    QStringList headerLabels() const { return m_labels; }

    bool isChecked() const { return m_checked; }
    void setChecked(bool checked) { m_checked = checked; }
    void setBackgroundColors(const QColor &first, const QColor &second, const QColor &third);
    void setOpacity(double opacity);

    // -1 none, 0 ascending, 1 descending.
    int sortOrderOf(int section) const { return m_sortOrders.value(section, -1); }
    int sortColumn() const { return m_sortColumn; }
    // Where the check box was last drawn; null before.
    QRect checkBoxRect() const { return m_checkBoxRect; }
    QMenu *columnMenu() const { return m_columnMenu; }
    int tableType() const { return m_tableType; }

signals:
    void signalSelectAllCheckBox(bool checked);

public slots:
    // Keeps order as section's sort order; not for the first or last section.
    void sortIndicatorChanged(int section, Qt::SortOrder order);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void toggleColumn(QAction *action);
    void titleSection(int section);

    QMenu *m_columnMenu;
    GUI_SKIN::CSkinEntry *m_skin;
    double m_opacity = 1.0;
    QColor m_background[3];
    QColor m_text[3];
    QPen m_gridPen;
    QIcon m_sortIcon;
    QMap<int, int> m_sortOrders;
    int m_sortColumn = -1;
    QStringList m_labels;
    bool m_hasCheckBox;
    bool m_checked = false;
    QRect m_checkBoxRect;
    int m_tableType;
};
