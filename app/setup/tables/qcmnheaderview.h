// The horizontal header of the setup tables: sections painted in the skin's
// colours, an optional select-all box in section 0, a menu with one entry
// per column that shows or hides it, translated titles, and a sort arrow on
// the sorted column while the mouse is over it.
#pragma once

#include <QColor>
#include <QHeaderView>
#include <QIcon>
#include <QMap>
#include <QPen>
#include <QRect>
#include <QStringList>

class OvContainer;
class QMenu;
class QPainter;

namespace GUI_SKIN {
class CSkinEntry;
}

class QCmnHeaderView : public QHeaderView
{
    Q_OBJECT

public:
    QCmnHeaderView(QWidget *parent, OvContainer *container, bool selectAllBox);
    ~QCmnHeaderView() override;

    // Untranslated titles, one per column; set before the model.
    void setColumnNames(const QStringList &names);
    QStringList columnNames() const { return m_columnNames; }
    bool applySkin();
    void setHeaderFont(const QFont &font, const QColor &first, const QColor &others);

    QSize sizeHint() const override;
    void setModel(QAbstractItemModel *model) override;
    // The titles setModel gives a model, without taking the model on.
    void setTitlesOf(QAbstractItemModel *model) const;

    QMenu *columnMenu() const { return m_menu; }
    bool selectAllChecked() const { return m_selectAll; }
    QRect checkBoxRect() const { return m_checkRect; }
    int sortedColumn() const { return m_sortedColumn; }
    int sortOrder(int column) const { return m_sortOrders.value(column, -1); }
    QIcon sortIcon() const { return m_sortIcon; }

signals:
    void signalSelectAllCheckBox(bool);

public slots:
    // Virtual so the string connection made while the base is built reaches
    // a derived header's own rule.
    virtual void sortIndicatorChanged(int localIndex, Qt::SortOrder order);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void changeEvent(QEvent *event) override;
    // Where the sort arrow of size × size goes beside the hovered title;
    // a null rectangle when it does not fit.
    virtual QRect sortArrowRect(const QRect &hover, int titleWidth, int size) const;

    // A column title in the context of the header's own class.
    QString translatedTitle(const QString &name) const;
    // Section 0 with the select-all box: its title and the box; sets the
    // box's rectangle. hovered: the hovered section known so far.
    virtual void paintSelectAllSection(QPainter &painter, const QRect &section, const QString &title,
                                       int hovered);
    // The arrow of the hovered column, which is the sorted one.
    virtual void paintSortArrow(QPainter &painter, const QRect &hoverRect, int column, const QString &title);

    void toggleColumn(QAction *action);

    QMenu *m_menu;
    OvContainer *m_container;
    GUI_SKIN::CSkinEntry *m_skin = nullptr;
    double m_opacity = 1.0;
    QColor m_backgroundColors[3];
    QColor m_textColors[3];
    QPen m_separatorPen;
    QIcon m_sortIcon;
    QMap<int, int> m_sortOrders;
    int m_sortedColumn = -1;
    QStringList m_columnNames;
    bool m_hasSelectAll;
    bool m_selectAll = false;
    QRect m_checkRect;
};
