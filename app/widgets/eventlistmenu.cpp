/*
 * Rebuilds a menu from the caller's actions on each call, so its entries follow the login user's
 * rights at that moment.
 */
#include "eventlistmenu.h"

#include <config/hubinterfaces.h>
#include <config/rights.h>

#include <QMenu>

namespace UI {

void fillEventListMenu(QMenu *menu, const IHubUsers &users, QAction *live, QAction *playback,
                       QAction *closeFullScreen)
{
    menu->clear();
    if (users.loginUserHolds(Rights::kLive))
        menu->addAction(live);
    // Needs no condition: by default QMenu hides separators that lead, trail or repeat.
    menu->addSeparator();
    if (users.loginUserHolds(Rights::kPlayback))
        menu->addAction(playback);
    if (closeFullScreen) {
        menu->addSeparator();
        menu->addAction(closeFullScreen);
    }
}

} // namespace UI
