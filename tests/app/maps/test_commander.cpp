// Two map windows' commanders on one hub over a real configuration database:
// what each passes on of the hub's changes, the order of their signals, and
// the records they make, read back with the sqlite3 tool.
#include "hubfixture.h"

#include "qtprint.h"

#include <maps/mapcommander.h>
#include <maps/mapitemdescription.h>

#include <QCoreApplication>
#include <QRegularExpression>
#include <QSignalSpy>

#include <memory>

namespace {

// record()'s generic lambda picks one of these by argument type. A map prints its key, an item or
// group its name, and a null pointer prints "null", so dropping the selection reads 4:null. Modes
// and flags convert to the int overload, so true reads 1. They have to stand above record(), where
// the lambda looks them up.
QString text(const tySpMap &m) { return m ? m->_key : QStringLiteral("null"); }
QString text(const tySpMapItem &i) { return i ? i->_name : QStringLiteral("null"); }
QString text(const tySpMapItemGroup &g) { return g ? g->_name : QStringLiteral("null"); }
QString text(int v) { return QString::number(v); }
QString text(const QStringList &l) { return l.join(QLatin1Char(',')); }

// Every state and data signal of a commander as "number:argument", in order.
void record(MapCommander *c, QStringList *seq)
{
#define ORV_REC0(n, sig) QObject::connect(c, &MapCommander::sig, [seq] { *seq << QStringLiteral(#n); })
#define ORV_REC1(n, sig)                                                                         \
    QObject::connect(c, &MapCommander::sig,                                                      \
                     [seq](const auto &v) { *seq << QStringLiteral(#n ":") + text(v); })
    // The numbers are labels that the expected lists below rely on. Where a test compares a whole
    // list, an extra signal or a changed order fails just like a missing one.
    ORV_REC1(0, sigAssignedMap);
    ORV_REC0(1, sigClearMap);
    ORV_REC1(2, sigAccessModeChange);
    ORV_REC1(3, sigViewModeChange);
    ORV_REC1(4, sigSelectMapItem);
    ORV_REC1(5, sigAddMapItem);
    ORV_REC1(6, sigShowItemGroupFilter);
    ORV_REC1(7, sigShowGroupColorChanged);
    ORV_REC1(8, sigShowNameChanged);
    ORV_REC1(9, sigCreateMapItemGroup);
    ORV_REC1(10, sigChangeMap);
    ORV_REC1(11, sigChangeMapItem);
    ORV_REC1(12, sigDeleteMapItem);
    ORV_REC1(13, sigChangeMapItemGroup);
    ORV_REC1(14, sigDeleteMapItemGroup);
    ORV_REC1(21, sigShowSideChange);
    ORV_REC1(22, sigShowBottomChange);
#undef ORV_REC0
#undef ORV_REC1
}

// Window a shows {map-a} and window b shows {map-b} on one hub, while {map-c} is stored but
// assigned to neither. Tests clear seqA or seqB to look at one action alone.
class CommanderTest : public HubTest
{
protected:
    void SetUp() override
    {
        HubTest::SetUp();
        // These two preferences end up in the description of a new camera item, which the first
        // test compares with the alert on and 10 seconds.
        hub.m_preference.event_alert = true;
        hub.m_preference.event_alert_sec = 10;
        for (const char *key : {"{map-a}", "{map-b}", "{map-c}"}) {
            tySpMap m(new st_map);
            m->_key = key;
            m->_name = QString(key).mid(1, 5);
            ASSERT_TRUE(hub.upsertMap(m, true));
        }
        a = std::make_unique<MapCommander>(&hub);
        b = std::make_unique<MapCommander>(&hub);
        a->assignMaps({hub.getMap("{map-a}")});
        b->assignMaps({hub.getMap("{map-b}")});
        // Delivers the changes queued by the upserts above before recording starts, or they would
        // show up at the head of the lists.
        QCoreApplication::processEvents();
        record(a.get(), &seqA);
        record(b.get(), &seqB);
        camera = makeDevice(1, 1);
        camera->SetUniqueKey("{dev-1}");
    }
    // Lets every queued change of the hub arrive, once the first of sig has.
    template <typename Signal>
    void awaitOn(MapCommander *c, Signal sig)
    {
        // Counts an emission from here on, not one from before the call. The hub's changes arrive
        // through the event loop, which runs inside wait().
        QSignalSpy spy(c, sig);
        ASSERT_TRUE(spy.wait(10000));
        // Delivers what was queued behind the awaited signal, so the lists are complete when a
        // test compares them.
        QCoreApplication::processEvents();
    }
    QString count(const char *table) const
    {
        return sql(QStringLiteral("SELECT COUNT(*) FROM %1;").arg(QLatin1String(table)));
    }

    std::unique_ptr<MapCommander> a, b;
    QStringList seqA, seqB;
    TySpDeviceInfo camera;
};

TEST_F(CommanderTest, AnItemUpsertReachesOnlyItsMapsWindowAndADeleteReachesBoth)
{
    a->addCamMapItem(camera, {100.5, 40});
    EXPECT_EQ(seqA, QStringList{"5:device 1"}) << "announced at once, before the hub's change";
    awaitOn(a.get(), &MapCommander::sigChangeMapItem);
    // Label 5 came from the call itself; the hub's change then brings the map first, since its
    // list of items grew, and the item second.
    EXPECT_EQ(seqA, (QStringList{"5:device 1", "10:{map-a}", "11:device 1"}));
    EXPECT_TRUE(seqB.isEmpty()) << seqB.join(' ').toStdString();

    // What the upsert wrote.
    const QStringList keys = hub.getMap("{map-a}")->_item_keys;
    ASSERT_EQ(keys.size(), 1);
    const QString key = keys.first();
    EXPECT_EQ(key.size(), 38);
    EXPECT_TRUE(key.startsWith('{') && key.endsWith('}'));
    // Joining with NULL gives NULL in SQL, so ifnull() keeps an item without a group from blanking
    // the whole row.
    EXPECT_EQ(sql("SELECT _map_key || '|' || _type || '|' || _name || '|' || ifnull(_group_key, '') FROM tbl_map_item;"),
              "{map-a}|1|device 1|");
    // The description ends in a line break that the tool's answer lacks, hence trimmed(). The
    // arguments false, true and 10 mean no PTZ, alert on and the seconds set in SetUp().
    EXPECT_EQ(sql("SELECT _ext_info FROM tbl_map_item;"),
              MapDescription::makeCamDescription("{dev-1}", false, true, 10, {100.5, 40}).trimmed());

    seqA.clear();
    // The unknown key is passed over: a single 12 is announced for the two keys.
    a->deleteMapItems({"{unknown}", key});
    EXPECT_EQ(seqA, QStringList{"12:device 1"});
    // Window b is awaited because a delete is passed on there too, although the item was not on
    // its map.
    awaitOn(b.get(), &MapCommander::sigDeleteMapItem);
    EXPECT_EQ(seqA, (QStringList{"12:device 1", "10:{map-a}", "12:device 1"}))
        << "a window hears its own delete twice";
    EXPECT_EQ(seqB, QStringList{"12:device 1"});
    EXPECT_EQ(count("tbl_map_item"), "0");
}

TEST_F(CommanderTest, DeletingTheMapElsewhereClearsItsWindow)
{
    a->setAccessMode(eMapAccessEdit);
    seqA.clear();
    ASSERT_TRUE(hub.deleteMap(hub.getMap("{map-a}"), true));
    awaitOn(a.get(), &MapCommander::sigClearMap);
    // The selection goes first, then edit mode falls back to view, and the clearing is announced
    // last.
    EXPECT_EQ(seqA, (QStringList{"4:null", "2:0", "1"}));
    EXPECT_FALSE(a->getMap());
    EXPECT_EQ(a->getAccessMode(), eMapAccessView);
    EXPECT_TRUE(seqB.isEmpty());

    // Not editing: no access-mode change.
    ASSERT_TRUE(hub.deleteMap(hub.getMap("{map-b}"), true));
    awaitOn(b.get(), &MapCommander::sigClearMap);
    EXPECT_EQ(seqB, (QStringList{"4:null", "1"}));
}

TEST_F(CommanderTest, SettersAnnounceOnChangeOrOnEveryCallAsEachRuleSays)
{
    // The steps share one commander and build on each other, so their order matters. "clear in
    // edit mode" gives 2:0 because "edit" came earlier; "three maps" then gives no 2, because the
    // window is back in view mode. The two mode setters stay silent on an equal value, while the
    // side, bottom, filter and group colour setters announce it again.
    const struct {
        const char *step;
        std::function<void()> run;
        QStringList announced;
    } steps[] = {
        {"same view mode", [&] { a->setViewMode(eMapViewSeveral); }, {}},
        {"new view mode", [&] { a->setViewMode(eMapViewOne); }, {"3:0"}},
        {"same access mode", [&] { a->setAccessMode(eMapAccessView); }, {}},
        {"edit", [&] { a->setAccessMode(eMapAccessEdit); }, {"2:1"}},
        {"same side", [&] { a->setShowSide(false); }, {"21:0"}},
        {"side", [&] { a->setShowSide(true); }, {"21:1"}},
        {"side again", [&] { a->setShowSide(true); }, {"21:1"}},
        {"same bottom", [&] { a->setShowBottom(false); }, {"22:0"}},
        {"same filter", [&] { a->setItemGroupFilter({}); }, {"6:"}},
        {"filter", [&] { a->setItemGroupFilter({"{g}"}); }, {"6:{g}"}},
        {"same group colour", [&] { a->setShowGroupColor(false); }, {"7:0"}},
        {"names", [&] { a->setShowName(true); }, {"8:1"}},
        {"full mode", [&] { a->setFullMode(true); }, {}},
        {"no maps", [&] { a->assignMaps({}); }, {}},
        {"clear in edit mode", [&] { a->clearMap(); }, {"4:null", "2:0", "1"}},
        {"three maps", [&] { a->assignMaps({hub.getMap("{map-c}"), hub.getMap("{map-a}"), hub.getMap("{map-b}")}); },
         {"4:null", "1", "0:{map-c}"}},
    };
    for (const auto &s : steps) {
        seqA.clear();
        s.run();
        EXPECT_EQ(seqA, s.announced) << s.step << ": " << seqA.join(' ').toStdString();
    }
    EXPECT_EQ(a->getPrevViewMode(), eMapViewSeveral);
    EXPECT_TRUE(a->isShowSide());
    EXPECT_TRUE(a->isPrevShowSide()) << "the same value still moves into the previous one";
    EXPECT_TRUE(a->isFullMode());
    EXPECT_TRUE(a->getItemGroupFilter().isEmpty()) << "clearing empties the filter";
    EXPECT_EQ(a->getMap()->_key, "{map-c}");
    EXPECT_EQ(a->getAssignedMaps().size(), 3);
}

TEST_F(CommanderTest, AGroupUpsertGivesTheGroupChangeThenTheGroupColour)
{
    ASSERT_TRUE(a->createMapItemGroup("north", QColor(184, 0, 8)));
    EXPECT_EQ(seqA, QStringList{"9:north"});
    awaitOn(a.get(), &MapCommander::sigChangeMapItemGroup);
    // The 9 came from the call; the hub's change then brings the map, the group and the colour
    // flag, which is still off and so reads 7:0.
    EXPECT_EQ(seqA, (QStringList{"9:north", "10:{map-a}", "13:north", "7:0"}));
    EXPECT_TRUE(seqB.isEmpty());
    // QColor(184, 0, 8) is b8, 00 and 08 behind an alpha of ff, stored as the decimal number
    // 4290248712.
    EXPECT_EQ(sql("SELECT _map_key || '|' || _name || '|' || _rgba FROM tbl_map_item_group;"),
              QStringLiteral("{map-a}|north|%1").arg(0xffb80008u));

    a->clearMap();
    seqA.clear();
    EXPECT_FALSE(a->createMapItemGroup("south", Qt::red)) << "no map, no group";
    EXPECT_TRUE(seqA.isEmpty());
}

TEST_F(CommanderTest, ADeviceStandsOnceOnAMapAndOnEachMap)
{
    a->addCamMapItem(camera, {1, 1});
    a->addCamMapItem(camera, {50, 50});
    b->addCamMapItem(camera, {1, 1});
    // Keys are compared exactly: another letter case is another device.
    TySpDeviceInfo upper = makeDevice(2, 1);
    upper->SetUniqueKey("{DEV-1}");
    EXPECT_FALSE(a->hasCamMapItem(upper));
    a->addLinkMapItem(hub.getMap("{map-b}"), {5, 5});
    a->addLinkMapItem(hub.getMap("{map-b}"), {9, 9});
    a->addCamMapItem(TySpDeviceInfo(), {1, 1});
    a->addLinkMapItem(tySpMap(), {1, 1});
    // One camera and one link: the repeated and the null placings added nothing.
    EXPECT_EQ(hub.getMap("{map-a}")->_item_keys.size(), 2);
    EXPECT_EQ(hub.getMap("{map-b}")->_item_keys.size(), 1);
    EXPECT_EQ(count("tbl_map_item"), "3");
    EXPECT_TRUE(a->hasCamMapItem(camera));
    EXPECT_TRUE(a->hasLinkMapItem(hub.getMap("{map-b}")));
    EXPECT_FALSE(b->hasLinkMapItem(hub.getMap("{map-b}")));
    EXPECT_EQ(sql("SELECT _name FROM tbl_map_item WHERE _type = 3;"), "map-b");
    EXPECT_EQ(MapDescription::linkMapKey(sql("SELECT _ext_info FROM tbl_map_item WHERE _type = 3;")),
              "{map-b}");

    // A key the hub does not know is passed over.
    hub.getMap("{map-c}")->_item_keys << "{ghost}";
    // A fresh commander meets the list with the dangling key, so hasCamMapItem() has to look past
    // an entry with no record.
    MapCommander c(&hub);
    c.assignMaps({hub.getMap("{map-c}")});
    EXPECT_FALSE(c.hasCamMapItem(camera));
}

TEST_F(CommanderTest, ARefusedStoreAnnouncesNothing)
{
    // The triggers make SQLite refuse the inserts, so the store fails although the calls
    // themselves are valid.
    sql("CREATE TRIGGER no_item BEFORE INSERT ON tbl_map_item BEGIN SELECT RAISE(ABORT, 'x'); END;");
    sql("CREATE TRIGGER no_group BEFORE INSERT ON tbl_map_item_group BEGIN SELECT RAISE(ABORT, 'x'); END;");
    a->addCamMapItem(camera, {1, 1});
    a->addLinkMapItem(hub.getMap("{map-b}"), {1, 1});
    EXPECT_FALSE(a->createMapItemGroup("north", Qt::red));
    // Gives a queued change the chance to arrive; without this an announcement could slip past the
    // checks for empty lists.
    QCoreApplication::processEvents();
    EXPECT_TRUE(seqA.isEmpty()) << seqA.join(' ').toStdString();
    EXPECT_TRUE(seqB.isEmpty());
    EXPECT_TRUE(hub.getMap("{map-a}")->_item_keys.isEmpty());
}

TEST_F(CommanderTest, AChangePassesWhileTheItemIsOnTheMapsListAndNotAfter)
{
    const auto link = [](const QString &key, const QString &map) {
        tySpMapItem item(new st_map_item);
        item->_key = key;
        item->_map_key = map;
        item->_type = MapDescription::kLinkMapType;
        item->_name = key;
        item->_ext_info = MapDescription::makeLinkMapDescription("{map-c}", {1, 1});
        return item;
    };
    // Keeps labels 11 and 12, the item changes and deletes, so map changes such as 10 do not
    // disturb the comparison.
    const auto changes = [](const QStringList &seq) { return seq.filter(QRegularExpression("^1[12]:")); };
    // The second comes onto the list after the first's change was passed on.
    ASSERT_TRUE(hub.upsertMapItem(link("first", "{map-a}"), true));
    awaitOn(a.get(), &MapCommander::sigChangeMapItem);
    ASSERT_TRUE(hub.upsertMapItem(link("second", "{map-a}"), true));
    awaitOn(a.get(), &MapCommander::sigChangeMapItem);
    EXPECT_EQ(changes(seqA), (QStringList{"11:first", "11:second"}));
    // Gone from map a, then back on map b: a no longer passes it.
    ASSERT_TRUE(hub.deleteMapItem(hub.getMapItem("first"), true));
    awaitOn(a.get(), &MapCommander::sigDeleteMapItem);
    ASSERT_TRUE(hub.upsertMapItem(link("first", "{map-b}"), true));
    awaitOn(b.get(), &MapCommander::sigChangeMapItem);
    EXPECT_EQ(changes(seqA), (QStringList{"11:first", "11:second", "12:first"}));
    // Window b hears the delete though the item was not on its map yet, and then the upsert that
    // puts it there.
    EXPECT_EQ(changes(seqB), (QStringList{"12:first", "11:first"}));
}

TEST_F(CommanderTest, AnUpsertedRecordOfTheOwnMapBecomesTheWindowsMap)
{
    // A copy under the same key, so the hub receives a different object and the pointer
    // comparisons below can tell the new record from the old.
    tySpMap renamed(new st_map(*hub.getMap("{map-a}")));
    renamed->_name = "renamed";
    renamed->_filedata = "new picture";
    ASSERT_TRUE(hub.upsertMap(renamed, true));
    // Made after the upsert without missing it, because the change stays queued until wait() runs
    // the event loop.
    QSignalSpy changed(a.get(), &MapCommander::sigChangeMap);
    ASSERT_TRUE(changed.wait(10000));
    EXPECT_EQ(changed.first().first().value<tySpMap>(), renamed);
    EXPECT_EQ(a->getMap(), renamed);
    EXPECT_EQ(a->getMap()->_name, "renamed");
    EXPECT_EQ(a->getAssignedMaps().first(), renamed);
    QCoreApplication::processEvents();
    EXPECT_EQ(b->getMap()->_key, "{map-b}");
    EXPECT_TRUE(seqB.isEmpty());
}

} // namespace
