// The tree of the side panel's "Favorite" section. The main window applies
// the session favourites it announces; the favourites, their menus and
// dialogs grow on this class.
#pragma once

#include "sectiontreeview.h"

#include <QString>

namespace UI {

class VkFavoriteTreeView : public VkSectionTreeView
{
    Q_OBJECT

public:
    VkFavoriteTreeView(QWidget *parent, OvContainer *container);

signals:
    // key: the hub's key of an "All" (session) favourite to apply.
    void signalApplyFavorite(QString sFavoGuid);
    void signalReorderItems();

public slots:
    void slotFavoriteCountChange(int nCount);
};

} // namespace UI
