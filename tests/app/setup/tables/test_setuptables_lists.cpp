// The rights, firmware-upgrade, user and common setup tables over the real
// skin, fed with the records of a hub over a real database: checks and
// what disabled rows refuse, the progress cell's bar and outcome, one
// model per user group with its filter, and the three kinds of list row.
#include "../maskedskin.h"
#include "../setuptablesfixture.h"

#include <config/rights.h>
#include <devsearch/qdeviceinfo.h>
#include <setup/devices/qupgradetblview.h>
#include <setup/tables/qcmnheaderview.h>
#include <setup/tables/qcmnsetuptblview.h>
#include <setup/users/qauthtblview.h>
#include <setup/users/qusertblview.h>

#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyleOptionViewItem>

#include <gtest/gtest.h>

#include <memory>

using setuptables::click;

namespace {

// Exercises the rights, upgrade, user and common tables through their calls, mouse clicks and
// painted pixels. Suites that need stored records write them to the database first, call
// loadAndLogIn and then give the tables the records the hub returns. A row is found by an identity
// its record carries, such as a right's bit, a guid, a user key or a model name, and most refusals
// checked here concern a duplicate, unknown or empty one. Where a filter is set, the rows shown
// and the rows held differ, and the tests keep the two apart.
class ListTablesTest : public SetupTablesTest
{
};

QList<int> authChecks(const QAuthTblView &table)
{
    QList<int> out;
    for (int row = 0; row < table.rowCount(); ++row)
        out << (table.isChecked(row) ? 1 : 0);
    return out;
}

// The eight rights the authority page shows, in its order.
const quint64 kShown[] = {Rights::kLive,     Rights::kPtz,    Rights::kAudio,  Rights::kSnapshot,
                          Rights::kPlayback, Rights::kBackup, Rights::kStatus, Rights::kLog};

// With the two defaults the row starts as a bar at 0. The firmware path is text here, and the
// device pointer is shared with the caller.
UPGRADE_INFO_T upgradeRow(const TySpDeviceInfo &device, int progress = 0, int success = 0)
{
    UPGRADE_INFO_T info;
    info.address = device->GetAddress();
    info.zeroConfAddress = device->GetZeroConfAddress();
    info.name = device->GetDeviceName(true);
    info.guid = device->GetUuid();
    info.progress = progress;
    info.success = success;
    info.device = device;
    info.firmwareFile = QStringLiteral("/tmp/firmware.img");
    return info;
}

// Reads through the view's own model, so a filtered table gives the rows it shows, not those its
// source holds.
QStringList shownTexts(QAbstractItemView *view, int column)
{
    QStringList out;
    for (int row = 0; row < view->model()->rowCount(); ++row)
        out << view->model()->index(row, column).data().toString();
    return out;
}

} // namespace

// --- rights table ------------------------------------------------------------

TEST_F(ListTablesTest, RightsRowsNameTheirBitAndUnknownBitsAddNone)
{
    QAuthTblView table(nullptr, &container);
    // Rows follow the order of kShown, which the row numbers below rely on: 3 is Snapshot, 6
    // Status and 7 Log.
    for (quint64 bit : kShown)
        table.addAuthority(-1, bit, false);
    table.addAuthority(-1, Rights::kMap, true);
    table.addAuthority(-1, 0x8000, true);
    ASSERT_EQ(table.rowCount(), 8) << "bits the rights table does not name add no row";
    EXPECT_EQ(table.authorityAt(3), Rights::kSnapshot);
    EXPECT_EQ(table.model()->index(3, 1).data().toString(), "Snap Shot");
    EXPECT_EQ(table.model()->index(3, 2).data().toString(), "Using the snapshot feature");
    EXPECT_EQ(table.authorityAt(99), 0u);
    int count = 0;
    authorityEntries(&count);
    // The name list is longer than the page's eight rows: Log Backup has a name without being
    // shown, while Decoder has none and yields a null pointer.
    EXPECT_EQ(count, 10);
    EXPECT_STREQ(findAuthorityEntry(Rights::kLogBackup)->name, "Log Backup");
    EXPECT_EQ(findAuthorityEntry(Rights::kDecoder), nullptr);
}

TEST_F(ListTablesTest, DisabledRightsAreUncheckedRefuseClicksAndSelectAllPassesThem)
{
    QAuthTblView table(nullptr, &container);
    for (quint64 bit : kShown)
        table.addAuthority(-1, bit, false);
    table.resize(970, 400);
    table.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&table));

    // The page: enable by the group's mask, then check by the user's.
    const quint64 group = Rights::kLive | Rights::kPtz | Rights::kAudio | Rights::kSnapshot | Rights::kPlayback
                          | Rights::kBackup;
    // Checked while still enabled, so that the mask below has a check to clear.
    table.setAuthorityChecked(Rights::kStatus, true);
    // The masked value turns into a bool, true for a non-zero bit. The group lacks Status and Log,
    // so rows 6 and 7 become disabled.
    for (quint64 bit : kShown)
        table.setAuthorityEnabled(bit, group & bit);
    EXPECT_FALSE(table.isChecked(6)) << "disabling clears the check";
    table.setAuthorityChecked(Rights::kLive, true);
    EXPECT_EQ(authChecks(table), QList<int>({1, 0, 0, 0, 0, 0, 0, 0}));

    // A click on the box of an enabled row toggles it; on a disabled row
    // it changes nothing; beside the box nothing.
    // The box sits in the middle of its cell.
    for (int row : {1, 6})
        click(&table, table.visualRect(table.model()->index(row, 0)).center());
    EXPECT_EQ(authChecks(table), QList<int>({1, 1, 0, 0, 0, 0, 0, 0}));
    const QRect cell = table.visualRect(table.model()->index(2, 0));
    click(&table, QPoint(cell.left() + 1, cell.top() + 2));
    EXPECT_FALSE(table.isChecked(2));

    // Select-all through the header's box, queued as the header sends it.
    QCmnHeaderView *header = table.header();
    header->viewport()->grab();
    ASSERT_FALSE(header->checkBoxRect().isNull());
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, header->checkBoxRect().center());
    QApplication::processEvents();
    // Select-all sets rather than toggles: rows 0 and 1 were checked and stay so, and the two
    // disabled rows are passed over.
    EXPECT_EQ(authChecks(table), QList<int>({1, 1, 1, 1, 1, 1, 0, 0}));
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, header->checkBoxRect().center());
    QApplication::processEvents();
    EXPECT_EQ(authChecks(table), QList<int>({0, 0, 0, 0, 0, 0, 0, 0}));

    // Enabling or disabling always clears the check.
    table.setAuthorityChecked(Rights::kLog, true);
    ASSERT_TRUE(table.isChecked(7));
    table.setAuthorityEnabled(Rights::kLog, true);
    EXPECT_FALSE(table.isChecked(7));
    // 37 is Qt::ItemIsSelectable (1), Qt::ItemIsDragEnabled (4) and Qt::ItemIsEnabled (32); 5
    // lacks the last. Log has just been enabled, Status is still disabled.
    EXPECT_EQ(int(table.model()->flags(table.model()->index(7, 2))), 37);
    EXPECT_EQ(int(table.model()->flags(table.model()->index(6, 2))), 5);

    // 970 pixels without a vertical bar: 70, 350 and the rest.
    EXPECT_EQ(table.columnWidth(0), 70);
    EXPECT_EQ(table.columnWidth(1), 350);
    EXPECT_EQ(table.columnWidth(2), 550);
}

TEST_F(ListTablesTest, RightsTableWithoutTheGridLineHasNoModel)
{
    MaskedSkin masked(realskin::skin());
    masked.missingLines << 1;
    // A container of its own leaves the fixture's skin untouched. Skin and container are declared
    // before the table, so they are destroyed after it.
    SetupTestContainer bare;
    bare.setSkin(&masked);
    QAuthTblView table(nullptr, &bare);
    table.addAuthority(-1, Rights::kLive, true);
    EXPECT_EQ(table.rowCount(), 0);
    EXPECT_EQ(table.authModel(), nullptr);
}

// --- firmware-upgrade table --------------------------------------------------

TEST_F(ListTablesTest, TheProgressBarFillsItsTroughByThePercentage)
{
    QUpgradeProgressItem item(&container);
    // In a cell of 330 by 34 the trough of 270 by 12 starts at x = 30 and y = (34 - 12) / 2 = 11,
    // and so ends at x = 299 and y = 22.
    const QRect cellRect(0, 0, 330, 34);
    const QRect trough = QUpgradeProgressItem::troughRect(cellRect);
    EXPECT_EQ(trough.size(), QSize(270, 12));
    // The fill lies one pixel inside the trough, so 268 by 10 is its full size and 50 % gives 134.
    // In a trough 11 wide 1 % of 9 rounds down to 0, which yields a null rectangle.
    EXPECT_EQ(QUpgradeProgressItem::fillRect(trough, 50).size(), QSize(134, 10));
    EXPECT_TRUE(QUpgradeProgressItem::fillRect(trough, 0).isNull());
    EXPECT_TRUE(QUpgradeProgressItem::fillRect(QRect(0, 0, 11, 12), 1).isNull()) << "too little to show";

    struct Case {
        int set;
        int kept;
    } const cases[] = {{50, 50}, {0, 0}, {-7, 0}, {140, 100}};
    // Values out of range are clamped, not refused: -7 is kept as 0 and 140 as 100.
    for (const Case &c : cases) {
        item.setProgress(c.set, false);
        EXPECT_EQ(item.progress(), c.kept) << c.set;
    }

    // What the cell paints at 50 %: trough colour around the fill, fill
    // colour inside it, the cell's ground outside.
    item.setProgress(50, false);
    QImage image(330, 34, QImage::Format_RGB32);
    image.fill(Qt::magenta);
    {
        QPainter painter(&image);
        QStyleOptionViewItem option;
        option.rect = cellRect;
        item.paint(&painter, option);
    }
    const QColor troughColour(6, 15, 22), fillColour(24, 113, 188);
    EXPECT_EQ(QColor(image.pixel(29, 17)), QColor(Qt::magenta));
    EXPECT_EQ(QColor(image.pixel(30, 11)), troughColour);
    EXPECT_EQ(QColor(image.pixel(31, 12)), fillColour);
    // The fill covers x from 31 to 164, which is 134 pixels, so 165 is trough again.
    EXPECT_EQ(QColor(image.pixel(31 + 133, 21)), fillColour);
    EXPECT_EQ(QColor(image.pixel(31 + 134, 17)), troughColour);
    EXPECT_EQ(QColor(image.pixel(299, 22)), troughColour);
    EXPECT_EQ(QColor(image.pixel(300, 17)), QColor(Qt::magenta));
    EXPECT_EQ(QColor(image.pixel(100, 10)), QColor(Qt::magenta));
}

TEST_F(ListTablesTest, TheOutcomeCellFollowsTheLatestRecord)
{
    insertDevices({makeDevice(0, 2)});
    loadAndLogIn();
    const QList<TySpDeviceInfo> devices = hub.getDeviceList(true);
    ASSERT_EQ(devices.size(), 1);
    devices.first()->SetAddress(QStringLiteral("10.0.0.5"));

    QUpgradeTblView table(nullptr, &container);
    UPGRADE_INFO_T info = upgradeRow(devices.first());
    table.addUpgradeInfo(-1, info);
    table.addUpgradeInfo(-1, info);
    ASSERT_EQ(table.rowCount(), 1) << "the same guid twice gives one row";
    EXPECT_EQ(table.model()->index(0, 0).data().toString(), devices.first()->GetDeviceName(true));
    EXPECT_EQ(table.model()->index(0, 1).data().toString(), "10.0.0.5");

    // The pictures the cell draws at the start of its area.
    const QPixmap *success = realskin::pixmap(20);
    const QPixmap *failure = realskin::pixmap(21);
    ASSERT_TRUE(success && failure);
    const QImage successImage = success->toImage().convertToFormat(QImage::Format_RGB32);
    const QImage failureImage = failure->toImage().convertToFormat(QImage::Format_RGB32);
    // Looks for one pixel that tells the pictures apart. Both must be opaque there, because a
    // translucent one would mix with the ground and match neither image.
    QPoint differing(-1, -1);
    for (int y = 0; y < std::min(successImage.height(), failureImage.height()) && differing.x() < 0; ++y)
        for (int x = 0; x < std::min(successImage.width(), failureImage.width()); ++x)
            if (successImage.pixel(x, y) != failureImage.pixel(x, y) && qAlpha(success->toImage().pixel(x, y)) == 255
                && qAlpha(failure->toImage().pixel(x, y)) == 255) {
                differing = QPoint(x, y);
                break;
            }
    ASSERT_GE(differing.x(), 0) << "the two pictures differ somewhere";
    // Paints the row's item on a black image and reads that one pixel. The picture starts at x =
    // 30 and is centred in the 34-pixel height; a picture 20 high would start at y = 7. A match
    // with neither picture counts as the bar.
    auto outcome = [&]() -> std::string {
        QUpgradeProgressItem *item = table.upgradeModel()->progressItem(0);
        QImage image(330, 34, QImage::Format_RGB32);
        image.fill(Qt::black);
        {
            QPainter painter(&image);
            QStyleOptionViewItem option;
            option.rect = image.rect();
            item->paint(&painter, option);
        }
        const int c = (34 - failure->height()) / 2;
        const QRgb at = image.pixel(30 + differing.x(), c + differing.y());
        if (at == successImage.pixel(differing))
            return "Completed";
        if (at == failureImage.pixel(differing))
            return "Failed";
        return "bar";
    };

    struct Step {
        int progress, success;
        const char *shows;
    } const steps[] = {
        {0, 0, "bar"},
        {40, 0, "bar"},
        {100, 0, "Failed"},
        {100, 1, "Completed"},
        // A failure status after the success: failed, not completed.
        {100, 0, "Failed"},
    };
    // The steps run on the same row in order, so the last one shows that a failure replaces an
    // earlier success. The guid copied from info is what finds the row.
    for (const Step &s : steps) {
        UPGRADE_INFO_T update = info;
        update.progress = s.progress;
        update.success = s.success;
        ASSERT_TRUE(table.updateUpgradeInfo(update));
        EXPECT_EQ(outcome(), s.shows) << s.progress << "/" << s.success;
    }
    // An update changes the progress item and not the record: the row was added with 0 and still
    // says 0 after reaching 100. Code that needs the live value has to ask the item.
    EXPECT_EQ(table.upgradeInfoAt(table.model()->index(0, 2)).progress, 0) << "the stored record stays as added";
    EXPECT_EQ(table.upgradeInfoAt(QModelIndex()).guid, QString());

    UPGRADE_INFO_T stranger = info;
    stranger.guid = QStringLiteral("{none}");
    EXPECT_FALSE(table.updateUpgradeInfo(stranger));
}

TEST_F(ListTablesTest, ProgressItemsGoWithTheirRows)
{
    QUpgradeTblView table(nullptr, &container);
    // The progress values 0, 30 and 60 tell the items apart, and distinct guids keep the three
    // rows from being merged.
    for (int i = 0; i < 3; ++i) {
        TySpDeviceInfo device(new DEVICE_INFO);
        device->SetUuid(QStringLiteral("{guid-%1}").arg(i));
        table.addUpgradeInfo(-1, upgradeRow(device, i * 30));
    }
    ASSERT_EQ(table.rowCount(), 3);
    table.removeRow(table.model()->index(1, 0));
    ASSERT_EQ(table.rowCount(), 2);
    // After the middle row went, the item with 60 must have moved up from row 2 to row 1; an item
    // list out of step with the rows would give 30 here.
    EXPECT_EQ(table.upgradeModel()->progressItem(1)->progress(), 60);
    table.resize(600, 200);
    table.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&table));
    // Painting visits the remaining items, so one that was freed by mistake would be touched here.
    table.viewport()->grab();
    // The rest go with the table: the leak checker sees any left over.
}

// --- user table ----------------------------------------------------------------

class UserTableTest : public ListTablesTest
{
protected:
    // The base sets up the database first. The users go in before loadAndLogIn, because the hub
    // reads what is stored at that point.
    void SetUp() override
    {
        ListTablesTest::SetUp();
        for (const char *id : {"operator", "guard"}) {
            TySpUserInfo user(new USER_STRUCT);
            user->id = QString::fromLatin1(id);
            // Comparing through QByteArray compares the characters; two plain pointers would
            // compare addresses.
            user->user_name = id == QByteArray("guard") ? QStringLiteral("Adam Night") : QStringLiteral("Ops");
            ASSERT_TRUE(db->insertUser(user));
        }
        loadAndLogIn();
        for (const TySpUserInfo &user : hub.getUserList())
            stored[user->id] = user;
        // Two users inserted here and the admin account that exists already. A failed ASSERT in
        // SetUp makes GoogleTest skip the test body.
        ASSERT_EQ(stored.size(), 3);
    }
    QMap<QString, TySpUserInfo> stored;
};

TEST_F(UserTableTest, OneModelPerGroupAndTheCurrentOneShows)
{
    QUserTblView table(nullptr, &container);
    ASSERT_TRUE(table.groupModel("userall_model"));
    EXPECT_EQ(table.currentModel(), table.groupModel("userall_model"));
    EXPECT_FALSE(table.addGroupModel("userall_model"));
    for (const char *id : {"admin", "operator", "guard"})
        table.addUser(-1, stored[QString::fromLatin1(id)]);
    ASSERT_TRUE(table.addGroupModel("{night}"));
    EXPECT_EQ(table.model()->rowCount(), 0) << "a new group's model becomes current";
    // The group added last is current, so guard is now listed in {night} as well, sharing the same
    // record.
    table.addUser(-1, stored["guard"]);
    EXPECT_EQ(shownTexts(&table, 0), QStringList({"guard"}));
    // False covers two cases, a group that is current already and one that does not exist.
    EXPECT_FALSE(table.setCurrentGroup("{night}")) << "already current";
    EXPECT_FALSE(table.setCurrentGroup("{nobody}"));
    ASSERT_TRUE(table.setCurrentGroup("userall_model"));
    EXPECT_EQ(shownTexts(&table, 0), QStringList({"admin", "operator", "guard"}));
    EXPECT_EQ(shownTexts(&table, 1), QStringList({"Administrator", "Ops", "Adam Night"}));
    QList<TySpUserInfo> night;
    ASSERT_TRUE(table.groupUsers("{night}", night));
    ASSERT_EQ(night.size(), 1);
    EXPECT_EQ(night.first(), stored["guard"]);

    // Ten more groups: the header's column menu keeps one entry per column.
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(table.addGroupModel(QStringLiteral("{group %1}").arg(i)));
    // Twelve models exist now, yet the menu has two entries, for the two columns.
    EXPECT_EQ(table.header()->columnMenu()->actions().size(), 2);

    // Removing the current group leaves no current model until the next switch.
    EXPECT_TRUE(table.removeGroupModel("{group 9}"));
    // {group 9} was added last and so was the current one. With no current model an added user
    // goes nowhere, while the view keeps a model that can be asked and has 0 rows.
    EXPECT_EQ(table.currentModel(), nullptr);
    table.addUser(-1, stored["admin"]);
    EXPECT_EQ(table.model()->rowCount(), 0);
    EXPECT_FALSE(table.removeGroupModel("{group 9}"));
    ASSERT_TRUE(table.setCurrentGroup("{night}"));
    EXPECT_EQ(shownTexts(&table, 0), QStringList({"guard"}));
}

TEST_F(UserTableTest, TheSearchMatchesIdOrNameInAnyCase)
{
    QUserTblView table(nullptr, &container);
    for (const char *id : {"admin", "operator", "guard"})
        table.addUser(-1, stored[QString::fromLatin1(id)]);
    // The text is a regular expression, matched against ID and name: "^op" is anchored at the
    // start, and "ad" finds guard by the name Adam Night.
    struct Case {
        QString search;
        QStringList shown;
    } const cases[] = {
        {"ad", {"admin", "guard"}},  // ID admin, name Adam Night
        {"AD", {"admin", "guard"}},
        {"^op", {"operator"}},
        {"[", {}},  // not an expression: every row hidden
        {"", {"admin", "operator", "guard"}},
    };
    for (const Case &c : cases) {
        table.slotKeyboardSearch(c.search);
        EXPECT_EQ(shownTexts(&table, 0), c.shown) << c.search.toStdString();
    }
    // The filter stays across a switch of groups.
    table.slotKeyboardSearch("ad");
    ASSERT_TRUE(table.addGroupModel("{other}"));
    ASSERT_TRUE(table.setCurrentGroup("userall_model"));
    EXPECT_EQ(shownTexts(&table, 0), QStringList({"admin", "guard"}));

    // The row shown current is the one removed, whatever the filter hides.
    table.removeUser(table.model()->index(1, 0));
    table.slotKeyboardSearch("");
    EXPECT_EQ(shownTexts(&table, 0), QStringList({"admin", "operator"}));
}

TEST_F(UserTableTest, AnEditOfAUserAddedInThisSessionChangesOnlyItsRow)
{
    // Two users added on the page: neither is stored, both have index 0.
    TySpUserInfo first(new USER_STRUCT), second(new USER_STRUCT);
    first->id = QStringLiteral("night1");
    first->user_name = QStringLiteral("First");
    second->id = QStringLiteral("night2");
    second->user_name = QStringLiteral("Second");
    ASSERT_TRUE(hub.addUser(first, false));
    ASSERT_TRUE(hub.addUser(second, false));
    // An equal index means the table cannot tell the two by it; user_key is what identifies a row.
    ASSERT_EQ(first->user_index, 0);
    ASSERT_EQ(second->user_index, 0);
    ASSERT_NE(first->user_key, second->user_key);

    QUserTblView table(nullptr, &container);
    table.addUser(-1, stored["admin"]);
    table.addUser(-1, first);
    table.addUser(-1, second);

    // A new object with the key of second: the table puts this pointer in the row in place of the
    // old one, as userAt and findUserByGuid show below.
    TySpUserInfo edited(new USER_STRUCT(*second));
    edited->user_name = QStringLiteral("Second, renamed");
    table.updateUser(edited);
    EXPECT_EQ(shownTexts(&table, 1), QStringList({"Administrator", "First", "Second, renamed"}));
    EXPECT_EQ(table.userAt(table.model()->index(2, 1)), edited);
    EXPECT_EQ(table.findUserByGuid(second->user_key), edited);
    EXPECT_EQ(table.findUserByGuid(first->user_key), first);
    EXPECT_EQ(table.findUserByGuid(QStringLiteral("{nobody}")), TySpUserInfo());

    // A user in no row changes nothing.
    TySpUserInfo stranger(new USER_STRUCT);
    stranger->user_key = QStringLiteral("{stranger}");
    stranger->user_name = QStringLiteral("stranger");
    table.updateUser(stranger);
    EXPECT_EQ(shownTexts(&table, 1), QStringList({"Administrator", "First", "Second, renamed"}));
}

TEST_F(UserTableTest, TheCurrentRowTellsItsGuidAndEscapeClearsTheSelection)
{
    QUserTblView table(nullptr, &container);
    for (const char *id : {"admin", "operator"})
        table.addUser(-1, stored[QString::fromLatin1(id)]);
    table.resize(400, 300);
    table.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&table));
    EXPECT_EQ(table.columnWidth(0), 200);
    EXPECT_EQ(table.columnWidth(1), 200);

    QSignalSpy current(&table, &QUserTblView::signalCurrentChanged);
    table.setCurrentIndex(table.model()->index(1, 1));
    ASSERT_EQ(current.size(), 1);
    // The signal carries the user_key, not the ID shown in the cell.
    EXPECT_EQ(current.at(0).at(0).toString(), stored["operator"]->user_key);
    EXPECT_FALSE(table.selectionModel()->selectedRows().isEmpty());
    QTest::keyClick(&table, Qt::Key_Escape);
    EXPECT_TRUE(table.selectionModel()->selectedRows().isEmpty());
    EXPECT_EQ(table.currentIndex().row(), 1) << "the current index stays";
}

// --- common setup table ----------------------------------------------------------

class CommonTableTest : public ListTablesTest
{
protected:
    void SetUp() override
    {
        ListTablesTest::SetUp();
        TySpDeviceInfo lobby = makeDevice(0, 2);
        lobby->SetDeviceName(QStringLiteral("Lobby Cam"));
        TySpDeviceInfo yard = makeDevice(0, 2);
        yard->SetDeviceName(QStringLiteral("Yard"));
        TySpDeviceInfo unnamed = makeDevice(0, 2);
        // Stored without a name, so its row has to show another text, Camera in the tests below.
        unnamed->SetDeviceName(QString());
        insertDevices({lobby, yard, unnamed});
        for (const char *name : {"Front", "Back"}) {
            TySpFavoriteInfo favorite(new FAVORITE_STRUCT);
            favorite->favorite_name = QString::fromLatin1(name);
            favorite->favorite_xml = QStringLiteral("<VKFavorite/>");
            ASSERT_TRUE(db->insertFavorite(favorite));
        }
        loadAndLogIn();
        devices = hub.getDeviceList(true);
        favorites = hub.getFavoriteList(true);
        ASSERT_EQ(devices.size(), 3);
        ASSERT_EQ(favorites.size(), 2);
    }
    QList<TySpDeviceInfo> devices;
    QList<TySpFavoriteInfo> favorites;
};

TEST_F(CommonTableTest, EachKindHasItsRowTextAndIdentity)
{
    QCmnSetupTblView table(nullptr, &container, false);
    for (const TySpDeviceInfo &device : devices)
        table.addRecord(-1, device);
    EXPECT_EQ(shownTexts(&table, 0), QStringList({"Lobby Cam", "Yard", "Camera"}));
    // Another record of the same run-time identifier is the same row.
    TySpDeviceInfo copy(new DEVICE_INFO);
    // Copies the identifier along with the rest, so the table takes the two objects for one
    // device. Adding it makes no second row; updateRecord is what replaces text and pointer.
    copy->CopyFrom(*devices.first());
    copy->SetDeviceName(QStringLiteral("Lobby, renamed"));
    table.addRecord(-1, copy);
    EXPECT_EQ(table.rowCount(), 3);
    table.updateRecord(copy);
    EXPECT_EQ(shownTexts(&table, 0).first(), "Lobby, renamed");
    EXPECT_EQ(table.deviceAt(0), copy);
    table.addRecord(0, TySpDeviceInfo());
    EXPECT_EQ(table.rowCount(), 3);
    table.removeRecord(devices.at(1));
    EXPECT_EQ(shownTexts(&table, 0), QStringList({"Lobby, renamed", "Camera"}));

    QCmnSetupTblView favoriteTable(nullptr, &container, false);
    for (const TySpFavoriteInfo &favorite : favorites)
        favoriteTable.addRecord(-1, favorite);
    favoriteTable.addRecord(-1, favorites.first());
    favoriteTable.addRecord(-1, TySpFavoriteInfo());
    ASSERT_EQ(favoriteTable.rowCount(), 2);
    // A favorite's row shows its key, not its name Front or Back.
    EXPECT_EQ(shownTexts(&favoriteTable, 0), QStringList({favorites[0]->favorite_key, favorites[1]->favorite_key}));
    EXPECT_TRUE(favoriteTable.hasRecord(favorites[1]));
    EXPECT_FALSE(favoriteTable.hasRecord(TySpFavoriteInfo())) << "an empty record never matches";
    TySpFavoriteInfo sameKey(new FAVORITE_STRUCT);
    sameKey->favorite_key = favorites[1]->favorite_key;
    EXPECT_TRUE(favoriteTable.hasRecord(sameKey));

    // The table hands back the same plain pointers it was given, so these objects are declared
    // before it and outlive it. The full model name is the identity here, which is why sameName
    // adds no row.
    QDeviceInfo a, b, sameName;
    a.setModelFullName(QStringLiteral("IPC-A100 Dome"));
    b.setModelFullName(QStringLiteral("NVR-16"));
    sameName.setModelFullName(QStringLiteral("IPC-A100 Dome"));
    QCmnSetupTblView discovered(nullptr, &container, false);
    discovered.addRecord(-1, &a);
    discovered.addRecord(-1, &b);
    discovered.addRecord(-1, &sameName);
    discovered.addRecord(-1, nullptr);
    EXPECT_EQ(shownTexts(&discovered, 0), QStringList({"IPC-A100 Dome", "NVR-16"}));
    EXPECT_EQ(discovered.discoveredDeviceAt(1), &b);
    EXPECT_EQ(discovered.deviceAt(1), TySpDeviceInfo()) << "another kind reads as empty";
}

TEST_F(CommonTableTest, TheFilterKeepsMatchingRowsAndRowsCountAsShown)
{
    QCmnSetupTblView table(nullptr, &container, true);
    for (const TySpDeviceInfo &device : devices)
        table.addRecord(-1, device);
    // The match ignores case and goes by the text shown, so the unnamed device is found as Camera.
    table.slotKeyboardSearch(QStringLiteral("cAm"));
    EXPECT_EQ(shownTexts(&table, 0), QStringList({"Lobby Cam", "Camera"}));
    // deviceAt counts the rows the filter shows, so 1 is the third device now and the second one
    // once the filter is cleared; rowCount does not follow the filter.
    EXPECT_EQ(table.deviceAt(1), devices.at(2)) << "the second row shown";
    EXPECT_EQ(table.rowCount(), 3) << "the model keeps every row";
    table.slotKeyboardSearch(QString());
    EXPECT_EQ(table.deviceAt(1), devices.at(1));

    table.setRecordChecked(devices.at(1), true);
    EXPECT_TRUE(table.isRowChecked(1));
    // A row past the end reads as unchecked.
    EXPECT_FALSE(table.isRowChecked(3));
    table.setAllChecked(true);
    EXPECT_TRUE(table.isRowChecked(0) && table.isRowChecked(2));

    QCmnSetupTblView plain(nullptr, &container, false);
    plain.addRecord(-1, devices.first());
    plain.setAllChecked(true);
    EXPECT_TRUE(plain.isRowChecked(0)) << "set through the model like any role";
    QCmnSetupTblView empty(nullptr, &container, true);
    // Nothing to check still counts as success.
    EXPECT_TRUE(empty.listModel()->setAllChecked(true));
}

TEST_F(CommonTableTest, ACheckBoxClickTellsTheRowAndItsState)
{
    QCmnSetupTblView table(nullptr, &container, true);
    for (const TySpDeviceInfo &device : devices)
        table.addRecord(-1, device);
    table.resize(300, 200);
    table.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&table));
    EXPECT_EQ(table.columnWidth(0), 300);
    QSignalSpy clicked(table.painter(), &QCmnSetupTblItemDelegate::signalCheckClicked);
    // Builds a style option for the row and asks the painter itself for the box, so the test does
    // not repeat the geometry.
    auto boxOf = [&table](int row) {
        QStyleOptionViewItem option;
        option.rect = table.visualRect(table.model()->index(row, 0));
        option.widget = &table;
        return table.painter()->checkBoxRect(option);
    };
    // The first click checks the row and the second unchecks it, so the signal comes twice, with
    // true and then false. The third lands 60 pixels right of the box and sends none.
    click(&table, boxOf(1).center());
    click(&table, boxOf(1).center());
    click(&table, QPoint(boxOf(2).right() + 60, boxOf(2).center().y()));
    ASSERT_EQ(clicked.size(), 2);
    EXPECT_EQ(clicked.at(0).at(0).toInt(), 1);
    EXPECT_TRUE(clicked.at(0).at(1).toBool());
    EXPECT_FALSE(clicked.at(1).at(1).toBool());
    EXPECT_FALSE(table.isRowChecked(1));
    EXPECT_FALSE(table.isRowChecked(2));

    QSignalSpy all(&table, &QCmnSetupTblView::selectionAll);
    // A plain A is not select-all; it takes Ctrl with it.
    QTest::keyClick(&table, Qt::Key_A);
    QTest::keyClick(&table, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(all.size(), 1);
}
