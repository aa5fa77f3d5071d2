#include "commontbllook.h"

#include <skin/skinentry.h>
#include <skin/skinids.h>
#include <widgets/vkscrollbar.h>

#include <QPainter>
#include <QScrollBar>
#include <QTableView>

namespace tbllook {

namespace {
// The horizontal bar's line buttons, beside the kit's named ones.
constexpr quint32 kButtonScrollRight = 33;
constexpr quint32 kButtonScrollLeft = 34;

using Setter = void (UI::QVkScrollBar::*)(QPixmap *, QPixmap *, QPixmap *);

void setPictures(UI::QVkScrollBar *bar, GUI_SKIN::CSkinEntry *skin, quint32 id, Setter setter,
                 bool normalOnly)
{
    const GUI_SKIN::BUTTONIMG *record = skin ? skin->get_button_image(id) : nullptr;
    if (!record)
        return;
    if (normalOnly)
        (bar->*setter)(record->normal, record->normal, record->normal);
    else
        (bar->*setter)(record->normal, record->hover, record->pressed);
}
} // namespace

void dressScrollBars(QTableView *view, GUI_SKIN::CSkinEntry *skin)
{
    using namespace GUI_SKIN;
    auto *horizontal = new UI::QVkScrollBar(Qt::Horizontal, view);
    auto *vertical = new UI::QVkScrollBar(Qt::Vertical, view);
    const int margin = skin ? skin->get_coordinate_size(kSizeSliderInset) : 2;
    for (UI::QVkScrollBar *bar : {horizontal, vertical}) {
        setPictures(bar, skin, kButtonScrollGroove, &UI::QVkScrollBar::setGroovePixmaps, true);
        setPictures(bar, skin, kButtonScrollSlider, &UI::QVkScrollBar::setSliderPixmaps, false);
        bar->setSliderMargins(margin, 0, -margin, 0);
    }
    setPictures(vertical, skin, kButtonScrollDown, &UI::QVkScrollBar::setAddLinePixmaps, false);
    setPictures(vertical, skin, kButtonScrollUp, &UI::QVkScrollBar::setSubLinePixmaps, false);
    setPictures(horizontal, skin, kButtonScrollRight, &UI::QVkScrollBar::setAddLinePixmaps, false);
    setPictures(horizontal, skin, kButtonScrollLeft, &UI::QVkScrollBar::setSubLinePixmaps, false);
    view->setHorizontalScrollBar(horizontal);
    view->setVerticalScrollBar(vertical);
    view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
}

int availableWidth(const QTableView *view)
{
    int width = view->width();
    if (view->verticalScrollBar()->isVisible())
        width -= view->verticalScrollBar()->width();
    return width;
}

void fitColumns(QTableView *view, int columnCount, const QList<int> &weights, int available)
{
    const int columns = std::min(columnCount, int(weights.size()));
    int sum = 0;
    for (int c = 0; c < columns; ++c) {
        if (view->isColumnHidden(c))
            continue;
        if (weights.at(c) == 0) {
            view->resizeColumnToContents(c);
            available -= view->columnWidth(c) - 1;
        } else {
            sum += weights.at(c);
        }
    }
    if (sum == 0)
        return;
    for (int c = 0; c < columns; ++c) {
        if (!view->isColumnHidden(c) && weights.at(c) != 0)
            view->setColumnWidth(c, int(qint64(available) * weights.at(c) / sum));
    }
}

void paintGround(QTableView *view, QPainter &painter, const QColor &background, const QPen &grid,
                 int rowHeight)
{
    const QRect area = view->viewport()->rect();
    painter.setOpacity(1.0);
    painter.fillRect(area, background);
    painter.setPen(grid);
    for (int k = 1; rowHeight > 0 && k <= area.height() / rowHeight; ++k) {
        const int y = area.top() - 1 + k * rowHeight;
        painter.drawLine(area.left(), y, area.right(), y);
    }
}

void paintEdges(QTableView *view, QPainter &painter, const QColor &background, int rightInset)
{
    const QRect area = view->viewport()->rect();
    painter.setPen(background);
    const int edge = view->isRightToLeft() ? area.right() - rightInset : area.left();
    painter.drawLine(edge, area.top(), edge, area.bottom());
    if (!view->horizontalScrollBar()->isVisible())
        painter.drawLine(0, area.bottom(), area.right(), area.bottom());
}

} // namespace tbllook
