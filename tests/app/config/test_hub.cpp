// The configuration hub over a real configuration database: loading and
// linking, list orders, changes the database refuses, login and rights.
#include "hubfixture.h"

#include <QSignalSpy>
#include <QVector>

#include <functional>

namespace {

// Differs from the helper of the same name in test_favorites.cpp: the fifth argument is the list
// of device groups, not of favourites, and a password is set. Both sit in unnamed namespaces and
// do not clash.
TySpUserInfo makeUser(const QString &id, int level, quint64 authority, const QString &devices = {},
                      const QString &groups = {})
{
    TySpUserInfo u(new USER_STRUCT);
    u->id = id;
    u->password = id + QStringLiteral("-pw");
    u->permission_level = level;
    u->authority = authority;
    u->allow_device = devices;
    u->allow_device_group = groups;
    return u;
}

// The device list is passed on as raw text, so tests can put in repeats and parts that are not
// numbers. Parent 0 means a group at the top.
TySpDeviceGroupInfo makeGroup(const QString &name, const QString &devices, qint64 parent = 0)
{
    TySpDeviceGroupInfo g(new DEVICE_GROUP_INFO);
    g->device_group_name = name;
    g->device_list = devices;
    g->parent_device_group_index = parent;
    return g;
}

TySpUserGroupInfo makeUserGroup(const QString &name, int parent)
{
    TySpUserGroupInfo g(new USERGROUP_STRUCT);
    g->user_group_name = name;
    g->parent_user_group_index = parent;
    return g;
}

// The presence of a value is decided by the key, so a key with an empty value is still entered.
// The intrusion case of the matching test needs that.
TySpEventPolicy makePolicy(int code, const QString &devices, const QString &key = {},
                           const QString &value = {})
{
    TySpEventPolicy p(new EVENTPOLICY_STRUCT);
    p->eventin_type = code;
    p->eventin_device_list = devices;
    if (!key.isEmpty())
        p->eventin_map.insert(key, value);
    // The text is made from the finished map, so the stored form and the map in memory agree.
    p->eventin_values = Database::encodeValueMap(p->eventin_map);
    return p;
}

// Turns a list of records into their indexes, keeping order and repeats, so list orders can be
// compared with plain numbers.
template <typename List, typename F>
QList<qint64> indexes(const List &list, F index)
{
    QList<qint64> out;
    for (const auto &r : list)
        out << index(r);
    return out;
}

} // namespace

// Recorder 1 with channels 2 and 3, camera 4, channel 5 whose recorder is gone.
class LoadedHubTest : public HubTest {
protected:
    // Fills the database but does not load it. Tests can add rows of their own first and then call
    // loadAll(), which reads what is there at that moment.
    void SetUp() override
    {
        HubTest::SetUp();
        insertDevices({makeDevice(1, NVR), makeDevice(2, CHILD_CAMERA, 1),
                       makeDevice(3, CHILD_CAMERA, 1), makeDevice(4, ZELKOR_CAMERA),
                       makeDevice(5, CHILD_CAMERA, 99)});
        // admin is user 1 with level 0: the full-rights user.
        ASSERT_TRUE(db->insertUser(makeUser("admin", 0, 8191)));
        // "rec" has the recorder and the first group, "chan" a single channel plus index 77, which
        // belongs to no device.
        ASSERT_TRUE(db->insertUser(makeUser("rec", 1, 1, "1", "1")));
        ASSERT_TRUE(db->insertUser(makeUser("chan", 1, 4, "3,77")));
        // The parts resolve to camera 4, channel 2, nothing for "x", nothing for the empty part,
        // channel 2 again and camera 4 again. Loading has to make three members of this.
        ASSERT_TRUE(db->insertDeviceGroup(makeGroup("site", "4,2,x,,2,4")));
        // The parent is given by index, so the site group must be inserted first to become group
        // 1.
        ASSERT_TRUE(db->insertDeviceGroup(makeGroup("floor", "3", 1)));
    }
};

// The database links records by index; after loading, they must be linked by identifier and
// pointer, in both directions.
TEST_F(LoadedHubTest, LoadingLinksChannelsGroupsAndAllowLists)
{
    loadAll();
    const TySpDeviceInfo recorder = hub.getDeviceInfoByIndex(1);
    const TySpDeviceInfo ch2 = hub.getDeviceInfoByIndex(2);
    const TySpDeviceInfo camera = hub.getDeviceInfoByIndex(4);
    const TySpDeviceInfo orphan = hub.getDeviceInfoByIndex(5);
    ASSERT_TRUE(recorder && ch2 && camera && orphan);
    EXPECT_EQ(ch2->GetParentUuid(), recorder->GetUuid());
    EXPECT_EQ(recorder->GetChildCount(), 2);
    // Recorder 99 does not exist. Channel 5 is kept all the same, without a parent and with -1 as
    // its manage ID.
    EXPECT_TRUE(orphan->GetParentUuid().isEmpty());
    EXPECT_EQ(orphan->GetManageID(), -1);
    EXPECT_EQ(hub.getDeviceInfo(recorder->GetUuid()), recorder);
    // An empty identifier gives a null pointer, not some record that happens to have none.
    EXPECT_FALSE(hub.getDeviceInfo(QString()));

    // The camera listed twice is a member twice, the channel once; unknown
    // parts are skipped.
    const TySpDeviceGroupInfo site = hub.getDeviceGroupInfoByIndex(1);
    const TySpDeviceGroupInfo floor = hub.getDeviceGroupInfoByIndex(2);
    ASSERT_TRUE(site && floor);
    EXPECT_EQ(site->devices, (QList<TySpDeviceInfo>{camera, ch2, camera}));
    EXPECT_EQ(floor->parent_group_key, site->group_key);
    EXPECT_EQ(site->child_groups, QList<TySpDeviceGroupInfo>{floor});
    // The link back from the camera names the group once, although the group lists the camera
    // twice.
    EXPECT_EQ(camera->GetGroupList(), QList<TySpDeviceGroupInfo>{site});
    EXPECT_EQ(hub.getParentGroupIndexes(2), QList<qint64>{1});

    const TySpUserInfo admin = hub.getUserInfo("admin");
    ASSERT_TRUE(admin);
    // Full rights are flags, not filled lists: this user was stored with empty lists.
    EXPECT_TRUE(admin->all_devices && admin->all_device_groups && admin->all_favorites);
    const TySpUserInfo chan = hub.getUserInfo("chan");
    ASSERT_TRUE(chan);
    // The allowed devices are keyed by identifier. Index 77 leaves no entry behind, and having a
    // list at all keeps all_devices off.
    EXPECT_EQ(chan->allowed_devices.keys(), QStringList{hub.getDeviceInfoByIndex(3)->GetUuid()});
    EXPECT_FALSE(chan->all_devices);
    // The group list "1" becomes the key of the site group. Its child group is not entered here.
    EXPECT_EQ(hub.getUserInfo("rec")->allowed_device_groups.keys(), QStringList{site->group_key});
}

TEST_F(LoadedHubTest, ListsComeInTheirOrders)
{
    // Becomes group 3, a second one without a parent, so that the order by level can be told from
    // the order by index.
    ASSERT_TRUE(db->insertDeviceGroup(makeGroup("top", "")));
    ASSERT_TRUE(db->insertUserGroup(makeUserGroup("a", 0)));
    ASSERT_TRUE(db->insertUserGroup(makeUserGroup("b", 1)));
    ASSERT_TRUE(db->insertUserGroup(makeUserGroup("c", 0)));
    // Loading has to come after the extra rows and before the unsaved devices, which exist in the
    // cache alone.
    loadAll();
    // Records not stored yet carry 0 or negative temporary indexes.
    for (qint64 index : {0, -3, -1})
        ASSERT_TRUE(hub.addDevice(makeDevice(index, ZELKOR_CAMERA), false, false));

    // True asks for the list without the rights check, yet without a logged-in user even that is
    // empty.
    EXPECT_TRUE(hub.getDeviceList(true).isEmpty()) << "nobody logged in";
    ASSERT_TRUE(hub.setLoginUser("admin", false));
    const auto deviceIndex = [](const TySpDeviceInfo &d) { return d->GetDeviceIndex(); };
    // Stored devices rise from 1 to 5. The unsaved ones follow in falling order, 0, -1, -3, though
    // they were added as 0, -3, -1.
    EXPECT_EQ(indexes(hub.getDeviceList(true), deviceIndex),
              (QList<qint64>{1, 2, 3, 4, 5, 0, -1, -3}));
    // Groups 1 and 3 have no parent and come before group 2, which lies under 1. User groups below
    // follow the same pattern.
    EXPECT_EQ(indexes(hub.getDeviceGroupList(true),
                      [](const TySpDeviceGroupInfo &g) { return g->device_group_index; }),
              (QList<qint64>{1, 3, 2}));
    EXPECT_EQ(indexes(hub.getUserGroupList(),
                      [](const TySpUserGroupInfo &g) { return qint64(g->user_group_index); }),
              (QList<qint64>{1, 3, 2}));
    EXPECT_EQ(hub.getUserGroupInfo(1)->child_groups.size(), 1);

    // The rights check: a recorder allows its channels, a channel alone only itself.
    ASSERT_TRUE(hub.setLoginUser("rec", false));
    // The list of "rec" names device 1 alone; channels 2 and 3 come with their recorder, while
    // camera 4 and the unsaved devices stay out.
    EXPECT_EQ(indexes(hub.getDeviceList(false), deviceIndex), (QList<qint64>{1, 2, 3}));
    ASSERT_TRUE(hub.setLoginUser("chan", false));
    EXPECT_EQ(indexes(hub.getDeviceList(false), deviceIndex), QList<qint64>{3});
    EXPECT_TRUE(hub.getDeviceGroupList(false).isEmpty());
}

TEST_F(LoadedHubTest, AccessChecks)
{
    loadAll();
    const QString recorder = hub.getDeviceInfoByIndex(1)->GetUuid();
    const QString ch3 = hub.getDeviceInfoByIndex(3)->GetUuid();
    const QString camera = hub.getDeviceInfoByIndex(4)->GetUuid();
    const QString site = hub.getDeviceGroupInfoByIndex(1)->group_key;
    // An identifier the hub does not hold is still allowed to the admin, so full rights are
    // settled before any lookup. An unknown user gets nothing, and the right to channel 3 does not
    // open its recorder.
    struct Case {
        const char *user;
        QString device;
        bool allowed;
    } cases[] = {{"admin", camera, true},   {"admin", "{not cached}", true},
                 {"rec", recorder, true},   {"rec", ch3, true},
                 {"rec", camera, false},    {"chan", ch3, true},
                 {"chan", recorder, false}, {"nobody", camera, false}};
    for (const Case &c : cases)
        EXPECT_EQ(hub.isDeviceAllowed(c.user, c.device), c.allowed) << c.user << " " << c.device.toStdString();
    EXPECT_TRUE(hub.isDeviceGroupAllowed("rec", site));
    EXPECT_FALSE(hub.isDeviceGroupAllowed("chan", site));
    // Full rights cover groups in the same way, known or not.
    EXPECT_TRUE(hub.isDeviceGroupAllowed("admin", "{any}"));
}

// The right and the preference must both be on, and each device has a preference of its own.
TEST_F(LoadedHubTest, AudioAndMicrophoneFollowTheAudioBitAndThePreferences)
{
    // Bit 0x4 alone decides. The row "maps" has three other bits, and "many" has 8191 without it,
    // 8187, so neither a large number nor other rights may switch sound on.
    const struct {
        const char *id;
        quint64 authority;
        bool audio;
    } users[] = {{"live", 0x1, false},        {"audio", 0x4, true},
                 {"all", 8191, true},         {"maps", 0x400 | 0x800 | 0x1000, false},
                 {"many", 8191 & ~0x4u, false}};
    for (const auto &u : users)
        ASSERT_TRUE(db->insertUser(makeUser(u.id, 1, u.authority)));
    loadAll();
    for (const auto &u : users) {
        ASSERT_TRUE(hub.setLoginUser(u.id, false));
        // Goes through the four combinations of the two preferences, which shows that the audio
        // switch has no effect on the microphone and the reverse.
        for (bool audioOn : {true, false})
            for (bool micOn : {true, false}) {
                hub.m_preference.osd_enable_audio = audioOn;
                hub.m_preference.osd_enable_mic = micOn;
                EXPECT_EQ(hub.getAudioEnableState(), u.audio && audioOn) << u.id;
                EXPECT_EQ(hub.getMicEnableState(), u.audio && micOn) << u.id;
            }
    }
}

TEST_F(LoadedHubTest, ImpliedRightsGoToTheCopyNotToTheStoredUser)
{
    loadAll();
    const TySpUserInfo looked = hub.getUserInfo("rec");
    // The stored 1 grows by 0x400 + 0x800 + 0x1000 = 7168 to 7169. These implied rights exist in
    // the looked-up copy.
    EXPECT_EQ(looked->authority, 7169u);
    // The list hands out the cached record itself, still with authority 1. A change meant for the
    // database starts from this one; saving the looked-up copy would store 7169.
    TySpUserInfo cached;
    for (const TySpUserInfo &u : hub.getUserList())
        if (u->id == "rec")
            cached = u;
    ASSERT_TRUE(cached);
    EXPECT_EQ(cached->authority, 1u);
    cached->user_name = QStringLiteral("renamed");
    ASSERT_TRUE(hub.modifyUser(cached, true));
    // The new name arrived and the authority is still the stored one.
    EXPECT_EQ(sql("SELECT authority, user_name FROM tbl_users WHERE id = 'rec';"), "1|renamed");
}

// The database is asked first, and the cache changes after it agrees. Triggers that abort stand in
// for a refusing database.
TEST_F(LoadedHubTest, ChangesTheDatabaseRefusesLeaveTheCacheAlone)
{
    loadAll();
    const QList<TySpUserInfo> before = hub.getUserList();
    // Set up after loading, as the fixture's own rows had to be inserted. This trigger stops the
    // ID 'bad' alone; the other two refuse each update of a user and each deletion of a device
    // group.
    sql("CREATE TRIGGER no_bad BEFORE INSERT ON tbl_users WHEN NEW.id = 'bad' "
        "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    sql("CREATE TRIGGER no_update BEFORE UPDATE ON tbl_users BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    sql("CREATE TRIGGER no_delete BEFORE DELETE ON tbl_device_groups BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    // The spy listens to ChangeLogginStatus, so its count says nothing about other signals.
    QSignalSpy anySignal(&hub, &QGlobalConfig::ChangeLogginStatus);

    EXPECT_FALSE(hub.addUser(makeUser("bad", 1, 1), true));
    EXPECT_FALSE(hub.getUserInfo("bad"));
    // Refused by the hub itself: false keeps the database out of it, and the ID is already cached.
    EXPECT_FALSE(hub.addUser(makeUser("rec", 1, 1), false)) << "duplicate ID";

    // A copy with the same identity, so that the hub takes it for a change of an existing user.
    // Editing the cached record directly would alter the cache before the database is asked.
    TySpUserInfo replacement(new USER_STRUCT(*before.at(1)));
    replacement->user_name = QStringLiteral("changed");
    EXPECT_FALSE(hub.modifyUser(replacement, true));
    // The lists hold shared pointers, so equality means the same records in the same order. A
    // replacement that had slipped in would show even with equal contents.
    EXPECT_EQ(hub.getUserList(), before);

    const TySpDeviceGroupInfo site = hub.getDeviceGroupInfoByIndex(1);
    EXPECT_FALSE(hub.deleteDeviceGroup(site, true));
    EXPECT_EQ(hub.getDeviceGroupInfo(site->group_key), site);
    // Without the database the trigger is not reached and the group leaves the cache alone.
    EXPECT_TRUE(hub.deleteDeviceGroup(site, false));
    EXPECT_FALSE(hub.getDeviceGroupInfo(site->group_key));
    EXPECT_EQ(anySignal.count(), 0);
    EXPECT_TRUE(services.calls.isEmpty()) << services.calls.join(' ').toStdString();
}

// Works without loadAll(): a text can be set and read back before the configuration has been
// loaded.
TEST_F(LoadedHubTest, InformationsAreSavedBeforeTheyAreCached)
{
    ASSERT_TRUE(hub.setInformation("RESTORE_FAVORITE", "<VKFavorite/>"));
    EXPECT_EQ(hub.getInformation("RESTORE_FAVORITE"), "<VKFavorite/>");
    // A second hub over the same database has an empty cache of its own, so what it finds must
    // have been stored.
    QGlobalConfig again;
    again.setConfigDatabase(db.get());
    again.loadInformations();
    EXPECT_EQ(again.getInformation("RESTORE_FAVORITE"), "<VKFavorite/>");
    // A missing name reads as an empty text, not as an error.
    EXPECT_TRUE(again.getInformation("absent").isEmpty());

    // Both triggers are needed, since saving may be done as an update or as an insert; whichever
    // is used has to fail here.
    sql("CREATE TRIGGER no_info BEFORE UPDATE ON tbl_informations BEGIN SELECT RAISE(ABORT, 'x'); END;");
    sql("CREATE TRIGGER no_info_insert BEFORE INSERT ON tbl_informations BEGIN SELECT RAISE(ABORT, 'x'); END;");
    EXPECT_FALSE(hub.setInformation("RESTORE_FAVORITE", "changed"));
    // The old text remains, so the cache still agrees with the database after the refusal.
    EXPECT_EQ(hub.getInformation("RESTORE_FAVORITE"), "<VKFavorite/>");
}

TEST_F(LoadedHubTest, AddedGroupResolvesMembersAndParent)
{
    loadAll();
    const TySpDeviceGroupInfo group = makeGroup("new", "2,2,4,4", 1);
    ASSERT_TRUE(hub.addDeviceGroup(group, true));
    EXPECT_EQ(group->device_group_index, 3);
    // "2,2,4,4" gives channel 2 once and camera 4 twice, three members. A group added at run time
    // follows the same rule as a loaded one.
    EXPECT_EQ(group->devices.size(), 3);
    EXPECT_EQ(group->parent_group_key, hub.getDeviceGroupInfoByIndex(1)->group_key);
    // The text is stored as given. Skipped repeats are left in it, so its parts need not match the
    // number of members.
    EXPECT_EQ(sql("SELECT device_list FROM tbl_device_groups WHERE device_group_index = 3;"),
              "2,2,4,4");
}

// A group holds its devices and each device holds its groups, both by shared pointer. Unless
// deletion cuts the links on the device side, this ring keeps the group in memory.
TEST_F(LoadedHubTest, ADeletedGroupLeavesItsMembersAndIsFreed)
{
    loadAll();
    // Channel 3 is a member of this group as well as of the new one, which tests that just the
    // deleted group is taken from its list.
    const TySpDeviceGroupInfo floor = hub.getDeviceGroupInfoByIndex(2);
    ASSERT_TRUE(floor);
    TySpDeviceGroupInfo group = makeGroup("new", "3,4");
    ASSERT_TRUE(hub.addDeviceGroup(group, true));
    // A list of its own, independent of what deletion does to the group. It also keeps the devices
    // alive to the end of the test.
    const QList<TySpDeviceInfo> members = group->devices;
    ASSERT_EQ(members.size(), 2);
    // A weak pointer sees when the group is freed without keeping it alive itself.
    const QWeakPointer<DEVICE_GROUP_INFO> watched = group;

    ASSERT_TRUE(hub.deleteDeviceGroup(group, true));
    for (const TySpDeviceInfo &device : members)
        EXPECT_FALSE(device->GetGroupList().contains(group)) << device->GetUuid().toStdString();
    EXPECT_EQ(hub.getDeviceInfoByIndex(3)->GetGroupList(), QList<TySpDeviceGroupInfo>{floor})
        << "other groups stay linked";
    // Takes the devices out of the hub, while the list above still holds them. A link to the group
    // left in one of them would therefore be noticed by the last check.
    for (const TySpDeviceInfo &device : members)
        ASSERT_TRUE(hub.deleteDevice(device, false));
    // Drops the test's own pointer, after which nothing may hold the group.
    group.reset();
    EXPECT_TRUE(watched.isNull()) << "the members must not keep the deleted group alive";
}

// Follows one hub through a refused login, a login with sessions, a change of user and a reload.
TEST_F(LoadedHubTest, LoginSessionsAndReload)
{
    loadAll();
    services.refuse << hub.getDeviceInfoByIndex(1)->GetUuid();
    EXPECT_FALSE(hub.setLoginUser("nobody", false)) << "unknown ID refused";
    EXPECT_FALSE(hub.isLoggedIn());
    EXPECT_FALSE(hub.getAudioEnableState()) << "no user, no audio right";

    ASSERT_TRUE(hub.setLoginUser("rec", true));
    // The recorder gets no session; the pass goes on and still connects.
    QStringList expected{"login:1", "startExport"};
    const QString rec = hub.getDeviceInfoByIndex(1)->GetUuid();
    // The recorder gets a status call and then an attempt at a session; its channels get a status
    // call alone. Camera 4 and channel 5 do not appear because "rec" may not see them.
    expected << "status:" + rec << "create:" + rec;
    for (int i : {2, 3})
        expected << "status:" + hub.getDeviceInfoByIndex(i)->GetUuid();
    expected << "connect";
    EXPECT_EQ(services.calls, expected);
    EXPECT_FALSE(hub.getAudioEnableState()) << "authority 1 lacks the audio bit";
    EXPECT_FALSE(hub.getMicEnableState());

    // A second login replaces the first without a logout between. Authority 4 is the audio bit, so
    // sound becomes available at once.
    ASSERT_TRUE(hub.setLoginUser("chan", false));
    EXPECT_TRUE(hub.getAudioEnableState());
    hub.m_preference.osd_enable_audio = false;
    EXPECT_FALSE(hub.getAudioEnableState());
    EXPECT_TRUE(hub.getMicEnableState());

    // One list for three signals keeps the order in which they arrive, which separate spies would
    // not show.
    QStringList order;
    QObject::connect(&hub, &QGlobalConfig::ChangeLogginStatus, [&](bool on) { order << QStringLiteral("login%1").arg(on); });
    QObject::connect(&hub, &QGlobalConfig::signalChangeUserConfig, [&](int f) { order << QStringLiteral("user%1").arg(f); });
    QObject::connect(&hub, &QGlobalConfig::SignalMapTreeUpdate, [&] { order << QStringLiteral("tree"); });
    hub.reloadConfig(2);
    // The logout is announced first, then the change with the number passed to reloadConfig(),
    // then the map tree. Afterwards nobody is logged in, so a reload always needs a new login.
    EXPECT_EQ(order, (QStringList{"login0", "user2", "tree"}));
    EXPECT_FALSE(hub.isLoggedIn());
}

// The numbers behind the rows are the indexes the database gives in order of insertion. The cases
// refer to them, so a new policy belongs at the end.
TEST_F(LoadedHubTest, EventPolicyMatching)
{
    ASSERT_TRUE(db->insertEventPolicy(makePolicy(3, "4", "TRIGGER", "1")));     // 1
    ASSERT_TRUE(db->insertEventPolicy(makePolicy(3, "4", "TRIGGER", "2")));     // 2
    ASSERT_TRUE(db->insertEventPolicy(makePolicy(8, "4,4", "VALINE", "0")));    // 3
    ASSERT_TRUE(db->insertEventPolicy(makePolicy(8, "4", "VALINE", "5")));      // 4
    ASSERT_TRUE(db->insertEventPolicy(makePolicy(8, "4", "VALINE", "4")));      // 5
    ASSERT_TRUE(db->insertEventPolicy(makePolicy(1, "2")));                     // 6
    ASSERT_TRUE(db->insertEventPolicy(makePolicy(3, "2", "TRIGGER", "x")));     // 7
    ASSERT_TRUE(db->insertEventPolicy(makePolicy(9, "2", "VAFIELD", "3")));     // 8
    ASSERT_TRUE(db->insertEventPolicy(makePolicy(12, "2", "VAINTRUSION", "")));  // 9
    ASSERT_TRUE(db->insertEventPolicy(makePolicy(12, "1", "VAINTRUSION", "2"))); // 10
    loadAll();
    const TySpDeviceInfo camera = hub.getDeviceInfoByIndex(4);
    const TySpDeviceInfo ch2 = hub.getDeviceInfoByIndex(2);
    const TySpDeviceInfo recorder = hub.getDeviceInfoByIndex(1);
    // Policies are matched for the logged-in user. Without one, policy 1 is not found either,
    // though it fits.
    EXPECT_TRUE(hub.findEventPolicies(camera, 3, 2).isEmpty()) << "nobody logged in";
    ASSERT_TRUE(hub.setLoginUser("admin", false));

    const auto policyIndexes = [&](const TySpDeviceInfo &d, int code, int value) {
        QList<qint64> out = indexes(hub.findEventPolicies(d, code, value),
                                    [](const TySpEventPolicy &p) { return qint64(p->event_policy_index); });
        // Sorting makes the comparison independent of the order found. Repeats are not removed, so
        // a policy returned twice would fail.
        std::sort(out.begin(), out.end());
        return out;
    };
    // For code 3 the stored trigger plus one must equal the value: 1 + 1 = 2 finds policy 1, while
    // "x" counts as 0 and matches 1. For codes 8 and 12 a stored 0 accepts any value, otherwise
    // the numbers must be equal, as they must for code 9. Code 1 has no value to compare.
    const struct {
        const char *what;
        TySpDeviceInfo device;
        int code, value;
        QList<qint64> policies;
    } cases[] = {
        {"trigger value plus one", camera, 3, 2, {1}},
        {"trigger of another input", camera, 3, 1, {}},
        {"line 0 any value, listed twice, returned once", camera, 8, 5, {3, 4}},
        {"line of another value", camera, 8, 7, {3}},
        {"other codes always apply", ch2, 1, 0, {6}},
        {"a non-numeric trigger reads 0", ch2, 3, 1, {7}},
        {"field by value", ch2, 9, 3, {8}},
        {"field of another value", ch2, 9, 4, {}},
        {"an empty intrusion value reads 0", ch2, 12, 77, {9}},
        {"device not among the policy's", recorder, 12, 3, {}},
        {"the recorder's own policy", recorder, 12, 2, {10}},
        {"code differs", camera, 1, 0, {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(policyIndexes(c.device, c.code, c.value), c.policies) << c.what;

    // Policies not stored yet come after the stored ones.
    ASSERT_TRUE(hub.addEventPolicy(makePolicy(1, ""), false));
    // Two unsaved policies share index 0 and both are kept, so the index does not identify a
    // policy before it is stored.
    ASSERT_TRUE(hub.addEventPolicy(makePolicy(1, ""), false));
    EXPECT_EQ(indexes(hub.getEventPolicyList(),
                      [](const TySpEventPolicy &p) { return qint64(p->event_policy_index); }),
              (QList<qint64>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0, 0}));
    const QList<TySpEventPolicy> copies = hub.getEventPolicyListCopy();
    ASSERT_EQ(copies.size(), 12);
    // The copies are new records with equal contents. Changing one leaves the cached policy as it
    // is.
    EXPECT_NE(copies.first(), hub.getEventPolicyList().first());
    EXPECT_TRUE(QGlobalConfig::isEqualEventPolicy(copies.first(), hub.getEventPolicyList().first()));
}

// A schedule maps a day number to a list of hour flags. Two weeks are equal when the same hours
// are on, however the lists are written.
TEST_F(HubTest, EventPolicySchedulesCompareHourByHour)
{
    // Starts from the default week and applies one edit, so each case differs from it in just the
    // named point.
    const auto week = [](const std::function<void(EventSchedule &)> &edit) {
        EventSchedule s = Database::defaultSchedule();
        edit(s);
        return s;
    };
    const EventSchedule full = Database::defaultSchedule();
    const EventSchedule mondayShort = week([](EventSchedule &s) { s[1] = QList<int>{1, 1}; });
    // The same day as above, written out: hours 0 and 1 on, the other 22 present as 0.
    const EventSchedule mondayPadded = week([](EventSchedule &s) {
        s[1] = QVector<int>(24, 0).toList();
        s[1][0] = s[1][1] = 1;
    });
    // The default week has its hours on, so clearing a single one must count as a difference.
    // Removing day 6 equals a day of 24 zeros but not the full week, and an entry for day 0 is
    // ignored.
    const struct {
        const char *what;
        EventSchedule a, b;
        bool same;
    } cases[] = {
        {"equal weeks", full, full, true},
        {"one hour differs", full, week([](EventSchedule &s) { s[3][7] = 0; }), false},
        {"any non-zero flag is on", full, week([](EventSchedule &s) { s[2][5] = 7; }), true},
        {"a short day reads its missing hours off", mondayShort, mondayPadded, true},
        {"a missing day reads off", week([](EventSchedule &s) { s.remove(6); }),
         week([](EventSchedule &s) { s[6] = QVector<int>(24, 0).toList(); }), true},
        {"a missing day is not an active one", week([](EventSchedule &s) { s.remove(6); }), full, false},
        {"days outside 1 to 7 do not count", full, week([](EventSchedule &s) { s[0] = {0}; }), true},
    };
    for (const auto &c : cases) {
        // Two fresh policies with nothing set but the schedule, so no other field can decide the
        // result.
        TySpEventPolicy a(new EVENTPOLICY_STRUCT), b(new EVENTPOLICY_STRUCT);
        a->schedule = c.a;
        b->schedule = c.b;
        EXPECT_EQ(QGlobalConfig::isEqualEventPolicy(a, b), c.same) << c.what;
    }
}

// The lookup by unique key follows the records as they are now: a key
// written after an earlier lookup, a record copied over another, one
// removed; of two records with one key the first by identifier wins.
TEST_F(HubTest, DevicesAreFoundByTheirCurrentUniqueKey)
{
    // The identifier is the first argument and the variables do not follow it: a holds {b} and b
    // holds {c}. That leaves {a} free for a later record that sorts before both.
    const auto device = [&](const char *uuid, const char *key) {
        TySpDeviceInfo d(new DEVICE_INFO);
        d->SetUuid(QString::fromLatin1(uuid));
        d->SetUniqueKey(QString::fromLatin1(key));
        // Not an assertion that stops the test, because those return without a value and cannot be
        // used in a lambda that returns one.
        EXPECT_TRUE(hub.addDevice(d, false, false));
        return d;
    };
    const TySpDeviceInfo a = device("{b}", "{key-a}");
    const TySpDeviceInfo b = device("{c}", "{key-b}");
    EXPECT_EQ(hub.getDeviceInfoByUniqueKey("{key-a}"), a);
    EXPECT_EQ(hub.getDeviceInfoByUniqueKey("{key-b}"), b);
    EXPECT_FALSE(hub.getDeviceInfoByUniqueKey("{key-c}"));
    EXPECT_FALSE(hub.getDeviceInfoByUniqueKey(""));

    // The key is changed on the shared record, without a call to the hub. A table built at the
    // first lookup would still lead from {key-b} to this record and know nothing of {key-c}.
    b->SetUniqueKey("{key-c}");
    EXPECT_EQ(hub.getDeviceInfoByUniqueKey("{key-c}"), b);
    EXPECT_FALSE(hub.getDeviceInfoByUniqueKey("{key-b}"));

    DEVICE_INFO other;
    other.SetUniqueKey("{key-d}");
    // Copying brings the other record's unique key along, so the old key must stop working here
    // too.
    a->CopyFrom(other);
    EXPECT_EQ(hub.getDeviceInfoByUniqueKey("{key-d}"), a);
    EXPECT_FALSE(hub.getDeviceInfoByUniqueKey("{key-a}"));

    const TySpDeviceInfo first = device("{a}", "{key-c}");
    // {a} sorts before {c}, so this record wins although it was added last.
    EXPECT_EQ(hub.getDeviceInfoByUniqueKey("{key-c}"), first);
    EXPECT_TRUE(hub.deleteDevice(first, false));
    // Removing the winner uncovers the other record with the same key; it was hidden, not lost.
    EXPECT_EQ(hub.getDeviceInfoByUniqueKey("{key-c}"), b);
}

// A layout has a row index and a view layout code, and the catalogue goes by the code.
TEST_F(HubTest, StoredLayoutsKeepTheirViewLayoutCode)
{
    // Stored as 5 and then 3, so row 1 has code 5 and row 2 code 3. Mixing up index and code, or
    // relying on the order of rows, gives a wrong result.
    for (int code : {5, 3}) {
        TySpLayoutInfo l(new LAYOUT_STRUCT);
        l->view_layout = code;
        l->layout_name = QStringLiteral("custom %1").arg(code);
        CLayoutItem item;
        item.Name = l->layout_name;
        item.ViewLayout = code;
        item.RowCount = item.ColCount = 2;
        item.NumberOfView = 1;
        item.views.insert(0, QRectF(0, 0, 2, 2));
        l->layout_xml = item.ToXml();
        ASSERT_TRUE(db->insertLayout(l));
    }
    hub.loadLayouts();
    // The codes come out in rising order, not in the order of the rows.
    EXPECT_EQ(hub.layoutCatalogue().GetIds(), (QList<int>{3, 5}));
    CLayoutItem five;
    ASSERT_TRUE(hub.layoutCatalogue().GetLayout(5, five));
    EXPECT_EQ(five.Name, "custom 5");
    EXPECT_EQ(hub.getLayoutList().size(), 2);
    EXPECT_EQ(hub.getLayoutInfoByIndex(2)->view_layout, 3);

    // Changes go to the catalogue under their code and to the activity log.
    TySpLayoutInfo added(new LAYOUT_STRUCT(*hub.getLayoutInfoByIndex(1)));
    // The record is a copy, so its key has to go or it would share that of layout 5. Adding fills
    // in a new one, which the lines below use.
    added->layout_key.clear();
    added->view_layout = 7;
    added->layout_name = QStringLiteral("added");
    ASSERT_TRUE(hub.addLayout(added));
    EXPECT_EQ(hub.layoutCatalogue().GetIds(), (QList<int>{3, 5, 7}));
    // Saving is given the key alone, yet the new name reaches the table: after adding, the hub
    // holds this very record. A record from a lookup, by contrast, is a copy.
    added->layout_name = QStringLiteral("renamed");
    ASSERT_TRUE(hub.saveLayout(added->layout_key));
    EXPECT_EQ(sql("SELECT layout_name FROM tbl_layouts WHERE view_layout = 7;"), "renamed");
    ASSERT_TRUE(hub.deleteLayout(added->layout_key));
    EXPECT_EQ(hub.layoutCatalogue().GetIds(), (QList<int>{3, 5}));
    EXPECT_EQ(sql("SELECT COUNT(*) FROM tbl_layouts;"), "2");
    // Adding and saving each leave one entry, the deletion none. The user field is empty because
    // nobody is logged in.
    EXPECT_EQ(loggedActivities(), "1||17|added\n1||18|renamed");
}

// Covers two rules of the layout cache: a load replaces what was there, and a looked-up record is
// separate from the cached one.
TEST_F(HubTest, AReloadForgetsLayoutsGoneFromTheDatabaseAndLookupsHandOutCopies)
{
    for (int code : {5, 3}) {
        TySpLayoutInfo l(new LAYOUT_STRUCT);
        l->view_layout = code;
        l->layout_name = QStringLiteral("custom %1").arg(code);
        ASSERT_TRUE(db->insertLayout(l));
    }
    hub.loadLayouts();
    ASSERT_EQ(hub.getLayoutList().size(), 2);
    // Deleted behind the hub's back: the next load must not keep it.
    sql("DELETE FROM tbl_layouts WHERE view_layout = 5;");
    // The second load runs on a filled cache. Merging the rows into it would leave the deleted
    // layout in the list.
    hub.loadLayouts();
    ASSERT_EQ(hub.getLayoutList().size(), 1);
    // The index of the deleted row now gives a null pointer, and the remaining layout keeps index
    // 2.
    EXPECT_EQ(hub.getLayoutInfoByIndex(1), nullptr);

    // An edit of a looked-up record stays the caller's until it is handed back.
    TySpLayoutInfo row = hub.getLayoutInfoByIndex(2);
    ASSERT_NE(row, nullptr);
    row->layout_name = QStringLiteral("edited");
    EXPECT_EQ(hub.getLayoutInfoByIndex(2)->layout_name, "custom 3");
    EXPECT_EQ(hub.getLayoutList().first()->layout_name, "custom 3");
    // Handing the record back changes both the cache and the table, as the next two checks show.
    ASSERT_TRUE(hub.modifyLayout(row));
    EXPECT_EQ(hub.getLayoutInfoByIndex(2)->layout_name, "edited");
    EXPECT_EQ(sql("SELECT layout_name FROM tbl_layouts WHERE view_layout = 3;"), "edited");
    // The hub took over the contents and not the record, so editing it afterwards has no effect.
    row->layout_name = QStringLiteral("later");
    EXPECT_EQ(hub.getLayoutInfoByIndex(2)->layout_name, "edited");
    // The record is found by its key: with an unknown one the change is refused, even though the
    // index is still valid.
    row->layout_key = QStringLiteral("{unknown}");
    EXPECT_FALSE(hub.modifyLayout(row));
}

TEST(HubTexts, IndexListTextsAndChangeFlags)
{
    const TySpDeviceInfo ch = makeDevice(7, CHILD_CAMERA, 1);
    const TySpDeviceInfo d3 = makeDevice(3, ZELKOR_CAMERA);
    const TySpDeviceInfo d12 = makeDevice(12, NVR);
    EXPECT_EQ(QGlobalConfig::deviceIndexListText({d3, d12}, false), "3,12");
    // Channel 7 is left out when channels are not asked for, but its place stays as an empty part,
    // hence the leading comma. Readers of such lists skip empty parts, as loading a group does.
    EXPECT_EQ(QGlobalConfig::deviceIndexListText({ch, d12}, false), ",12");
    EXPECT_EQ(QGlobalConfig::deviceIndexListText({ch, d12}, true), "7,12");
    EXPECT_EQ(QGlobalConfig::deviceIndexListText({}, true), "");

    QGlobalConfig hub;
    hub.update(1 | 4 | 32);
    // 1 + 4 + 32 is 37, of which 5 is kept: 32 does not enter the flags.
    EXPECT_EQ(hub.changeFlags(), 5);
    hub.update(16);
    // 16 is not kept either, and an update adds to the flags without clearing earlier ones.
    EXPECT_EQ(hub.changeFlags(), 5);
    hub.update(0x10000);
    // 0x10000 empties the flags and does not become one itself.
    EXPECT_EQ(hub.changeFlags(), 0);
}
