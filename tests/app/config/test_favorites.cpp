// Favourite documents: byte-exact round trips, the reading rules, the hub's
// favourites over the database, and applying a favourite to a main window.
#include "hubfixture.h"

#include <common/seedcipher.h>
#include <config/favoritemanager.h>

#include <QSet>

namespace {

// The channel entry names its device by index and, when given, by unique key. The key decides
// then: the applying test passes index 4 with the key {unknown}, and nothing is placed although
// device 4 exists.
FAVORITE_VIDEO video(qint64 ch, qint64 index, const QString &unique = {})
{
    FAVORITE_VIDEO v;
    v.ch = ch;
    v.type = 1;
    v.deviceIndex = index;
    v.deviceUniqueID = unique;
    return v;
}

// Fields not passed keep the defaults of the struct, so a test sets just those it is about.
tagFavoriteTab tab(int kind, QList<FAVORITE_VIDEO> videos = {})
{
    tagFavoriteTab t;
    t.id = kind;
    t.videos = videos;
    return t;
}

// The richest session favourite, shared by the round trip and the hub tests. Most fields get a
// value of their own, so that a lost or swapped one shows up in a comparison. Callers change their
// own copy.
FAVORITE_STRUCT sessionFavorite()
{
    FAVORITE_STRUCT f;
    // The ampersand and the angle brackets must be escaped in the attribute and restored on
    // reading, or the name would break the XML.
    f.favorite_name = QStringLiteral("Lobby & <gate>");
    f.login_id = QStringLiteral("rec");
    f.login_password = QStringLiteral("secret pw");
    // The hub tests rely on this flag: after loading, the default favourite key must be the key of
    // this record.
    f.is_default = true;
    f.type = QStringLiteral("All");
    FAVORITE_PANEL p;
    p.selectTabId = 0;
    p.geometry = QRect(10, 20, 300, 200);
    p.isMaximized = true;
    p.isOpenDevice = true;
    // One entry goes by device index alone, the other by unique key with index 0, so both ways of
    // naming a device pass through the XML.
    tagFavoriteTab live = tab(0, {video(0, 4), video(3, 0, QStringLiteral("{cam}"))});
    live.viewLayout = 10003;
    live.page = 2;
    live.eventSpotChannels = QStringLiteral("1,5");
    live.selectChannel = 3;
    live.dblClicked = true;
    FAVORITE_MAP m;
    m.index = 1;
    m.key = QStringLiteral("{map}");
    m.accessmode = 2;
    m.viewmode = 1;
    m.floating = true;
    // The negative left edge stands for a window partly beyond the left or top screen border, so
    // the sign must survive the round trip.
    m.rect = QRect(-5, 7, 640, 480);
    live.maps << m;
    // Tab 4 needs right 0x20. A user with right 0x1 alone therefore keeps the live tab of this
    // panel and loses this one.
    p.tabs << live << tab(4);
    f.panels << p;
    FAVORITE_PANEL second;
    second.index = 1;
    // The second panel holds a single tab, of kind 8, which neither 0x1 nor 0x20 allows. The
    // applying test uses this to get a panel with nothing left to show.
    second.tabs << tab(8);
    f.panels << second;
    return f;
}

class FavoriteXmlTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Writing and reading a login password needs these keys, so they are set before the test
        // body. They live outside the fixture, which is why TearDown resets them; googletest runs
        // it even when this assertion fails.
        ASSERT_TRUE(SetStoredPasswordKeys("0123456789abcdef", "fedcba9876543210"));
    }
    void TearDown() override { ResetStoredPasswordKeys(); }
    QGlobalConfig hub;
    // Declared after the hub it points to, so the hub is built first and destroyed last.
    QFavoriteManager manager{&hub};
};

// Checks the written text, the fields read from it, and finally the text written again from those
// fields.
TEST_F(FavoriteXmlTest, SessionFavoriteRoundTripsByteForByte)
{
    const QString text = manager.toSessionFavoriteXml(sessionFavorite());
    // A lone carriage return ends the XML declaration, while the following lines end in a newline
    // and are indented by one space. A writer that evens this out changes the bytes.
    EXPECT_TRUE(text.startsWith("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r<VKFavorite>\n <Favorite "));
    // The size is written, not the far corner: QRect(10, 20, 300, 200) has right 309 and bottom
    // 219, and those numbers must not appear here.
    EXPECT_TRUE(text.contains("Rect=\"10,20,300,200\"")) << "left, top, width, height";
    EXPECT_TRUE(text.contains("rect=\"-5,7,640,480\""));
    EXPECT_FALSE(text.contains("secret pw")) << "the login password is enciphered";

    const FAVORITE_STRUCT back = manager.fromFavoriteXml(text);
    EXPECT_EQ(back.favorite_name, "Lobby & <gate>");
    EXPECT_EQ(back.login_password, "secret pw");
    EXPECT_TRUE(back.is_default);
    // The sizes are asserted rather than expected, since at() on a list that is too short would
    // stop the whole program.
    ASSERT_EQ(back.panels.size(), 2);
    const FAVORITE_PANEL &p = back.panels.at(0);
    EXPECT_EQ(p.geometry, QRect(10, 20, 300, 200));
    // The map switch was never turned on in the favourite, so it shows that reading does not
    // switch on more than was written.
    EXPECT_TRUE(p.isMaximized && p.isOpenDevice && !p.isOpenMap);
    ASSERT_EQ(p.tabs.size(), 2);
    const tagFavoriteTab &t = p.tabs.at(0);
    EXPECT_EQ(t.viewLayout, 10003);
    EXPECT_EQ(t.page, 2);
    EXPECT_EQ(t.eventSpotChannels, "1,5");
    ASSERT_EQ(t.videos.size(), 2);
    EXPECT_EQ(t.videos.at(1).deviceUniqueID, "{cam}");
    ASSERT_EQ(t.maps.size(), 1);
    EXPECT_EQ(t.maps.at(0).rect, QRect(-5, 7, 640, 480));
    EXPECT_TRUE(t.maps.at(0).floating);
    // Covers fields without a check of their own, such as the selected channel or the map's access
    // mode: a written value lost on reading changes the text. It also needs enciphering to give
    // the same result for the same password and keys.
    EXPECT_EQ(manager.toSessionFavoriteXml(back), text);
}

// Each switch of a panel is written under its own name, in the file's order,
// and read back into its own field alone.
TEST_F(FavoriteXmlTest, PanelSwitchesKeepTheirNamesAndOrder)
{
    // Pointers to members let one loop set, write and read each switch. The order of the rows is
    // the expected order of the attributes, so a row may not be moved freely.
    const struct {
        const char *name;
        bool FAVORITE_PANEL::*on;
    } switches[] = {
        {"IsFullScreen", &FAVORITE_PANEL::isFullScreen},     {"IsMaximized", &FAVORITE_PANEL::isMaximized},
        {"IsMinimized", &FAVORITE_PANEL::isMinimized},       {"IsShowSideMenu", &FAVORITE_PANEL::isShowSideMenu},
        {"IsOpenDevice", &FAVORITE_PANEL::isOpenDevice},     {"IsOpenGroup", &FAVORITE_PANEL::isOpenGroup},
        {"IsOpenFavorite", &FAVORITE_PANEL::isOpenFavorite}, {"IsOpenEvent", &FAVORITE_PANEL::isOpenEvent},
        {"IsOpenMap", &FAVORITE_PANEL::isOpenMap},
    };
    for (const auto &only : switches) {
        FAVORITE_STRUCT f;
        f.type = QStringLiteral("All");
        FAVORITE_PANEL p;
        // Clears the switches first, so that the result does not depend on which of them the
        // struct turns on by default.
        for (const auto &s : switches)
            p.*s.on = false;
        p.*only.on = true;
        f.panels << p;
        const QString text = manager.toSessionFavoriteXml(f);
        // An unset QRect has width and height 0 and gives four zeros. The switches must follow the
        // rectangle directly, because the whole run is searched as one piece.
        QString expected = QStringLiteral("Rect=\"0,0,0,0\"");
        // With isMaximized as the one switched on, the run continues IsFullScreen="0"
        // IsMaximized="1" IsMinimized="0" and so on. A round trip alone would miss two names
        // swapped in both writer and reader; this text does not.
        for (const auto &s : switches)
            expected += QStringLiteral(" %1=\"%2\"").arg(QLatin1String(s.name)).arg(s.on == only.on ? 1 : 0);
        EXPECT_TRUE(text.contains(expected)) << only.name << "\n" << text.toStdString();

        const FAVORITE_STRUCT back = manager.fromFavoriteXml(text);
        ASSERT_EQ(back.panels.size(), 1);
        // The full cross check, every switch against the one turned on, finds a value read into a
        // neighbour's field as well as one not read at all.
        for (const auto &s : switches)
            EXPECT_EQ(back.panels.at(0).*s.on, s.on == only.on) << only.name << " read as " << s.name;
    }
}

// The type Live_Layout selects the other shape of the file: one layout with its views and assigned
// channels in place of panels.
TEST_F(FavoriteXmlTest, LayoutFavoriteRoundTripsByteForByte)
{
    FAVORITE_STRUCT f;
    f.type = QStringLiteral("Live_Layout");
    f.favorite_name = QStringLiteral("corridor");
    f.layout.name = QStringLiteral("two and a half");
    f.layout.numberOfView = 2;
    f.layout.rowCount = 2;
    f.layout.colCount = 4;
    f.layout.viewLayout = 7;
    f.layout.dwellTime = 9;
    // The two views share the 4 columns as 2.5 + 1.5, so a rectangle cut to whole numbers would no
    // longer match.
    f.layout.views.insert(0, QRectF(0, 0, 2.5, 2));
    f.layout.views.insert(1, QRectF(2.5, 0, 1.5, 2));
    f.layout.channels << video(1, 12) << video(0, 3, QStringLiteral("{u}"));
    const QString text = manager.toLayoutFavoriteXml(f);
    // Layout rectangles have a blank after each comma, unlike the panel's Rect, and whole numbers
    // carry no decimal point. Byte equality depends on both.
    EXPECT_TRUE(text.contains("Rect=\"2.5, 0, 1.5, 2\""));
    const FAVORITE_STRUCT back = manager.fromFavoriteXml(text);
    EXPECT_EQ(back.layout.views, f.layout.views) << "view rectangles are reals";
    EXPECT_EQ(back.layout.channels.size(), 2);
    EXPECT_EQ(back.layout.dwellTime, 9);
    EXPECT_EQ(manager.toLayoutFavoriteXml(back), text);
}

// Fixes how unusual input is read: repeated elements, missing or short attributes, children that
// do not belong to the type, and text that is not XML.
TEST_F(FavoriteXmlTest, ReadingRules)
{
    // Two favourites under a foreign root are read into one record. The name is overwritten by the
    // second, while the panels add up, and the unknown element between them is passed over.
    const FAVORITE_STRUCT odd = manager.fromFavoriteXml(
        "<Other><Favorite name=\"a\" type=\"All\"><Panel Rect=\"1,2,3\" index=\"4\"/>"
        "<Junk/></Favorite><Favorite name=\"b\" type=\"All\"><Panel/></Favorite></Other>");
    EXPECT_EQ(odd.favorite_name, "b") << "later attributes win";
    ASSERT_EQ(odd.panels.size(), 2) << "later panels are appended; the root name is not checked";
    EXPECT_TRUE(odd.panels.at(0).geometry.isNull());
    // isNull() looks at the size alone and would also accept QRect(1, 2, 0, 0). This comparison
    // shows that a rectangle with three numbers is dropped whole, not taken in part.
    EXPECT_EQ(odd.panels.at(0).geometry, QRect());
    EXPECT_EQ(odd.panels.at(1).selectTabId, 0) << "missing attributes read 0";
    EXPECT_FALSE(odd.panels.at(1).isShowSideMenu);

    // For this type a Panel child is ignored. A password that cannot be deciphered comes back
    // empty and does not spoil the rest: the login ID is still read.
    const FAVORITE_STRUCT channels = manager.fromFavoriteXml(
        "<VKFavorite><Favorite type=\"Live_Channel_Seq\" loginID=\"x\" loginPW=\"edited\">"
        "<Panel/></Favorite></VKFavorite>");
    EXPECT_EQ(channels.login_id, "x");
    EXPECT_TRUE(channels.login_password.isEmpty()) << "a password that does not decipher";
    EXPECT_TRUE(channels.panels.isEmpty());

    // Layouts and their channel lists replace earlier ones, in contrast to panels. The last list
    // has two entries, so the size is 2; appending would give 1 + 2 = 3.
    const FAVORITE_STRUCT pairs = manager.fromFavoriteXml(
        "<VKFavorite><Favorite type=\"Live_Layout\">"
        "<Layout Name=\"first\" NumberOfView=\"1\"><View Index=\"0\" Rect=\"0, 0, 1, 1\"/></Layout>"
        "<AssignChannel><Video ch=\"0\" deviceIndex=\"1\"/></AssignChannel>"
        "<Layout Name=\"second\" NumberOfView=\"4\"/>"
        "<AssignChannel><Video ch=\"2\" deviceIndex=\"5\"/><Video ch=\"3\" deviceIndex=\"6\"/></AssignChannel>"
        "</Favorite></VKFavorite>");
    EXPECT_EQ(pairs.layout.name, "second");
    EXPECT_EQ(pairs.layout.numberOfView, 4u);
    EXPECT_EQ(pairs.layout.channels.size(), 2);

    // A step is filed under its Index, 3. It takes its name from the Layout inside and not from
    // the Sequence, inherits the login ID of the favourite, gets a type ending in _Child and
    // receives a key that the text does not contain.
    const FAVORITE_STRUCT seq = manager.fromFavoriteXml(
        "<VKFavorite><Favorite type=\"Live_Layout_Seq\" loginID=\"op\">"
        "<Sequence name=\"step name\" Index=\"3\"><Layout Name=\"layout name\"/>"
        "<AssignChannel><Video ch=\"1\"/></AssignChannel></Sequence></Favorite></VKFavorite>");
    // value() of a missing key gives a null pointer, which the lines below would dereference, so
    // the test has to stop here.
    ASSERT_TRUE(seq.sequence_items.contains(3));
    const TySpFavoriteInfo step = seq.sequence_items.value(3);
    EXPECT_EQ(step->favorite_name, "layout name");
    EXPECT_EQ(step->type, "Live_Layout_Seq_Child");
    EXPECT_EQ(step->login_id, "op");
    EXPECT_FALSE(step->favorite_key.isEmpty());
    EXPECT_EQ(step->layout.channels.size(), 1);

    // Unreadable text is no error to the caller: the result is a favourite with an empty type and
    // no panels.
    const FAVORITE_STRUCT broken = manager.fromFavoriteXml("not xml <");
    EXPECT_TRUE(broken.type.isEmpty());
    EXPECT_TRUE(broken.panels.isEmpty());
}

// Files and screens number the tab kinds differently, and the rights are checked against the
// stored number.
TEST(FavoriteTabs, KindsAndRights)
{
    // Ends at 14 because 15 is the catch-all for panel kinds without a number of their own and
    // cannot be traced back to one of them.
    for (int stored = 0; stored <= 14; ++stored)
        EXPECT_EQ(QFavoriteManager::storedKindOf(QFavoriteManager::panelKindOf(stored)), stored);
    // Panel kind 4 gives 15 while stored kind 4 maps back to itself, so the two numberings must
    // not be mixed.
    for (int panel : {4, 9, 16, 42})
        EXPECT_EQ(QFavoriteManager::storedKindOf(panel), 15);
    QList<int> liveOnly;
    for (int stored = 0; stored <= 15; ++stored) {
        // 8191 is 0x1FFF, the thirteen lowest bits set, and opens each stored kind including the
        // catch-all 15.
        EXPECT_TRUE(QFavoriteManager::isTabAllowed(stored, 8191));
        if (QFavoriteManager::isTabAllowed(stored, 0x1))
            liveOnly << stored;
    }
    EXPECT_EQ(liveOnly, (QList<int>{0, 1, 2, 3, 14, 15}));
    EXPECT_TRUE(QFavoriteManager::isTabAllowed(4, 0x20));
    EXPECT_FALSE(QFavoriteManager::isTabAllowed(8, 0x1 | 0x20));
}

// Records what the manager does to the screens.
class FakeDisplay : public IFavoriteDisplayPanel
{
public:
    explicit FakeDisplay(int kind) : kind(kind) {}
    int getPanelKind() const override { return kind; }
    int viewLayout() const override { return layout; }
    void setViewLayout(int code) override { layout = code; }
    // Noted as device@view: device 4 put into view 0 becomes "4@0", so one comparison checks
    // devices, views and their order.
    void connectChannel(const TySpDeviceInfo &device, int view) override
    {
        placed << QStringLiteral("%1@%2").arg(device->GetDeviceIndex()).arg(view);
    }
    qint64 currentPage() const override { return page; }
    void setCurrentPage(int p) override { page = p; }
    qint64 selectedChannel() const override { return 0; }
    void setSelectedChannel(qint64) override {}
    QString eventSpotChannels() const override { return {}; }
    void setEventSpotChannels(const QString &) override {}
    bool isDoubleClicked() const override { return false; }
    void setDoubleClicked(bool) override {}
    QList<FAVORITE_VIDEO> occupiedViews() const override { return {}; }
    QList<FAVORITE_MAP> openMapWindows() const override { return {}; }
    // Keeps the work instead of running it, so a test can look at the tab before and after. There
    // is one slot: a second call replaces the first function.
    void runWhenBuilt(const std::function<void()> &f) override { fill = f; }

    int kind;
    // The layout and the page below start at values other than the 10003 and 2 of the test
    // favourite, so finding those proves that they were set.
    int layout = 0;
    qint64 page = 1;
    QStringList placed;
    std::function<void()> fill;
};

// Owns its tabs and hands out plain pointers to them, which stay valid until removeAllTabs() or
// the end of the panel.
class FakePanel : public IFavoriteMainPanel
{
public:
    explicit FakePanel(int number) : number(number) {}
    int panelNumber() const override { return number; }
    QList<IFavoriteDisplayPanel *> displayPanels() const override
    {
        QList<IFavoriteDisplayPanel *> out;
        for (const auto &d : tabs)
            out << d.get();
        return out;
    }
    IFavoriteDisplayPanel *currentDisplayPanel() const override { return nullptr; }
    void removeAllTabs() override { tabs.clear(); }
    IFavoriteDisplayPanel *addDisplayTab(int kind) override
    {
        // The vector holds pointers, so growing it moves no display and those handed out earlier
        // remain usable.
        tabs.push_back(std::make_unique<FakeDisplay>(kind));
        return tabs.back().get();
    }
    void selectTabOfKind(int) override {}
    bool isSideMenuShown() const override { return true; }
    void setSideMenuShown(bool) override {}
    bool isSectionOpen(Section) const override { return false; }
    void setSectionOpen(Section, bool) override {}
    WindowMode windowMode() const override { return mode; }
    void setWindowMode(WindowMode m) override { mode = m; }
    QRect geometry() const override { return rect; }
    void setGeometryAndRaise(const QRect &r) override { rect = r; }

    int number;
    WindowMode mode = Normal;
    QRect rect;
    std::vector<std::unique_ptr<FakeDisplay>> tabs;
};

class FakeWindow : public IFavoriteMainWindow
{
public:
    FakeWindow() { panels.push_back(std::make_unique<FakePanel>(0)); }
    void hide() override { calls << "hide"; }
    void show() override { calls << "show"; }
    QList<IFavoriteMainPanel *> getMainPanels() const override
    {
        QList<IFavoriteMainPanel *> out;
        for (const auto &p : panels)
            out << p.get();
        return out;
    }
    // The number is also the position in the vector and must be in range. The panels behind move
    // up and are renumbered: of 0, 1, 2, deleting 1 turns the old 2 into 1. Several panels are
    // therefore deleted from the highest number down.
    void deleteMainPanel(int number) override
    {
        calls << QStringLiteral("delete%1").arg(number);
        panels.erase(panels.begin() + number);
        for (size_t i = 0; i < panels.size(); ++i)
            panels[i]->number = int(i);
    }
    IFavoriteMainPanel *openMainPanel() override
    {
        // The size before the insertion is the new panel's number, which keeps number and position
        // equal. Opening is not noted in calls.
        panels.push_back(std::make_unique<FakePanel>(int(panels.size())));
        return panels.back().get();
    }
    FakePanel *panel(int i) { return panels.at(size_t(i)).get(); }

    QStringList calls;
    std::vector<std::unique_ptr<FakePanel>> panels;
};

// The device and favourite lists are comma-separated indexes as stored in the database, and the
// hub resolves them on loading.
TySpUserInfo makeUser(const QString &id, int level, quint64 authority, const QString &devices = {},
                      const QString &favorites = {})
{
    TySpUserInfo u(new USER_STRUCT);
    u->id = id;
    u->permission_level = level;
    u->authority = authority;
    u->allow_device = devices;
    u->allow_favorite = favorites;
    return u;
}

// The row carries just the name and the XML. Whatever else a test finds in a loaded favourite,
// such as its login password, must have come from parsing that XML. The password keys have to be
// set before this is called.
TySpFavoriteInfo storedFavorite(QFavoriteManager &manager, FAVORITE_STRUCT f)
{
    TySpFavoriteInfo row(new FAVORITE_STRUCT);
    row->favorite_name = f.favorite_name;
    row->favorite_xml = manager.toSessionFavoriteXml(f);
    return row;
}

// Recorder 1 with channels 2 and 3, camera 4; favourites 1 and 2.
class FavoriteHubTest : public HubTest {
protected:
    // The base comes first because it provides the database. The keys must be set before a
    // favourite is written, and loading comes last since it reads the rows inserted here. The
    // lobby favourite is inserted first to get index 1, which the user "live" refers to.
    void SetUp() override
    {
        HubTest::SetUp();
        ASSERT_TRUE(SetStoredPasswordKeys("0123456789abcdef", "fedcba9876543210"));
        insertDevices({makeDevice(1, NVR), makeDevice(2, CHILD_CAMERA, 1),
                       makeDevice(3, CHILD_CAMERA, 1), makeDevice(4, ZELKOR_CAMERA)});
        QFavoriteManager writer(&hub);
        FAVORITE_STRUCT lobby = sessionFavorite();
        ASSERT_TRUE(db->insertFavorite(storedFavorite(writer, lobby)));
        FAVORITE_STRUCT plain;
        plain.favorite_name = QStringLiteral("plain");
        plain.type = QStringLiteral("All");
        ASSERT_TRUE(db->insertFavorite(storedFavorite(writer, plain)));
        ASSERT_TRUE(db->insertUser(makeUser("admin", 0, 8191)));
        // Live rights only, the recorder's channel 3 and the camera, favourite 1.
        ASSERT_TRUE(db->insertUser(makeUser("live", 1, 0x1, "3,4", "1")));
        loadAll();
    }
    void TearDown() override { ResetStoredPasswordKeys(); }
};

// The opposite direction to applying: the state of open panels is read into a favourite.
TEST_F(FavoriteXmlTest, OpenPanelsBecomeTheSessionFavoriteOfTheShutDown)
{
    FakePanel panel(1);
    panel.mode = IFavoriteMainPanel::FullScreen;
    panel.rect = QRect(5, 6, 70, 80);
    FakeDisplay *live = static_cast<FakeDisplay *>(panel.addDisplayTab(2));
    live->layout = 10001;
    live->page = 3;
    // Panel kind 17 is stored as 14, whereas 9 has no stored kind and becomes 15. The tab is still
    // kept, in its place.
    panel.addDisplayTab(17);
    panel.addDisplayTab(9);
    const FAVORITE_PANEL p = manager.makeFavoriteTab(panel);
    EXPECT_EQ(p.index, 1);
    // The one window mode is spread over separate switches, of which just the matching one may be
    // on.
    EXPECT_TRUE(p.isFullScreen && !p.isMaximized);
    EXPECT_EQ(p.geometry, QRect(5, 6, 70, 80));
    ASSERT_EQ(p.tabs.size(), 3);
    EXPECT_EQ(p.tabs.at(0).id, 2);
    EXPECT_EQ(p.tabs.at(0).viewLayout, 10001);
    EXPECT_EQ(p.tabs.at(0).page, 3);
    EXPECT_EQ(p.tabs.at(1).id, 14);
    EXPECT_EQ(p.tabs.at(2).id, 15) << "panel kinds without a stored kind";
}

TEST_F(FavoriteHubTest, LoadedFavoritesAreParsedAndFilteredByRights)
{
    const TySpFavoriteInfo lobby = hub.getFavoriteInfoByIndex(1);
    ASSERT_TRUE(lobby);
    EXPECT_EQ(lobby->login_password, "secret pw");
    EXPECT_EQ(lobby->panels.size(), 2);
    EXPECT_EQ(hub.getDefaultFavoriteKey(), lobby->favorite_key);
    EXPECT_EQ(hub.getFavoriteInfo(lobby->favorite_key), lobby);

    ASSERT_TRUE(hub.setLoginUser("live", false));
    // False asks for the favourites the user may see, true for the whole list. The comparison is
    // by pointer, so the list must hold the very record found by index.
    EXPECT_EQ(hub.getFavoriteList(false), QList<TySpFavoriteInfo>{lobby});
    QList<qint64> order;
    for (const TySpFavoriteInfo &f : hub.getFavoriteList(true))
        order << f->favorite_index;
    EXPECT_EQ(order, (QList<qint64>{1, 2}));
    EXPECT_FALSE(hub.isFavoriteAllowed("live", hub.getFavoriteInfoByIndex(2)->favorite_key));
    // The admin was stored without a favourite list; full rights take its place.
    EXPECT_TRUE(hub.isFavoriteAllowed("admin", hub.getFavoriteInfoByIndex(2)->favorite_key));
}

TEST_F(FavoriteHubTest, AddedFavoriteIsStoredLoggedAndAllowedToItsMaker)
{
    ASSERT_TRUE(hub.setLoginUser("live", false));
    TySpFavoriteInfo mine(new FAVORITE_STRUCT);
    mine->favorite_name = QStringLiteral("mine");
    ASSERT_TRUE(hub.addFavorite(mine, true));
    // The database assigns the index, and the hub writes it back into the record passed in.
    EXPECT_EQ(mine->favorite_index, 3);
    EXPECT_EQ(loggedActivities(), "1|live|21|");
    EXPECT_TRUE(hub.isFavoriteAllowed("live", mine->favorite_key));
    // Favourite 3 joins the stored list, but authority remains 1. The implied rights that a
    // looked-up user carries must not reach the table on this path.
    EXPECT_EQ(sql("SELECT allow_favorite, authority FROM tbl_users WHERE id = 'live';"), "1,3|1")
        << "the maker's stored rights stay as they were";

    TySpFavoriteInfo unsaved(new FAVORITE_STRUCT);
    ASSERT_TRUE(hub.addFavorite(unsaved, false));
    EXPECT_EQ(sql("SELECT COUNT(*) FROM tbl_favorites;"), "3");
    EXPECT_EQ(loggedActivities(), "1|live|21|") << "nothing logged without the database";

    // The trigger makes the DELETE fail inside the database. The hub must then keep the favourite
    // in its cache and log nothing.
    sql("CREATE TRIGGER no_delete BEFORE DELETE ON tbl_favorites BEGIN SELECT RAISE(ABORT, 'x'); END;");
    EXPECT_FALSE(hub.deleteFavorite(mine->favorite_key, true));
    EXPECT_EQ(hub.getFavoriteInfo(mine->favorite_key), mine);
    EXPECT_EQ(loggedActivities(), "1|live|21|");
}

// Runs the same favourite twice, without a user and as "live", whose list names devices 3 and 4.
TEST_F(FavoriteHubTest, ApplyingAFavoriteKeepsOnlyWhatTheUserMaySee)
{
    // Of the six entries below, the camera in view 0 and channel 3 in view 1 remain. Channel 2 and
    // the recorder are not in the user's list, device 99 does not exist, and an unknown key is not
    // replaced by its index 4.
    FAVORITE_STRUCT f = sessionFavorite();
    // Panel 0: a live tab with the camera, channel 3, channel 2, the recorder,
    // a device gone and an unknown unique key; a playback tab. Panel 1: only
    // a maps tab.
    f.panels[0].tabs[0].videos = {video(0, 4),  video(1, 3), video(2, 2),
                                  video(3, 1),  video(4, 99),
                                  video(5, 4, QStringLiteral("{unknown}"))};
    // The window starts with one panel; the two calls below make it three, more than the favourite
    // needs.
    FakeWindow window;
    window.openMainPanel();
    window.openMainPanel();
    // A tab left over from before. Had it not been removed, the first panel would end up with two
    // tabs.
    window.panel(0)->addDisplayTab(0);

    QFavoriteManager manager(&hub);
    manager.applySessionFavorite(f, &window);
    // Hiding and showing stay paired even when nothing is applied, or the window would remain
    // invisible. No panel is deleted either.
    EXPECT_EQ(window.calls, (QStringList{"hide", "show"})) << "nobody logged in";

    ASSERT_TRUE(hub.setLoginUser("live", false));
    window.calls.clear();
    manager.applySessionFavorite(f, &window);
    // The surplus panels go from the highest number down because the numbers shift. Panel 0 stays
    // and is filled anew.
    EXPECT_EQ(window.calls, (QStringList{"hide", "delete2", "delete1", "show"}));
    ASSERT_EQ(window.panels.size(), 1u) << "a panel without an allowed tab is not made";
    FakePanel *own = window.panel(0);
    ASSERT_EQ(own->tabs.size(), 1u) << "only the live tab";
    EXPECT_EQ(own->mode, IFavoriteMainPanel::Maximized);
    EXPECT_EQ(own->rect, QRect(10, 20, 300, 200));
    FakeDisplay *display = own->tabs.front().get();
    EXPECT_TRUE(display->placed.isEmpty()) << "filled only once the panel is built";
    // Calling an empty std::function throws, so its presence is asserted first.
    ASSERT_TRUE(display->fill);
    // Plays the part of the screen reporting that the tab is built.
    display->fill();
    EXPECT_EQ(display->layout, 10003);
    EXPECT_EQ(display->page, 2);
    // View numbers come from the entries themselves and are not closed up after the refused ones
    // are left out.
    EXPECT_EQ(display->placed, (QStringList{"4@0", "3@1"}));
}

} // namespace
