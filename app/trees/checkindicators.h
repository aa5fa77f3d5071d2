// The skin's check box pictures on a flat style, for the trees, tables and
// headers that draw their own check indicators.
#pragma once

class QFlatStyle;

namespace GUI_SKIN {
class CSkinEntry;
}

namespace UI {

// Sets the skin's unchecked and checked pictures (normal, pressed) as the
// style's indicators; false, and the style untouched, when the skin has not
// both.
bool setSkinCheckIndicators(QFlatStyle *style, GUI_SKIN::CSkinEntry *skin);

} // namespace UI
