// The keys that would close or accept a pop-up dialog from the keyboard.
#pragma once

class QKeyEvent;

namespace UI {

// Escape, Return and Enter are accepted here, so that they neither close
// nor accept the dialog; true when the key was one of them.
bool swallowClosingKey(QKeyEvent *event);

} // namespace UI
