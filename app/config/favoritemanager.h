// Favourite documents: saved arrangements of the monitoring screens, written
// and read as XML, and applied to the main window's panels.
#pragma once

class QFavoriteManager
{
public:
    QFavoriteManager() = default;
    virtual ~QFavoriteManager() = default;
};
