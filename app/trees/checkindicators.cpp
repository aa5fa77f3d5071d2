/*
 * Fetches both images before touching the style, so a null skin or a missing image ends in false,
 * and the caller decides what becomes of the unused style.
 */
#include "checkindicators.h"

#include <skin/skinentry.h>
#include <skin/skinids.h>
#include <widgets/flatstyle.h>

namespace UI {

bool setSkinCheckIndicators(QFlatStyle *style, GUI_SKIN::CSkinEntry *skin)
{
    GUI_SKIN::BUTTONIMG *off = skin ? skin->get_button_image(GUI_SKIN::kButtonCheckOff) : nullptr;
    GUI_SKIN::BUTTONIMG *on = skin ? skin->get_button_image(GUI_SKIN::kButtonCheckOn) : nullptr;
    if (!off || !on)
        return false;
    style->setIndicatorPixmaps(off->normal, off->pressed, on->normal, on->pressed);
    return true;
}

} // namespace UI
