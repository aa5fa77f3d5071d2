// How the kit reads the skin: the one skin object of the process, which the
// shell sets once it has loaded it (tests set it as the shell would), and
// the colour and font lookups every window makes of a skin. Skin ids are
// named in <skin/skinids.h>.
#pragma once

#include <QColor>
#include <QtGlobal>

class QFont;

namespace GUI_SKIN {
class CSkinEntry;
}

namespace UI {

// The skin the kit's controls are dressed from; null until the shell sets
// one and after it unloads it. GUI thread only, like the controls.
GUI_SKIN::CSkinEntry *currentSkin();
void setCurrentSkin(GUI_SKIN::CSkinEntry *skin);

// The skin's define colour id, or fallback when there is no skin or the
// skin lacks the id.
QColor defineColor(GUI_SKIN::CSkinEntry *skin, quint16 id, const QColor &fallback = QColor());
// The skin's text colour id; invalid when there is none.
QColor textColor(GUI_SKIN::CSkinEntry *skin, quint16 id);
// The skin's font id, owned by the skin; null when there is none.
QFont *skinFont(GUI_SKIN::CSkinEntry *skin, quint16 id);
// The skin's coordinate size id; 0 without a skin.
int skinSize(GUI_SKIN::CSkinEntry *skin, quint16 id);

} // namespace UI
