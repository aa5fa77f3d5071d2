// The context menu of the event lists (the event panel's and the map's dock).
#pragma once

class IHubUsers;
class QAction;
class QMenu;

namespace UI {

// Empties menu and fills it: live and playback as far as the login user's
// rights allow, then closeFullScreen when it is given (the list is shown full
// screen).
void fillEventListMenu(QMenu *menu, const IHubUsers &users, QAction *live, QAction *playback,
                       QAction *closeFullScreen);

} // namespace UI
