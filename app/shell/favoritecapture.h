// What the favourite dialogs share: the logged-in user, the name check, the
// capture of the current layout with its channels and the default cascade.
#pragma once

#include <database/records.h>

class QGridLayout;
class QIvoraLineEdit;
class QWidget;
namespace GUI_SKIN {
class CSkinEntry;
}
namespace ORVALITEV2 {
class DispPanel;
}

namespace UI {

class QVkSidePanel;

namespace favorites {

// The logged-in user's record; null when nobody is logged in.
TySpUserInfo loginUser();

// Whether name clashes with one of the logged-in user's allowed favourites;
// shows the message when it does. loaded: the record being changed, null
// for a new one (whose name is compared trimmed by the caller).
bool isDuplicateName(QWidget *dialog, GUI_SKIN::CSkinEntry *skin, const QString &name,
                     const TySpFavoriteInfo &loaded);

// The current display panel of the side panel's main panel; null without one.
ORVALITEV2::DispPanel *currentDisplayPanel(QVkSidePanel *sidePanel);

// The current layout of that panel with the channels of its views; false
// when there is no display panel to take it from.
bool captureLayout(QVkSidePanel *sidePanel, const QString &name, int dwellSeconds,
                   FAVORITE_LAYOUT &layout);

// Clears the default flag of every favourite the logged-in user may use,
// rewrites their documents and stores them all.
void clearOtherDefaults();

// The "Name" row of the favourite dialogs' bodies.
QIvoraLineEdit *addNameRow(QGridLayout *grid, QWidget *body, GUI_SKIN::CSkinEntry *skin);

} // namespace favorites
} // namespace UI
