/*
 * Builds a tree view's row delegate and scroll bars, dresses them from the skin and installs them,
 * and reroutes the view's presses and drops through handlers the caller supplies. The look struct
 * holds the created parts between calls, and a part is made only where its pointer is still null.
 * Making comes first, skinning second and installing last, so the middle step can be left out when
 * there is no skin. The press and drop helpers keep no state: they build a changed copy of the
 * event, hand it to the handler at once and then settle the original event.
 */
#include "sidetreelook.h"

#include "vktreeviewstyleditemdelegate.h"

#include <skin/skinentry.h>
#include <skin/skinids.h>
#include <widgets/vkscrollbar.h>
#include <widgets/vktreeview.h>

#include <QApplication>
#include <QDropEvent>
#include <QMouseEvent>
#include <QToolTip>

namespace UI {

namespace {

// Picks a picture by number, 1 normal, 2 pressed, 3 hover and 4 disabled; 5, like any other
// number, gives the fifth. A missing image gives null, so callers pass lookups on without testing
// them.
QPixmap *member(GUI_SKIN::BUTTONIMG *image, int which)
{
    if (!image)
        return nullptr;
    switch (which) {
    case 1:
        return image->normal;
    case 2:
        return image->pressed;
    case 3:
        return image->hover;
    case 4:
        return image->disabled;
    default:
        return image->fifth;
    }
}

// The caller must have a skin, as it is used here without a test. Buttons and slider are passed as
// normal, hover, pressed, hence the order 1, 3, 2; the groove repeats its normal picture for all
// three.
void skinScrollBar(QVkScrollBar *bar, GUI_SKIN::CSkinEntry *skin, quint32 addLine, quint32 subLine)
{
    GUI_SKIN::BUTTONIMG *groove = skin->get_button_image(GUI_SKIN::kButtonScrollGroove);
    bar->setGroovePixmaps(member(groove, 1), member(groove, 1), member(groove, 1));
    GUI_SKIN::BUTTONIMG *add = skin->get_button_image(addLine);
    bar->setAddLinePixmaps(member(add, 1), member(add, 3), member(add, 2));
    GUI_SKIN::BUTTONIMG *sub = skin->get_button_image(subLine);
    bar->setSubLinePixmaps(member(sub, 1), member(sub, 3), member(sub, 2));
    GUI_SKIN::BUTTONIMG *slider = skin->get_button_image(GUI_SKIN::kButtonScrollSlider);
    bar->setSliderPixmaps(member(slider, 1), member(slider, 3), member(slider, 2));
    const int margin = skin->get_coordinate_size(GUI_SKIN::kSizeSliderInset);
    bar->setSliderMargins(margin, 0, -margin, 0);
}

} // namespace

void applySideTreeLook(QVkTreeView *view, SideTreeLook &look, GUI_SKIN::CSkinEntry *skin)
{
    if (!look.delegate)
        look.delegate = new QVkTreeViewStyledItemDelegate(view, skin);
    if (!look.vertical)
        look.vertical = new QVkScrollBar(Qt::Vertical, view);
    if (!look.horizontal)
        look.horizontal = new QVkScrollBar(Qt::Horizontal, view);
    // Made after the bars, so the view deletes it after them.
    if (!look.scrollStyle) {
        // The style is made without a parent and setStyle does not take ownership, so the view has
        // to be made its owner explicitly.
        look.scrollStyle = new QVkScrollBarStyle;
        look.scrollStyle->setParent(view);
    }

    // Skin lookups that return pointers may be null. Colours, fonts and the state image are then
    // left as the view has them, while a missing button picture reaches the delegate or bar as
    // null.
    if (skin) {
        if (GUI_SKIN::_STATICIMG *state = skin->get_static_image(GUI_SKIN::kStaticListOpen))
            view->setStateImages(state->third, state->third, state->third);
        GUI_SKIN::BUTTONIMG *collapsed = skin->get_button_image(GUI_SKIN::kButtonTreeClosed);
        GUI_SKIN::BUTTONIMG *expanded = skin->get_button_image(GUI_SKIN::kButtonTreeOpen);
        look.delegate->setBranchPixmaps(member(collapsed, 1), member(collapsed, 5), member(expanded, 1),
                                        member(expanded, 5));
        look.delegate->setRowHeight(skin->get_coordinate_size(GUI_SKIN::kSizeSideRowHeight));
        look.delegate->setItemSpacing(skin->get_coordinate_size(GUI_SKIN::kSizeSideIconGap),
                                      skin->get_coordinate_size(GUI_SKIN::kSizeSideTextGap));
        look.scrollStyle->setExtent(skin->get_coordinate_size(GUI_SKIN::kSizeScrollBarExtent));
        skinScrollBar(look.vertical, skin, GUI_SKIN::kButtonScrollDown, GUI_SKIN::kButtonScrollUp);
        skinScrollBar(look.horizontal, skin, GUI_SKIN::kButtonScrollLeft, GUI_SKIN::kButtonScrollRight);
        view->setIndentation(skin->get_coordinate_size(GUI_SKIN::kSizeSideIndent));
        // Chooses between the two colour tables for row text only; the selection background
        // further down comes from the define colours for every tree.
        const auto colour = [&](quint16 text, quint16 define) {
            return look.skinTextColours ? skin->get_skin_text_color(text) : skin->get_define_color(define);
        };
        if (QColor *c = colour(GUI_SKIN::kTextRow, GUI_SKIN::kColorText))
            view->setTextColor(*c);
        if (QColor *c = colour(GUI_SKIN::kTextRowDisabled, GUI_SKIN::kColorBrightVeil))
            view->setDisabledTextColor(*c);
        if (QColor *c = colour(GUI_SKIN::kTextRowSelected, GUI_SKIN::kColorBright))
            view->setHighlightedTextColor(*c);
        if (QColor *c = skin->get_define_color(GUI_SKIN::kColorSelection))
            view->setHighlightColor(*c);
        if (QFont *f = skin->get_font(GUI_SKIN::kFontCell))
            view->setFont(*f);
    }
    look.vertical->setStyle(look.scrollStyle);
    look.horizontal->setStyle(look.scrollStyle);
    view->setVerticalScrollBar(look.vertical);
    view->setHorizontalScrollBar(look.horizontal);
    look.horizontal->hide();
    view->setAttribute(Qt::WA_MouseTracking);
    view->setItemDelegate(look.delegate);
    view->setWindowFlags(view->windowFlags() | Qt::FramelessWindowHint);
    view->setMinimumSize(0, 0);
    view->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    // Every tree sets the same application-wide tool-tip look.
    QPalette tips = QToolTip::palette();
    // Qt draws tool tips with the inactive colour group, because a tip is never the active window;
    // colours set for the active group would not show. The palette starts as a copy, so its other
    // roles survive.
    tips.setColor(QPalette::Inactive, QPalette::ToolTipBase, QColor(17, 33, 48));
    tips.setColor(QPalette::Inactive, QPalette::ToolTipText, QColor(59, 83, 106));
    tips.setColor(QPalette::Inactive, QPalette::Text, QColor(170, 190, 206));
    QToolTip::setPalette(tips);
    // The tip colours are fixed and set even without a skin, but the font needs one.
    if (QFont *f = skin ? skin->get_font(GUI_SKIN::kFontSmall) : nullptr)
        QToolTip::setFont(*f);
}

// With an indent of 20, a press at x 50 reaches the handler at x 30, while one at x 20 returns
// false with the handler not called.
bool pressShiftedByIndent(QMouseEvent *event, int indent, const PressHandler &press)
{
    if (event->pos().x() <= indent)
        return false;
    // Only the local position moves; window and screen positions still tell where the mouse really
    // is. The copy lives on the stack, so the handler must not keep its address.
    QMouseEvent shifted(event->type(), QPointF(event->localPos().x() - indent, event->localPos().y()),
                        event->windowPos(), event->screenPos(), event->button(), event->buttons(),
                        event->modifiers());
    press(&shifted);
    // Set after the handler ran, so the original ends ignored whatever the handler did with the
    // copy.
    event->ignore();
    return true;
}

void pressRowOrBranch(const QTreeView *view, QMouseEvent *event, const PressHandler &press)
{
    // The row is looked up at the unshifted position, before the helper runs. The helper calls
    // press itself when it returns true, so returning here keeps one click from being handled
    // twice.
    if (event->button() == Qt::LeftButton && view->indexAt(event->pos()).isValid()
        && pressShiftedByIndent(event, view->indentation(), press))
        return;
    press(event);
}

// The handler sees the position in at, not the event's own, which lets a caller redirect a drop to
// another spot.
bool dropAsMove(QDropEvent *event, const QPoint &at, Qt::DropActions actions, const DropHandler &drop)
{
    QDropEvent moved(QPointF(at), actions, event->mimeData(), event->mouseButtons(), event->keyboardModifiers(),
                     event->type());
    // Set before the handler runs, so that it already sees a move when it reads the drop action.
    moved.setDropAction(Qt::MoveAction);
    drop(&moved);
    if (moved.isAccepted()) {
        // The handler's answer is on the copy and must be carried back to the real event. Plain
        // accept keeps the move set here; acceptProposedAction would put the proposed action,
        // perhaps a copy, back in its place.
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
    return moved.isAccepted();
}

} // namespace UI
