/*
 * Gives the setup trees their common look: folder icon, scroll bars, column widths and painted
 * background. Scroll bars go through separate steps: makeScrollBars creates and dresses them,
 * installScrollBars hands them to the view, and connectSliderRepaints ties their drags to
 * repaints. paintViewport wraps a view's own painting, laying the ground and grid first and the
 * edge lines last. No state is kept here between calls.
 */
#include "setuptreelook.h"

#include <skin/skinentry.h>
#include <skin/skinids.h>
#include <widgets/columnspread.h>
#include <widgets/vkscrollbar.h>

#include <QHeaderView>
#include <QIcon>
#include <QPainter>
#include <QPen>
#include <QScrollBar>

#include <algorithm>
#include <QTreeView>

namespace setuptree {

bool folderIcon(GUI_SKIN::CSkinEntry *skin, QIcon &icon)
{
    GUI_SKIN::BUTTONIMG *closed = skin ? skin->get_button_image(GUI_SKIN::kButtonTreeClosed) : nullptr;
    GUI_SKIN::BUTTONIMG *open = skin ? skin->get_button_image(GUI_SKIN::kButtonTreeOpen) : nullptr;
    // Both images must exist before the icon is touched, so a false return leaves the caller's
    // icon as it was.
    if (!closed || !open)
        return false;
    auto add = [&icon](GUI_SKIN::BUTTONIMG *image, QIcon::State state) {
        if (image->normal)
            icon.addPixmap(*image->normal, QIcon::Normal, state);
        if (image->fifth)
            icon.addPixmap(*image->fifth, QIcon::Selected, state);
    };
    // Qt's standard delegate draws expanded rows with the On state, so the open folder needs no
    // switching code here.
    add(closed, QIcon::Off);
    add(open, QIcon::On);
    return true;
}

void makeScrollBars(QTreeView *view, GUI_SKIN::CSkinEntry *skin, UI::QVkScrollBar **vertical,
                    UI::QVkScrollBar **horizontal)
{
    auto *h = new UI::QVkScrollBar(Qt::Horizontal, view);
    auto *v = new UI::QVkScrollBar(Qt::Vertical, view);
    for (UI::QVkScrollBar *bar : {h, v})
        UI::dressScrollBar(bar, skin);
    *vertical = v;
    *horizontal = h;
}

void installScrollBars(QTreeView *view, UI::QVkScrollBar *vertical, UI::QVkScrollBar *horizontal)
{
    // The view deletes the bar it had before, so older pointers to that one go stale.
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
    // The header has its own viewport, which the repaint above does not reach; only sideways moves
    // shift it.
    QObject::connect(horizontal, &QScrollBar::sliderMoved, view, [view] { view->header()->viewport()->update(); });
}

void spreadColumns(QTreeView *view, const QList<int> &weights, int available, int contentsSlack)
{
    const QAbstractItemModel *model = view->model();
    UI::spreadColumnsByWeight(view, model ? model->columnCount() : 0, weights, available, contentsSlack);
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

void paintViewport(QTreeView *view, const QColor &ground, const QPen *grid, int rowHeight, bool hasRows,
                   const std::function<void()> &paintRows)
{
    {
        // This painter must end before paintRows runs, because a view's paint event opens its own
        // on the same viewport.
        QPainter painter(view->viewport());
        painter.fillRect(view->rect(), ground);
        if (grid) {
            // Empty space below the last row still shows the row grid.
            painter.setPen(*grid);
            const QRect area = view->viewport()->rect();
            // With a height of 100 and rows of 33, k runs to 3 and the lines fall at 32, 65 and
            // 98, the last pixel of each row; rowHeight must not be 0 when a grid is given.
            for (int k = 1; k <= area.height() / rowHeight; ++k) {
                const int y = area.top() - 1 + k * rowHeight;
                painter.drawLine(area.left(), y, area.right(), y);
            }
        }
        if (!hasRows) {
            paintLeadingEdge(painter, view, ground);
            paintBottomEdge(painter, view, ground);
            return;
        }
    }
    paintRows();
    // The edges come after the rows, which could otherwise cover them.
    QPainter painter(view->viewport());
    paintLeadingEdge(painter, view, ground);
    paintBottomEdge(painter, view, ground);
}

} // namespace setuptree
