// How the kit's tables and trees share their width among their columns.
#pragma once

#include <QtGlobal>

#include <algorithm>

namespace UI {

// Shares available among the first columnCount visible columns by weight
// (one per column; columns past the weights keep their width). A visible
// column of weight 0 takes its contents' width first, which less
// contentsSlack pixels leaves the others. False when no visible column has
// a weight, and nothing is shared.
template <class View, class Weights>
bool spreadColumnsByWeight(View *view, int columnCount, const Weights &weights, int available, int contentsSlack)
{
    const int columns = std::min(columnCount, int(weights.size()));
    int sum = 0;
    for (int c = 0; c < columns; ++c) {
        if (view->isColumnHidden(c))
            continue;
        if (weights.at(c) == 0) {
            view->resizeColumnToContents(c);
            available -= view->columnWidth(c) - contentsSlack;
        } else {
            sum += weights.at(c);
        }
    }
    if (sum <= 0)
        return false;
    for (int c = 0; c < columns; ++c)
        if (!view->isColumnHidden(c) && weights.at(c) > 0)
            view->setColumnWidth(c, int(qint64(available) * weights.at(c) / sum));
    return true;
}

} // namespace UI
