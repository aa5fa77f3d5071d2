// The configuration database "configDatabase.db3": every statement on its
// tables goes through this object, over the database-manager library.
//
// Writes run one statement (or one list) in a transaction of their own and
// report only a bool; reads take no transaction and give an empty result on
// failure. SQL texts are our own constants; every value is bound.
#pragma once

#include "dblibrary_p.h"
#include "eventpolicy.h"
#include "records.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace Database {

// Password of the built-in administrator that a new database receives; the
// setting "Database/AdministratorPassword" overrides the built-in value.
QString builtinAdministratorPassword();

class QConfigDatabase : public QObject, public DbFileAccess {
    Q_OBJECT
public:
    static QConfigDatabase *instance();

    // Binds the database-manager library from the program's folder.
    explicit QConfigDatabase(QObject *parent = nullptr);
    // Binds it from libraryFolder instead.
    QConfigDatabase(const QString &libraryFolder, QObject *parent);
    ~QConfigDatabase() override;

    // Everything the calling thread writes from beginBatch to commitBatch
    // reaches the file in one transaction, or nothing of it does.
    bool beginBatch() { return m_db.beginBatch(); }
    bool commitBatch() { return m_db.commitBatch(); }
    void rollbackBatch() { m_db.rollbackBatch(); }

    // Raw statements for the program's own constant SQL texts only; never
    // hand them text that came from a file or a user.
    void execSql(const QString &sql);
    void execSqlWithBlobs(const QString &sql, const QByteArray &inData, const QByteArray &outData,
                          const QByteArray &scheduleData);
    bool runStatement(const QString &sql);
    int findAdministratorGroup();

    // Creation and system information.
    void createTables();
    // Brings an earlier schema to version 11 step by step and records the
    // version reached: a failed step stops the upgrade at its version, so it
    // is tried again at the next start. A missing or unusable version is
    // inferred from the schema.
    void upgradeSchema();
    TySpSystemInfo readSystemInfo(const QString &dbType);
    bool insertSystemInfo(const TySpSystemInfo &info);
    bool deleteSystemInfo(const QString &dbType);

    // Devices (a recorder's channel records are rows of their own).
    bool readDevices(QList<TySpDeviceInfo> &out);
    // Only the HTTPS certificate pin of one stored device.
    bool updateDeviceCertificatePin(qint64 deviceIndex, const QString &pin);
    bool readDevicesByIndexes(QList<TySpDeviceInfo> &out, const QString &indexes);
    bool insertDevice(const TySpDeviceInfo &device);
    bool insertDevices(QList<TySpDeviceInfo> devices);
    bool updateDevice(const TySpDeviceInfo &device);
    bool updateDevices(QList<TySpDeviceInfo> devices);
    bool deleteDevice(int deviceIndex);
    bool deleteAllDevices();

    // Event policies.
    bool readEventPolicies(QList<TySpEventPolicy> &out);
    bool insertEventPolicy(const TySpEventPolicy &policy);
    bool updateEventPolicy(const TySpEventPolicy &policy);
    bool deleteEventPolicy(int eventPolicyIndex);
    bool deleteAllEventPolicies();

    // Device groups.
    bool readDeviceGroups(QList<TySpDeviceGroupInfo> &out);
    bool insertDeviceGroup(const TySpDeviceGroupInfo &group);
    bool insertDeviceGroups(QList<TySpDeviceGroupInfo> groups);
    bool updateDeviceGroup(const TySpDeviceGroupInfo &group);
    bool deleteDeviceGroup(int deviceGroupIndex);
    bool deleteAllDeviceGroups();

    // Users and user groups.
    bool readUsers(QList<TySpUserInfo> &out);
    bool readUserGroups(QList<TySpUserGroupInfo> &out);
    bool insertUser(const TySpUserInfo &user);
    bool insertUsers(QList<TySpUserInfo> users);
    bool insertUserGroup(const TySpUserGroupInfo &group);
    bool insertUserGroups(QList<TySpUserGroupInfo> groups);
    bool updateUser(const TySpUserInfo &user);
    bool updateUserGroup(const TySpUserGroupInfo &group);
    bool deleteUser(int userIndex);
    bool deleteUserGroup(int userGroupIndex);
    bool deleteAllUsers();
    bool deleteAllUserGroups();
    bool hasUsers();
    // The built-in "Administrator" group and "admin" user of a database
    // without its first user; an existing "Administrator" group is reused.
    void createBuiltinAdministrator();

    // Layouts (with the built-in layouts of a new database) and favourites.
    bool readLayouts(QList<TySpLayoutInfo> &out);
    bool insertLayout(const TySpLayoutInfo &layout);
    bool updateLayout(const TySpLayoutInfo &layout);
    bool deleteLayout(int layoutIndex);
    bool hasLayoutCode(int viewLayout);
    bool hasLayouts();
    void insertDefaultLayouts();
    bool readFavorites(QList<TySpFavoriteInfo> &out);
    bool insertFavorite(const TySpFavoriteInfo &favorite);
    bool updateFavorite(const TySpFavoriteInfo &favorite);
    bool deleteFavorite(int favoriteIndex);

    // Bookmarks (not cached by the hub; the playback widgets call these).
    bool insertBookmark(BOOKMARK_STRUCT *bookmark);
    bool readBookmarks(QList<BOOKMARK_STRUCT> &out);
    bool readDeviceBookmarks(QList<BOOKMARK_STRUCT> &out, int deviceIndex);
    // Bookmarks of a device within [from, to] whose name contains name
    // (ASCII letters in any case), by time.
    bool searchBookmarks(QList<BOOKMARK_STRUCT> &out, int deviceIndex, qint64 from, qint64 to,
                         const QString &name);
    bool deleteBookmark(int bookmarkIndex);

    // Key/value informations.
    bool saveInformation(const QString &key, const QString &value);
    // All entries in one transaction; an empty map writes nothing and is false.
    bool saveInformations(QMap<QString, QString> values);
    bool readInformations(QMap<QString, QString> &out);
    QString readInformation(const QString &key);
    bool deleteInformation(const QString &key);
    bool deleteAllInformations();

    // Map tables. Upserts keep a row's _order and rewrite its link sets in
    // one transaction; ownTransaction false runs inside the caller's.
    bool readMaps(QList<tySpMap> &out);
    bool readMapGroups(QList<tySpMapGroup> &out);
    bool readMapItems(QList<tySpMapItem> &out);
    bool readMapItemsOfMap(QList<tySpMapItem> &out, const QString &mapKey);
    bool readMapItemGroups(QList<tySpMapItemGroup> &out);
    bool upsertMap(const tySpMap &map);
    bool upsertMapGroup(const tySpMapGroup &group);
    bool upsertMapItem(const tySpMapItem &item);
    // The same rows as upsertMapItem for each item, all in one transaction:
    // every item is stored or none (a null item fails the whole list).
    bool upsertMapItems(const QList<tySpMapItem> &items);
    bool upsertMapItemGroup(const tySpMapItemGroup &group);
    bool deleteMap(const QString &key, bool ownTransaction);
    bool deleteMapGroup(const QString &key, bool ownTransaction);
    bool deleteMapItem(const QString &key, bool ownTransaction);
    bool deleteMapItemsOfMap(const QString &mapKey, bool ownTransaction);
    bool deleteMapItemGroup(const QString &key, bool ownTransaction);
    bool detachChildMaps(const QString &parentKey, bool ownTransaction);
    bool detachChildMapGroups(const QString &parentKey, bool ownTransaction);

    // Map relation tables: one row per link between two keys.
    bool insertRelationMapChild(const QString &first, const QString &second, bool ownTransaction);
    bool readRelationMapChildByKey(QStringList &out, const QString &key);
    bool readRelationMapChildByChildKey(QStringList &out, const QString &key);
    bool deleteRelationMapChildByKey(const QString &key, bool ownTransaction);
    bool deleteRelationMapChildByChildKey(const QString &key, bool ownTransaction);
    bool insertRelationMapGroupChild(const QString &first, const QString &second, bool ownTransaction);
    bool readRelationMapGroupChildByKey(QStringList &out, const QString &key);
    bool readRelationMapGroupChildByChildKey(QStringList &out, const QString &key);
    bool deleteRelationMapGroupChildByKey(const QString &key, bool ownTransaction);
    bool deleteRelationMapGroupChildByChildKey(const QString &key, bool ownTransaction);
    bool insertRelationMapToGroup(const QString &first, const QString &second, bool ownTransaction);
    bool readRelationMapToGroupByMapKey(QStringList &out, const QString &key);
    bool readRelationMapToGroupByGroupKey(QStringList &out, const QString &key);
    bool deleteRelationMapToGroupByMapKey(const QString &key, bool ownTransaction);
    bool deleteRelationMapToGroupByGroupKey(const QString &key, bool ownTransaction);
    bool insertRelationMapToMapItem(const QString &first, const QString &second, bool ownTransaction);
    bool readRelationMapToMapItemByMapKey(QStringList &out, const QString &key);
    bool readRelationMapToMapItemByItemKey(QStringList &out, const QString &key);
    bool deleteRelationMapToMapItemByMapKey(const QString &key, bool ownTransaction);
    bool deleteRelationMapToMapItemByItemKey(const QString &key, bool ownTransaction);
    bool insertRelationMapItemToGroup(const QString &first, const QString &second, bool ownTransaction);
    bool readRelationMapItemToGroupByItemKey(QStringList &out, const QString &key);
    bool readRelationMapItemToGroupByGroupKey(QStringList &out, const QString &key);
    bool deleteRelationMapItemToGroupByItemKey(const QString &key, bool ownTransaction);
    bool deleteRelationMapItemToGroupByGroupKey(const QString &key, bool ownTransaction);
    bool insertRelationMapToMapItemGroup(const QString &first, const QString &second, bool ownTransaction);
    bool readRelationMapToMapItemGroupByMapKey(QStringList &out, const QString &key);
    bool readRelationMapToMapItemGroupByMapItemGroupKey(QStringList &out, const QString &key);
    bool deleteRelationMapToMapItemGroupByMapKey(const QString &key, bool ownTransaction);
    bool deleteRelationMapToMapItemGroupByMapItemGroupKey(const QString &key, bool ownTransaction);

private:
    using Binder = DbLibrary::Binder;
    using Transaction = DbLibrary::Transaction;

    // Upgrade steps, by the version they start from; true when the step's
    // changes are all in place afterwards.
    bool upgradeAddUniqueKeys();
    bool upgradeAddSearchPort();
    bool upgradeAddSequence();
    bool upgradeAdminAuthority();
    bool upgradeAddFisheye();
    bool upgradeAddConfigText();
    bool upgradeAddP2P();
    bool upgradeReplaceMapTables();
    bool upgradeMapOrder();
    bool upgradeDropFixedLayouts();
    bool upgradeAddMaxMonitor();
    int inferSchemaVersion();
    QStringList columnNames(const QString &table);
    // The file's tables; while createTables runs, read once and kept like
    // the columns, until one of its statements creates or drops a table.
    QStringList schemaTables();
    // Before a statement of createTables creates or drops the table.
    void tableCreatedOrDropped(const QString &table);
    // Adds a column with alterSql unless the table has it already.
    bool ensureColumn(const QString &table, const char *column, const char *alterSql);
    bool createMissingMapTables();

    void bindLibrary(const QString &folder);
    bool readDevicesFrom(const QString &sql, QList<TySpDeviceInfo> &out);
    bool readBookmarksFrom(const QString &sql, const Binder &bind, QList<BOOKMARK_STRUCT> &out);
    bool insertRelation(const char *table, const char *first, const char *second,
                        const QString &firstKey, const QString &secondKey, bool ownTransaction);
    bool readRelation(const char *table, const char *keyColumn, const char *otherColumn,
                      const QString &key, QStringList &out);
    bool deleteRelation(const char *table, const char *keyColumn, const QString &key,
                        bool ownTransaction);
    // Replaces the set of rows whose keyColumn is key by one row per entry.
    bool rewriteRelation(const char *table, const char *keyColumn, const char *otherColumn,
                         const QString &key, const QStringList &others, bool keyFirst);
    struct MapItemStatements;
    // An item's row and links, inside the caller's transaction t, through
    // statements prepared on it.
    bool writeMapItem(Transaction &t, MapItemStatements &s, const st_map_item &item);

    // What createTables has read of the schema: table names as stored,
    // columns by the table's name in lower case (SQLite matches names
    // without case).
    bool m_inCreateTables = false;
    bool m_tablesRead = false;
    QStringList m_schemaTables;
    QHash<QString, QStringList> m_schemaColumns;
};

} // namespace Database
