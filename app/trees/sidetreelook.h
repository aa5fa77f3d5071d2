// The skinned look every side-panel tree and the decoder storage tree set
// up once: the row delegate's branch pixmaps and metrics, the two skinned
// scroll bars (the horizontal one hidden), indentation, palette and font,
// and the application's tool-tip palette.
#pragma once

#include <QPoint>
#include <Qt>

#include <functional>

class QDropEvent;
class QMouseEvent;
class QTreeView;

namespace GUI_SKIN {
class CSkinEntry;
}

namespace UI {

class QVkScrollBar;
class QVkScrollBarStyle;
class QVkTreeView;
class QVkTreeViewStyledItemDelegate;

struct SideTreeLook {
    QVkTreeViewStyledItemDelegate *delegate = nullptr;
    QVkScrollBarStyle *scrollStyle = nullptr;
    QVkScrollBar *vertical = nullptr;
    QVkScrollBar *horizontal = nullptr;
    // The group and favourite trees take their text colours from the skin's
    // text colours 10, 12 and 11, the others from define colours 8, 16, 15.
    bool skinTextColours = false;
};

// Makes what look lacks (children of view), skins it from skin (may be
// null: the defaults stay) and installs delegate and scroll bars.
void applySideTreeLook(QVkTreeView *view, SideTreeLook &look, GUI_SKIN::CSkinEntry *skin);

// The view's own press handler, which a free helper cannot call itself.
using PressHandler = std::function<void(QMouseEvent *)>;
using DropHandler = std::function<void(QDropEvent *)>;

// The delegate paints the branch inside the row, so a press right of indent
// goes to press shifted left by indent, and event is ignored; false, and
// nothing done, for a press left of it.
bool pressShiftedByIndent(QMouseEvent *event, int indent, const PressHandler &press);
// A left press on a row right of the view's indentation goes to press
// shifted (see above); any other press goes to press as it is.
void pressRowOrBranch(const QTreeView *view, QMouseEvent *event, const PressHandler &press);

// Hands event's data to drop as a move at at, offered with actions. The
// view accepts with the drag's proposed action; the drag must end as a
// move, or Qt keeps the moved rows' old copies. Whether the view took it.
bool dropAsMove(QDropEvent *event, const QPoint &at, Qt::DropActions actions, const DropHandler &drop);

} // namespace UI
