// What the configuration hub reads and writes in the configuration database.
// CConfigDatabaseStore is the real one; the hub knows only this interface.
#pragma once

#include <eventpolicy.h>
#include <records.h>

#include <QList>
#include <QMap>
#include <QString>

// Separates the hub from the database: the abstract class lists the reads and writes the hub may
// ask for, and CConfigDatabaseStore carries them out on a QConfigDatabase. Most record kinds
// follow one pattern, a read of the whole table into a list and an insert, an update and a delete
// for a single record. Maps differ, with one upsert for both kinds of write and string keys for
// deletion. Success or failure is told by the returned bool alone, so another implementation has
// to report errors in the same way.
class IConfigStore
{
public:
    // Virtual so that a store can be deleted through a pointer to this interface.
    virtual ~IConfigStore() = default;

    // Reading takes all pairs at once, while saveInformation() writes a single one; there is no
    // call that removes a pair.
    virtual bool readInformations(QMap<QString, QString> &out) = 0;
    virtual bool saveInformation(const QString &key, const QString &value) = 0;

    // The bool keeps a failed read apart from a table that is merely empty.
    virtual bool readDevices(QList<TySpDeviceInfo> &out) = 0;
    // Only the handle is const, not the record behind it, so an implementation can still change
    // the record it is given.
    virtual bool insertDevice(const TySpDeviceInfo &device) = 0;
    virtual bool updateDevice(const TySpDeviceInfo &device) = 0;
    // Meant for changing several devices with one call and one result; the other record kinds have
    // no such batch form.
    virtual bool updateDevices(const QList<TySpDeviceInfo> &devices) = 0;
    // Identified by its number, so a record must have been given one before it can be deleted.
    virtual bool deleteDevice(int deviceIndex) = 0;

    virtual bool readDeviceGroups(QList<TySpDeviceGroupInfo> &out) = 0;
    virtual bool insertDeviceGroup(const TySpDeviceGroupInfo &group) = 0;
    virtual bool updateDeviceGroup(const TySpDeviceGroupInfo &group) = 0;
    virtual bool deleteDeviceGroup(int deviceGroupIndex) = 0;

    virtual bool readUsers(QList<TySpUserInfo> &out) = 0;
    virtual bool insertUser(const TySpUserInfo &user) = 0;
    virtual bool updateUser(const TySpUserInfo &user) = 0;
    virtual bool deleteUser(int userIndex) = 0;

    virtual bool readUserGroups(QList<TySpUserGroupInfo> &out) = 0;
    virtual bool insertUserGroup(const TySpUserGroupInfo &group) = 0;
    virtual bool updateUserGroup(const TySpUserGroupInfo &group) = 0;
    virtual bool deleteUserGroup(int userGroupIndex) = 0;

    virtual bool readEventPolicies(QList<TySpEventPolicy> &out) = 0;
    virtual bool insertEventPolicy(const TySpEventPolicy &policy) = 0;
    virtual bool updateEventPolicy(const TySpEventPolicy &policy) = 0;
    virtual bool deleteEventPolicy(int eventPolicyIndex) = 0;

    virtual bool readLayouts(QList<TySpLayoutInfo> &out) = 0;
    virtual bool insertLayout(const TySpLayoutInfo &layout) = 0;
    virtual bool updateLayout(const TySpLayoutInfo &layout) = 0;
    virtual bool deleteLayout(int layoutIndex) = 0;

    virtual bool readFavorites(QList<TySpFavoriteInfo> &out) = 0;
    // The row holds the favourite's document as text, so a change to the parsed panels or layout
    // has to be written into favorite_xml before the record is stored.
    virtual bool insertFavorite(const TySpFavoriteInfo &favorite) = 0;
    virtual bool updateFavorite(const TySpFavoriteInfo &favorite) = 0;
    virtual bool deleteFavorite(int favoriteIndex) = 0;

    // The four map tables are read one by one and nothing here joins them; putting items and
    // groups together is left to the caller.
    virtual bool readMaps(QList<tySpMap> &out) = 0;
    virtual bool readMapGroups(QList<tySpMapGroup> &out) = 0;
    virtual bool readMapItems(QList<tySpMapItem> &out) = 0;
    virtual bool readMapItemGroups(QList<tySpMapItemGroup> &out) = 0;
    // One call serves new and existing rows alike.
    virtual bool upsertMap(const tySpMap &map) = 0;
    virtual bool upsertMapGroup(const tySpMapGroup &group) = 0;
    virtual bool upsertMapItem(const tySpMapItem &item) = 0;
    virtual bool upsertMapItemGroup(const tySpMapItemGroup &group) = 0;
    // Each in a transaction of its own.
    virtual bool deleteMap(const QString &key) = 0;
    // As no transaction spans two calls, a caller that deletes a group and then its map keeps the
    // first deletion even if the second one fails.
    virtual bool deleteMapGroup(const QString &key) = 0;
    virtual bool deleteMapItem(const QString &key) = 0;
    virtual bool deleteMapItemGroup(const QString &key) = 0;
};

namespace Database {
class QConfigDatabase;
}

// The store over the configuration database.
class CConfigDatabaseStore : public IConfigStore
{
public:
    // Stores the pointer without a null test, and the methods use it directly, so it has to be
    // valid.
    explicit CConfigDatabaseStore(Database::QConfigDatabase *db) : m_db(db) {}

    bool readInformations(QMap<QString, QString> &out) override;
    bool saveInformation(const QString &key, const QString &value) override;

    bool readDevices(QList<TySpDeviceInfo> &out) override;
    bool insertDevice(const TySpDeviceInfo &device) override;
    bool updateDevice(const TySpDeviceInfo &device) override;
    bool updateDevices(const QList<TySpDeviceInfo> &devices) override;
    bool deleteDevice(int deviceIndex) override;

    bool readDeviceGroups(QList<TySpDeviceGroupInfo> &out) override;
    bool insertDeviceGroup(const TySpDeviceGroupInfo &group) override;
    bool updateDeviceGroup(const TySpDeviceGroupInfo &group) override;
    bool deleteDeviceGroup(int deviceGroupIndex) override;

    bool readUsers(QList<TySpUserInfo> &out) override;
    bool insertUser(const TySpUserInfo &user) override;
    bool updateUser(const TySpUserInfo &user) override;
    bool deleteUser(int userIndex) override;

    bool readUserGroups(QList<TySpUserGroupInfo> &out) override;
    bool insertUserGroup(const TySpUserGroupInfo &group) override;
    bool updateUserGroup(const TySpUserGroupInfo &group) override;
    bool deleteUserGroup(int userGroupIndex) override;

    bool readEventPolicies(QList<TySpEventPolicy> &out) override;
    bool insertEventPolicy(const TySpEventPolicy &policy) override;
    bool updateEventPolicy(const TySpEventPolicy &policy) override;
    bool deleteEventPolicy(int eventPolicyIndex) override;

    bool readLayouts(QList<TySpLayoutInfo> &out) override;
    bool insertLayout(const TySpLayoutInfo &layout) override;
    bool updateLayout(const TySpLayoutInfo &layout) override;
    bool deleteLayout(int layoutIndex) override;

    bool readFavorites(QList<TySpFavoriteInfo> &out) override;
    bool insertFavorite(const TySpFavoriteInfo &favorite) override;
    bool updateFavorite(const TySpFavoriteInfo &favorite) override;
    bool deleteFavorite(int favoriteIndex) override;

    bool readMaps(QList<tySpMap> &out) override;
    bool readMapGroups(QList<tySpMapGroup> &out) override;
    bool readMapItems(QList<tySpMapItem> &out) override;
    bool readMapItemGroups(QList<tySpMapItemGroup> &out) override;
    bool upsertMap(const tySpMap &map) override;
    bool upsertMapGroup(const tySpMapGroup &group) override;
    bool upsertMapItem(const tySpMapItem &item) override;
    bool upsertMapItemGroup(const tySpMapItemGroup &group) override;
    bool deleteMap(const QString &key) override;
    bool deleteMapGroup(const QString &key) override;
    bool deleteMapItem(const QString &key) override;
    bool deleteMapItemGroup(const QString &key) override;

private:
    // Not owned: nothing here deletes it, so the database must outlive the store.
    Database::QConfigDatabase *m_db;
};
