// The hub's favourites: loading, look-ups, list, changes and the rights check.
#include "favoritemanager.h"
#include "globalconfig.h"

#include <database/configdatabase.h>

#include <QDebug>

#include <algorithm>
#include <config/configlog.h>

namespace {
// Passed to logActivity when a favourite change has reached the database. Changes to the cache
// alone are not logged, and saveAllFavorites logs nothing.
constexpr int kLogFavoriteAdd = 21;
constexpr int kLogFavoriteDelete = 22;
constexpr int kLogFavoriteModify = 23;

// Copies the document's part of parsed into favourite; its row stays.
void takeDocument(FAVORITE_STRUCT &favorite, const FAVORITE_STRUCT &parsed)
{
    // Fields not listed here, such as favorite_index and favorite_key, keep the values read from
    // the database. A new field of the document has to be added here too, or loading drops it.
    favorite.login_id = parsed.login_id;
    favorite.login_password = parsed.login_password;
    favorite.is_default = parsed.is_default;
    favorite.type = parsed.type;
    favorite.panels = parsed.panels;
    favorite.layout = parsed.layout;
    favorite.sequence_items = parsed.sequence_items;
}
} // namespace

void QGlobalConfig::loadFavorites()
{
    QList<TySpFavoriteInfo> records;
    // A failed read leaves the cached favourites and the default key as they were.
    if (!configDatabase()->readFavorites(records))
        return;
    QFavoriteManager parser(this);
    for (const TySpFavoriteInfo &favorite : qAsConst(records)) {
        if (!favorite)
            continue;
        // The cache is keyed by favorite_key, so several rows without one would otherwise
        // overwrite each other under the empty key. The new key is not written back here.
        if (favorite->favorite_key.isEmpty())
            favorite->favorite_key = createUniqueKey();
        takeDocument(*favorite, parser.fromFavoriteXml(favorite->favorite_xml));
        // Taken for each record, after its XML is parsed, so that parsing never holds up readers.
        // If several records are marked default, the last one read wins.
        std::unique_lock locker(m_lock);
        m_favorites.insert(favorite->favorite_key, favorite);
        if (favorite->is_default)
            m_defaultFavoriteKey = favorite->favorite_key;
    }
}

QList<TySpFavoriteInfo> QGlobalConfig::resolveFavorites(const QString &text) const
{
    QList<TySpFavoriteInfo> out;
    if (text.isEmpty())
        return out;
    // The result keeps the order of the text, repeats included: "7,3,99" gives favourites 7 and 3
    // when no record has index 99. The lock is taken anew for each part, so the cache may change
    // between two parts.
    for (const QString &part : text.split(QLatin1Char(','))) {
        const qint64 index = part.toLongLong();
        std::shared_lock locker(m_lock);
        const auto it = std::find_if(m_favorites.cbegin(), m_favorites.cend(),
                                     [&](const TySpFavoriteInfo &f) { return f->favorite_index == index; });
        if (it != m_favorites.cend())
            out.append(*it);
        else
            qCDebug(lcConfig) << "favorite not exist";
    }
    return out;
}

TySpFavoriteInfo QGlobalConfig::getFavoriteInfo(const QString &key) const
{
    std::shared_lock locker(m_lock);
    // Hands out the cached record itself, so edits made through the pointer are what saveFavorite
    // later writes.
    return m_favorites.value(key);
}

TySpFavoriteInfo QGlobalConfig::getFavoriteInfoByIndex(const int &index) const
{
    std::shared_lock locker(m_lock);
    for (const TySpFavoriteInfo &favorite : m_favorites)
        if (favorite->favorite_index == index)
            return favorite;
    return {};
}

QString QGlobalConfig::getDefaultFavoriteKey() const
{
    std::shared_lock locker(m_lock);
    return m_defaultFavoriteKey;
}

QList<TySpFavoriteInfo> QGlobalConfig::getFavoriteList(bool all) const
{
    // Without a login the list is empty, even when all is true.
    const QString userId = getLoginUserId();
    if (userId.isEmpty())
        return {};
    QList<TySpFavoriteInfo> favorites;
    {
        // The lock covers only the copying of the list: isFavoriteAllowed takes the same
        // non-recursive lock for each favourite below.
        std::shared_lock locker(m_lock);
        favorites = m_favorites.values();
    }
    QList<TySpFavoriteInfo> out;
    for (const TySpFavoriteInfo &favorite : qAsConst(favorites))
        if (all || isFavoriteAllowed(userId, favorite->favorite_key))
            out.append(favorite);
    // The map yields its records in key order; callers get them by ascending index instead.
    std::sort(out.begin(), out.end(), [](const TySpFavoriteInfo &a, const TySpFavoriteInfo &b) {
        return a->favorite_index < b->favorite_index;
    });
    return out;
}

bool QGlobalConfig::isFavoriteAllowed(const QString &userId, const QString &favoriteKey) const
{
    std::shared_lock locker(m_lock);
    const TySpUserInfo user = findUserLocked(userId);
    if (!user)
        return false;
    // Either of these flags admits every key, even one that names no cached favourite.
    if (user->all_access != 0 || user->all_favorites)
        return true;
    return user->allowed_favorites.contains(favoriteKey);
}

quint64 QGlobalConfig::getStoredAuthority(const QString &userId) const
{
    std::shared_lock locker(m_lock);
    // Reads the cached user directly, because getUserInfo would add the implied rights.
    const TySpUserInfo user = findUserLocked(userId);
    return user ? user->authority : 0;
}

bool QGlobalConfig::addFavorite(TySpFavoriteInfo favorite, bool saveToDb)
{
    if (!favorite)
        return false;
    // The row is written first, so a failed insert leaves the cache and the default key untouched.
    if (saveToDb) {
        if (!configDatabase()->insertFavorite(favorite))
            return false;
        logActivity(kLogFavoriteAdd, QString(), QString());
    }
    if (favorite->favorite_key.isEmpty())
        favorite->favorite_key = createUniqueKey();
    {
        std::unique_lock locker(m_lock);
        m_favorites.insert(favorite->favorite_key, favorite);
        if (favorite->is_default)
            m_defaultFavoriteKey = favorite->favorite_key;
    }
    if (!saveToDb)
        return true;
    // The user who made it may see it. The cached record is changed, not a
    // look-up copy, so that only the rights the user was given are stored.
    TySpUserInfo user;
    {
        std::shared_lock locker(m_lock);
        user = findUserLocked(m_loginUserId);
    }
    if (user && !user->allowed_favorites.contains(favorite->favorite_key)) {
        user->allowed_favorites.insert(favorite->favorite_key, favorite);
        // The map is ordered by key, so the values are sorted by index before they become the
        // stored text, for example "2,5,9".
        QList<TySpFavoriteInfo> allowed = user->allowed_favorites.values();
        std::sort(allowed.begin(), allowed.end(),
                  [](const TySpFavoriteInfo &a, const TySpFavoriteInfo &b) {
                      return a->favorite_index < b->favorite_index;
                  });
        user->allow_favorite = favoriteIndexListText(allowed);
        // Called with the lock released, since changing a user takes it exclusively.
        modifyUser(user, true);
    }
    return true;
}

bool QGlobalConfig::saveFavorite(const QString &key)
{
    TySpFavoriteInfo favorite;
    {
        // Held across the write, so the favourite cannot be removed from the cache between look-up
        // and update.
        std::shared_lock locker(m_lock);
        favorite = m_favorites.value(key);
        if (!favorite || !configDatabase()->updateFavorite(favorite))
            return false;
    }
    logActivity(kLogFavoriteModify, QString(), favorite->favorite_name);
    return true;
}

bool QGlobalConfig::saveAllFavorites()
{
    QList<TySpFavoriteInfo> favorites;
    {
        std::shared_lock locker(m_lock);
        favorites = m_favorites.values();
    }
    for (const TySpFavoriteInfo &favorite : qAsConst(favorites))
        configDatabase()->updateFavorite(favorite);
    return true;
}

bool QGlobalConfig::deleteFavorite(const QString &key, bool fromDb)
{
    {
        // Exclusive over both steps, so no reader finds the favourite cached after its row has
        // gone. If the database refuses the deletion, the record stays cached.
        std::unique_lock locker(m_lock);
        const TySpFavoriteInfo favorite = m_favorites.value(key);
        if (!favorite)
            return false;
        if (fromDb && (!configDatabase()->deleteFavorite(int(favorite->favorite_index))))
            return false;
        m_favorites.remove(key);
    }
    if (fromDb)
        logActivity(kLogFavoriteDelete, QString(), QString());
    return true;
}
