// Favourite documents from tbl_favorites and the last-session arrangement.
#include "favoritemanager.h"
#include "globalconfig.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QGlobalConfig hub;
    QFavoriteManager manager(&hub);
    const FAVORITE_STRUCT first =
        manager.fromFavoriteXml(QString::fromUtf8(reinterpret_cast<const char *>(data), int(size)));
    manager.fromFavoriteXml(manager.toSessionFavoriteXml(first));
    manager.fromFavoriteXml(manager.toLayoutFavoriteXml(first));
    for (const TySpFavoriteInfo &step : first.sequence_items)
        manager.toLayoutFavoriteXml(*step);
    return 0;
}
