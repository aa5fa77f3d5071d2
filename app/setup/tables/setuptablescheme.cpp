#include "setuptablescheme.h"

#include <skin/skinentry.h>
#include <skin/skinids.h>
#include <widgets/flatstyle.h>
#include <widgets/vkscrollbar.h>

#include <QHeaderView>
#include <QPainter>
#include <QScrollBar>
#include <QTableView>

#include <algorithm>

namespace setuptable {

namespace {

constexpr quint32 kScrollDown = 31;
constexpr quint32 kScrollUp = 32;
constexpr quint32 kScrollRight = 33;
constexpr quint32 kScrollLeft = 34;
constexpr quint32 kScrollGroove = 35;
constexpr quint32 kScrollSlider = 36;
constexpr quint16 kSliderInset = 26;
constexpr quint32 kCheckOff = 79;
constexpr quint32 kCheckOn = 80;

using Setter = void (UI::QVkScrollBar::*)(QPixmap *, QPixmap *, QPixmap *);

void setPictures(UI::QVkScrollBar *bar, GUI_SKIN::CSkinEntry *skin, quint32 id, Setter setter, bool normalOnly)
{
    const GUI_SKIN::BUTTONIMG *image = skin ? skin->get_button_image(id) : nullptr;
    if (!image)
        return;
    if (normalOnly)
        (bar->*setter)(image->normal, image->normal, image->normal);
    else
        (bar->*setter)(image->normal, image->hover, image->pressed);
}

} // namespace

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
    pal.setBrush(QPalette::All, view->backgroundRole(), Qt::NoBrush);
    view->setPalette(pal);
}

void dressScrollBars(QTableView *view, GUI_SKIN::CSkinEntry *skin)
{
    auto *horizontal = new UI::QVkScrollBar(Qt::Horizontal, view);
    auto *vertical = new UI::QVkScrollBar(Qt::Vertical, view);
    const int inset = skin ? skin->get_coordinate_size(kSliderInset) : 2;
    for (UI::QVkScrollBar *bar : {vertical, horizontal}) {
        setPictures(bar, skin, kScrollGroove, &UI::QVkScrollBar::setGroovePixmaps, true);
        setPictures(bar, skin, kScrollSlider, &UI::QVkScrollBar::setSliderPixmaps, false);
        bar->setSliderMargins(inset, 0, -inset, 0);
    }
    setPictures(vertical, skin, kScrollDown, &UI::QVkScrollBar::setAddLinePixmaps, false);
    setPictures(vertical, skin, kScrollUp, &UI::QVkScrollBar::setSubLinePixmaps, false);
    setPictures(horizontal, skin, kScrollRight, &UI::QVkScrollBar::setAddLinePixmaps, false);
    setPictures(horizontal, skin, kScrollLeft, &UI::QVkScrollBar::setSubLinePixmaps, false);
    view->setHorizontalScrollBar(horizontal);
    view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    view->setVerticalScrollBar(vertical);
}

bool installFlatStyle(QWidget *widget, GUI_SKIN::CSkinEntry *skin, bool indicators)
{
    const GUI_SKIN::BUTTONIMG *off = skin ? skin->get_button_image(kCheckOff) : nullptr;
    const GUI_SKIN::BUTTONIMG *on = skin ? skin->get_button_image(kCheckOn) : nullptr;
    if (indicators && (!off || !on))
        return false;
    auto *flat = new QFlatStyle(QFlatStyle::baseFor(widget->style()));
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
        QObject::connect(bar, &QScrollBar::sliderPressed, view, repaint);
        QObject::connect(bar, &QScrollBar::sliderMoved, view, repaint);
        QObject::connect(bar, &QScrollBar::sliderReleased, view, repaint);
    }
    QObject::connect(view->horizontalScrollBar(), &QScrollBar::sliderMoved, view,
                     [view] { view->horizontalHeader()->viewport()->update(); });
}

int availableWidth(const QTableView *view)
{
    int width = view->width();
    if (view->verticalScrollBar()->isVisible())
        width -= view->verticalScrollBar()->width();
    return width;
}

bool spreadColumns(QTableView *view, const QVector<int> &weights, int &fittedWidth)
{
    int available = availableWidth(view);
    if (available == fittedWidth)
        return false;
    fittedWidth = available;
    const int columns = view->model() ? std::min(view->model()->columnCount(), int(weights.size())) : 0;
    int sum = 0;
    for (int c = 0; c < columns; ++c) {
        if (view->isColumnHidden(c))
            continue;
        if (weights.at(c) == 0) {
            view->resizeColumnToContents(c);
            available -= view->columnWidth(c) - 1;
        }
        sum += weights.at(c);
    }
    if (sum == 0)
        return false;
    for (int c = 0; c < columns; ++c)
        if (!view->isColumnHidden(c) && weights.at(c) != 0)
            view->setColumnWidth(c, int(qint64(available) * weights.at(c) / sum));
    return true;
}

void paintViewport(QTableView *view, const QColor &background, const QPen &grid, int rowHeight,
                   bool hasRows, const std::function<void()> &paintCells)
{
    const QRect area = view->viewport()->rect();
    {
        QPainter painter(view->viewport());
        painter.setOpacity(1.0);
        painter.fillRect(area, background);
        painter.setPen(grid);
        for (int k = 1; rowHeight > 0 && k <= area.height() / rowHeight; ++k) {
            const int y = area.top() + k * rowHeight - 1;
            painter.drawLine(area.left(), y, area.right(), y);
        }
    }
    if (hasRows)
        paintCells();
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

} // namespace setuptable
