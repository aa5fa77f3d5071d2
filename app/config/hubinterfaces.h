// The slices of the configuration hub that windows and managers use, one
// per concern. QGlobalConfig implements them all; a caller is handed the
// ones it needs by whoever creates it and never reaches for the hub itself.
//
// The connect* calls tie slot to the hub's signal for context's lifetime
// (gone with context, as a QObject::connect to it is).
#pragma once

#include "preference.h"
#include "rights.h"

#include <database/eventpolicy.h>
#include <database/records.h>
#include <devices/deviceinfo.h>

#include <QList>
#include <QMetaObject>
#include <QString>
#include <QtGlobal>

#include <functional>

class QObject;
class ModelListCatalog;
class OvContainer;
class CPDIManageRegistry;
struct CLIENT_INFO_STRUCT;
namespace Database {
class QActiveLogDatabase;
}
namespace GUI_SKIN {
class CSkinEntry;
}

// Devices, channels and device groups.
class IHubDevices
{
public:
    virtual ~IHubDevices() = default;

    // Empty pointer when nothing matches.
    virtual TySpDeviceInfo getDeviceInfo(const QString &key) const = 0;
    virtual TySpDeviceInfo getDeviceInfoByIndex(const int &index) const = 0;
    virtual TySpDeviceInfo getDeviceInfoByMac(const QString &mac) const = 0;
    virtual TySpDeviceInfo getDeviceInfoByUniqueKey(const QString &key) const = 0;
    virtual TySpDeviceGroupInfo getDeviceGroupInfo(const QString &key) const = 0;
    virtual QList<TySpDeviceInfo> getDeviceList(bool all) const = 0;
    virtual QList<TySpDeviceGroupInfo> getDeviceGroupList(bool all) const = 0;
    // The indexes of a group's ancestors.
    virtual QList<qint64> getParentGroupIndexes(int index) const = 0;
    virtual bool addDevice(TySpDeviceInfo device, bool saveToDb, bool createSession) = 0;
    virtual bool modifyDevice(TySpDeviceInfo device, bool saveToDb) = 0;
    virtual bool modifyDevices(const QList<TySpDeviceInfo> &devices, bool saveToDb) = 0;
    virtual bool modifyDeviceGroup(TySpDeviceGroupInfo group, bool saveToDb) = 0;
    // The device dialog's SSL box ticked again: its next certificate is trusted.
    virtual void forgetDeviceCertificatePin(const QString &uniqueKey) = 0;
    virtual const ModelListCatalog &getModelList() const = 0;
    // Where the devices' sessions live.
    virtual CPDIManageRegistry *getPDIManageRegistry() const = 0;
};

// The login, its user and the rights checks.
class IHubUsers
{
public:
    virtual ~IHubUsers() = default;

    virtual QString getLoginUserId() const = 0;
    virtual TySpUserInfo loginUser() const = 0;
    virtual bool loginUserHolds(quint64 right) const = 0;
    virtual bool loginUserMay(quint64 right, const Rights::Target &target = {}) const = 0;
    virtual bool loginUserMay(quint64 right, const TySpDeviceInfo &device) const = 0;
    virtual bool isActionAllowed(const QString &userId, quint64 right, const Rights::Target &target) const = 0;
    virtual bool isDeviceAllowed(const QString &userId, const QString &deviceKey) const = 0;
    virtual bool isDeviceGroupAllowed(const QString &userId, const QString &groupKey) const = 0;
    // Someone logged in (true) or out (false).
    virtual QMetaObject::Connection connectLoginChanged(QObject *context,
                                                        std::function<void(bool loggedIn)> slot) const = 0;
};

// Favourites.
class IHubFavorites
{
public:
    virtual ~IHubFavorites() = default;

    virtual TySpFavoriteInfo getFavoriteInfo(const QString &key) const = 0;
    virtual QList<TySpFavoriteInfo> getFavoriteList(bool all) const = 0;
    virtual bool deleteFavorite(const QString &key, bool fromDb) = 0;
    virtual bool saveAllFavorites() = 0;
};

// Maps, their groups, items and item groups.
class IHubMaps
{
public:
    virtual ~IHubMaps() = default;

    virtual tySpMap getMap(const QString &key) const = 0;
    virtual tySpMapGroup getMapGroup(const QString &key) const = 0;
    virtual tySpMapItem getMapItem(const QString &key) const = 0;
    virtual tySpMapItemGroup getMapItemGroup(const QString &key) const = 0;
    virtual QList<tySpMapGroup> getMapGroupList() const = 0;
    virtual QList<tySpMap> getMapList() const = 0;
    virtual bool upsertMap(tySpMap map, bool saveToDb) = 0;
    virtual bool upsertMapGroup(tySpMapGroup group, bool saveToDb) = 0;
    virtual bool upsertMapItem(tySpMapItem item, bool saveToDb) = 0;
    virtual bool upsertMapItemGroup(tySpMapItemGroup group, bool saveToDb) = 0;
    virtual bool deleteMapItem(tySpMapItem item, bool fromDb) = 0;
    virtual bool deleteMap(tySpMap map, bool fromDb) = 0;
    virtual bool deleteMapGroup(tySpMapGroup group, bool fromDb) = 0;
    // The map tree must be built again.
    virtual QMetaObject::Connection connectMapTreeUpdate(QObject *context, std::function<void()> slot) const = 0;
};

// Event policies.
class IHubEventPolicies
{
public:
    virtual ~IHubEventPolicies() = default;

    virtual TySpEventPolicy getEventPolicyInfo(const QString &key) const = 0;
};

// Preferences, the work directory and what the main window set: skin,
// container, branding, activity log.
class IHubPreferences
{
public:
    virtual ~IHubPreferences() = default;

    virtual const PREFERENCE_STRUCT &preference() const = 0;
    virtual QString getWorkDirectory() const = 0;
    virtual GUI_SKIN::CSkinEntry *getSkin() const = 0;
    virtual OvContainer *getContainer() const = 0;
    virtual const CLIENT_INFO_STRUCT *getClientInfo() const = 0;
    virtual Database::QActiveLogDatabase *getActiveLogDatabase() const = 0;
    virtual QMetaObject::Connection connectPreferenceChange(QObject *context, std::function<void()> slot,
                                                            Qt::ConnectionType type = Qt::AutoConnection) const = 0;
};
