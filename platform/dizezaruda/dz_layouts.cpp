#include "dz_layouts.h"

#include <algorithm>

namespace dizezaruda {

namespace {

constexpr int kMaxViews = 64;
constexpr int kMaxCells = 64; // rows or columns of a grid

} // namespace

CDzLayoutBook::CDzLayoutBook()
{
    m_all.InitDefaultLayouts();
}

bool CDzLayoutBook::IsBuiltin(int code)
{
    return code >= CCustomLayout::kFirstBuiltinId && code <= CCustomLayout::kLastBuiltinId;
}

bool CDzLayoutBook::Get(int code, CLayoutItem &item) const
{
    if (code == -1) {
        if (m_hasFavorite)
            item = m_favorite;
        return m_hasFavorite;
    }
    return m_all.GetLayout(code, item);
}

int CDzLayoutBook::ViewCount(int code) const
{
    CLayoutItem item;
    if (!Get(code, item))
        return 0;
    return CDzGrid::FromItem(item).cells.size();
}

bool CDzLayoutBook::Update(int code, const CLayoutItem &item)
{
    if (IsBuiltin(code))
        return false;
    if (code == -1) {
        m_favorite = item;
        m_hasFavorite = true;
    } else {
        m_all.SetLayout(code, item);
    }
    return true;
}

bool CDzLayoutBook::Remove(int code)
{
    if (IsBuiltin(code))
        return false;
    if (code == -1) {
        const bool had = m_hasFavorite;
        m_hasFavorite = false;
        return had;
    }
    CLayoutItem unused;
    if (!m_all.GetLayout(code, unused))
        return false;
    m_all.RemoveLayout(code);
    return true;
}

void CDzLayoutBook::SetStored(const CCustomLayout &layouts)
{
    CCustomLayout all;
    all.InitDefaultLayouts();
    for (int id : layouts.GetIds()) {
        if (IsBuiltin(id) || id == -1)
            continue;
        CLayoutItem item;
        layouts.GetLayout(id, item);
        all.SetLayout(id, item);
    }
    m_all = all;
}

CDzGrid CDzGrid::FromItem(const CLayoutItem &item)
{
    CDzGrid g;
    int needCols = 0;
    int needRows = 0;
    for (auto it = item.views.constBegin(); it != item.views.constEnd(); ++it) {
        if (g.cells.size() == kMaxViews)
            break;
        const QRectF &r = it.value();
        // Stored layouts are read from text: only whole, positive cells count.
        const int x = int(r.x()), y = int(r.y()), w = int(r.width()), h = int(r.height());
        if (x < 0 || y < 0 || w < 1 || h < 1 || x + w > kMaxCells || y + h > kMaxCells)
            continue;
        g.cells.append(QRect(x, y, w, h));
        needCols = std::max(needCols, x + w);
        needRows = std::max(needRows, y + h);
    }
    // A damaged row or column count must not hide views.
    g.cols = std::max(needCols, std::min<int>(item.ColCount, kMaxCells));
    g.rows = std::max(needRows, std::min<int>(item.RowCount, kMaxCells));
    return g;
}

QRect CDzGrid::PlaceCells(const QRect &c, const QSize &size) const
{
    if (rows <= 0 || cols <= 0)
        return {};
    const int w = size.width(), h = size.height();
    const int x0 = c.x() * w / cols;
    const int y0 = c.y() * h / rows;
    int x1 = (c.x() + c.width()) * w / cols;
    int y1 = (c.y() + c.height()) * h / rows;
    if (c.x() + c.width() < cols)
        --x1; // the line to the right
    if (c.y() + c.height() < rows)
        --y1;
    return QRect(x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0));
}

QVector<QRect> CDzGrid::Place(const QSize &size) const
{
    QVector<QRect> out;
    out.reserve(cells.size());
    for (const QRect &c : cells)
        out.append(PlaceCells(c, size));
    return out;
}

void CDzLayoutEditor::Start(const CDzGrid &grid)
{
    m_grid = grid;
    m_selection = QRect();
    m_active = true;
}

void CDzLayoutEditor::SetSelection(const QPoint &a, const QPoint &b)
{
    if (a.x() < 0 || b.x() < 0) {
        m_selection = QRect();
        return;
    }
    m_selection = QRect(a, b).normalized();
}

QPoint CDzLayoutEditor::CellAt(const QPoint &pos, const QSize &size) const
{
    if (m_grid.rows <= 0 || m_grid.cols <= 0 || size.isEmpty())
        return {-1, -1};
    if (pos.x() < 0 || pos.y() < 0 || pos.x() >= size.width() || pos.y() >= size.height())
        return {-1, -1};
    return {pos.x() * m_grid.cols / size.width(), pos.y() * m_grid.rows / size.height()};
}

bool CDzLayoutEditor::Merge()
{
    if (!m_active || m_selection.isEmpty() || (m_selection.width() == 1 && m_selection.height() == 1))
        return false;
    QVector<QRect> kept;
    for (const QRect &c : m_grid.cells) {
        if (!c.intersects(m_selection)) {
            kept.append(c);
            continue;
        }
        if (!m_selection.contains(c))
            return false; // the result would not tile the grid
    }
    kept.append(m_selection);
    m_grid.cells = kept;
    Sort();
    return true;
}

bool CDzLayoutEditor::Unmerge()
{
    if (!m_active || m_selection.isEmpty())
        return false;
    QVector<QRect> out;
    bool changed = false;
    for (const QRect &c : m_grid.cells) {
        if (!c.intersects(m_selection) || (c.width() == 1 && c.height() == 1)) {
            out.append(c);
            continue;
        }
        changed = true;
        for (int y = c.top(); y <= c.bottom(); ++y)
            for (int x = c.left(); x <= c.right(); ++x)
                out.append(QRect(x, y, 1, 1));
    }
    if (!changed || out.size() > kMaxViews)
        return false;
    m_grid.cells = out;
    Sort();
    return true;
}

void CDzLayoutEditor::Sort()
{
    std::sort(m_grid.cells.begin(), m_grid.cells.end(), [](const QRect &a, const QRect &b) {
        return a.y() != b.y() ? a.y() < b.y() : a.x() < b.x();
    });
}

CLayoutItem CDzLayoutEditor::ToItem(int code, const QString &name) const
{
    CLayoutItem item;
    item.Name = name;
    item.ViewLayout = code;
    item.NumberOfView = m_grid.cells.size();
    item.RowCount = m_grid.rows;
    item.ColCount = m_grid.cols;
    for (int i = 0; i < m_grid.cells.size(); ++i)
        item.views.insert(i, QRectF(m_grid.cells[i]));
    return item;
}

} // namespace dizezaruda
