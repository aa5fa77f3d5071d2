// tbl_users, tbl_user_groups and tbl_device_groups.
#include "dbfixture.h"

#include <common/seedcipher.h>

using namespace Database;

namespace {

class UsersTest : public CreatedDbTest {
protected:

    // Builds an unsaved user with a plain text password; enciphering is left to insertUser() and
    // updateUser(). Group 1 need not exist for the tests that use this.
    static TySpUserInfo user(const QString &id, const QString &password)
    {
        TySpUserInfo u(new USER_STRUCT);
        u->id = id;
        u->password = password;
        u->user_name = id + QStringLiteral(" name");
        u->user_group_index = 1;
        u->allow_device = QStringLiteral("3,7");
        return u;
    }
};

TEST_F(UsersTest, UserRoundTripsWithAnEncipheredPassword)
{
    // The password holds a non-ASCII letter and a space, so a wrong text encoding before or after
    // the cipher would show.
    TySpUserInfo u = user("op", "p\u00e4ss word");
    u->authority = 8191;
    ASSERT_TRUE(db->insertUser(u));
    EXPECT_EQ(u->user_index, 1);
    const QString stored = sql("SELECT password FROM tbl_users;");
    EXPECT_NE(stored, u->password);
    // The stored text is checked by deciphering it, not against a fixed value. The record itself
    // still holds the plain password after the insert.
    EXPECT_EQ(opensslDecrypt(stored), u->password);
    // user() does not set a permission level, yet the row gets 1.
    EXPECT_EQ(sql("SELECT authority, permission_level, allow_device FROM tbl_users;"), "8191|1|3,7");

    QList<TySpUserInfo> back;
    ASSERT_TRUE(db->readUsers(back));
    ASSERT_EQ(back.size(), 1);
    EXPECT_EQ(back[0]->password, u->password);
    EXPECT_EQ(back[0]->authority, 8191u);
    EXPECT_EQ(back[0]->user_name, u->user_name);
    EXPECT_EQ(back[0]->unique_key, u->unique_key);
    EXPECT_EQ(back[0]->all_access, 0);

    // An update enciphers afresh and never touches the key.
    u->password = "other";
    u->authority = 1055;
    ASSERT_TRUE(db->updateUser(u));
    EXPECT_EQ(opensslDecrypt(sql("SELECT password FROM tbl_users;")), "other");
    // The key must equal the one from the insert, since other data refers to a user by it and an
    // update may not replace it.
    EXPECT_EQ(sql("SELECT authority, unique_key FROM tbl_users;"), "1055|" + u->unique_key);

    // A password column that does not decipher reads as empty; the row stays.
    sql("UPDATE tbl_users SET password = 'not base64 cipher';");
    ASSERT_TRUE(db->readUsers(back));
    ASSERT_EQ(back.size(), 1);
    EXPECT_TRUE(back[0]->password.isEmpty());
}

TEST_F(UsersTest, DuplicateUserIdIsRefusedAndChangesNothing)
{
    ASSERT_TRUE(db->insertUser(user("admin", "a")));
    const QString before = sql("SELECT * FROM tbl_users;");
    TySpUserInfo dup = user("admin", "b");
    EXPECT_FALSE(db->insertUser(dup));
    // A refused insert leaves the index of the record at 0, so the record does not look stored.
    EXPECT_EQ(dup->user_index, 0);
    EXPECT_EQ(sql("SELECT * FROM tbl_users;"), before);

    // In a list, the duplicate rolls back every row of the call.
    QList<TySpUserInfo> list = {user("x", "1"), TySpUserInfo(), user("admin", "2")};
    EXPECT_FALSE(db->insertUsers(list));
    EXPECT_EQ(sql("SELECT * FROM tbl_users;"), before);
    // An empty list is reported as a failure, not as a success with nothing to do.
    EXPECT_FALSE(db->insertUsers({}));
    EXPECT_TRUE(db->insertUsers({user("y", "1"), user("z", "2")}));
    EXPECT_EQ(sql("SELECT group_concat(id) FROM tbl_users;"), "admin,y,z");
}

TEST_F(UsersTest, HasUsersLooksForTheFirstUserRow)
{
    EXPECT_FALSE(db->hasUsers());
    ASSERT_TRUE(db->insertUser(user("a", "")));
    ASSERT_TRUE(db->insertUser(user("b", "")));
    EXPECT_TRUE(db->hasUsers());
    ASSERT_TRUE(db->deleteUser(1));
    // User "b" is still there with index 2, but the answer is false: the check asks for the row
    // with index 1 and does not count users.
    EXPECT_FALSE(db->hasUsers());
    // The built-in administrator then comes back in the existing group.
    sql("INSERT INTO tbl_user_groups ( user_group_name, authority ) VALUES ( 'Other', 1 ), "
        "( 'Administrator', 8191 );");
    db->createBuiltinAdministrator();
    // 'Administrator' is the second group, so the new user must point to index 2. The group count
    // below shows that no further group was added.
    EXPECT_EQ(sql("SELECT user_group_index FROM tbl_users WHERE id = 'admin';"), "2");
    EXPECT_EQ(sql("SELECT count(*) FROM tbl_user_groups;"), "2");
    EXPECT_TRUE(db->deleteAllUsers());
    EXPECT_EQ(sql("SELECT count(*) FROM tbl_users;"), "0");
}

TEST_F(UsersTest, UserGroupsRoundTripAndListsResolveParents)
{
    TySpUserGroupInfo admin(new USERGROUP_STRUCT);
    admin->user_group_name = "Administrator";
    admin->authority = 8191;
    admin->allow_favorite = "1,2";
    ASSERT_TRUE(db->insertUserGroup(admin));
    EXPECT_EQ(admin->user_group_index, 1);

    TySpUserGroupInfo parent(new USERGROUP_STRUCT), child(new USERGROUP_STRUCT),
        orphan(new USERGROUP_STRUCT);
    parent->user_group_key = "{p}";
    child->user_group_key = "{c}";
    child->parent_user_group_key = "{p}";
    orphan->parent_user_group_key = "{gone}";
    // A stale index next to a parent key that matches no group. The key decides, so this 9 must
    // not reach the table.
    orphan->parent_user_group_index = 9;
    ASSERT_TRUE(db->insertUserGroups({parent, child, orphan}));
    // Shown as index:parent. The child's key {p} resolves to the parent inserted just before it at
    // index 2, giving 3:2. The orphan's key resolves to nothing and gives 4:0.
    EXPECT_EQ(sql("SELECT group_concat(user_group_index || ':' || parent_user_group_index) FROM "
                  "tbl_user_groups;"),
              "1:0,2:0,3:2,4:0");

    QList<TySpUserGroupInfo> back;
    ASSERT_TRUE(db->readUserGroups(back));
    ASSERT_EQ(back.size(), 4);
    EXPECT_EQ(back[0]->authority, 8191);
    EXPECT_EQ(back[0]->allow_favorite, "1,2");
    EXPECT_EQ(back[0]->unique_key, admin->unique_key);

    admin->authority = 1055;
    admin->user_group_name = "Renamed";
    ASSERT_TRUE(db->updateUserGroup(admin));
    EXPECT_EQ(sql("SELECT user_group_name, authority FROM tbl_user_groups WHERE user_group_index "
                  "= 1;"),
              "Renamed|1055");
    ASSERT_TRUE(db->deleteUserGroup(3));
    ASSERT_TRUE(db->deleteAllUserGroups());
    EXPECT_EQ(sql("SELECT count(*) FROM tbl_user_groups;"), "0");
}

TEST_F(ConfigDbTest, DeviceGroupSequenceCountsRowsWhileTheRecordGetsItsIndex)
{
    // These tests use the plain fixture, which leaves creating the tables to the test.
    db->createTables();
    QList<TySpDeviceGroupInfo> groups;
    for (int i = 0; i < 3; ++i) {
        groups.append(TySpDeviceGroupInfo(new DEVICE_GROUP_INFO));
        groups[i]->device_group_name = QStringLiteral("g%1").arg(i);
        ASSERT_TRUE(db->insertDeviceGroup(groups[i]));
    }
    ASSERT_TRUE(db->deleteDeviceGroup(1));
    TySpDeviceGroupInfo g(new DEVICE_GROUP_INFO);
    // The list is opaque text to the database layer: the empty entry between the commas must come
    // back unchanged.
    g->device_list = "3,,7";
    ASSERT_TRUE(db->insertDeviceGroup(g));
    EXPECT_EQ(g->device_group_index, 4);
    // As with favourites, the record takes its index, 4, as its sequence, while the row gets the
    // row count plus one: two groups are left after the delete, so 3 is stored.
    EXPECT_EQ(g->sequence, 4);
    EXPECT_EQ(sql("SELECT sequence, device_list FROM tbl_device_groups WHERE device_group_index = "
                  "4;"),
              "3|3,,7");
    // No group has index 99; the call succeeds all the same.
    EXPECT_TRUE(db->deleteDeviceGroup(99));

    sql("UPDATE tbl_device_groups SET sequence = NULL WHERE device_group_index = 2;");
    QList<TySpDeviceGroupInfo> back;
    ASSERT_TRUE(db->readDeviceGroups(back));
    ASSERT_EQ(back.size(), 3);
    // A NULL sequence reads as 0.
    EXPECT_EQ(back[0]->sequence, 0);
    EXPECT_EQ(back[2]->device_list, "3,,7");
    EXPECT_EQ(back[2]->unique_key, g->unique_key);

    g->device_group_name = "renamed";
    // The update writes the record's sequence as it is. 12 is far beyond the number of rows, so
    // the value is neither counted again nor limited.
    g->sequence = 12;
    g->parent_device_group_index = 2;
    ASSERT_TRUE(db->updateDeviceGroup(g));
    EXPECT_EQ(sql("SELECT parent_device_group_index, device_group_name, sequence FROM "
                  "tbl_device_groups WHERE device_group_index = 4;"),
              "2|renamed|12");
}

TEST_F(ConfigDbTest, DeviceGroupListIsAllOrNothing)
{
    db->createTables();
    EXPECT_FALSE(db->insertDeviceGroups({}));
    // A list with nothing but a null entry fails like an empty one.
    EXPECT_FALSE(db->insertDeviceGroups({TySpDeviceGroupInfo()}));

    TySpDeviceGroupInfo a(new DEVICE_GROUP_INFO), b(new DEVICE_GROUP_INFO);
    a->group_key = "{a}";
    // The parent is named only by its key, and its index does not exist until the same call has
    // inserted it. The list therefore has the parent before the child.
    b->parent_group_key = "{a}";
    ASSERT_TRUE(db->insertDeviceGroups({a, b}));
    EXPECT_EQ(sql("SELECT group_concat(device_group_index || ':' || parent_device_group_index) "
                  "FROM tbl_device_groups;"),
              "1:0,2:1");

    failInsertsWhere(path, "tbl_device_groups", "device_group_name", "'bad'");
    TySpDeviceGroupInfo c(new DEVICE_GROUP_INFO), d(new DEVICE_GROUP_INFO);
    d->device_group_name = "bad";
    // The first group is valid and comes before the bad one, so the unchanged count of 2 shows
    // that it was rolled back.
    EXPECT_FALSE(db->insertDeviceGroups({c, d}));
    EXPECT_EQ(sql("SELECT count(*) FROM tbl_device_groups;"), "2");
    EXPECT_TRUE(db->deleteAllDeviceGroups());
    EXPECT_EQ(sql("SELECT count(*) FROM tbl_device_groups;"), "0");
}

} // namespace
