// The surface's layouts: the built-in ones, the stored ones the panel hands
// over, a favourite's own (-1), the grid geometry of a layout on a surface
// of a given size, and the cell editor of custom-layout mode.
#pragma once

#include <common/customlayout.h>

#include <QRect>
#include <QSize>
#include <QVector>

namespace dizezaruda {

class CDzLayoutBook
{
public:
    CDzLayoutBook();

    static bool IsBuiltin(int code);
    // Copies the layout under code; false when there is none.
    bool Get(int code, CLayoutItem &item) const;
    // Views per page; 0 for an unknown code or a layout without views.
    int ViewCount(int code) const;
    // Any code that is not built in (-1 included).
    bool Update(int code, const CLayoutItem &item);
    bool Remove(int code);
    // The stored layouts become the set's layouts that are not built in.
    void SetStored(const CCustomLayout &layouts);
    // Built-in and stored layouts, without the favourite's.
    const CCustomLayout &All() const { return m_all; }
    int NextFreeId() const { return m_all.NextFreeId(); }

private:
    CCustomLayout m_all;
    bool m_hasFavorite = false;
    CLayoutItem m_favorite;
};

// A layout normalised for drawing: its views as whole cells of a rows x
// cols grid, at most 64 of them.
struct CDzGrid {
    int rows = 0;
    int cols = 0;
    QVector<QRect> cells; // x, y, width, height in cells, page-local view order

    static CDzGrid FromItem(const CLayoutItem &item);
    bool IsValid() const { return rows > 0 && cols > 0 && !cells.isEmpty(); }
    // The rectangles of the views on a surface of size, in its pixels: each
    // view leaves one pixel for the line to its right and below, except at
    // the surface's edge.
    QVector<QRect> Place(const QSize &size) const;
    // Pixel rectangle of one cell range on a surface of size.
    QRect PlaceCells(const QRect &cells, const QSize &size) const;
};

// Custom-layout editing: a grid whose views are merged from and split into
// cells. Views always tile the grid.
class CDzLayoutEditor
{
public:
    void Start(const CDzGrid &grid);
    void Stop() { m_active = false; }
    bool IsActive() const { return m_active; }
    const CDzGrid &Grid() const { return m_grid; }

    // The cells chosen with the mouse, normalised (may be empty).
    void SetSelection(const QPoint &anchorCell, const QPoint &cell);
    QRect Selection() const { return m_selection; }
    // The cell under a point of a surface of size, or (-1, -1).
    QPoint CellAt(const QPoint &pos, const QSize &size) const;

    // Joins the selection into one view; refused when a view reaches out of it.
    bool Merge();
    // Splits every view touching the selection into single cells.
    bool Unmerge();

    CLayoutItem ToItem(int code, const QString &name) const;

private:
    void Sort();

    bool m_active = false;
    CDzGrid m_grid;
    QRect m_selection;
};

} // namespace dizezaruda
