// tbl_users and tbl_user_groups.
#include "configdatabase_p.h"

#include <common/seedcipher.h>

namespace Database {

namespace {

// user_index is left out of the column list because the table assigns it; the insert methods read
// it back through lastId. The placeholder names have to match those bound in bindUserInsert, so a
// new column needs a change in both places.
const QString kInsertUser = QStringLiteral(
    "INSERT INTO tbl_users ( id, password, user_name, user_group_index, permission_level, "
    "authority, allow_device, allow_favorite, allow_device_group, unique_key ) VALUES ( :id, "
    ":password, :user_name, :user_group_index, :permission_level, :authority, :allow_device, "
    ":allow_favorite, :allow_device_group, :unique_key );");

// As with users, the row's own index is missing here and comes back through lastId. The values are
// supplied by bindUserGroupInsert.
const QString kInsertUserGroup = QStringLiteral(
    "INSERT INTO tbl_user_groups ( parent_user_group_index, user_group_name, permission_level, "
    "authority, allow_device, allow_favorite, allow_device_group, unique_key ) VALUES ( "
    ":parent_user_group_index, :user_group_name, :permission_level, :authority, :allow_device, "
    ":allow_favorite, :allow_device_group, :unique_key );");

// Shared by the inserts and updates of users and groups, so each of those statements must spell
// these three placeholders the same way.
void bindAllowLists(QSqlQuery &q, const QString &devices, const QString &favorites,
                    const QString &groups)
{
    bindIn(q, ":allow_device", devices);
    bindIn(q, ":allow_favorite", favorites);
    bindIn(q, ":allow_device_group", groups);
}

// Fills the placeholders of kInsertUser from one record. unique_key must already be set by the
// caller, since it is bound as it stands.
void bindUserInsert(QSqlQuery &q, const USER_STRUCT &u)
{
    bindIn(q, ":id", u.id);
    // The struct holds the password decrypted; it is encrypted only on its way into the statement,
    // and readUsers reverses this. Passing an already encrypted value would encrypt it twice.
    bindIn(q, ":password", EncryptText(u.password));
    bindIn(q, ":user_name", u.user_name);
    bindIn(q, ":user_group_index", u.user_group_index);
    bindIn(q, ":permission_level", u.permission_level);
    bindIn(q, ":authority", quint32(u.authority));
    bindAllowLists(q, u.allow_device, u.allow_favorite, u.allow_device_group);
    bindIn(q, ":unique_key", u.unique_key);
}

// Fills the placeholders of kInsertUserGroup. The parent is stored as an index, so it has to be
// resolved from any key before this runs.
void bindUserGroupInsert(QSqlQuery &q, const USERGROUP_STRUCT &g)
{
    bindIn(q, ":parent_user_group_index", g.parent_user_group_index);
    bindIn(q, ":user_group_name", g.user_group_name);
    bindIn(q, ":permission_level", g.permission_level);
    bindIn(q, ":authority", quint64(g.authority));
    bindAllowLists(q, g.allow_device, g.allow_favorite, g.allow_device_group);
    bindIn(q, ":unique_key", g.unique_key);
}

} // namespace

// Hands readRows a mapping that builds a fresh USER_STRUCT from each row by column name, so the
// order of columns in the table does not matter. A renamed column must be changed here as well as
// in the insert and update statements.
bool QConfigDatabase::readUsers(QList<TySpUserInfo> &out)
{
    return m_db.readRows(
        out, QStringLiteral("SELECT * FROM tbl_users WHERE 1 = 1;"), {}, [&](QSqlQuery &q) {
            TySpUserInfo u(new USER_STRUCT);
            u->user_index = m_db.column(q, "user_index").toInt();
            u->id = m_db.column(q, "id").toString();
            // Undoes the EncryptText applied by insertUser, insertUsers and updateUser, so callers
            // work with the plain value.
            u->password = DecryptText(m_db.column(q, "password").toString());
            u->user_name = m_db.column(q, "user_name").toString();
            u->user_group_index = m_db.column(q, "user_group_index").toInt();
            u->permission_level = m_db.column(q, "permission_level").toInt();
            u->authority = quint64(m_db.column(q, "authority").toUInt());
            u->allow_device = m_db.column(q, "allow_device").toString();
            u->allow_favorite = m_db.column(q, "allow_favorite").toString();
            u->allow_device_group = m_db.column(q, "allow_device_group").toString();
            u->unique_key = m_db.column(q, "unique_key").toString();
            return u;
        });
}

// Maps rows the same way as readUsers. Only the parent's index is stored, so parent_user_group_key
// and user_group_key are not filled from the table.
bool QConfigDatabase::readUserGroups(QList<TySpUserGroupInfo> &out)
{
    return m_db.readRows(
        out, QStringLiteral("SELECT * FROM tbl_user_groups WHERE 1 = 1;"), {}, [&](QSqlQuery &q) {
            TySpUserGroupInfo g(new USERGROUP_STRUCT);
            g->user_group_index = m_db.column(q, "user_group_index").toInt();
            g->parent_user_group_index = m_db.column(q, "parent_user_group_index").toInt();
            g->user_group_name = m_db.column(q, "user_group_name").toString();
            g->permission_level = m_db.column(q, "permission_level").toInt();
            g->authority = qint64(m_db.column(q, "authority").toInt());
            g->allow_device = m_db.column(q, "allow_device").toString();
            g->allow_favorite = m_db.column(q, "allow_favorite").toString();
            g->allow_device_group = m_db.column(q, "allow_device_group").toString();
            g->unique_key = m_db.column(q, "unique_key").toString();
            return g;
        });
}

// Stores one user in its own transaction and writes the new unique_key and user_index back into
// the caller's object. A null pointer gives false before a transaction is opened.
bool QConfigDatabase::insertUser(const TySpUserInfo &user)
{
    if (!user)
        return false;
    Transaction t(m_db);
    // The key is replaced on every insert, whatever the object held, and must be set before
    // bindUserInsert reads it.
    user->unique_key = newUniqueKey();
    qint64 lastId = 0;
    // Returning here leaves the transaction uncommitted, and its destructor rolls it back.
    if (!t.run(kInsertUser, [&](QSqlQuery &q) { bindUserInsert(q, *user); }, &lastId))
        return false;
    // Set before the commit, so the index can be relied on only when the method returns true.
    user->user_index = int(lastId);
    return t.commit();
}

// Stores all the users or none: the first failing insert returns, and the destructor of the shared
// transaction undoes the earlier rows. The list is a copy, but its shared pointers lead to the
// caller's objects, which receive the new keys and indexes. Null entries are skipped.
bool QConfigDatabase::insertUsers(QList<TySpUserInfo> users)
{
    Transaction t(m_db);
    bool any = false;
    for (const TySpUserInfo &u : qAsConst(users)) {
        if (!u)
            continue;
        u->unique_key = newUniqueKey();
        qint64 lastId = 0;
        if (!t.run(kInsertUser, [&](QSqlQuery &q) { bindUserInsert(q, *u); }, &lastId))
            return false;
        u->user_index = int(lastId);
        any = true;
    }
    // An empty list, or one with only null entries, gives false without a commit.
    return any && t.commit();
}

// Works like insertUser, but takes parent_user_group_index as the caller set it; only
// insertUserGroups resolves a parent from its key.
bool QConfigDatabase::insertUserGroup(const TySpUserGroupInfo &group)
{
    if (!group)
        return false;
    Transaction t(m_db);
    group->unique_key = newUniqueKey();
    qint64 lastId = 0;
    if (!t.run(kInsertUserGroup, [&](QSqlQuery &q) { bindUserGroupInsert(q, *group); }, &lastId))
        return false;
    group->user_group_index = int(lastId);
    return t.commit();
}

// Stores a whole set of groups in one transaction and rebuilds the links between them. Old indexes
// mean nothing in the new rows, so each parent is found by key within the list. Parents must come
// before their children, because a parent's new index is known only after its own insert.
bool QConfigDatabase::insertUserGroups(QList<TySpUserGroupInfo> groups)
{
    Transaction t(m_db);
    bool any = false;
    for (const TySpUserGroupInfo &g : qAsConst(groups)) {
        if (!g)
            continue;
        g->unique_key = newUniqueKey();
        // As for device groups: an empty parent key names no parent.
        g->parent_user_group_index = 0;
        // Searches the whole list for the parent. When no entry carries the key, the parent index
        // stays 0.
        for (const TySpUserGroupInfo &p : qAsConst(groups)) {
            if (g->parent_user_group_key.isEmpty())
                break;
            // For example, group A with key "a" is inserted first and gets index 7. When B follows
            // with parent key "a", this test matches A and B is stored with parent index 7.
            if (p && p->user_group_key == g->parent_user_group_key) {
                g->parent_user_group_index = p->user_group_index;
                break;
            }
        }
        qint64 lastId = 0;
        if (!t.run(kInsertUserGroup, [&](QSqlQuery &q) { bindUserGroupInsert(q, *g); }, &lastId))
            return false;
        // Written back at once, since later groups in the list may look up this one as their
        // parent.
        g->user_group_index = int(lastId);
        any = true;
    }
    // As in insertUsers, a list with nothing to insert gives false.
    return any && t.commit();
}

// Rewrites the row chosen by user_index. unique_key is not among the updated columns, so the key
// given at insert stays with the row.
bool QConfigDatabase::updateUser(const TySpUserInfo &user)
{
    if (!user)
        return false;
    return m_db.write(QStringLiteral("UPDATE tbl_users SET id = :id, password = :password, user_name = "
                                     ":user_name, user_group_index = :user_group_index, "
                                     "permission_level = :permission_level, authority = :authority, "
                                     "allow_device = :allow_device, allow_favorite = :allow_favorite, "
                                     "allow_device_group = :allow_device_group WHERE user_index = "
                                     ":user_index;"),
                      [&](QSqlQuery &q) {
                          bindIn(q, ":id", user->id);
                          // The password is written on every update, so the object must carry the
                          // current one even when only another field changes.
                          bindIn(q, ":password", EncryptText(user->password));
                          bindIn(q, ":user_name", user->user_name);
                          bindIn(q, ":user_group_index", user->user_group_index);
                          bindIn(q, ":permission_level", user->permission_level);
                          bindIn(q, ":authority", user->authority);
                          bindAllowLists(q, user->allow_device, user->allow_favorite,
                                         user->allow_device_group);
                          bindIn(q, ":user_index", user->user_index);
                      });
}

// Rewrites the row chosen by user_group_index and keeps its unique_key. The parent index is taken
// from the object as it is, with no lookup by key.
bool QConfigDatabase::updateUserGroup(const TySpUserGroupInfo &group)
{
    if (!group)
        return false;
    return m_db.write(QStringLiteral("UPDATE tbl_user_groups SET parent_user_group_index = "
                                     ":parent_user_group_index, user_group_name = :user_group_name, "
                                     "permission_level = :permission_level, authority = :authority, "
                                     "allow_device = :allow_device, allow_favorite = :allow_favorite, "
                                     "allow_device_group = :allow_device_group WHERE user_group_index "
                                     "= :user_group_index;"),
                      [&](QSqlQuery &q) {
                          bindIn(q, ":parent_user_group_index", group->parent_user_group_index);
                          bindIn(q, ":user_group_name", group->user_group_name);
                          bindIn(q, ":permission_level", group->permission_level);
                          bindIn(q, ":authority", quint64(group->authority));
                          bindAllowLists(q, group->allow_device, group->allow_favorite,
                                         group->allow_device_group);
                          bindIn(q, ":user_group_index", group->user_group_index);
                      });
}

// Success means that the statement ran and was committed, not that a row with this index existed.
bool QConfigDatabase::deleteUser(int userIndex)
{
    return m_db.write(QStringLiteral("DELETE FROM tbl_users WHERE user_index = :user_index;"),
                      [&](QSqlQuery &q) { bindIn(q, ":user_index", userIndex); });
}

// The statement names only the group's own row; users and child groups that refer to the index are
// not touched by it.
bool QConfigDatabase::deleteUserGroup(int userGroupIndex)
{
    return m_db.write(
        QStringLiteral("DELETE FROM tbl_user_groups WHERE user_group_index = :user_group_index;"),
        [&](QSqlQuery &q) { bindIn(q, ":user_group_index", userGroupIndex); });
}

bool QConfigDatabase::deleteAllUsers()
{
    return m_db.write(QStringLiteral("DELETE FROM tbl_users WHERE 1 = 1;"));
}

bool QConfigDatabase::deleteAllUserGroups()
{
    return m_db.write(QStringLiteral("DELETE FROM tbl_user_groups WHERE 1 = 1;"));
}

// Looks for the user with index 1, not for just any row: a table holding only users 4 and 9 gives
// false. A failed read gives false too, so the answer does not prove that the table is empty.
bool QConfigDatabase::hasUsers()
{
    QList<TySpUserInfo> users;
    if (!readUsers(users))
        return false;
    for (const TySpUserInfo &u : qAsConst(users)) {
        if (u->user_index == 1)
            return true;
    }
    return false;
}

// Creates the "admin" user when hasUsers() finds none, placing it in the existing administrator
// group or in a new one. The group has to come first, because the user's row stores its index.
void QConfigDatabase::createBuiltinAdministrator()
{
    if (hasUsers())
        return;
    int groupIndex = findAdministratorGroup();
    // -1 means that no such group was found.
    if (groupIndex == -1) {
        TySpUserGroupInfo group(new USERGROUP_STRUCT);
        group->user_group_name = QStringLiteral("Administrator");
        group->permission_level = 0;
        group->authority = 8191;
        insertUserGroup(group);
        // insertUserGroup wrote the new row's index into the object, so no second lookup is
        // needed.
        groupIndex = group->user_group_index;
    }
    TySpUserInfo admin(new USER_STRUCT);
    admin->permission_level = 0;
    admin->authority = 8191;
    admin->all_access = 1;
    admin->id = QStringLiteral("admin");
    // Given unencrypted, as bindUserInsert encrypts it when the row is stored.
    admin->password = builtinAdministratorPassword();
    admin->user_name = QStringLiteral("admin");
    admin->user_group_index = groupIndex;
    insertUser(admin);
}

} // namespace Database
