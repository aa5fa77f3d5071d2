// The map window's side docks: the properties dock editing and saving an
// item on the real hub (read back with sqlite3), and the event dock listing
// alerts and opening quick views through the real shell.
#include "mapwindowfixture.h"

#include <maps/devicepropertyview.h>
#include <maps/mapcolors.h>
#include <widgets/ivorabutton.h>
#include <widgets/ivoracheckbox.h>
#include <widgets/ivoracombobox.h>
#include <widgets/ivoracomboboxitem.h>
#include <widgets/ivoracommonwidget.h>
#include <widgets/ivoralabel.h>
#include <widgets/ivoralineedit.h>

#include <QStandardItem>

namespace {

// Each test starts with one camera item, {item-1}, named cam1, on a shown map. Edits go through
// the dock's own widgets into its working item, and Save carries them to the database, where the
// tests read them back.
class PropertiesDockTest : public MapWindowTest
{
public:
    void SetUp() override
    {
        MapWindowTest::SetUp();
        cam = camera(QStringLiteral("cam1"));
        item = putCam(map, QStringLiteral("{item-1}"), cam, QPointF(200, 150));
        show(map);
        dock = window->sidePanel()->propertiesDock();
    }
    // Fetches the item from the hub by key each time, so the dock is given the hub's present state
    // and not a pointer kept from before a save.
    void select(const QString &key)
    {
        commander->setSelectedMapItem(hub()->getMapItem(key));
        settle();
    }
    // Returns the hub's own entry after the upsert, not the object built here. The check is an
    // EXPECT because a fatal assertion cannot be used in a function that returns a value.
    tySpMapItemGroup group(const QString &key, const QString &name, const QColor &c)
    {
        tySpMapItemGroup g(new st_map_item_group);
        g->_map_key = map->_key;
        g->_key = key;
        g->_name = name;
        g->_rgba = c.rgba();
        EXPECT_TRUE(hub()->upsertMapItemGroup(g, true));
        return hub()->getMapItemGroup(key);
    }
    // Finds a row by its visible text, so the tests do not depend on the order of the colours or
    // groups. Rows without data are skipped, and a text that is not listed gives -1.
    static int rowOf(QIvoraCombobox *combo, const QString &text)
    {
        const QList<QIvoraDroplistItem *> rows = combo->items();
        for (int i = 0; i < rows.size(); ++i)
            if (rows.at(i)->itemData() && rows.at(i)->itemData()->text == text)
                return i;
        return -1;
    }
    // The column may be any SQL expression, which lets callers join two columns or wrap one in
    // COALESCE. Both placeholders are filled in a single pass, so a percent sign in the column
    // text is not expanded again.
    QString stored(const QString &column, const QString &key = QStringLiteral("{item-1}")) const
    {
        return sqlite(QStringLiteral("SELECT %1 FROM tbl_map_item WHERE _key = '%2';").arg(column, key));
    }
    // Reads one attribute from an item's XML, for example path cam/pos and name x. A missing
    // element or attribute reads as an empty string, so a comparison with a real value fails
    // instead of crashing.
    QString attribute(const QString &ext, const QString &path, const QString &name) const
    {
        return MapCommander::elementByPath(MapDescription::parse(ext), path).attribute(name);
    }

    TySpDeviceInfo cam;
    tySpMapItem item;
    // Borrowed from the window's side panel, so it is of no use once the window is gone.
    PropertiesDockWidget *dock = nullptr;
};

TEST_F(PropertiesDockTest, SaveWritesTheEditsAndAMoveMeanwhileAndResetReloads)
{
    commander->setAccessMode(eMapAccessEdit);
    select(item->_key);
    ASSERT_TRUE(dock->workingItem());
    EXPECT_TRUE(dock->isEnabled());
    dock->nameEdit()->setText(QStringLiteral("Lobby"));
    dock->radiusEdit()->setText(QStringLiteral("120"));
    dock->textColorCombo()->setCurrentIndex(rowOf(dock->textColorCombo(), "Cyan"));
    // Stands in for a drag on the map while the dock holds unsaved edits. Save has to write this
    // position together with the edits, not the (200, 150) the item was loaded with; the half
    // pixel shows that fractions survive.
    emit commander->sigPosChange(hub()->getMapItem(item->_key), QPointF(321.5, 210));
    dock->saveButton()->click();
    settle();
    EXPECT_EQ(stored("_name"), "Lobby");
    const QString ext = stored("_ext_info");
    EXPECT_EQ(attribute(ext, "cam/pos", "x"), "321.5");
    EXPECT_EQ(attribute(ext, "cam/pos", "y"), "210");
    EXPECT_EQ(attribute(ext, "cam/device", "radius"), "120");
    // Colours are stored as the decimal form of the ARGB value: Cyan here is (0, 184, 248) with
    // full alpha, which gives 4278237432.
    EXPECT_EQ(attribute(ext, "cam/text", "rgba"), QString::number(QColor(0, 184, 248).rgba()));

    dock->nameEdit()->setText(QStringLiteral("Scratch"));
    // Reset goes back to the last saved state, so the name becomes Lobby and not the cam1 it had
    // at the start.
    dock->resetButton()->click();
    EXPECT_EQ(dock->nameEdit()->text(), "Lobby");
    EXPECT_EQ(dock->workingItem()->_name, "Lobby");
}

TEST_F(PropertiesDockTest, ARemovedDeviceShowsCaptionsOnlyAndSavesTheItemUnchanged)
{
    // Name and XML are joined into one string so that a single comparison at the end covers both.
    const QString before = stored("_name || '|' || _ext_info");
    // Only the device goes; the map item that refers to it stays and can still be selected.
    ASSERT_TRUE(hub()->deleteDevice(hub()->getDeviceInfoByUniqueKey(cam->GetUniqueKey()), false));
    commander->setAccessMode(eMapAccessEdit);
    select(item->_key);
    ASSERT_TRUE(dock->workingItem());
    EXPECT_EQ(dock->infoLabel(0)->text(), "Model : ");
    EXPECT_EQ(dock->infoLabel(1)->text(), "IP : ");
    EXPECT_TRUE(dock->nameEdit()->text().isEmpty());
    // The name field is empty at this point, yet saving must not write that emptiness over the
    // stored name.
    dock->saveButton()->click();
    settle();
    EXPECT_EQ(stored("_name || '|' || _ext_info"), before);
}

TEST_F(PropertiesDockTest, AnUnnamedStoredColourShowsRedAndIsKept)
{
    // Works on a copy, so the hub's own item stays as it is until the upsert hands over the new
    // one.
    tySpMapItem odd(new st_map_item(*hub()->getMapItem(item->_key)));
    QDomDocument doc = MapDescription::parse(odd->_ext_info);
    // The returned element shares its node with the document, so setting the attribute here
    // changes what is serialized next.
    MapCommander::elementByPath(doc, "cam/text").setAttribute("rgba", QString::number(QColor(1, 2, 3).rgba()));
    odd->_ext_info = MapDescription::serialize(doc);
    ASSERT_TRUE(hub()->upsertMapItem(odd, true));
    settle();
    commander->setAccessMode(eMapAccessEdit);
    select(item->_key);
    ASSERT_TRUE(dock->textColorCombo()->currentItemData());
    EXPECT_EQ(dock->textColorCombo()->currentItemData()->text, "Red");
    // The combo shows Red only as a fallback. Saving without touching it must keep (1, 2, 3), or
    // opening and saving an item would silently recolour it.
    dock->saveButton()->click();
    settle();
    EXPECT_EQ(attribute(stored("_ext_info"), "cam/text", "rgba"), QString::number(QColor(1, 2, 3).rgba()));
}

TEST_F(PropertiesDockTest, GroupsNoneSavesNoGroupAndGroupColourRecoloursEveryMember)
{
    group(QStringLiteral("{g1}"), QStringLiteral("Doors"), QColor(184, 0, 8));
    const tySpMapItem second = putCam(map, QStringLiteral("{item-2}"), camera(QStringLiteral("cam2")), QPointF(500, 300));
    settle();
    commander->setAccessMode(eMapAccessEdit);
    // Both items join the group through the dock itself, one save each, so the relation rows
    // checked below come from the save path.
    for (const QString &key : {item->_key, second->_key}) {
        select(key);
        dock->groupCombo()->setCurrentIndex(rowOf(dock->groupCombo(), "Doors"));
        dock->saveButton()->click();
        settle();
    }
    EXPECT_EQ(sqlite("SELECT _item_key FROM tbl_relation_map_item_to_group WHERE _group_key = '{g1}' ORDER BY "
                     "_item_key;"),
              "{item-1}\n{item-2}");
    // The colour, saved from one member, is the whole group's.
    EXPECT_TRUE(dock->groupColorCombo()->isEnabled());
    // The last item selected in the loop is {item-2}, so the new colour is saved from that member
    // alone.
    dock->groupColorCombo()->setCurrentIndex(rowOf(dock->groupColorCombo(), "Blue"));
    dock->saveButton()->click();
    settle();
    EXPECT_EQ(sqlite("SELECT _rgba FROM tbl_map_item_group WHERE _key = '{g1}';"),
              QString::number(QColor(0, 72, 184).rgba()));
    // Saving the group's colour must neither drop nor repeat its membership rows.
    EXPECT_EQ(sqlite("SELECT COUNT(*) FROM tbl_relation_map_item_to_group WHERE _group_key = '{g1}';"), "2");
    commander->setShowGroupColor(true);
    settle();
    // {item-1} was not selected when the colour was saved, so its new colour shows that the change
    // reaches members other than the edited one.
    for (MapGraphicsBaseItem *i : view->mapItems())
        EXPECT_EQ(i->getGroupColor(), QColor(0, 72, 184)) << i->getKey().toStdString();

    // "None": the item leaves its group and no group row is written for it.
    select(item->_key);
    // Row 0 is the None entry. Without a group there is no group colour to edit, hence the
    // disabled combo.
    dock->groupCombo()->setCurrentIndex(0);
    EXPECT_FALSE(dock->groupColorCombo()->isEnabled());
    dock->saveButton()->click();
    settle();
    // COALESCE lets a NULL group key and an empty one both count as no group.
    EXPECT_EQ(stored("COALESCE(_group_key, '')"), "");
    EXPECT_EQ(sqlite("SELECT _item_key FROM tbl_relation_map_item_to_group;"), "{item-2}");
    // The one row left is {g1}: leaving a group does not delete it, and None is not stored as a
    // group of its own.
    EXPECT_EQ(sqlite("SELECT COUNT(*) FROM tbl_map_item_group;"), "1");
}

TEST_F(PropertiesDockTest, AMoveToAnotherGroupLeavesOnlyTheNewGroupListingTheItem)
{
    group(QStringLiteral("{g1}"), QStringLiteral("Doors"), Qt::red);
    group(QStringLiteral("{g2}"), QStringLiteral("Gates"), Qt::green);
    commander->setAccessMode(eMapAccessEdit);
    select(item->_key);
    dock->groupCombo()->setCurrentIndex(rowOf(dock->groupCombo(), "Doors"));
    dock->saveButton()->click();
    settle();
    dock->groupCombo()->setCurrentIndex(rowOf(dock->groupCombo(), "Gates"));
    dock->saveButton()->click();
    settle();
    // A single line of output proves two things: the row for {g2} was added and the one for {g1}
    // was removed.
    EXPECT_EQ(sqlite("SELECT _group_key FROM tbl_relation_map_item_to_group WHERE _item_key = '{item-1}';"), "{g2}");
    // The hub's member lists in memory have to agree with the table, so both groups are checked
    // there too.
    EXPECT_FALSE(hub()->getMapItemGroup("{g1}")->_item_keys.contains(item->_key));
    EXPECT_TRUE(hub()->getMapItemGroup("{g2}")->_item_keys.contains(item->_key));
}

TEST_F(PropertiesDockTest, UnsavedEditsSurviveAModeSwitchButNotAnotherSelection)
{
    const tySpMapItem second = putCam(map, QStringLiteral("{item-2}"), camera(QStringLiteral("cam2")), QPointF(500, 300));
    settle();
    commander->setAccessMode(eMapAccessEdit);
    select(item->_key);
    dock->nameEdit()->setText(QStringLiteral("Unsaved"));
    // A round trip through view mode keeps the working item with its edits.
    commander->setAccessMode(eMapAccessView);
    commander->setAccessMode(eMapAccessEdit);
    EXPECT_EQ(dock->workingItem()->_name, "Unsaved");
    // Selecting another item replaces the working item. Coming back loads the first one afresh,
    // and since nothing was saved its name is cam1 again.
    select(second->_key);
    select(item->_key);
    EXPECT_EQ(dock->workingItem()->_name, "cam1");
}

TEST_F(PropertiesDockTest, TheAlertRowFollowsThePreferenceAndALinkHidesTheCameraRows)
{
    commander->setAccessMode(eMapAccessEdit);
    hub()->m_preference.event_alert = false;
    select(item->_key);
    EXPECT_FALSE(dock->alertRow()->isEnabled());
    EXPECT_FALSE(dock->alertBox()->isChecked());
    // Turning alerts off in the preferences only changes what the row shows; the item's own flag
    // stays 1, so its box is checked again once the preference returns.
    EXPECT_EQ(attribute(dock->workingItem()->_ext_info, "cam/event", "use_alert"), "1");
    hub()->m_preference.event_alert = true;
    // The preference was assigned directly, so the slot is called by hand to make the dock read
    // it.
    dock->sltPreferenceChange();
    EXPECT_TRUE(dock->alertRow()->isEnabled());
    EXPECT_TRUE(dock->alertBox()->isChecked());

    // A cleared or out-of-range alert time keeps what is stored.
    for (const char *text : {"", "0", "3601"}) {
        dock->alertEdit()->setText(QString::fromLatin1(text));
        EXPECT_EQ(attribute(dock->workingItem()->_ext_info, "cam/event", "alert_sec"), "10") << text;
    }
    // A value within range reaches the working item as soon as the text changes, before any save.
    dock->alertEdit()->setText(QStringLiteral("30"));
    EXPECT_EQ(attribute(dock->workingItem()->_ext_info, "cam/event", "alert_sec"), "30");

    // The side panel is hidden: what the dock shows is what it does not hide.
    EXPECT_FALSE(dock->caption("Radius")->isHidden());
    EXPECT_FALSE(dock->directionEditor()->isHidden());
    const tySpMap target = addMap(QStringLiteral("{map-b}"));
    // A link leads to another map and has no camera behind it, so the rows that describe a device
    // make no sense for it.
    const tySpMapItem link = putLink(map, QStringLiteral("{link}"), target, QPointF(600, 100));
    settle();
    select(link->_key);
    for (const char *hidden : {"Device Icon", "Event Time (s)", "Radius", "Direction", "Angle"})
        EXPECT_TRUE(dock->caption(QString::fromLatin1(hidden))->isHidden()) << hidden;
    EXPECT_TRUE(dock->directionEditor()->isHidden());
    EXPECT_FALSE(dock->caption("Text Color")->isHidden());
    // A link shows a dash, unlike a camera item whose device was removed, where nothing follows
    // the caption.
    EXPECT_EQ(dock->infoLabel(1)->text(), "IP : -");
}

// ---- event dock

class EventDockTest : public MapWindowTest
{
public:
    void SetUp() override
    {
        MapWindowTest::SetUp();
        table = window->sidePanel()->eventDock()->tableView();
    }
    // Builds an event as the hub would deliver it: the device is named by its unique key, kind
    // goes into type and index into value, which some labels show as a number.
    static VKDEVICE_EVENT_INFO_T event(const TySpDeviceInfo &d, int kind, int index, const QDateTime &t)
    {
        VKDEVICE_EVENT_INFO_T e;
        e.device = d->GetUniqueKey();
        e.type = kind;
        e.value = index;
        e.time = t;
        return e;
    }
    QString cell(int row, int column) const
    {
        return table->eventModel()->index(row, column).data().toString();
    }
    DockEventTableView *table = nullptr;
};

TEST_F(EventDockTest, FiveHundredRowsNewestFirstWithTheirLabelsAndIcons)
{
    const TySpDeviceInfo d = camera(QStringLiteral("cam1"));
    const QDateTime t0(QDate(2024, 5, 6), QTime(13, 30));
    // One event more than the table keeps. The first, at t0, falls out, so the rows run from t0
    // plus 500 seconds at the top down to t0 plus 1.
    for (int i = 0; i < 501; ++i)
        table->sltEventOccur(QString(), event(d, 2, 0, t0.addSecs(i)));
    ASSERT_EQ(table->eventModel()->rowCount(), 500);
    EXPECT_EQ(table->eventModel()->index(0, 2).data(DockEventTableView::kTimeRole).toDateTime(), t0.addSecs(500));
    EXPECT_EQ(table->eventModel()->index(499, 2).data(DockEventTableView::kTimeRole).toDateTime(), t0.addSecs(1));

    // Kinds 6 and 7 put the index into their label, as in Alarm 3, while 2 does not. A kind
    // without a label is listed as Unknown and has no icon.
    const struct {
        int kind;
        int index;
        const char *label;
        bool icon;
    } kinds[] = {{6, 3, "Alarm 3", true}, {7, 2, "Trigger 2", true}, {2, 0, "Motion", true}, {4, 0, "Unknown", false}};
    for (const auto &k : kinds) {
        // These events carry t0, older than the rows already listed, and still land in row 0: the
        // table is ordered by arrival and not by event time.
        table->sltEventOccur(QString(), event(d, k.kind, k.index, t0));
        EXPECT_TRUE(table->eventModel()->index(0, 1).data(Qt::ToolTipRole).toString().contains(
            QStringLiteral("Type : %1<br>").arg(k.label)))
            << k.label;
        EXPECT_EQ(!table->eventModel()->item(0, 0)->icon().isNull(), k.icon) << k.label;
    }
    // Four more rows went in and the count is unchanged, since each insertion at the limit pushes
    // out the oldest row.
    EXPECT_EQ(table->eventModel()->rowCount(), 500);
}

TEST_F(EventDockTest, ChannelsNameTheirRecorderAndUnknownDevicesAreNotListed)
{
    TySpDeviceInfo nvr(new DEVICE_INFO);
    nvr->SetDeviceType(6);
    nvr->SetDeviceName(QStringLiteral("NVR"));
    nvr->SetDeviceIndex(41);
    ASSERT_TRUE(hub()->addDevice(nvr, true, false));
    TySpDeviceInfo channel(new DEVICE_INFO);
    channel->SetDeviceType(8);
    channel->SetDeviceName(QStringLiteral("channel"));
    channel->SetUniqueKey(QStringLiteral("{dev-channel}"));
    // The hub numbers the recorder as it stores it.
    channel->SetParentDeviceIndex(nvr->GetDeviceIndex());
    ASSERT_TRUE(hub()->addDevice(channel, true, false));
    TySpDeviceInfo orphan(new DEVICE_INFO);
    orphan->SetDeviceType(8);
    orphan->SetDeviceName(QStringLiteral("orphan"));
    orphan->SetUniqueKey(QStringLiteral("{dev-orphan}"));
    // An index 1000 past the recorder's matches no device, so this channel has no recorder to be
    // named after.
    orphan->SetParentDeviceIndex(nvr->GetDeviceIndex() + 1000);
    ASSERT_TRUE(hub()->addDevice(orphan, true, false));
    const QDateTime now = QDateTime::currentDateTime();
    table->sltEventOccur(QString(), event(channel, 2, 0, now));
    ASSERT_EQ(table->eventModel()->rowCount(), 1);
    EXPECT_EQ(cell(0, 1), "channel (NVR)");
    table->sltEventOccur(QString(), event(orphan, 2, 0, now));
    VKDEVICE_EVENT_INFO_T stranger;
    stranger.device = QStringLiteral("{nobody}");
    stranger.type = 2;
    table->sltEventOccur(QString(), stranger);
    // Neither the orphan nor the unknown key added a row.
    EXPECT_EQ(table->eventModel()->rowCount(), 1);

    // A recorder's own row opens no quick view, its channel's row does.
    nvr->SetUniqueKey(QStringLiteral("{dev-nvr}"));
    table->sltEventOccur(QString(), event(nvr, 11, 0, now));
    ASSERT_EQ(cell(0, 1), "NVR");
    table->selectionModel()->select(table->eventModel()->index(0, 1), QItemSelectionModel::ClearAndSelect);
    table->slotActLiveConnect();
    EXPECT_EQ(table->openQuickViews(), 0);
    // The recorder's event took row 0 and moved the channel's row down to 1.
    table->selectionModel()->select(table->eventModel()->index(1, 1), QItemSelectionModel::ClearAndSelect);
    table->slotActLiveConnect();
    ASSERT_EQ(table->openQuickViews(), 1);
    EXPECT_TRUE(qobject_cast<QuickViewDlg *>(table->quickViews().first()->widget())->isLive());

    // Device texts go into the tool tip escaped.
    const TySpDeviceInfo html = camera(QStringLiteral("<b>x</b>"));
    table->sltEventOccur(QString(), event(html, 2, 0, now));
    const QString tip = table->eventModel()->index(0, 1).data(Qt::ToolTipRole).toString();
    EXPECT_TRUE(tip.contains("&lt;b&gt;x&lt;/b&gt;")) << tip.toStdString();
    EXPECT_FALSE(tip.contains("<b>x"));
}

TEST_F(EventDockTest, TheFormatIsTheUsersAndPlaybackOpensAtTheEventsOwnTime)
{
    const TySpDeviceInfo d = camera(QStringLiteral("cam1"));
    hub()->m_preference.date_format = 1;
    hub()->m_preference.time_format = 0;
    table->slotPreferenceChange();
    // Day 6 and month 5 differ, so swapping them would show, and 15 hours tells the 12-hour clock
    // from the 24-hour one.
    const QDateTime t(QDate(2024, 5, 6), QTime(15, 4, 5));
    table->sltEventOccur(QString(), event(d, 2, 0, t));
    EXPECT_EQ(cell(0, 2), t.toString("dd/MM/yyyy AP hh:mm:ss"));
    EXPECT_TRUE(cell(0, 2).startsWith("06/05/2024 "));
    EXPECT_TRUE(cell(0, 2).contains("PM"));

    // The format changes; the row keeps its text and Playback its time.
    hub()->m_preference.date_format = 2;
    hub()->m_preference.time_format = 1;
    table->slotPreferenceChange();
    // The text was made when the event arrived, so a new format applies to later rows only.
    EXPECT_TRUE(cell(0, 2).startsWith("06/05/2024 "));
    table->selectionModel()->select(table->eventModel()->index(0, 1), QItemSelectionModel::Select);
    table->slotActPlayBackConnect();
    ASSERT_EQ(table->openQuickViews(), 1);
    auto *dialog = qobject_cast<QuickViewDlg *>(table->quickViews().first()->widget());
    ASSERT_TRUE(dialog);
    EXPECT_FALSE(dialog->isLive());
    // The start time comes from the time stored with the row. Parsing the text would now go wrong,
    // because the format has changed since it was written.
    EXPECT_EQ(dialog->startTime(), t);

    // Closing the window closes the dock's quick views.
    QPointer<QuickViewDlg> watch(dialog);
    window.reset();
    // Objects released with deleteLater are destroyed only when their deferred delete events are
    // handled, and no event loop runs here to do that.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(watch);
}

TEST_F(EventDockTest, AnAlertReachesTheDockFromTheEventManager)
{
    const TySpDeviceInfo d = camera(QStringLiteral("cam1"));
    putCam(map, QStringLiteral("{item-1}"), d, QPointF(100, 100));
    show(map);
    pushEvent(d, 2);
    // The alert travels through the event manager and not by a direct slot call, so the row may
    // come later and has to be waited for.
    ASSERT_TRUE(await([&] { return table->eventModel()->rowCount() == 1; }));
    EXPECT_EQ(cell(0, 1), "cam1");
    // Even with no valid row under the pointer the menu is built with its full set of entries.
    table->showContextMenu(QPoint(), QModelIndex());
    ASSERT_FALSE(menus.isEmpty());
    EXPECT_EQ(menus.last().size(), 3);  // Live, a separator, Playback
}

} // namespace
