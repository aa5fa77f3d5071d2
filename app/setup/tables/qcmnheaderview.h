// The horizontal header of the setup tables: sections painted in the skin's
// colours, an optional select-all box in section 0, a menu with one entry
// per column that shows or hides it, translated titles, and a sort arrow on
// the sorted column while the mouse is over it.
#pragma once

#include <widgets/skinheaderview.h>

#include <QStringList>

class OvContainer;
class QPainter;

class QCmnHeaderView : public QSkinHeaderView
{
    Q_OBJECT

public:
    QCmnHeaderView(QWidget *parent, OvContainer *container, bool selectAllBox);
    ~QCmnHeaderView() override;

    // Untranslated titles, one per column; set before the model.
    void setColumnNames(const QStringList &names);
    QStringList columnNames() const { return m_columnNames; }
    bool applySkin();

    QSize sizeHint() const override;
    void setModel(QAbstractItemModel *model) override;
    // The titles setModel gives a model, without taking the model on.
    void setTitlesOf(QAbstractItemModel *model) const;

    bool selectAllChecked() const { return m_selectAll; }
    int sortedColumn() const { return m_sortSection; }
    int sortOrder(int column) const { return sortOrderOf(column); }
    QIcon sortIcon() const { return m_sortIcon; }

protected:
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

    OvContainer *m_container;
    QStringList m_columnNames;
};
