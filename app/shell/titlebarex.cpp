#include "titlebarex.h"

#include "ovcontainer.h"

#include <skin/skinentry.h>

namespace ORVALITEV2 {

TitlebarEx::TitlebarEx(QWidget *parent, OvContainer *container, int flags)
    : UI::Titlebar(parent, container, flags), m_container(container)
{
    GUI_SKIN::CSkinEntry *skin = container ? container->skin() : nullptr;
    if (GUI_SKIN::LINEINFO *line = skin ? skin->get_skin_line_info(2) : nullptr) {
        setBorderWidth(line->width);
        setBorderColor(line->color);
    }
    setContentsMargins(1, 1, 1, 0);
}

TitlebarEx::~TitlebarEx() = default;

} // namespace ORVALITEV2
