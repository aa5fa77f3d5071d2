// What a favourite gives the live and decoder tabs: its layout as the
// surface's favourite layout, and each entry's device as the logged-in user
// may see it.
#pragma once

#include <common/customlayout.h>
#include <database/records.h>

#include <functional>

class CDizezarUda;
class QGlobalConfig;
class QIvoraPageNavi;

namespace ORVALITEV2 {

class DispPanel;

// The favourite's grid as the surface's favourite layout.
CLayoutItem favoriteLayoutItem(const FAVORITE_LAYOUT &favorite);
// Shows item as the surface's favourite layout from its first page and makes
// it the panel's current layout; navigator may be null.
void showFavoriteLayout(DispPanel *panel, CDizezarUda *surface, QIvoraPageNavi *navigator,
                        const CLayoutItem &item);
// The entry's device, found by its unique key or else its index; empty when
// it is gone or the user may not see it.
TySpDeviceInfo favoriteEntryDevice(QGlobalConfig *hub, const QString &user, const FAVORITE_VIDEO &entry);

// Shows the favourite's layout as showFavoriteLayout does, then hands each
// entry's device the logged-in user may see to pour with the entry's view.
void runFavoriteLayout(DispPanel *panel, CDizezarUda *surface, QIvoraPageNavi *navigator, QGlobalConfig *hub,
                       const FAVORITE_LAYOUT &favorite,
                       const std::function<void(int view, const TySpDeviceInfo &device)> &pour);

} // namespace ORVALITEV2
