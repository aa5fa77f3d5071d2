// The logged-in user's rights as the hub answers them (the implied rights,
// the all-rights word, no login, a record that changes after the login)
// and the password check beside the login.
#include "hubfixture.h"

namespace {

TySpUserInfo makeUser(const QString &id, quint64 authority)
{
    TySpUserInfo u(new USER_STRUCT);
    u->id = id;
    u->password = id + QStringLiteral("-pw");
    u->authority = authority;
    return u;
}

TySpUserInfo cachedUser(const QGlobalConfig &hub, const QString &id)
{
    for (const TySpUserInfo &u : hub.getUserList())
        if (u->id == id)
            return u;
    return {};
}

// Every bit the rights word defines, in order.
const quint64 kEveryRight[] = {Rights::kLive,     Rights::kPtz,    Rights::kAudio,     Rights::kEmergencyRecording,
                               Rights::kSnapshot, Rights::kPlayback, Rights::kBackup,  Rights::kStatus,
                               Rights::kLog,      Rights::kLogBackup, Rights::kMap,    Rights::kEvent,
                               Rights::kDecoder};

// The rights of kEveryRight the logged-in user holds, as one word.
quint64 heldRights(const QGlobalConfig &hub)
{
    quint64 held = 0;
    for (quint64 right : kEveryRight)
        held |= hub.loginUserHolds(right) ? right : 0;
    return held;
}

} // namespace

class RightsTest : public HubTest {
protected:
    void SetUp() override
    {
        HubTest::SetUp();
        const struct {
            const char *id;
            quint64 authority;
        } users[] = {{"live", 0x1}, {"all", 8191}, {"given", 0x3ff}, {"above", 0x2000 | 0x10}, {"none", 0}};
        for (const auto &u : users)
            ASSERT_TRUE(db->insertUser(makeUser(u.id, u.authority)));
        loadAll();
    }
};

TEST_F(RightsTest, TheLoggedInUserHoldsItsBitsTheImpliedOnesAndEveryRightWithTheAllWord)
{
    const struct {
        const char *id;
        quint64 held;
    } cases[] = {
        // Maps, events and decoder displays come with every user.
        {"live", Rights::kLive | Rights::kImplied},
        {"none", Rights::kImplied},
        {"all", Rights::kAll},
        // Every given bit plus the implied ones makes the all-rights word.
        {"given", Rights::kAll},
        // A bit beyond the thirteen is no all-rights word.
        {"above", Rights::kSnapshot | Rights::kImplied},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        ASSERT_TRUE(hub.setLoginUser(c.id, false));
        EXPECT_EQ(heldRights(hub), c.held);
        // The record handed out carries the implied rights, as a look-up's does.
        ASSERT_TRUE(hub.loginUser());
        EXPECT_EQ(hub.loginUser()->authority, hub.getUserInfo(c.id)->authority);
    }
    // The all-rights word also holds any mask asked for.
    ASSERT_TRUE(hub.setLoginUser("all", false));
    EXPECT_TRUE(hub.loginUserHolds(0x4000));
    ASSERT_TRUE(hub.setLoginUser("live", false));
    EXPECT_FALSE(hub.loginUserHolds(0x4000));
}

TEST_F(RightsTest, WithoutALoggedInUserNoRightIsHeld)
{
    EXPECT_FALSE(hub.loginUser());
    EXPECT_EQ(heldRights(hub), 0u);
    ASSERT_TRUE(hub.setLoginUser("all", false));
    ASSERT_TRUE(hub.setLoginUser(QString(), false));
    EXPECT_FALSE(hub.loginUser());
    EXPECT_EQ(heldRights(hub), 0u);
    // An unknown ID logs out: the previous user's rights do not stay.
    ASSERT_TRUE(hub.setLoginUser("all", false));
    EXPECT_FALSE(hub.setLoginUser("nobody", false));
    EXPECT_EQ(heldRights(hub), 0u);
}

TEST_F(RightsTest, TheLoginFollowsItsUserRecordWhenItChanges)
{
    ASSERT_TRUE(hub.setLoginUser("live", false));
    ASSERT_FALSE(hub.loginUserHolds(Rights::kPtz));

    // Replaced through the hub.
    TySpUserInfo replaced(new USER_STRUCT(*cachedUser(hub, "live")));
    replaced->authority = Rights::kLive | Rights::kPtz;
    replaced->permission_level = 0;
    ASSERT_TRUE(hub.modifyUser(replaced, true));
    EXPECT_TRUE(hub.loginUserHolds(Rights::kPtz));
    EXPECT_EQ(hub.loginUser()->permission_level, 0);

    // Changed in place, as the setup's pages change the cached records.
    cachedUser(hub, "live")->authority = Rights::kLive;
    EXPECT_FALSE(hub.loginUserHolds(Rights::kPtz));

    // A replacement the database refuses changes nothing.
    TySpUserInfo refused(new USER_STRUCT(*cachedUser(hub, "live")));
    refused->authority = Rights::kAll;
    refused->user_key = QStringLiteral("{not cached}");
    EXPECT_FALSE(hub.modifyUser(refused, false));
    EXPECT_FALSE(hub.loginUserHolds(Rights::kPtz));

    // Removed: the login keeps its ID but no record and no right.
    ASSERT_TRUE(hub.deleteUser(cachedUser(hub, "live")->user_key, true));
    EXPECT_TRUE(hub.isLoggedIn());
    EXPECT_FALSE(hub.loginUser());
    EXPECT_EQ(heldRights(hub), 0u);

    // Added again under the same ID: the login has its record back.
    ASSERT_TRUE(hub.addUser(makeUser("live", Rights::kSnapshot), true));
    EXPECT_EQ(heldRights(hub), Rights::kSnapshot | Rights::kImplied);
}

TEST_F(RightsTest, ThePasswordCheckWantsTheUsersExactPassword)
{
    const struct {
        const char *id;
        const char *password;
        bool accepted;
    } cases[] = {{"live", "live-pw", true}, {"live", "LIVE-PW", false}, {"live", "live-p", false},
                 {"live", "", false},       {"all", "live-pw", false},  {"nobody", "nobody-pw", false},
                 {"", "", false}};
    for (const auto &c : cases)
        EXPECT_EQ(hub.checkPassword(QString::fromUtf8(c.id), QString::fromUtf8(c.password)), c.accepted)
            << c.id << " / " << c.password;
}

TEST(HubPasswords, ExactComparison)
{
    struct {
        const char *a;
        const char *b;
        bool equal;
    } const cases[] = {{"kvrtq", "kvrtq", true}, {"", "", true},         {"kvrtq", "KVRTQ", false},
                       {"kvrtq", "", false},      {"", "kvrtq", false},   {"kvrtq", "kvrtqq", false},
                       {"kvrt", "kvrtq", false}};
    for (const auto &c : cases)
        EXPECT_EQ(QGlobalConfig::passwordsMatch(QString::fromUtf8(c.a), QString::fromUtf8(c.b)), c.equal)
            << c.a << " / " << c.b;
    // A character past the shorter text is never read as equal to nothing.
    EXPECT_FALSE(QGlobalConfig::passwordsMatch(QStringLiteral("ab"), QString(QStringLiteral("ab")) + QChar(0)));
}

TEST_F(RightsTest, TheAuthorisationStepWantsTheRightAndTheTargetTogether)
{
    // A recorder and its channel, a camera, a group and a favourite; the
    // user "scoped" holds Live and is allowed the recorder, the group and
    // the favourite only.
    TySpDeviceInfo recorder(new DEVICE_INFO);
    recorder->SetDeviceType(4);
    ASSERT_TRUE(hub.addDevice(recorder, false, false));
    TySpDeviceInfo channel(new DEVICE_INFO);
    channel->SetDeviceType(5);
    channel->SetParentUuid(recorder->GetUuid());
    ASSERT_TRUE(hub.addDevice(channel, false, false));
    TySpDeviceInfo camera(new DEVICE_INFO);
    camera->SetDeviceType(2);
    ASSERT_TRUE(hub.addDevice(camera, false, false));
    TySpDeviceGroupInfo group(new DEVICE_GROUP_INFO), otherGroup(new DEVICE_GROUP_INFO);
    group->group_key = QStringLiteral("{g}");
    otherGroup->group_key = QStringLiteral("{h}");
    ASSERT_TRUE(hub.addDeviceGroup(group, false));
    ASSERT_TRUE(hub.addDeviceGroup(otherGroup, false));
    TySpFavoriteInfo favorite(new FAVORITE_STRUCT), otherFavorite(new FAVORITE_STRUCT);
    favorite->favorite_key = QStringLiteral("{f}");
    otherFavorite->favorite_key = QStringLiteral("{o}");
    ASSERT_TRUE(hub.addFavorite(favorite, false));
    ASSERT_TRUE(hub.addFavorite(otherFavorite, false));
    TySpUserInfo scoped = makeUser("scoped", Rights::kLive);
    scoped->allowed_devices.insert(recorder->GetUuid(), recorder);
    scoped->allowed_device_groups.insert(group->group_key, group);
    scoped->allowed_favorites.insert(favorite->favorite_key, favorite);
    ASSERT_TRUE(hub.addUser(scoped, false));
    TySpUserInfo everything = makeUser("everything", Rights::kAll);
    everything->all_access = 1;
    ASSERT_TRUE(hub.addUser(everything, false));

    using T = Rights::Target;
    const struct {
        const char *what;
        const char *user;
        quint64 right;
        T target;
        bool allowed;
    } cases[] = {
        {"the right, nothing else asked", "scoped", Rights::kLive, T{}, true},
        {"a right not held", "scoped", Rights::kPlayback, T{}, false},
        {"an implied right", "scoped", Rights::kMap, T{}, true},
        {"only the list: an allowed recorder", "scoped", Rights::kNone, T::device(recorder->GetUuid()), true},
        {"its channel, allowed with it", "scoped", Rights::kLive, T::device(channel->GetUuid()), true},
        {"a camera not on the list", "scoped", Rights::kLive, T::device(camera->GetUuid()), false},
        {"an allowed recorder, a right not held", "scoped", Rights::kPtz, T::device(recorder->GetUuid()), false},
        {"an allowed group", "scoped", Rights::kLive, T::deviceGroup(group->group_key), true},
        {"another group", "scoped", Rights::kLive, T::deviceGroup(otherGroup->group_key), false},
        {"an allowed favourite", "scoped", Rights::kNone, T::favorite(favorite->favorite_key), true},
        {"another favourite", "scoped", Rights::kNone, T::favorite(otherFavorite->favorite_key), false},
        {"every camera with every right", "everything", Rights::kBackup, T::device(camera->GetUuid()), true},
        {"an unknown device, even with every right", "everything", Rights::kLive, T::device("{gone}"), false},
        {"an empty device key", "everything", Rights::kLive, T::device(QString()), false},
        {"an unknown group", "everything", Rights::kLive, T::deviceGroup("{gone}"), false},
        {"an unknown favourite", "everything", Rights::kNone, T::favorite("{gone}"), false},
        {"an unknown user", "nobody", Rights::kNone, T{}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(hub.isActionAllowed(c.user, c.right, c.target), c.allowed);
        // The logged-in user's form answers the same, and nothing once he has left.
        ASSERT_EQ(hub.setLoginUser(c.user, false), QString(c.user) != "nobody");
        EXPECT_EQ(hub.loginUserMay(c.right, c.target), c.allowed);
        ASSERT_TRUE(hub.setLoginUser(QString(), false));
        EXPECT_FALSE(hub.loginUserMay(c.right, c.target));
    }
    // A device by record: a null one is nothing the user may use.
    ASSERT_TRUE(hub.setLoginUser("everything", false));
    EXPECT_TRUE(hub.loginUserMay(Rights::kLive, camera));
    EXPECT_FALSE(hub.loginUserMay(Rights::kLive, TySpDeviceInfo()));
    // Taken off the list after the login: the next action is refused.
    ASSERT_TRUE(hub.setLoginUser("scoped", false));
    ASSERT_TRUE(hub.loginUserMay(Rights::kLive, channel));
    cachedUser(hub, "scoped")->allowed_devices.clear();
    EXPECT_FALSE(hub.loginUserMay(Rights::kLive, channel));
}
