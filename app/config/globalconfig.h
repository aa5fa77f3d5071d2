// The configuration hub: one in-memory cache of every configuration record,
// through which windows and managers look records up and change them.
//
// One non-recursive read/write lock (a std::shared_mutex, which the thread
// checker sees) guards every cache. Lookups and list copies take it shared,
// changes take it exclusively, and signals go out only after it is released
// so that slots may call back into the hub.
#pragma once

#include "clientinfo.h"
#include "deviceevent.h"
#include "hubinterfaces.h"
#include "hubservices.h"
#include "preference.h"
#include "rights.h"

#include <common/customlayout.h>
#include <database/eventpolicy.h>
#include <database/records.h>
#include <devices/datastore.h>
#include <devices/deviceinfo.h>
#include <devices/modellist.h>

#include <QByteArray>
#include <atomic>
#include <QColor>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QObject>
#include <QString>

#include <memory>
#include <mutex>
#include <shared_mutex>

namespace Database {
class QActiveLogDatabase;
class QConfigDatabase;
class QEventDatabase;
}
namespace GUI_SKIN {
class CSkinEntry;
}
class CPDIManageRegistry;
class OvContainer;
class QFavoriteManager;

class QGlobalConfig : public CDataStore,
                      public IHubDevices,
                      public IHubUsers,
                      public IHubFavorites,
                      public IHubMaps,
                      public IHubEventPolicies,
                      public IHubPreferences
{
    Q_OBJECT

public:
    static QGlobalConfig *instance();

    explicit QGlobalConfig(QObject *parent = nullptr);
    ~QGlobalConfig() override;

    // The configuration database the hub opens, reads and writes; not
    // owned. Without one, the process-wide database.
    void setConfigDatabase(Database::QConfigDatabase *db) { m_configDb = db; }
    // What this thread stores from begin to commit reaches the configuration
    // database in one transaction, or nothing of it does.
    bool beginStoreBatch();
    bool commitStoreBatch();
    // The stored device (not a channel) an HTTPS request to host:port reaches:
    // the one whose HTTPS port it is, else any of that address. Whoever is
    // logged in.
    TySpDeviceInfo getDeviceInfoByHttpsPeer(const QString &host, quint16 port) const;
    // The device's HTTPS certificate pin, into the configuration database.
    bool storeDeviceCertificatePin(const TySpDeviceInfo &device);
    // Forgets the pin of the stored device with that key (the device dialog's
    // SSL box ticked again): the next certificate it shows is trusted.
    void forgetDeviceCertificatePin(const QString &uniqueKey) override;
    // Likewise the activity log (where the hub's changes are logged too)
    // and the event database.
    void setActiveLogDatabase(Database::QActiveLogDatabase *db) { m_activeLogDb = db; }
    // The activity log the sessions write their connection entries to; null before start-up sets it.
    Database::QActiveLogDatabase *getActiveLogDatabase() const override { return m_activeLogDb; }
    void setEventDatabase(Database::QEventDatabase *db) { m_eventDb = db; }
    // Sessions, managers and log; not owned, may be null.
    void setServices(IHubServices *services) { m_services = services; }

    static QString createUniqueKey();

    // Set once by the main window; only pointed to.
    GUI_SKIN::CSkinEntry *getSkin() const override { return m_skin; }
    void setSkin(GUI_SKIN::CSkinEntry *skin) { m_skin = skin; }
    OvContainer *getContainer() const override { return m_container; }
    void setContainer(OvContainer *container) { m_container = container; }
    CPDIManageRegistry *getPDIManageRegistry() const override { return m_registry; }
    void setPDIManageRegistry(CPDIManageRegistry *registry) { m_registry = registry; }
    // Any thread: the event manager signals the windows through the hub.
    void emitDeviceEvent(VKDEVICE_EVENT_INFO_T event);

    // Start-up load: work directory, catalogues, model list, favourite
    // manager, the three databases, every cache, preferences, maps.
    void initialize();
    void seedWorkDirectory();
    bool prepareWorkDirectory(const QString &name);
    // Takes others' rights off the work files that hold secrets or people's
    // data and logs each one that had them (the work folder itself is
    // narrowed before anything is made in it).
    void narrowWorkFiles(bool workFolderWasWide);
    void openConfigDatabase();
    void openActiveLogDatabase();
    void openEventDatabase();
    // The folder the work directory sits in for this product:
    // <folder>/<product>/MonitoringService.
    QString workDirectoryUnder(const QString &folder) const;
    // True when path opens as a configuration database.
    static bool isConfigDatabaseFile(const QString &path);
    const ModelListCatalog &getModelList() const override { return m_modelList; }
    QFavoriteManager *getFavoriteManager() const { return m_favoriteManager; }
    QColor getCaptionBgColor() const { return m_captionBgColor; }

    // Loaders, in the order the start-up load calls them.
    void loadInformations();
    void loadDevices();
    void loadDeviceGroups();
    void loadFavorites();
    void loadLayouts();
    void loadUserGroups();
    void loadUsers();
    void loadEventPolicies();
    void loadMaps();

    // Lookups (empty pointer when nothing matches).
    TySpDeviceInfo getDeviceInfo(const QString &key) const override;
    // Moves with every device added, changed or removed: a reader that
    // keeps a record looks it up again once this moved.
    quint64 devicesChanges() const { return m_devicesChanges.load(); }
    TySpDeviceInfo getDeviceInfoByIndex(const int &index) const override;
    TySpDeviceInfo getDeviceInfoByMac(const QString &mac) const override;
    TySpDeviceInfo getDeviceInfoByUniqueKey(const QString &key) const override;
    TySpDeviceGroupInfo getDeviceGroupInfo(const QString &key) const override;
    TySpDeviceGroupInfo getDeviceGroupInfoByIndex(const int &index) const;
    TySpDeviceGroupInfo getDeviceGroupInfoByUniqueKey(const QString &key) const;
    QList<qint64> getParentGroupIndexes(int index) const override;
    TySpEventPolicy getEventPolicyInfo(const QString &key) const override;
    TySpEventPolicy getEventPolicyInfoByUniqueKey(const QString &key) const;
    TySpFavoriteInfo getFavoriteInfo(const QString &key) const override;
    TySpFavoriteInfo getFavoriteInfoByIndex(const int &index) const;
    QString getDefaultFavoriteKey() const;
    // A copy of the cached layout record.
    TySpLayoutInfo getLayoutInfoByIndex(const int &index) const;
    // A copy of the cached user carrying the implied rights (Rights::kImplied); changing it
    // changes nothing until it is handed to modifyUser.
    TySpUserInfo getUserInfo(const QString &id) const;
    TySpUserInfo getUserInfoByUniqueKey(const QString &key) const;
    TySpUserGroupInfo getUserGroupInfo(int index) const;
    TySpUserGroupInfo getUserGroupInfoByKey(const QString &key) const;
    TySpUserGroupInfo getUserGroupInfoByUniqueKey(const QString &key) const;
    QString getInformation(const QString &key) const;
    tySpMap getMap(const QString &key) const override;
    tySpMapGroup getMapGroup(const QString &key) const override;
    tySpMapItem getMapItem(const QString &key) const override;
    tySpMapItemGroup getMapItemGroup(const QString &key) const override;

    // List getters.
    QList<TySpDeviceInfo> getDeviceList(bool all) const override;
    QList<TySpDeviceGroupInfo> getDeviceGroupList(bool all) const override;
    QList<TySpFavoriteInfo> getFavoriteList(bool all) const override;
    QList<TySpEventPolicy> getEventPolicyList() const;
    QList<TySpEventPolicy> getEventPolicyListCopy() const;
    QList<TySpLayoutInfo> getLayoutList() const;
    QList<TySpUserInfo> getUserList() const;
    QList<TySpUserGroupInfo> getUserGroupList() const;
    QList<tySpMap> getMapList() const override;
    QList<tySpMapGroup> getMapGroupList() const override;
    QList<tySpMapItem> getMapItemList() const;

    // Adding, changing and removing.
    bool addDevice(TySpDeviceInfo device, bool saveToDb, bool createSession) override;
    bool addDeviceGroup(TySpDeviceGroupInfo group, bool saveToDb);
    bool addEventPolicy(TySpEventPolicy policy, bool saveToDb);
    bool addFavorite(TySpFavoriteInfo favorite, bool saveToDb);
    bool addLayout(TySpLayoutInfo layout);
    bool addUser(TySpUserInfo user, bool saveToDb);
    bool addUserGroup(TySpUserGroupInfo group, bool saveToDb);

    bool modifyDevice(TySpDeviceInfo device, bool saveToDb) override;
    bool modifyDevices(const QList<TySpDeviceInfo> &devices, bool saveToDb) override;
    bool modifyDeviceGroup(TySpDeviceGroupInfo group, bool saveToDb) override;
    bool saveDeviceGroup(const QString &key);
    bool modifyEventPolicy(TySpEventPolicy policy, bool saveToDb);
    bool modifyUser(TySpUserInfo user, bool saveToDb);
    bool modifyUserGroup(TySpUserGroupInfo group, bool saveToDb);
    bool saveFavorite(const QString &key);
    bool saveAllFavorites() override;
    // Replaces the cached layout of the record's key and writes it; false
    // when the key is unknown or the write fails.
    bool modifyLayout(TySpLayoutInfo layout);
    bool saveLayout(const QString &key);
    bool setInformation(const QString &key, const QString &value);

    bool deleteDevice(TySpDeviceInfo device, bool fromDb);
    bool deleteDeviceGroup(TySpDeviceGroupInfo group, bool fromDb);
    bool deleteEventPolicy(const QString &key, bool fromDb);
    bool deleteFavorite(const QString &key, bool fromDb) override;
    bool deleteLayout(const QString &key);
    bool deleteUser(const QString &key, bool fromDb);
    bool deleteUserGroup(const QString &key, bool fromDb);
    // Forgets every cached record and the login, as a new hub starts: for
    // a process that puts another configuration database under the hub
    // (each case of a test program). The database is not touched.
    void forgetRecords();

    // Map records: each change keeps the key lists of its neighbours in
    // step through the others; every call emits its own signal, nested
    // ones first.
    bool upsertMap(tySpMap map, bool saveToDb) override;
    bool upsertMapGroup(tySpMapGroup group, bool saveToDb) override;
    bool upsertMapItem(tySpMapItem item, bool saveToDb) override;
    // upsertMapItem for each item with the items' rows written in one
    // transaction: on a failed write (or a null item) nothing is stored
    // and nothing changes; otherwise each item is taken and announced as
    // upsertMapItem does, in list order.
    bool upsertMapItems(const QList<tySpMapItem> &items, bool saveToDb);
    bool upsertMapItemGroup(tySpMapItemGroup group, bool saveToDb) override;
    bool deleteMap(tySpMap map, bool fromDb) override;
    bool deleteMapGroup(tySpMapGroup group, bool fromDb) override;
    bool deleteMapItem(tySpMapItem item, bool fromDb) override;
    bool deleteMapItemGroup(tySpMapItemGroup group, bool fromDb);

    void update(int flags);
    quint16 changeFlags() const { return m_changeFlags; }

    // Field-by-field comparisons; a null record on either side gives false.
    static bool isEqualDevice(const TySpDeviceInfo &a, const TySpDeviceInfo &b);
    static bool isEqualDeviceConnection(const TySpDeviceInfo &a, const TySpDeviceInfo &b);
    static bool isEqualDeviceGroup(const TySpDeviceGroupInfo &a, const TySpDeviceGroupInfo &b);
    static bool isEqualDeviceList(const QList<TySpDeviceInfo> &a, const QList<TySpDeviceInfo> &b);
    static bool isEqualEventPolicy(const TySpEventPolicy &a, const TySpEventPolicy &b);
    static bool isEqualValueMap(const QMap<QString, QString> &a, const QMap<QString, QString> &b);
    static bool isEqualUserGroup(const TySpUserGroupInfo &a, const TySpUserGroupInfo &b);
    static bool isEqualUser(const TySpUserInfo &a, const TySpUserInfo &b);
    // The stored configuration of two records of one device, wherever they
    // live: unlike isEqualDevice, run-time keys and states are not compared,
    // so a live record and its working copy can match.
    static bool isSameDevice(const TySpDeviceInfo &a, const TySpDeviceInfo &b);

    // Stored list texts: decimal indexes joined by commas.
    static QString deviceIndexListText(const QList<TySpDeviceInfo> &devices, bool withChannels);
    static QString groupIndexListText(const QList<TySpDeviceGroupInfo> &groups);
    static QString favoriteIndexListText(const QList<TySpFavoriteInfo> &favorites);

    // Login and rights.
    // Whether password is that of the user userId names; false for an empty
    // or unknown ID.
    bool checkPassword(const QString &userId, const QString &password) const;
    // Compares in a time that depends on the lengths alone, not on where
    // the texts differ.
    static bool passwordsMatch(const QString &a, const QString &b);
    // False, logging out, when userId names no cached user.
    bool setLoginUser(const QString &userId, bool notify);
    QString getLoginUserId() const override;
    bool isLoggedIn() const;
    // The logged-in user's record as getUserInfo gives it; empty when nobody
    // is logged in or the record has gone since.
    TySpUserInfo loginUser() const override;
    // Whether the logged-in user holds right (a Rights bit): with the
    // implied rights, and a word of exactly Rights::kAll holds every right.
    // False when there is no logged-in user's record.
    bool loginUserHolds(quint64 right) const override;
    void setScreenLocked(bool locked) { m_screenLocked = locked; }
    bool isScreenLocked() const { return m_screenLocked; }
    void reloadConfig(int flag);
    bool isDeviceAllowed(const QString &userId, const QString &deviceKey) const override;
    bool isDeviceGroupAllowed(const QString &userId, const QString &groupKey) const override;
    bool isFavoriteAllowed(const QString &userId, const QString &favoriteKey) const;
    // The one authorisation step every action passes when it runs: whether
    // userId holds right (as loginUserHolds counts it; Rights::kNone asks
    // none) and may use target. False for an unknown user, and for a device,
    // group or favourite target with an empty or unknown key.
    bool isActionAllowed(const QString &userId, quint64 right, const Rights::Target &target) const override;
    // The same for the logged-in user; false when nobody is logged in.
    bool loginUserMay(quint64 right, const Rights::Target &target = {}) const override;
    // For that device; false for a null one.
    bool loginUserMay(quint64 right, const TySpDeviceInfo &device) const override;
    // The rights a user was given, without the ones every look-up adds;
    // 0 for an unknown user.
    quint64 getStoredAuthority(const QString &userId) const;
    bool getAudioEnableState() const;
    bool getMicEnableState() const;
    // Called on the event manager's thread.
    QList<TySpEventPolicy> findEventPolicies(const TySpDeviceInfo &device, int eventCode,
                                             int value) const;
    void createDeviceSessions();
    void releaseDeviceSessions();

    int getLiveStreamIndex() const;
    QString getWorkDirectory() const override { return m_workDirectory; }
    void setWorkDirectory(const QString &path) { m_workDirectory = path; }

    // "Preference.xml" in the work directory.
    void loadPreference();
    // False when the file could not be written; the old file then stays.
    bool savePreference(PREFERENCE_STRUCT preference);

    // Branding from "logo/info.xml" beside the program; read at construction.
    void loadClientInfo();
    const CLIENT_INFO_STRUCT *getClientInfo() const override { return &m_clientInfo; }
    void setClientInfo(const CLIENT_INFO_STRUCT &info) { m_clientInfo = info; }
    const CCustomLayout &layoutCatalogue() const { return m_layouts; }

    void importDatabase(QString strQuery);
    void importEventDatabase(QString strQuery, QByteArray pIndata, QByteArray pOutdata,
                             QByteArray pSchedule);

    const PREFERENCE_STRUCT &preference() const override { return m_preference; }
    QMetaObject::Connection connectLoginChanged(QObject *context,
                                                std::function<void(bool loggedIn)> slot) const override;
    QMetaObject::Connection connectMapTreeUpdate(QObject *context, std::function<void()> slot) const override;
    QMetaObject::Connection connectPreferenceChange(QObject *context, std::function<void()> slot,
                                                    Qt::ConnectionType type = Qt::AutoConnection) const override;

    PREFERENCE_STRUCT m_preference;

signals:
    void signalImportDatabase(QString strQuery);
    void signalImportEventDatabase(QString strQuery, QByteArray pIndata, QByteArray pOutdata,
                                   QByteArray pSchedule);
    void signalUpdateConfigDatabase();
    void SignalMapTreeUpdate();
    void signalDeviceUpdate();
    void ChangeLogginStatus(bool bLogin);
    void signalChangeUserConfig(int nFlag);
    void signalPreferenceChange();
    void SignalDeviceEvent(VKDEVICE_EVENT_INFO_T event);
    void sigUpsertMap(const tySpMap &spMap);
    void sigDeleteMap(const tySpMap &spMap);
    void sigUpsertMapGroup(const tySpMapGroup &spMapGroup);
    void sigDeleteMapGroup(const tySpMapGroup &spMapGroup);
    void sigUpsertMapItem(const tySpMapItem &spMapItem);
    void sigDeleteMapItem(const tySpMapItem &spMapItem);
    void sigUpsertMapItemGroup(const tySpMapItemGroup &spMapItemGroup);
    void sigDeleteMapItemGroup(const tySpMapItemGroup &spMapItemGroup);

private:
    TySpDeviceInfo findDeviceByIndexLocked(qint64 index) const;
    TySpDeviceGroupInfo findGroupByIndexLocked(qint64 index) const;
    TySpUserGroupInfo findUserGroupByIndexLocked(int index) const;
    TySpUserInfo findUserLocked(const QString &id) const;
    bool isDeviceAllowedLocked(const TySpUserInfo &user, const QString &deviceKey) const;
    bool isActionAllowedLocked(const TySpUserInfo &user, quint64 right, const Rights::Target &target) const;
    // After every change of the user cache: the login's record is the
    // cached one of its ID, as a look-up would find it.
    void refreshLoginUserLocked();
    // Resolves a stored index list into records, skipping unknown ones.
    QList<TySpDeviceInfo> resolveDevices(const QString &text) const;
    QList<TySpDeviceGroupInfo> resolveGroups(const QString &text) const;
    QList<TySpFavoriteInfo> resolveFavorites(const QString &text) const;
    void linkGroupMembers(const TySpDeviceGroupInfo &group) const;
    void linkUserAllowLists(const TySpUserInfo &user) const;
    void createSessionFor(const TySpDeviceInfo &device);
    CLayoutItem layoutItemOf(const LAYOUT_STRUCT &layout) const;
    void logActivity(int code, const QString &deviceName, const QString &text);

    Database::QConfigDatabase *configDatabase() const;
    // A stored item into the cache, its group's and map's key lists kept in
    // step, then sigUpsertMapItem. mapKeys: the maps' key lists as sets,
    // filled and kept in step over a batch; null for a single item.
    void takeMapItem(const tySpMapItem &item, QHash<QString, QSet<QString>> *mapKeys = nullptr);

    quint16 m_changeFlags = 0;
    ModelListCatalog m_modelList;
    Database::QConfigDatabase *m_configDb = nullptr;
    Database::QActiveLogDatabase *m_activeLogDb = nullptr;
    Database::QEventDatabase *m_eventDb = nullptr;
    IHubServices *m_services = nullptr;

    mutable std::shared_mutex m_lock;
    QMap<QString, TySpDeviceGroupInfo> m_deviceGroups;
    QMap<QString, TySpDeviceInfo> m_devices;
    // Bumped with every change of m_devices (under the write lock).
    std::atomic<quint64> m_devicesChanges{0};
    // The first device of each unique key in m_devices' order, rebuilt
    // when m_devices or any record's key has changed since.
    mutable std::mutex m_uniqueKeyIndexMutex;
    mutable QHash<QString, TySpDeviceInfo> m_uniqueKeyIndex;
    mutable quint64 m_uniqueKeyIndexDevices = ~quint64(0);
    mutable quint64 m_uniqueKeyIndexKeys = ~quint64(0);
    QMap<QString, TySpFavoriteInfo> m_favorites;
    QMap<QString, TySpUserGroupInfo> m_userGroups;
    QMap<QString, TySpEventPolicy> m_eventPolicies;
    QMap<QString, TySpLayoutInfo> m_layoutRecords;
    QHash<QString, tySpMap> m_maps;
    QHash<QString, tySpMapGroup> m_mapGroups;
    QHash<QString, tySpMapItem> m_mapItems;
    QHash<QString, tySpMapItemGroup> m_mapItemGroups;
    QMap<QString, TySpUserInfo> m_users;
    QMap<QString, QString> m_informations;

    // Written on the GUI thread only; other threads test it for emptiness
    // under the cache lock.
    QString m_loginUserId;
    // The cached record of m_loginUserId (shared, not a copy); empty with it.
    TySpUserInfo m_loginUser;
    bool m_screenLocked = false;
    GUI_SKIN::CSkinEntry *m_skin = nullptr;
    OvContainer *m_container = nullptr;
    CPDIManageRegistry *m_registry = nullptr;
    QFavoriteManager *m_favoriteManager = nullptr;
    QString m_defaultFavoriteKey;
    QString m_workDirectory;
    QColor m_captionBgColor;
    CCustomLayout m_layouts;
    CLIENT_INFO_STRUCT m_clientInfo;
};
