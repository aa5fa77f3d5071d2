// What the configuration hub reads and writes in the configuration database.
// The hub talks to this interface so that tables which are not built yet can
// be filled in without touching the hub; CConfigDatabaseStore is the real one.
#pragma once

#include <eventpolicy.h>
#include <records.h>

#include <QList>
#include <QMap>
#include <QString>

class IConfigStore
{
public:
    virtual ~IConfigStore() = default;

    virtual bool readInformations(QMap<QString, QString> &out) = 0;
    virtual bool saveInformation(const QString &key, const QString &value) = 0;

    virtual bool readDevices(QList<TySpDeviceInfo> &out) = 0;
    virtual bool insertDevice(const TySpDeviceInfo &device) = 0;
    virtual bool updateDevice(const TySpDeviceInfo &device) = 0;
    virtual bool updateDevices(const QList<TySpDeviceInfo> &devices) = 0;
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
    virtual bool insertFavorite(const TySpFavoriteInfo &favorite) = 0;
    virtual bool updateFavorite(const TySpFavoriteInfo &favorite) = 0;
    virtual bool deleteFavorite(int favoriteIndex) = 0;
};

namespace Database {
class QConfigDatabase;
}

// The store over the configuration database. Tables the database does not
// offer yet read as failed reads and refuse writes, so the hub leaves their
// caches empty and changes nothing.
class CConfigDatabaseStore : public IConfigStore
{
public:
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

private:
    Database::QConfigDatabase *m_db;
};
