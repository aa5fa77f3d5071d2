// The header of the setup trees: the table header, but its sections are
// clickable, a click on the select-all box (drawn beside the first title)
// goes no further, every column records its sort order, the column menu is
// never shown and keeps one set of entries.
#pragma once

#include <setup/tables/qcmnheaderview.h>

class QCmnSetupTreeHeaderView : public QCmnHeaderView
{
    Q_OBJECT

public:
    QCmnSetupTreeHeaderView(QWidget *parent, OvContainer *container, bool selectAllBox);
    ~QCmnSetupTreeHeaderView() override;

    // As the table header's, but the select-all state stays as it is.
    bool applySkin();
    QSize sizeHint() const override;
    // Also when it does not change: the device tree clears it on a new model.
    void setSelectAllChecked(bool checked);
    // Every column, the first and the last included.
    void sortIndicatorChanged(int localIndex, Qt::SortOrder order) override;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void paintSelectAllSection(QPainter &painter, const QRect &section, const QString &title,
                               int hovered) override;
    void paintSortArrow(QPainter &painter, const QRect &hoverRect, int column, const QString &title) override;

private:
    // Right-aligned in a band of title, 16 pixels and arrow centred in area.
    void drawArrow(QPainter &painter, const QRect &area, int column, const QString &title, bool strict);

    int m_heightHint = 44;
};
