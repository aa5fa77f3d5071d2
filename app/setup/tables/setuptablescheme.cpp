/*
 * Holds the drawing, styling and lookup steps that setup views, delegates and filter proxies call
 * as free functions. They keep no state of their own: pens and the fitted width are written
 * through the caller's arguments. Failure is reported by a false result or an invalid index, and
 * gridPen and installFlatStyle check the skin before they change anything. paintViewport sets the
 * order in which a table is drawn, with the cells supplied by the caller.
 */
#include "setuptablescheme.h"

#include <skin/skinentry.h>
#include <skin/skinids.h>
#include <widgets/columnspread.h>
#include <widgets/flatstyle.h>
#include <widgets/vkscrollbar.h>

#include <QHeaderView>
#include <QPainter>
#include <QScrollBar>
#include <QSortFilterProxyModel>
#include <QStyleOption>
#include <QTableView>

#include <algorithm>

namespace setuptable {

bool gridPen(GUI_SKIN::CSkinEntry *skin, QPen *pen, const QColor *colour)
{
    const GUI_SKIN::LINEINFO *line = skin ? skin->get_skin_line_info(GUI_SKIN::kLineGrid) : nullptr;
    if (!line)
        return false;
    pen->setWidth(line->width);
    pen->setColor(colour ? *colour : line->color);
    return true;
}

void clearBackground(QAbstractItemView *view)
{
    QPalette pal = view->palette();
    // With no brush for its background role, the view does not fill over what paintViewport draws.
    pal.setBrush(QPalette::All, view->backgroundRole(), Qt::NoBrush);
    view->setPalette(pal);
}

bool installFlatStyle(QWidget *widget, GUI_SKIN::CSkinEntry *skin, bool indicators)
{
    const GUI_SKIN::BUTTONIMG *off = skin ? skin->get_button_image(GUI_SKIN::kButtonCheckOff) : nullptr;
    const GUI_SKIN::BUTTONIMG *on = skin ? skin->get_button_image(GUI_SKIN::kButtonCheckOn) : nullptr;
    // Checked before the style is created, so a false result leaves the widget's style as it was.
    // Without indicators a null skin is accepted.
    if (indicators && (!off || !on))
        return false;
    auto *flat = new QFlatStyle(QFlatStyle::baseFor(widget->style()));
    // QWidget::setStyle does not take ownership, so the widget is made the parent and deletes the
    // style with itself.
    flat->setParent(widget);
    if (indicators)
        flat->setIndicatorPixmaps(off->normal, off->pressed, on->normal, on->pressed);
    widget->setStyle(flat);
    return true;
}

void repaintOnSliders(QTableView *view)
{
    for (QScrollBar *bar : {view->verticalScrollBar(), view->horizontalScrollBar()}) {
        auto repaint = [view] { view->viewport()->update(); };
        // The view is the context object, so the connections end with it and the captured pointer
        // is not used afterwards. A second call for the same view would connect everything twice.
        QObject::connect(bar, &QScrollBar::sliderPressed, view, repaint);
        QObject::connect(bar, &QScrollBar::sliderMoved, view, repaint);
        QObject::connect(bar, &QScrollBar::sliderReleased, view, repaint);
    }
    QObject::connect(view->horizontalScrollBar(), &QScrollBar::sliderMoved, view,
                     [view] { view->horizontalHeader()->viewport()->update(); });
}

bool spreadColumns(QTableView *view, const QVector<int> &weights, int &fittedWidth)
{
    int available = UI::availableWidth(view);
    if (available == fittedWidth)
        return false;
    // Stored before the model is looked at, so a repeated call at the same width does nothing,
    // even if the columns have changed, until the caller resets fittedWidth.
    fittedWidth = available;
    const int columns = view->model() ? view->model()->columnCount() : 0;
    return UI::spreadColumnsByWeight(view, columns, weights, available, 1);
}

void paintViewport(QTableView *view, const QColor &background, const QPen &grid, int rowHeight,
                   bool hasRows, const std::function<void()> &paintCells)
{
    const QRect area = view->viewport()->rect();
    {
        // This painter lives in its own block because it must end before paintCells opens another
        // on the same viewport; Qt allows one active painter per device.
        QPainter painter(view->viewport());
        painter.setOpacity(1.0);
        painter.fillRect(area, background);
        painter.setPen(grid);
        // The height is tested before the division, so a row height of 0 draws no lines. With
        // height 30 in an area 100 high starting at 0, k runs from 1 to 3 and the lines fall at y
        // 29, 59 and 89, the last pixel of each row.
        for (int k = 1; rowHeight > 0 && k <= area.height() / rowHeight; ++k) {
            const int y = area.top() + k * rowHeight - 1;
            painter.drawLine(area.left(), y, area.right(), y);
        }
    }
    if (hasRows)
        paintCells();
    // Drawn after the cells and in the ground colour, so these lines cover what the cells left at
    // the edge where the first column starts: left normally, right in a right-to-left layout.
    QPainter painter(view->viewport());
    painter.setPen(background);
    if (!view->isRightToLeft())
        painter.drawLine(area.left(), area.top(), area.left(), area.bottom());
    else if (hasRows)
        painter.drawLine(area.right(), area.top(), area.right(), area.bottom());
    else
        painter.drawLine(area.right() - 1, area.top(), area.right() - 1, area.bottom() - 1);
    if (!view->horizontalScrollBar()->isVisible())
        painter.drawLine(0, area.bottom(), area.right(), area.bottom());
}

void paintRowText(QPainter *painter, const QStyleOptionViewItem &option, const QStyleOptionViewItem &item,
                  const QModelIndex &index)
{
    const bool selected = item.state & QStyle::State_Selected;
    QColor pen = option.palette.color(QPalette::Current, QPalette::Text);
    if (selected) {
        const QColor light = option.palette.color(QPalette::Current, QPalette::Highlight).lighter(160);
        const QColor highlighted = option.palette.color(QPalette::Current, QPalette::HighlightedText);
        // Saturation runs from 0 to 255. A lightened highlight of 200 against highlighted text of
        // 0 differs by 200 and switches the pen; 100 against 0 keeps the normal text colour.
        pen = light.saturation() - highlighted.saturation() >= 128 ? highlighted : pen;
    }
    painter->save();
    painter->setPen(pen);
    const QString text = index.data(Qt::DisplayRole).toString();
    const QFontMetrics metrics = painter->fontMetrics();
    if (item.icon.isNull()) {
        painter->drawText(item.rect, Qt::AlignLeft | Qt::AlignVCenter,
                          metrics.elidedText(text, Qt::ElideRight, item.rect.width()));
    } else {
        const QPixmap pixmap = item.icon.pixmap(QSize(18, 18), QIcon::Normal, QIcon::Off);
        painter->drawPixmap(QRect(item.rect.topLeft() + QPoint(1, 2), QSize(18, 18)), pixmap);
        // The icon starts 1 pixel in and is 18 wide, so the text begins at 19.
        painter->drawText(item.rect.adjusted(19, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                          metrics.elidedText(text, Qt::ElideRight, item.rect.width()));
    }
    painter->restore();
}

QModelIndex matchingCell(const QSortFilterProxyModel *proxy, int sourceRow, const QModelIndex &sourceParent)
{
    const QAbstractItemModel *source = proxy->sourceModel();
    if (!source)
        return QModelIndex();
    const QRegExp expression = proxy->filterRegExp();
    for (int column = 0; column < source->columnCount(sourceParent); ++column) {
        const QModelIndex cell = source->index(sourceRow, column, sourceParent);
        if (!cell.isValid())
            return QModelIndex();
        // indexIn gives the position of the match, so 0 is a hit at the start of the text and -1
        // alone means none.
        if (expression.indexIn(cell.data(Qt::DisplayRole).toString()) != -1)
            return cell;
    }
    return QModelIndex();
}

QModelIndexList checkedCells(const QAbstractItemModel *model, int column, int role)
{
    QModelIndexList out;
    // rowCount() without a parent counts top-level rows, so children in a tree are not visited.
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex cell = model->index(row, column);
        if (cell.data(role).toBool())
            out << cell;
    }
    return out;
}

} // namespace setuptable
