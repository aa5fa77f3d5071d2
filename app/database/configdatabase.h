// The configuration database "configDatabase.db3": every statement on its
// tables goes through this object, over the database-manager library.
//
// Writes run one statement (or one list) in a transaction of their own and
// report only a bool; reads take no transaction and give an empty result on
// failure. SQL texts are our own constants; every value is bound.
#pragma once

#include "eventpolicy.h"
#include "records.h"

#include <QByteArray>
#include <QLibrary>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

class IDBManager;
class IDBConnection;
class IDBTransactionGuard;
class QSqlQuery;

namespace Database {

// Password of the built-in administrator that a new database receives; the
// setting "Database/AdministratorPassword" overrides the built-in value.
QString builtinAdministratorPassword();

class QConfigDatabase : public QObject {
    Q_OBJECT
public:
    static QConfigDatabase *instance();

    // Binds the database-manager library from the program's folder.
    explicit QConfigDatabase(QObject *parent = nullptr);
    // Binds it from libraryFolder instead.
    QConfigDatabase(const QString &libraryFolder, QObject *parent);
    ~QConfigDatabase() override;

    bool open(const QString &path, const QString &driver, const QString &userName = QString(),
              const QString &password = QString(), const QString &hostName = QString(),
              const QString &connectOptions = QString());
    // True when the database-manager library and its manager are there.
    bool hasManager() const { return m_manager != nullptr; }

    QStringList tableNames();
    // Raw statements for the program's own constant SQL texts only; never
    // hand them text that came from a file or a user.
    void execSql(const QString &sql);
    void execSqlWithBlobs(const QString &sql, const QByteArray &inData, const QByteArray &outData,
                          const QByteArray &scheduleData);
    bool runStatement(const QString &sql);
    int findAdministratorGroup();

    // Creation and system information.
    void createTables();
    void upgradeSchema();
    TySpSystemInfo readSystemInfo(const QString &dbType);
    bool insertSystemInfo(const TySpSystemInfo &info);
    bool deleteSystemInfo(const QString &dbType);

    // Devices (a recorder's channel records are rows of their own).
    bool readDevices(QList<TySpDeviceInfo> &out);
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

private:
    using Binder = std::function<void(QSqlQuery &)>;
    using RowReader = std::function<void(QSqlQuery &)>;
    class Transaction;

    void bindLibrary(const QString &folder);
    // One write statement in a guard of its own; lastId receives the last
    // insert id before the commit.
    bool write(const QString &sql, const Binder &bind = {}, qint64 *lastId = nullptr);
    // One SELECT; rows are handed to row in order. False when prepare or
    // exec failed.
    bool read(const QString &sql, const Binder &bind, const RowReader &row);
    void define(const QString &sql);
    bool readDevicesFrom(const QString &sql, QList<TySpDeviceInfo> &out);
    QVariant column(QSqlQuery &query, const char *name);

    QLibrary m_library;
    QString m_driver;
    IDBManager *m_manager = nullptr;
    IDBManager *(*m_createManager)() = nullptr;
    IDBTransactionGuard *(*m_createBasicGuard)(const QSharedPointer<IDBConnection> &) = nullptr;
    IDBTransactionGuard *(*m_createImmediateGuard)(const QSharedPointer<IDBConnection> &) = nullptr;
};

} // namespace Database
