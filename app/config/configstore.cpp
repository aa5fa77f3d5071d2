/*
 * Passes the calls of the store interface on to the QConfigDatabase given at construction and
 * hands its bool back unchanged. It adds no lock, cache, retry or log line, so threading and error
 * handling belong to the caller and the database class. The map deletes are the one place where an
 * argument is added.
 */
#include "configstore.h"

#include <configdatabase.h>

bool CConfigDatabaseStore::readInformations(QMap<QString, QString> &out)
{
    // The caller's container goes straight through, so what it holds after a failed read is
    // decided by the database class; look at the result before using it.
    return m_db->readInformations(out);
}
bool CConfigDatabaseStore::saveInformation(const QString &key, const QString &value)
{
    return m_db->saveInformation(key, value);
}

bool CConfigDatabaseStore::readDevices(QList<TySpDeviceInfo> &out) { return m_db->readDevices(out); }
bool CConfigDatabaseStore::insertDevice(const TySpDeviceInfo &device)
{
    // The record is passed on without a null test, here and in the other inserts and updates.
    return m_db->insertDevice(device);
}
bool CConfigDatabaseStore::updateDevice(const TySpDeviceInfo &device)
{
    return m_db->updateDevice(device);
}
bool CConfigDatabaseStore::updateDevices(const QList<TySpDeviceInfo> &devices)
{
    // The whole list goes down in one call instead of a loop over updateDevice(), so there is one
    // result for the batch and no way to tell from it which device failed.
    return m_db->updateDevices(devices);
}
// Takes the record's number, as the other deletes up to the favourites do; the map tables below
// are addressed by a string key instead.
bool CConfigDatabaseStore::deleteDevice(int index) { return m_db->deleteDevice(index); }

bool CConfigDatabaseStore::readDeviceGroups(QList<TySpDeviceGroupInfo> &out)
{
    return m_db->readDeviceGroups(out);
}
bool CConfigDatabaseStore::insertDeviceGroup(const TySpDeviceGroupInfo &group)
{
    return m_db->insertDeviceGroup(group);
}
bool CConfigDatabaseStore::updateDeviceGroup(const TySpDeviceGroupInfo &group)
{
    return m_db->updateDeviceGroup(group);
}
bool CConfigDatabaseStore::deleteDeviceGroup(int index) { return m_db->deleteDeviceGroup(index); }

bool CConfigDatabaseStore::readUsers(QList<TySpUserInfo> &out) { return m_db->readUsers(out); }
bool CConfigDatabaseStore::insertUser(const TySpUserInfo &user) { return m_db->insertUser(user); }
bool CConfigDatabaseStore::updateUser(const TySpUserInfo &user) { return m_db->updateUser(user); }
bool CConfigDatabaseStore::deleteUser(int index) { return m_db->deleteUser(index); }

bool CConfigDatabaseStore::readUserGroups(QList<TySpUserGroupInfo> &out)
{
    return m_db->readUserGroups(out);
}
bool CConfigDatabaseStore::insertUserGroup(const TySpUserGroupInfo &group)
{
    return m_db->insertUserGroup(group);
}
bool CConfigDatabaseStore::updateUserGroup(const TySpUserGroupInfo &group)
{
    return m_db->updateUserGroup(group);
}
bool CConfigDatabaseStore::deleteUserGroup(int index) { return m_db->deleteUserGroup(index); }

bool CConfigDatabaseStore::readEventPolicies(QList<TySpEventPolicy> &out)
{
    return m_db->readEventPolicies(out);
}
bool CConfigDatabaseStore::insertEventPolicy(const TySpEventPolicy &policy)
{
    return m_db->insertEventPolicy(policy);
}
bool CConfigDatabaseStore::updateEventPolicy(const TySpEventPolicy &policy)
{
    return m_db->updateEventPolicy(policy);
}
bool CConfigDatabaseStore::deleteEventPolicy(int index) { return m_db->deleteEventPolicy(index); }

bool CConfigDatabaseStore::readLayouts(QList<TySpLayoutInfo> &out) { return m_db->readLayouts(out); }
bool CConfigDatabaseStore::insertLayout(const TySpLayoutInfo &layout)
{
    return m_db->insertLayout(layout);
}
bool CConfigDatabaseStore::updateLayout(const TySpLayoutInfo &layout)
{
    return m_db->updateLayout(layout);
}
bool CConfigDatabaseStore::deleteLayout(int index) { return m_db->deleteLayout(index); }

bool CConfigDatabaseStore::readFavorites(QList<TySpFavoriteInfo> &out)
{
    return m_db->readFavorites(out);
}
bool CConfigDatabaseStore::insertFavorite(const TySpFavoriteInfo &favorite)
{
    return m_db->insertFavorite(favorite);
}
bool CConfigDatabaseStore::updateFavorite(const TySpFavoriteInfo &favorite)
{
    return m_db->updateFavorite(favorite);
}
bool CConfigDatabaseStore::deleteFavorite(int index) { return m_db->deleteFavorite(index); }

bool CConfigDatabaseStore::readMaps(QList<tySpMap> &out) { return m_db->readMaps(out); }
bool CConfigDatabaseStore::readMapGroups(QList<tySpMapGroup> &out) { return m_db->readMapGroups(out); }
bool CConfigDatabaseStore::readMapItems(QList<tySpMapItem> &out) { return m_db->readMapItems(out); }
bool CConfigDatabaseStore::readMapItemGroups(QList<tySpMapItemGroup> &out)
{
    return m_db->readMapItemGroups(out);
}
// Map rows have this single write call where the records above have an insert and an update, so
// the caller does not have to choose between them.
bool CConfigDatabaseStore::upsertMap(const tySpMap &map) { return m_db->upsertMap(map); }
bool CConfigDatabaseStore::upsertMapGroup(const tySpMapGroup &group)
{
    return m_db->upsertMapGroup(group);
}
bool CConfigDatabaseStore::upsertMapItem(const tySpMapItem &item) { return m_db->upsertMapItem(item); }
bool CConfigDatabaseStore::upsertMapItemGroup(const tySpMapItemGroup &group)
{
    return m_db->upsertMapItemGroup(group);
}
// The second argument is fixed here because the interface has no parameter for it. The interface
// promises that each of the four map deletes runs in a transaction of its own, so keep the four
// calls alike when changing one.
bool CConfigDatabaseStore::deleteMap(const QString &key) { return m_db->deleteMap(key, true); }
bool CConfigDatabaseStore::deleteMapGroup(const QString &key) { return m_db->deleteMapGroup(key, true); }
bool CConfigDatabaseStore::deleteMapItem(const QString &key) { return m_db->deleteMapItem(key, true); }
bool CConfigDatabaseStore::deleteMapItemGroup(const QString &key)
{
    return m_db->deleteMapItemGroup(key, true);
}
