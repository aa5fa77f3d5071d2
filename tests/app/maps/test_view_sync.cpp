// The map view following the configuration, end to end on the real hub:
// a map made in "Add Map" from a dropped PNG, cameras dropped onto it, item
// groups set, filtered, removed and items deleted through the menu actions,
// then a hub reloaded from the same folder draws what the database holds.
#include "mapviewfixture.h"

#include <maps/addmapdialog.h>
#include <maps/mapitemdialogs.h>

#include <database/configdatabase.h>
#include <widgets/ivorabutton.h>
#include <widgets/ivoracombobox.h>
#include <widgets/ivoracomboboxitem.h>
#include <widgets/ivoralineedit.h>

#include <QDropEvent>
#include <QFile>
#include <QSignalSpy>
#include <QUrl>

namespace {

// The tests act through dialogs, menus and the commander, then read the outcome in two places: the
// scene and, through sql(), the database. settle() stands between a change and the checks that
// need the view to have followed it.
class SyncTest : public MapViewTest
{
protected:
    // The file is closed, and its buffer written out, when f goes out of scope at the return, so
    // the caller can read the complete picture by the returned path.
    QString writePng(const QString &name, int w, int h)
    {
        const QString dir = orvtest::makeTempDir(QStringLiteral("pictures"));
        QFile f(dir + QLatin1Char('/') + name);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(pngBytes(w, h, Qt::darkCyan));
        return f.fileName();
    }
    // The enter event comes first, as in a real drag, because a drop goes to the target that
    // accepted the enter. Both events only point to the local mime data, which is enough since
    // sendEvent returns after the event has been handled.
    void dropUrls(QWidget *target, const QStringList &files)
    {
        QMimeData data;
        QList<QUrl> urls;
        for (const QString &f : files)
            urls << QUrl::fromLocalFile(f);
        data.setUrls(urls);
        QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        QDropEvent event(QPointF(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &event);
        settle();
    }
    // Sets the state of every item in the view, so whatever an earlier step selected and this call
    // does not name is deselected.
    void select(const QStringList &keys)
    {
        for (MapGraphicsBaseItem *item : view->mapItems())
            item->setImageSelected(keys.contains(item->getKey()));
    }
    // Gives the stored relations as one line sorted by text, such as "east>north west>north", so a
    // single comparison also catches a relation too many. The inner joins list a pair only if both
    // its item and its group have a row.
    QString relations() const
    {
        return sql("SELECT i._name || '>' || g._name FROM tbl_relation_map_item_to_group r "
                   "JOIN tbl_map_item i ON i._key = r._item_key "
                   "JOIN tbl_map_item_group g ON g._key = r._group_key ORDER BY 1;")
            .replace('\n', ' ');
    }
    TreeDrag tree;
};

// One long run, because each stage needs what the one before made: the map's key from the dialog,
// the items' keys from the drops, the groups from the menus and, at the end, the folder in which
// it was all stored.
TEST_F(SyncTest, FromAddMapThroughGroupsToAReloadedHubTheSceneMatchesTheDatabase)
{
    // "Add Map" with a PNG dropped from the desktop: the first file counts.
    const QString png = writePng("floor.png", 640, 360);
    AddMapDialog add(tySpMap(), nullptr);
    tySpMap made;
    // The dialog only announces the new map and stores nothing; the record caught here is put into
    // the hub further down.
    QObject::connect(&add, &AddMapDialog::sigCreateMap, [&](tySpMap m) { made = m; });
    add.nameEdit()->setText("Floor");
    // The second file is 10 x 10, so the pixmap's size of 640 x 360 below tells which of the two
    // was taken.
    dropUrls(add.dropArea(), {png, writePng("other.png", 10, 10)});
    EXPECT_EQ(add.imagePathEdit()->text(), png);
    EXPECT_FALSE(add.hintShown());
    EXPECT_EQ(add.imagePixmap().size(), QSize(640, 360));
    add.okButton()->click();
    ASSERT_TRUE(made);
    EXPECT_EQ(add.result(), 1);
    EXPECT_EQ(made->_filename, "floor.png");
    // The folder is kept without a trailing slash, apart from the file's name, so joining them
    // with one slash gives the chosen path again.
    EXPECT_EQ(made->_filepath + "/floor.png", png);
    ASSERT_TRUE(hub.upsertMap(made, true));  // as the map tree stores it
    QFile file(png);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The database has to hold the file's own bytes, not a picture decoded and encoded again.
    // SQLite's hex() writes capital letters, hence toUpper().
    EXPECT_EQ(sql("SELECT hex(_filedata) FROM tbl_map;"), QString::fromLatin1(file.readAll().toHex().toUpper()));

    // Two cameras dropped in edit mode.
    show(made->_key);
    EXPECT_EQ(view->imageWidth(), 640);
    commander->setAccessMode(eMapAccessEdit);
    const TySpDeviceInfo east = addCamera("{east}", "east");
    const TySpDeviceInfo west = addCamera("{west}", "west");
    // A bare QObject is enough as the source of the drop, as long as it carries the device tree's
    // object name.
    QObject source;
    source.setObjectName("VkDeviceTreeView");
    // The mime data is held by a temporary that lives until the end of this statement, so the
    // pointer is good only during the call. The scene point is mapped first because dropFrom takes
    // a position in the view.
    view->dropFrom(&source, tree.mime({tree.add(1, QVariant::fromValue(east))}).get(),
                   view->mapFromScene(QPointF(100, 100)));
    view->dropFrom(&source, tree.mime({tree.add(1, QVariant::fromValue(west))}).get(),
                   view->mapFromScene(QPointF(400, 200)));
    settle();
    ASSERT_EQ(view->mapItems().size(), 2);
    QString eastKey, westKey;
    // The keys are not known beforehand, so the items are told apart by name. The conditional
    // yields one of the two strings itself, and the assignment writes to that one.
    for (MapGraphicsBaseItem *item : view->mapItems())
        (item->getMapItemRecord()->_name == "east" ? eastKey : westKey) = item->getKey();

    // "Set Group" with a group made through "Group Add".
    select({eastKey, westKey});
    view->menus()->sltActSetGroup();
    auto *set = view->findChild<SetMapItemGroupDialog *>();
    ASSERT_TRUE(set);
    // Has to be in place before the click that opens the dialog: a modal dialog holds the caller
    // until it is closed, so its answers must be ready by then.
    modal = [](QDialog *d) {
        auto *group = qobject_cast<AddMapItemGroupDialog *>(d);
        group->nameEdit()->setText("north");
        group->colorCombo()->setCurrentIndex(2);  // Blue
        group->okButton()->click();
        return d->result();
    };
    set->groupAddButton()->click();
    settle();
    ASSERT_TRUE(set->groupCombo()->currentItemData());
    EXPECT_EQ(set->groupCombo()->currentItemData()->text, "north") << "the new group is chosen at once";
    EXPECT_EQ(mapComboColor(set->colorCombo()), QColor(0, 72, 184));
    // A colour other than the one the group was made with, so the value stored below shows that
    // "Set Group" also recolours an existing group.
    set->colorCombo()->setCurrentIndex(0);  // Red
    set->okButton()->click();
    settle();
    EXPECT_EQ(relations(), "east>north west>north");
    // rgba() packs alpha, red, green and blue into one unsigned number: opaque (184, 0, 8) is
    // 0xFFB80008, stored as 4290248712.
    EXPECT_EQ(sql("SELECT _rgba FROM tbl_map_item_group;"), QString::number(QColor(184, 0, 8).rgba()));

    // Moving one item to another group takes it out of the first.
    ASSERT_TRUE(commander->createMapItemGroup("south", Qt::green));
    settle();
    // The new group's key is not known here, so the record is found by its name through the map's
    // own list of group keys, which also shows that the map lists it.
    tySpMapItemGroup south;
    for (const QString &k : commander->getMap()->_item_group_keys)
        if (hub.getMapItemGroup(k)->_name == "south")
            south = hub.getMapItemGroup(k);
    ASSERT_TRUE(south);
    select({eastKey});
    view->menus()->sltSetMapItemGroup(south);
    settle();
    EXPECT_EQ(relations(), "east>south west>north");

    // The filter shows one group's items.
    commander->setItemGroupFilter({south->_key});
    settle();
    EXPECT_TRUE(view->mapItem(eastKey)->isImageVisible());
    EXPECT_FALSE(view->mapItem(westKey)->isImageVisible());
    EXPECT_FALSE(view->mapItem(westKey)->isNameVisible());
    commander->setItemGroupFilter({});
    settle();
    EXPECT_TRUE(view->mapItem(westKey)->isImageVisible());

    // "Remove Group(s)" and "Delete Item(s)".
    select({eastKey});
    view->menus()->sltActRemoveGroup();
    settle();
    EXPECT_EQ(relations(), "west>north");
    // The group is noted in the item's row as well as in the relation table, and both have to be
    // cleared. ifnull lets a NULL and an empty string read the same.
    EXPECT_EQ(sql(QString("SELECT ifnull(_group_key, '') FROM tbl_map_item WHERE _key = '%1';").arg(eastKey)), "");
    select({westKey});
    view->menus()->sltActDeleteItem();
    settle();
    EXPECT_EQ(itemKeys(), QStringList{eastKey});
    EXPECT_EQ(sql("SELECT COUNT(*) FROM tbl_map_item;"), "1");
    // The half pixel shows that the position passes through the stored text without being rounded
    // to a whole number.
    view->mapItem(eastKey)->setImagePos(QPointF(250.5, 120));
    commander->setAccessMode(eMapAccessView);
    settle();

    // A hub reloaded from the same folder draws what the database holds.
    Database::QConfigDatabase db2;
    // A second connection to the same folder, with a hub that shares no objects with the first:
    // what it draws of the map has to come from the database.
    ASSERT_TRUE(db2.open(path, QStringLiteral("QSQLITE")));
    QGlobalConfig hub2;
    hub2.setConfigDatabase(&db2);
    hub2.loadMaps();
    // The devices are added by hand under their old unique keys, because an item whose device is
    // unknown is not drawn. West is added too, so its absence from the scene comes from the
    // deletion and not from a missing device.
    for (const TySpDeviceInfo &d : {east, west}) {
        TySpDeviceInfo copy(new DEVICE_INFO);
        copy->SetDeviceType(2);
        copy->SetUniqueKey(d->GetUniqueKey());
        ASSERT_TRUE(hub2.addDevice(copy, false, false));
    }
    MapCommander commander2(&hub2);
    // Declared before the view it is the parent of: locals are destroyed in reverse order, so the
    // view goes first and leaves the host's children. The other way round the host would delete an
    // object on the stack.
    QWidget host2;
    host2.resize(800, 450);
    MapGraphicsView view2(&commander2, &host2);
    host2.show();
    commander2.assignMaps({hub2.getMap(made->_key)});
    settle();
    ASSERT_EQ(view2.mapItems().size(), 1);
    MapGraphicsBaseItem *reloaded = view2.mapItems().first();
    EXPECT_EQ(reloaded->getKey(), sql("SELECT _key FROM tbl_map_item;"));
    // This ties the scene to the stored text; the literal point below ties both to the position
    // set before the reload.
    EXPECT_EQ(reloaded->getImagePos(),
              MapDescription::readLook(sql("SELECT _ext_info FROM tbl_map_item;"), 1).pos);
    EXPECT_EQ(reloaded->getImagePos(), QPointF(250.5, 120));
    EXPECT_EQ(view2.imageWidth(), 640);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(' ').toStdString();
}

TEST_F(SyncTest, MissingRecordsOtherMapsAndClearingAsTheConfigurationSays)
{
    const tySpMap m = addMap("{m}", 1000, 1000);
    const tySpMap n = addMap("{n}", 1000, 1000);
    putCam(m, "{a}", QPointF(100, 100));
    const tySpMapItem other = putCam(n, "{x}", QPointF(100, 100));
    // Puts a key without a record into the map's list, so the view has to cope with a lookup that
    // finds nothing and still draw the rest.
    hub.getMap("{m}")->_item_keys << "{ghost}";
    show("{m}");
    EXPECT_EQ(itemKeys(), QStringList{"{a}"}) << "a deleted item is skipped";

    // Another map's record changes nothing here.
    view->sltChangeMapItem(other);
    settle();
    EXPECT_EQ(itemKeys(), QStringList{"{a}"});

    // A camera whose device was missing appears once it changes with its device known.
    tySpMapItem late(new st_map_item);
    late->_map_key = "{m}";
    late->_key = "{late}";
    late->_type = MapDescription::kCamType;
    // Markup in the name here and in the MAC address below: both end up in a tooltip that holds
    // HTML, and each has to arrive there escaped, as text.
    late->_name = "<i>late</i> & co";
    late->_ext_info = MapDescription::makeCamDescription("{late-dev}", false, true, 10, QPointF(500, 500));
    ASSERT_TRUE(hub.upsertMapItem(late, true));
    settle();
    EXPECT_EQ(itemKeys(), QStringList{"{a}"}) << "no device, no item";
    const TySpDeviceInfo dev = addCamera("{late-dev}");
    dev->SetMacAddress("<script>");
    ASSERT_TRUE(hub.upsertMapItem(hub.getMapItem("{late}"), true));
    settle();
    EXPECT_EQ(itemKeys(), (QStringList{"{a}", "{late}"}));
    const QString tip = view->mapItem("{late}")->imageItem()->toolTip();
    EXPECT_TRUE(tip.contains("&lt;i&gt;late&lt;/i&gt; &amp; co")) << tip.toStdString();
    EXPECT_TRUE(tip.contains("&lt;script&gt;"));
    EXPECT_FALSE(tip.contains("<script>"));
    EXPECT_TRUE(tip.contains("thumbnail_connecting_image.png")) << "no snapshot yet";

    // Group colours follow the group, and a missing group clears them.
    ASSERT_TRUE(commander->createMapItemGroup("north", QColor(8, 184, 0)));
    settle();
    const tySpMapItemGroup north = hub.getMapItemGroup(commander->getMap()->_item_group_keys.first());
    // A copy is changed and handed in, so the hub's own record keeps the old group until
    // upsertMapItem replaces it.
    tySpMapItem a(new st_map_item(*hub.getMapItem("{a}")));
    a->_group_key = north->_key;
    ASSERT_TRUE(hub.upsertMapItem(a, true));
    commander->setShowGroupColor(true);
    settle();
    EXPECT_EQ(view->mapItem("{a}")->getGroupColor(), QColor(8, 184, 0));
    // A group that is gone (the hub deletes a group's items with it).
    a.reset(new st_map_item(*hub.getMapItem("{a}")));
    a->_group_key = "{gone}";
    ASSERT_TRUE(hub.upsertMapItem(a, true));
    settle();
    // Runs the colouring again while colours are still switched on: a group key that leads nowhere
    // has to end in no colour, not in the green set before.
    view->sltShowGroupColorChanged(true);
    EXPECT_FALSE(view->mapItem("{a}")->hasGroupColor());

    // Clearing leaves the default picture and nothing of the map.
    commander->clearMap();
    settle();
    EXPECT_TRUE(view->mapItems().isEmpty());
    EXPECT_EQ(view->quickViewCount(), 0);
    // Equal cache keys mean that the background is the default pixmap itself and not a lookalike.
    // The null check that follows matters too, since two null pixmaps would also compare equal.
    EXPECT_EQ(view->backgroundPixmap().cacheKey(), view->defaultPixmap().cacheKey());
    EXPECT_FALSE(view->defaultPixmap().isNull());
    EXPECT_FALSE(view->zoomProxy()->isVisible());
    EXPECT_EQ(view->imageWidth(), view->defaultPixmap().width());
}

// A refusal means one message, no signal and a result still at 0. The rows share their dialogs and
// depend on their order: the second fills in the name that the first left empty, so only the
// picture is missing then.
TEST_F(SyncTest, TheDialogsRefuseMissingFields)
{
    show("{none}");
    const tySpMap m = addMap("{m}", 100, 100);
    show("{m}");
    AddMapDialog map(tySpMap(), nullptr);
    AddMapGroupDialog group(tySpMapGroup(), nullptr);
    AddMapItemGroupDialog itemGroup(nullptr);
    SetMapItemGroupDialog setGroup(commander.get(), nullptr);
    // One counter for all four signals: it has to be 0 after the last row, whichever dialog was
    // pressed.
    int emitted = 0;
    QObject::connect(&map, &AddMapDialog::sigCreateMap, [&] { ++emitted; });
    QObject::connect(&group, &AddMapGroupDialog::sigCreateMapGroup, [&] { ++emitted; });
    QObject::connect(&itemGroup, &AddMapItemGroupDialog::sigCreateMapItemGroup, [&] { ++emitted; });
    QObject::connect(&setGroup, &SetMapItemGroupDialog::sigSetMapItemGroup, [&] { ++emitted; });
    const struct {
        const char *name;
        std::function<void()> run;
        UI::QBaseDialog *dialog;
        QString message;
    } cases[] = {
        {"map without name", [&] { map.okButton()->click(); }, &map, "Please insert map name"},
        {"map without picture", [&] { map.nameEdit()->setText("x"); map.okButton()->click(); }, &map,
         "Please select map image"},
        {"map group", [&] { group.okButton()->click(); }, &group, "Please insert map-group name"},
        {"item group", [&] { itemGroup.okButton()->click(); }, &itemGroup, "Please insert group name"},
        {"set group with None", [&] { setGroup.okButton()->click(); }, &setGroup, "Please select group"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        c.run();
        EXPECT_EQ(messages, QStringList{c.message});
        EXPECT_EQ(c.dialog->result(), 0);
    }
    EXPECT_EQ(emitted, 0);

    // "Add Map" preselects the tree's map group and stores it.
    tySpMapGroup g(new st_map_group);
    g->_key = "{g}";
    g->_name = "west wing";
    map.setMapGroups({g}, "{g}");
    EXPECT_EQ(map.groupCombo()->currentItemData()->text, "west wing");
    // A key that is not in the list falls back to "None" instead of keeping the earlier choice or
    // taking the first group.
    map.setMapGroups({g}, "{other}");
    EXPECT_EQ(map.groupCombo()->currentItemData()->text, "None");
}

// The dialog is given a map, yet the new one takes neither its key nor a place below it. The group
// {g} is offered but not preselected, so an empty list of groups shows that "None" was kept.
TEST_F(SyncTest, AddMapOpenedFromAMapMakesATopLevelMapOfNoGroup)
{
    // The tree opens "Add Map" from a map row with that map and no group.
    const tySpMap parent = addMap("{parent}", 100, 100);
    tySpMapGroup g(new st_map_group);
    g->_key = "{g}";
    g->_name = "west wing";
    AddMapDialog add(parent, nullptr);
    add.setMapGroups({g}, QString());
    tySpMap made;
    QObject::connect(&add, &AddMapDialog::sigCreateMap, [&](tySpMap m) { made = m; });
    add.nameEdit()->setText("Annex");
    add.setImagePath(writePng("annex.png", 40, 30));
    add.okButton()->click();
    ASSERT_TRUE(made);
    EXPECT_NE(made->_key, parent->_key);
    EXPECT_TRUE(made->_parent_key.isEmpty());
    EXPECT_TRUE(made->_group_keys.isEmpty());
}

// A PNG whose header claims width x height; only its first row of pixels is
// there, which is all a header read needs.
QByteArray pngClaiming(quint32 width, quint32 height)
{
    // Starts from a real 1 x 1 picture and overwrites the header in place. The header's length
    // does not depend on its values, so only the two sizes and the checksum have to change.
    QByteArray png = pngBytes(1, 1, Qt::red);
    // PNG stores its numbers with the highest byte first: the shift runs 24, 16, 8, 0, so 16385,
    // or 0x4001, becomes the bytes 00 00 40 01.
    auto put32 = [&](int at, quint32 v) {
        for (int i = 0; i < 4; ++i)
            png[at + i] = char(v >> (24 - 8 * i));
    };
    // Signature (8), IHDR length (4) and type (4), then width and height.
    put32(16, width);
    put32(20, height);
    // The checksum must match the new sizes, or a reader may reject the header as damaged before
    // it looks at them. It covers the chunk's type and its 13 bytes of data but not its length,
    // which are bytes 12 to 28; the checksum itself follows at 29.
    quint32 crc = 0xFFFFFFFFu;
    for (int i = 12; i < 29; ++i) {
        crc ^= quint8(png[i]);
        // CRC-32 one bit at a time: 0 - (crc & 1) is all ones if the lowest bit is set and 0 if
        // not, so the polynomial is mixed in only for a set bit.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    // CRC-32 ends with all bits inverted, matching the start value of all ones.
    put32(29, ~crc);
    return png;
}

// A side of 16384 passes and one of 16385 does not. The wide and tall files claim pixels they do
// not contain, so the refusal has to come from the header and not from a decoded picture.
TEST_F(SyncTest, AMapPictureOverTheSizeLimitsIsRefusedUnread)
{
    const QString dir = orvtest::makeTempDir(QStringLiteral("big-pictures"));
    // A size no larger than the data, such as the 0 of most rows, leaves the file as written; a
    // larger one stretches it to that length.
    auto write = [&](const QString &name, const QByteArray &bytes, qint64 size) {
        QFile f(dir + QLatin1Char('/') + name);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        if (size > bytes.size())
            EXPECT_TRUE(f.resize(size));  // sparse: no 64 MiB written
        return f.fileName();
    };
    // The third file is a good 4 x 4 picture stretched to one byte over 64 MiB, so only its length
    // can get it refused. A null message marks the row whose picture is accepted.
    const struct {
        const char *name;
        QString path;
        const char *message;
    } cases[] = {
        {"wide", write("wide.png", pngClaiming(16385, 10), 0), "The map image is larger than 16384 x 16384 pixels."},
        {"tall", write("tall.png", pngClaiming(10, 40000), 0), "The map image is larger than 16384 x 16384 pixels."},
        {"65 MiB", write("huge.png", pngBytes(4, 4, Qt::red), 64 * 1024 * 1024 + 1),
         "The map image is larger than 64 MiB."},
        {"at the width limit", write("edge.png", pngClaiming(16384, 2), 0), nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        AddMapDialog add(tySpMap(), nullptr);
        int emitted = 0;
        QObject::connect(&add, &AddMapDialog::sigCreateMap, [&] { ++emitted; });
        // With the name filled in, the picture is the only thing left that the dialog can refuse.
        add.nameEdit()->setText("Floor");
        messages.clear();
        dropUrls(add.dropArea(), {c.path});
        if (!c.message) {
            EXPECT_TRUE(messages.isEmpty());
            EXPECT_EQ(add.imagePathEdit()->text(), c.path);
            continue;
        }
        EXPECT_EQ(messages, QStringList{c.message});
        EXPECT_TRUE(add.imagePathEdit()->text().isEmpty());
        EXPECT_TRUE(add.hintShown());
        // A path typed in, or a file grown after it was chosen, is checked again.
        add.imagePathEdit()->setText(c.path);
        messages.clear();
        add.okButton()->click();
        EXPECT_EQ(messages, QStringList{c.message});
        EXPECT_EQ(emitted, 0);
        EXPECT_EQ(add.result(), 0);
    }
}

} // namespace
