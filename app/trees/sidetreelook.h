// The skinned look every side-panel tree and the decoder storage tree set
// up once: the row delegate's branch pixmaps and metrics, the two skinned
// scroll bars (the horizontal one hidden), indentation, palette and font,
// and the application's tool-tip palette.
#pragma once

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
};

// Makes what look lacks (children of view), skins it from skin (may be
// null: the defaults stay) and installs delegate and scroll bars.
void applySideTreeLook(QVkTreeView *view, SideTreeLook &look, GUI_SKIN::CSkinEntry *skin);

} // namespace UI
