/*
 * Puts a stored favourite on the surface and finds the devices for its views. runFavoriteLayout
 * converts the record, switches surface, panel and navigator to it, and only then looks up each
 * channel entry, so the layout is in place before the first device is handed out. What becomes of
 * a device in its view is left to the caller's callback.
 */
#include "favoriteitems.h"
#include "disppanel.h"

#include <config/globalconfig.h>
#include <dizezaruda/dizezaruda.h>
#include <widgets/ivorapagenavi.h>

#include <QDebug>
#include <panels/panelslog.h>

namespace ORVALITEV2 {

CLayoutItem favoriteLayoutItem(const FAVORITE_LAYOUT &favorite)
{
    CLayoutItem item;
    item.Name = favorite.name;
    item.ViewLayout = CDizezarUda::kFavoriteLayout;
    item.NumberOfView = qint64(favorite.numberOfView);
    item.RowCount = favorite.rowCount;
    item.ColCount = favorite.colCount;
    item.views = favorite.views;
    item.DwellTime = favorite.dwellTime;
    return item;
}

void showFavoriteLayout(DispPanel *panel, CDizezarUda *surface, QIvoraPageNavi *navigator,
                        const CLayoutItem &item)
{
    // Updated before the view count is read, so the navigator's page size is that of this
    // favourite.
    surface->UpdateLayout(CDizezarUda::kFavoriteLayout, item);
    if (navigator) {
        navigator->setItemsPerPage(surface->GetViewCount(CDizezarUda::kFavoriteLayout));
        // The navigator counts pages from 0: the surface's page 1 becomes 0.
        navigator->setCurrentPage(surface->GetCurPage() - 1);
    }
    panel->setCurrentLayout(CDizezarUda::kFavoriteLayout);
    panel->setCurrentLayoutItem(item);
    surface->SetViewLayout(CDizezarUda::kFavoriteLayout);
    if (navigator)
        navigator->setCurrentPage(0);
}

TySpDeviceInfo favoriteEntryDevice(QGlobalConfig *hub, const QString &user, const FAVORITE_VIDEO &entry)
{
    if (!hub)
        return {};
    // The index serves only entries without a unique key; a key that finds nothing does not fall
    // back to it.
    const TySpDeviceInfo device = !entry.deviceUniqueID.isEmpty()
                                      ? hub->getDeviceInfoByUniqueKey(entry.deviceUniqueID)
                                      : hub->getDeviceInfoByIndex(int(entry.deviceIndex));
    if (!device) {
        qCDebug(lcPanels) << "favorite device not exist";
        return {};
    }
    return hub->isActionAllowed(user, Rights::kNone, Rights::Target::device(device->GetUuid())) ? device : TySpDeviceInfo();
}

void runFavoriteLayout(DispPanel *panel, CDizezarUda *surface, QIvoraPageNavi *navigator, QGlobalConfig *hub,
                       const FAVORITE_LAYOUT &favorite,
                       const std::function<void(int view, const TySpDeviceInfo &device)> &pour)
{
    showFavoriteLayout(panel, surface, navigator, favoriteLayoutItem(favorite));
    const QString user = hub->getLoginUserId();
    for (const FAVORITE_VIDEO &entry : favorite.channels) {
        if (const TySpDeviceInfo device = favoriteEntryDevice(hub, user, entry))
            pour(int(entry.ch), device);
    }
}

} // namespace ORVALITEV2
