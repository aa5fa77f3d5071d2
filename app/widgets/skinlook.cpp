/*
 * Stores one process-wide skin pointer without owning it, and wraps skin lookups so that a null
 * skin gives a default. The lookups use the skin passed to them, not the stored one.
 */
#include "skinlook.h"

#include <skin/skinentry.h>

namespace UI {

namespace {
GUI_SKIN::CSkinEntry *g_currentSkin = nullptr;
} // namespace

GUI_SKIN::CSkinEntry *currentSkin()
{
    return g_currentSkin;
}

void setCurrentSkin(GUI_SKIN::CSkinEntry *skin)
{
    g_currentSkin = skin;
}

QColor defineColor(GUI_SKIN::CSkinEntry *skin, quint16 id, const QColor &fallback)
{
    // The colour is returned by value, so the result does not depend on the skin staying loaded.
    const QColor *color = skin ? skin->get_define_color(id) : nullptr;
    return color ? *color : fallback;
}

QColor textColor(GUI_SKIN::CSkinEntry *skin, quint16 id)
{
    const QColor *color = skin ? skin->get_skin_text_color(id) : nullptr;
    return color ? *color : QColor();
}

QFont *skinFont(GUI_SKIN::CSkinEntry *skin, quint16 id)
{
    return skin ? skin->get_font(id) : nullptr;
}

int skinSize(GUI_SKIN::CSkinEntry *skin, quint16 id)
{
    return skin ? skin->get_coordinate_size(id) : 0;
}

} // namespace UI
