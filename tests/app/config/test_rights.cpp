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
