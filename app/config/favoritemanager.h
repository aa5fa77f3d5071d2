// Favourite documents: saved arrangements of the monitoring screens, written
// and read as XML (root "VKFavorite"), and applied to the main window.
#pragma once

#include "favoriteseams.h"

#include <database/records.h>

#include <QString>

#include <functional>

class QDomDocument;
class QGlobalConfig;

class QFavoriteManager
{
public:
    // hub: whose login and devices the appliers use.
    explicit QFavoriteManager(QGlobalConfig *hub) : m_hub(hub) {}
    virtual ~QFavoriteManager() = default;

    // How the appliers find the main window when they are given none.
    static void setMainWindowLocator(const std::function<IFavoriteMainWindow *()> &locator);

    QString toSessionFavoriteXml(const FAVORITE_STRUCT &favorite) const;
    QString toLayoutFavoriteXml(const FAVORITE_STRUCT &favorite) const;
    // A layout sequence with its steps in index order; never a default.
    QString toSequenceFavoriteXml(const FAVORITE_STRUCT &sequence) const;
    // The document's part of a favourite; the row fields stay empty.
    FAVORITE_STRUCT fromFavoriteXml(const QString &xml) const;
    // As above, from a document already parsed.
    FAVORITE_STRUCT fromFavoriteXml(const QDomDocument &doc) const;

    FAVORITE_PANEL makeFavoriteTab(const IFavoriteMainPanel &panel) const;
    void applySessionFavorite(const FAVORITE_STRUCT &favorite, IFavoriteMainWindow *mainWindow);
    // Fills one display panel from one tab; false for tab kinds it does not fill.
    bool applyLayoutFavorite(const tagFavoriteTab &tab, IFavoriteDisplayPanel *panel);

    // Stored tab kinds and the display panels' kinds; -1 for no panel kind.
    static int panelKindOf(int storedKind);
    static int storedKindOf(int panelKind);
    // Whether rights (a user's stored authority) may get a tab of that kind back.
    static bool isTabAllowed(int storedKind, quint64 rights);

private:
    QGlobalConfig *hub() const;

    QGlobalConfig *m_hub;
};
