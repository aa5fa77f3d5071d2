#include "setuptreelook.h"

#include <skin/skinentry.h>
#include <skin/skinids.h>
#include <widgets/vkscrollbar.h>

#include <QHeaderView>
#include <QIcon>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <QTreeView>

namespace setuptree {

namespace {

using Setter = void (UI::QVkScrollBar::*)(QPixmap *, QPixmap *, QPixmap *);

void setPictures(UI::QVkScrollBar *bar, GUI_SKIN::CSkinEntry *skin, quint32 id, Setter setter, bool firstOnly)
{
    const GUI_SKIN::BUTTONIMG *record = skin ? skin->get_button_image(id) : nullptr;
    if (!record)
        return;
    // Normal, hover, pressed: the image's first, third and second pictures.
    if (firstOnly)
        (bar->*setter)(record->normal, record->normal, record->normal);
    else
        (bar->*setter)(record->normal, record->hover, record->pressed);
}

} // namespace

bool folderIcon(GUI_SKIN::CSkinEntry *skin, QIcon &icon)
{
    GUI_SKIN::BUTTONIMG *closed = skin ? skin->get_button_image(GUI_SKIN::kButtonTreeClosed) : nullptr;
    GUI_SKIN::BUTTONIMG *open = skin ? skin->get_button_image(GUI_SKIN::kButtonTreeOpen) : nullptr;
    if (!closed || !open)
        return false;
    auto add = [&icon](GUI_SKIN::BUTTONIMG *image, QIcon::State state) {
        if (image->normal)
            icon.addPixmap(*image->normal, QIcon::Normal, state);
        if (image->fifth)
            icon.addPixmap(*image->fifth, QIcon::Selected, state);
    };
    add(closed, QIcon::Off);
    add(open, QIcon::On);
    return true;
}

void makeScrollBars(QTreeView *view, GUI_SKIN::CSkinEntry *skin, UI::QVkScrollBar **vertical,
                    UI::QVkScrollBar **horizontal)
{
    auto *h = new UI::QVkScrollBar(Qt::Horizontal, view);
    auto *v = new UI::QVkScrollBar(Qt::Vertical, view);
    const int margin = skin ? skin->get_coordinate_size(GUI_SKIN::kSizeSliderInset) : 2;
    for (UI::QVkScrollBar *bar : {h, v}) {
        setPictures(bar, skin, 35, &UI::QVkScrollBar::setGroovePixmaps, true);
        setPictures(bar, skin, 36, &UI::QVkScrollBar::setSliderPixmaps, false);
        bar->setSliderMargins(margin, 0, -margin, 0);
    }
    setPictures(v, skin, 31, &UI::QVkScrollBar::setAddLinePixmaps, false);
    setPictures(v, skin, 32, &UI::QVkScrollBar::setSubLinePixmaps, false);
    setPictures(h, skin, 33, &UI::QVkScrollBar::setAddLinePixmaps, false);
    setPictures(h, skin, 34, &UI::QVkScrollBar::setSubLinePixmaps, false);
    *vertical = v;
    *horizontal = h;
}

void installScrollBars(QTreeView *view, UI::QVkScrollBar *vertical, UI::QVkScrollBar *horizontal)
{
    view->setVerticalScrollBar(vertical);
    view->setHorizontalScrollBar(horizontal);
    view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
}

void connectSliderRepaints(QTreeView *view, UI::QVkScrollBar *vertical, UI::QVkScrollBar *horizontal)
{
    QWidget *viewport = view->viewport();
    auto repaint = [viewport] { viewport->update(); };
    for (UI::QVkScrollBar *bar : {vertical, horizontal}) {
        QObject::connect(bar, &QScrollBar::sliderPressed, view, repaint);
        QObject::connect(bar, &QScrollBar::sliderMoved, view, repaint);
        QObject::connect(bar, &QScrollBar::sliderReleased, view, repaint);
    }
    QObject::connect(horizontal, &QScrollBar::sliderMoved, view, [view] { view->header()->viewport()->update(); });
}

int availableWidth(const QTreeView *view)
{
    int width = view->width();
    if (view->verticalScrollBar()->isVisible())
        width -= view->verticalScrollBar()->width();
    return width;
}

void spreadColumns(QTreeView *view, const QList<int> &weights, int available, int contentsSlack)
{
    const QAbstractItemModel *model = view->model();
    const int columns = model ? std::min(model->columnCount(), int(weights.size())) : 0;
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
        return;
    for (int c = 0; c < columns; ++c)
        if (!view->isColumnHidden(c) && weights.at(c) > 0)
            view->setColumnWidth(c, available * weights.at(c) / sum);
}

void paintLeadingEdge(QPainter &painter, const QTreeView *view, const QColor &color)
{
    const QRect area = view->viewport()->rect();
    painter.setPen(color);
    if (view->isRightToLeft())
        painter.drawLine(area.right(), area.top(), area.right(), area.bottom() - 1);
    else
        painter.drawLine(area.left(), area.top(), area.left(), area.bottom());
}

void paintBottomEdge(QPainter &painter, const QTreeView *view, const QColor &color)
{
    if (view->horizontalScrollBar()->isVisible())
        return;
    const QRect area = view->viewport()->rect();
    painter.setPen(color);
    painter.drawLine(0, area.bottom(), area.right(), area.bottom());
}

} // namespace setuptree
