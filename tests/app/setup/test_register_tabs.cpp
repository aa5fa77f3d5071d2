// The device group dialog, the Devices tab and the Backup tab over the real
// skin (offscreen). The Backup cases work on temporary work folders with
// real configuration databases, read back with the sqlite3 tool, and a new
// hub that swaps the staged import in.
#include "setupfixture.h"

#include <common/seedcipher.h>
#include <database/activelogdatabase.h>
#include <database/configdatabase.h>
#include <database/eventdatabase.h>
#include <setup/backup/qbackupdlg.h>
#include <setup/devices/qaddgroupdlg.h>
#include <setup/devices/qdevicedlg.h>
#include <setup/devices/qdeviceregistergroupdlg.h>
#include <setup/tables/qcmnsetuptblview.h>
#include <testsupport.h>
#include <widgets/colormessagebox.h>
#include <widgets/ivoracombobox.h>
#include <widgets/ivoracomboboxitem.h>
#include <widgets/ivoralineedit.h>
#include <widgets/panelseams.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSharedMemory>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

#include <ostream>

// Failures show texts as texts.
static void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

#include <unistd.h>

using ORVALITEV2::PanelSeams;

namespace {

// --- the group dialog ---------------------------------------------------------

TySpDeviceInfo device(int index, int channels, qint64 parentIndex = 0)
{
    // A non-zero parentIndex makes the device itself a child of another one, as device(4, 0, 1)
    // does for device 1.
    TySpDeviceInfo d(new DEVICE_INFO);
    d->SetDeviceIndex(index);
    d->SetParentDeviceIndex(parentIndex);
    d->SetUuid(QStringLiteral("{dev-%1}").arg(index));
    d->SetDeviceName(QStringLiteral("device %1").arg(index));
    // The channels carry a uuid and their parent's index but no index or name of their own. The
    // tests use how many there are, because the 64 channel limit is reached by adding up devices.
    for (int c = 0; c < channels; ++c) {
        TySpDeviceInfo channel(new DEVICE_INFO);
        channel->SetUuid(QStringLiteral("{dev-%1-ch%2}").arg(index).arg(c));
        channel->SetParentDeviceIndex(index);
        d->AddChild(channel);
    }
    return d;
}

TySpDeviceGroupInfo group(const QString &key, const QString &name)
{
    TySpDeviceGroupInfo g(new DEVICE_GROUP_INFO);
    g->group_key = key;
    // The unique key is deliberately different from the group key, so a test can tell that the
    // dialog kept the stored one and did not derive it from group_key.
    g->unique_key = QStringLiteral("stored-") + key;
    g->device_group_name = name;
    return g;
}

// Stands in for the owner of the dialog. It answers each request for a group's devices from plain
// lists and remembers the keys it was asked for.
class Devices : public QAddGroupCallback
{
public:
    void getGroupDeviceList(QString groupKey, QMap<int, TySpDeviceInfo> *out) override
    {
        asked << groupKey;
        // An empty key and the All Group's key both give the full list. A key that is in neither
        // place gives an empty list, because QMap::value() returns a default for it, so g2 and g4
        // need no entry.
        const QList<TySpDeviceInfo> list = groupKey.isEmpty() || groupKey == allKey ? all : members.value(groupKey);
        // The map keys are the list positions from 0. The map is not cleared first, so entries the
        // caller left in it beyond the list's length would stay.
        for (int i = 0; i < list.size(); ++i)
            out->insert(i, list.at(i));
    }
    QString allKey;
    QList<TySpDeviceInfo> all;
    QMap<QString, QList<TySpDeviceInfo>> members;
    // Keys in the order of the calls, the empty one included.
    QStringList asked;
};

class GroupDialogTest : public SetupSkinTest
{
protected:
    void SetUp() override
    {
        SetupSkinTest::SetUp();
        devices.allKey = "all";
        // 40 + 20 + 8 channels, and a channel of its own.
        devices.all = {device(1, 40), device(2, 20), device(3, 8), device(4, 0, 1)};
        // These are rows 1 and 3 of the full list, through the same objects. The modify test
        // therefore expects devices 2 and 4, and ticks on those two rows.
        devices.members.insert("g3", {devices.all.at(1), devices.all.at(3)});
        groups = {group("all", "All Group"), group("g2", "Hall"), group("g3", "Yard"), group("g4", "Gate")};
    }
    // Writes each selection as "key:device index", in rising key order since QMap iterates sorted.
    // "2:3" is device 3 under key 2, so a wrong key shows up as well as a wrong device.
    QStringList selectedNames(const QAddGroupDlg &dialog) const
    {
        QStringList out;
        const QMap<int, TySpDeviceInfo> map = dialog.selectedDevices();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            out << QStringLiteral("%1:%2").arg(it.key()).arg(it.value()->GetDeviceIndex());
        return out;
    }
    // Names in row order, so a comparison checks the sorting of the table along with its contents.
    QStringList tableNames(QCmnSetupTblView *table) const
    {
        QStringList out;
        for (int r = 0; r < table->rowCount(); ++r)
            out << table->deviceAt(r)->GetDeviceName();
        return out;
    }

    Devices devices;
    QList<TySpDeviceGroupInfo> groups;
};

} // namespace

TEST_F(GroupDialogTest, TheComboLeavesOutTheAllGroupAndSelectsTheParent)
{
    QAddGroupDlg dialog(nullptr, &devices, false);
    dialog.setGroups(groups, "g3", QString());
    QIvoraCombobox *combo = dialog.groupCombo();
    ASSERT_TRUE(combo);
    // The All Group is skipped and a root entry takes position 0, so Hall is 1, Yard (g3) is 2 and
    // Gate is 3.
    EXPECT_EQ(combo->currentIndex(), 2);
    EXPECT_TRUE(combo->isEnabled());
    EXPECT_EQ(dialog.getParentGroupInfo()->group_key, "g3");
    EXPECT_EQ(devices.asked.first(), "all") << "every device, by the All Group's key";
    EXPECT_EQ(tableNames(dialog.deviceTable()), (QStringList{"device 1", "device 2", "device 3", "device 4"}));
    EXPECT_EQ(dialog.selectedTable()->rowCount(), 0);
    QStringList names;
    // The text is read through the current item, so the loop has to move the selection and leaves
    // it on the last entry. The checks on the preselected parent must come before it.
    for (int i = 0; i < combo->items().size(); ++i) {
        combo->setCurrentIndex(i);
        names << combo->currentItemData()->text;
    }
    EXPECT_EQ(names, (QStringList{"Root Group", "Hall", "Yard", "Gate"}));

    // A parent key that matches no group falls back to position 0, the root entry.
    QAddGroupDlg rootless(nullptr, &devices, false);
    rootless.setGroups(groups, "nowhere", QString());
    EXPECT_EQ(rootless.groupCombo()->currentIndex(), 0);
}

TEST_F(GroupDialogTest, ModifyModeDisablesTheComboAndTicksTheMembers)
{
    QAddGroupDlg dialog(nullptr, &devices, true);
    // The second argument names the parent and the third the group being modified. With the third
    // set, the name and the members are loaded from that group.
    dialog.setGroups(groups, QString(), "g3");
    EXPECT_FALSE(dialog.groupCombo()->isEnabled());
    EXPECT_EQ(dialog.nameEdit()->text(), "Yard");
    // Members get keys from 0 in the order the callback returned them, whatever their rows in the
    // full table are: device 2 sits in row 1 but has key 0.
    EXPECT_EQ(selectedNames(dialog), (QStringList{"0:2", "1:4"}));
    EXPECT_EQ(tableNames(dialog.selectedTable()), (QStringList{"device 2", "device 4"}));
    QCmnSetupTblView *table = dialog.deviceTable();
    QList<bool> ticks;
    for (int r = 0; r < table->rowCount(); ++r)
        ticks << table->isRowChecked(r);
    EXPECT_EQ(ticks, (QList<bool>{false, true, false, true}));

    dialog.nameEdit()->setText("Back yard");
    dialog.slotOkButton();
    ASSERT_TRUE(dialog.isAccepted());
    EXPECT_EQ(dialog.getGroupInfo()->group_key, "g3") << "a modified group keeps its key";
    // The new name must not disturb either key, since both identify the group that already exists.
    EXPECT_EQ(dialog.getGroupInfo()->unique_key, "stored-g3");
    EXPECT_EQ(dialog.getGroupInfo()->device_group_name, "Back yard");
}

TEST_F(GroupDialogTest, TicksFillTheSmallestFreeKeyAndWarnOnceOver64Channels)
{
    QStringList boxes;
    PanelSeams seams;
    // Takes the place of the message box while the scope below lives, so the test does not block
    // on a real one. It writes to boxes by reference, which is why boxes is declared before the
    // scope.
    seams.messageBox = [&](int kind, const QString &, const QString &text, int buttons) {
        boxes << QStringLiteral("%1 %2 %3").arg(kind).arg(text).arg(buttons);
        return 0;
    };
    PanelSeams::Scope scope(seams);
    QAddGroupDlg dialog(nullptr, &devices, false);
    dialog.setGroups(groups, QString(), QString());

    // The slot is called directly with a row and the new state. The trailing numbers are the
    // running channel totals.
    dialog.slotCheckClicked(0, true);  // 40
    dialog.slotCheckClicked(1, true);  // 60
    EXPECT_TRUE(boxes.isEmpty());
    dialog.slotCheckClicked(2, true);  // 68: the limit is passed
    // The warning belongs to the step from 60 to 68, which crosses 64. It reads as kind, text and
    // button set.
    EXPECT_EQ(boxes, QStringList{"2 Panel MAX.CH Over 2"});
    // Device 4 has no channels below it and counts as one, which takes 68 to 69. The total was
    // already over the limit, so no second box appears.
    dialog.slotCheckClicked(3, true);  // 69: already past
    EXPECT_EQ(boxes.size(), 1);
    EXPECT_EQ(selectedNames(dialog), (QStringList{"0:1", "1:2", "2:3", "3:4"}));

    dialog.slotCheckClicked(1, false);
    // Removing device 2 leaves a gap at key 1. The remaining devices keep their keys and are not
    // moved up.
    EXPECT_EQ(selectedNames(dialog), (QStringList{"0:1", "2:3", "3:4"}));
    EXPECT_EQ(tableNames(dialog.selectedTable()), (QStringList{"device 1", "device 3", "device 4"}));
    dialog.slotCheckClicked(1, true);
    EXPECT_EQ(selectedNames(dialog), (QStringList{"0:1", "1:2", "2:3", "3:4"})) << "the freed key is taken again";
    // Without device 2's 20 channels the total was 49, under the limit, so ticking it again
    // crosses 64 a second time and warns again.
    EXPECT_EQ(boxes.size(), 2) << "from 49 channels to 69: passed again";
    // Ticking a device that is already selected must not give it a second key or row.
    dialog.slotCheckClicked(1, true);
    EXPECT_EQ(dialog.selectedTable()->rowCount(), 4) << "a device is listed once";
}

TEST_F(GroupDialogTest, CheckAllTogglesAndAnEmptyNameIsRefused)
{
    QStringList boxes;
    PanelSeams seams;
    seams.messageBox = [&](int, const QString &, const QString &text, int) {
        boxes << text;
        return 0;
    };
    PanelSeams::Scope scope(seams);
    QAddGroupDlg dialog(nullptr, &devices, false);
    dialog.setGroups(groups, "g2", QString());
    dialog.slotCheckClicked(1, true);
    // The slot call above fills the selection. The tick in the model is set here as well, so table
    // and selection agree before everything is checked.
    dialog.deviceTable()->listModel()->setChecked(dialog.deviceTable()->listModel()->index(1, 0), true);

    dialog.slotCheckAllRow();
    // Check all adds to the selection and does not rebuild it. Device 2 keeps key 0 from the
    // earlier tick, and devices 1, 3 and 4 take keys 1 to 3 in row order.
    EXPECT_EQ(selectedNames(dialog), (QStringList{"0:2", "1:1", "2:3", "3:4"}));
    for (int r = 0; r < 4; ++r)
        EXPECT_TRUE(dialog.deviceTable()->isRowChecked(r)) << r;
    // The total runs 20, 60, 68, 69 and crosses 64 once, so one box is shown although three
    // devices were added.
    EXPECT_EQ(boxes, QStringList{"Panel MAX.CH Over"});
    // With every row ticked, the same slot clears them all.
    dialog.slotCheckAllRow();
    EXPECT_TRUE(dialog.selectedDevices().isEmpty());
    EXPECT_EQ(dialog.selectedTable()->rowCount(), 0);
    for (int r = 0; r < 4; ++r)
        EXPECT_FALSE(dialog.deviceTable()->isRowChecked(r)) << r;

    // The dialog has to be on screen first. A dialog that was never shown is invisible anyway, and
    // the visibility checks below would say nothing about whether OK closed it.
    dialog.show();
    dialog.slotOkButton();
    // The channel warning is already in the list, so only the last entry is compared.
    EXPECT_EQ(boxes.last(), "Please enter the group name.");
    EXPECT_FALSE(dialog.isAccepted());
    EXPECT_TRUE(dialog.isVisible());
    dialog.nameEdit()->setText("Lobby");
    dialog.slotOkButton();
    ASSERT_TRUE(dialog.isAccepted());
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.getParentGroupInfo()->group_key, "g2");
    EXPECT_EQ(dialog.getGroupInfo()->device_group_name, "Lobby");
    EXPECT_EQ(dialog.getGroupInfo()->group_key.size(), 38) << "a new key for a new group";

    QAddGroupDlg cancelled(nullptr, &devices, false);
    cancelled.setGroups(groups, QString(), QString());
    // A valid name is entered so that the refusal can come only from the Cancel button and not
    // from the empty name check.
    cancelled.nameEdit()->setText("Lobby");
    cancelled.slotCancelButton();
    EXPECT_FALSE(cancelled.isAccepted());
}

// --- the Devices tab ------------------------------------------------------------

TEST_F(GroupDialogTest, TheDevicesTabHostsTheRegistrationPage)
{
    QDeviceDlg tab(nullptr, Qt::WindowFlags());
    tab.show();
    QDeviceRegisterGroupDlg *page = tab.registerPage();
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->isVisible());
    ASSERT_TRUE(tab.menuStrip());
    EXPECT_FALSE(tab.menuStrip()->isVisible()) << "no page button";
    // With no configuration the tab returns -1 and the page is left without one.
    EXPECT_EQ(tab.setConfig(nullptr), -1);
    EXPECT_EQ(page->config(), nullptr);
    // A negative result does not mean the page was skipped: here it is -2, and the page still
    // holds the configuration afterwards.
    EXPECT_EQ(tab.setConfig(&config), -2);
    EXPECT_EQ(page->config(), &config) << "the page got the working copy";
    EXPECT_EQ(tab.applyChanges(&config, 1), 0) << "nothing changed";
}

// --- the Backup tab ---------------------------------------------------------------

namespace {

// Gives each test its own data folder with a configuration database in the place where the hub
// looks by default. The user id stored in a database tells which one a file came from.
class BackupTest : public SetupSkinTest
{
protected:
    void SetUp() override
    {
        SetupSkinTest::SetUp();
        // The keys must be in place before makeDatabase() below stores a user, and TearDown()
        // resets them so they do not reach other tests.
        ASSERT_TRUE(SetStoredPasswordKeys("0123456789abcdef", "fedcba9876543210"));
        data = orvtest::makeTempDir(QStringLiteral("backup"));
        // Kept before it is overwritten, for TearDown() to put back. The variable moves the
        // default data location, so work is the hub's default folder and not just any path.
        oldDataHome = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", data.toUtf8());
        work = data + QStringLiteral("/Orvalite2/MonitoringService");
        makeDatabase(work + QStringLiteral("/configDatabase.db3"), QStringLiteral("current"));
        config.setWorkDirectory(work);
        // Only the path is set here. An import creates the file, and the next hub start takes it
        // away again.
        staged = work + QStringLiteral("/configDatabase.db3.backup");
    }
    void TearDown() override
    {
        qputenv("XDG_DATA_HOME", oldDataHome);
        ResetStoredPasswordKeys();
        SetupSkinTest::TearDown();
    }

    // Makes a database with one user whose id is the marker. A failed ASSERT leaves only this
    // helper, and the calling test carries on after it.
    void makeDatabase(const QString &file, const QString &marker)
    {
        // SQLite creates a missing file but not a missing folder.
        QDir().mkpath(QFileInfo(file).path());
        Database::QConfigDatabase maker;
        ASSERT_TRUE(maker.open(file, QStringLiteral("QSQLITE")));
        maker.createTables();
        TySpUserInfo user(new USER_STRUCT);
        user->id = marker;
        ASSERT_TRUE(maker.insertUser(user));
    }
    // Runs a statement through the command line tool, so what a test reads back does not depend on
    // the program's own database classes. A failed run is reported, but the output is still
    // returned.
    QString sql(const QString &file, const QString &statement) const
    {
        const orvtest::ProcessResult r =
            orvtest::runProcess(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), file, statement});
        EXPECT_TRUE(r.finished && r.exitCode == 0) << r.err.constData();
        return QString::fromUtf8(r.out).trimmed();
    }
    QString users(const QString &file) const
    {
        // The tool prints one id per line. They are joined with spaces, which gives the same form
        // as usersAfterRestart().
        return sql(file, QStringLiteral("SELECT id FROM tbl_users ORDER BY user_index;"))
            .replace(QLatin1Char('\n'), QLatin1Char(' '));
    }
    // The seams of one step: the chosen file, the boxes shown, how the
    // restart box is closed.
    PanelSeams seams(const QString &chosen, int restartAnswer = QColorMessageBox::IdNone)
    {
        // The lambdas copy chosen and restartAnswer, because they are called after this function
        // has returned. What they record goes to the fixture's lists, which grow from step to step
        // until a test clears them.
        PanelSeams s;
        s.saveFileName = [this, chosen](const QString &caption, const QString &folder, const QString &filter) {
            dialogs << caption + " | " + folder + " | " + filter;
            // An empty name stands for a cancelled file dialog.
            return chosen;
        };
        s.openFileName = s.saveFileName;
        s.messageBox = [this](int kind, const QString &, const QString &text, int buttons) {
            boxes << QStringLiteral("%1 %2 %3").arg(kind).arg(text).arg(buttons);
            return 0;
        };
        // The restart box comes as a dialog object and not through messageBox. It is recorded in
        // the same form, so tests compare both kinds of box in one list.
        s.runModal = [this, restartAnswer](QDialog *d) {
            auto *box = qobject_cast<QColorMessageBox *>(d);
            EXPECT_TRUE(box);
            // EXPECT_TRUE does not leave the lambda, so a dialog of another type has to be stopped
            // here before it is used.
            if (!box)
                return 0;
            boxes << QStringLiteral("%1 %2 %3").arg(box->kind()).arg(box->message()).arg(box->buttonSet());
            // With IdNone no button is pressed, which is the case of a box closed without an
            // answer.
            if (restartAnswer != QColorMessageBox::IdNone)
                box->slotClickedMenuButton(restartAnswer);
            return 0;
        };
        return s;
    }
    // A hub that starts on the work folder, as the program's next start.
    QString usersAfterRestart()
    {
        // The databases are declared before the hub, so they are destroyed after it and outlive
        // its use of them. They are also handed over before initialize(), the call during which a
        // staged import is swapped in.
        Database::QConfigDatabase db;
        Database::QActiveLogDatabase log;
        Database::QEventDatabase events;
        QGlobalConfig hub;
        hub.setConfigDatabase(&db);
        hub.setActiveLogDatabase(&log);
        hub.setEventDatabase(&events);
        hub.initialize();
        QStringList ids;
        for (const TySpUserInfo &u : hub.getUserList())
            ids << u->id;
        return ids.join(QLatin1Char(' '));
    }

    QString data, work, staged;
    QByteArray oldDataHome;
    QStringList dialogs, boxes;
};

} // namespace

TEST_F(BackupTest, TheTabHoldsExportAndImportAndEscapeDoesNothing)
{
    QBackupDlg tab(nullptr, Qt::WindowFlags());
    ASSERT_TRUE(tab.exportPage() && tab.importPage());
    EXPECT_FALSE(tab.exportPage()->isImport());
    EXPECT_TRUE(tab.importPage()->isImport());
    EXPECT_EQ(tab.exportPage()->actionButton()->text(), "Export");
    EXPECT_EQ(tab.importPage()->actionButton()->text(), "Import");
    EXPECT_EQ(tab.importPage()->warningLabel()->text(), "All previous settings registered will be deleted.");
    EXPECT_FALSE(tab.exportPage()->warningLabel());
    EXPECT_FALSE(tab.isBusy());
    tab.show();
    // QDialog closes on Escape by default. The key is sent to the tab and to an embedded page,
    // since either one could vanish on its own.
    QTest::keyClick(&tab, Qt::Key_Escape);
    QTest::keyClick(tab.importPage(), Qt::Key_Escape);
    EXPECT_TRUE(tab.isVisible());
    EXPECT_TRUE(tab.importPage()->isVisible());
    EXPECT_TRUE(tab.exportPage()->isVisible());
}

TEST_F(BackupTest, WithoutAWorkDirectoryTheHubsDefaultFolderIsUsed)
{
    QBackupWidgetDlg page(nullptr, Qt::WindowFlags(), false);
    // The page was built before this change and still reports the new folder, so it reads the
    // configuration at each call and keeps no copy.
    config.setWorkDirectory(data + QStringLiteral("/elsewhere"));
    EXPECT_EQ(page.workFolder(), data + QStringLiteral("/elsewhere"));
    config.setWorkDirectory(QString());
    EXPECT_EQ(page.workFolder(), work) << "never the program's folder";
    // A missing configuration must lead to the same default folder as an empty work directory.
    SetupContext::instance()->config = nullptr;
    EXPECT_EQ(page.workFolder(), work);
}

TEST_F(BackupTest, ExportCopiesTheDatabaseAndReplacesAConfirmedTarget)
{
    QBackupWidgetDlg page(nullptr, Qt::WindowFlags(), false);
    // Under the test's own home.
    const QString documents =
        QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QStringLiteral("/Orvalite2");
    const QString target = data + QStringLiteral("/saved.db3");
    // The target exists and is not a database, so the export has to replace the file and cannot
    // write into it.
    ASSERT_TRUE(orvtest::writeFile(target, "an older file the user chose to replace"));
    // Counts the hub's update signal: one for the finished export, and still one after the
    // cancelled one.
    int updates = 0;
    QObject::connect(&config, &QGlobalConfig::signalUpdateConfigDatabase, [&] { ++updates; });
    {
        PanelSeams::Scope scope(seams(target));
        page.slotClickedMenuButton();
    }
    EXPECT_EQ(updates, 1);
    EXPECT_EQ(dialogs, QStringList{"Export Setup Infomation | " + documents + " | Backup file(*.db3)"});
    EXPECT_TRUE(QFileInfo(documents).isDir()) << "the start folder is made";
    EXPECT_TRUE(boxes.isEmpty());
    const QString source = work + QStringLiteral("/configDatabase.db3");
    EXPECT_EQ(sql(target, ".tables"), sql(source, ".tables"));
    EXPECT_TRUE(sql(target, ".tables").contains("tbl_devices"));
    EXPECT_EQ(users(target), "current");
    // The copy holds the stored passwords: for the user alone.
    EXPECT_EQ(QFile(target).permissions() & 0x0077, QFileDevice::Permissions());

    // Cancel: nothing happens.
    {
        PanelSeams::Scope scope(seams(QString()));
        page.slotClickedMenuButton();
    }
    EXPECT_EQ(updates, 1);
    EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(BackupTest, AFailedExportIsShown)
{
    QBackupWidgetDlg page(nullptr, Qt::WindowFlags(), false);
    // The parent folder does not exist, so the copy cannot be created.
    PanelSeams::Scope scope(seams(data + QStringLiteral("/no/such/folder/saved.db3")));
    page.slotClickedMenuButton();
    EXPECT_EQ(boxes, QStringList{"2 Export failure. 2"});
}

TEST_F(BackupTest, AnImportIsStagedAndTheNextStartTakesIt)
{
    const QString chosen = data + QStringLiteral("/chosen.db3");
    makeDatabase(chosen, QStringLiteral("imported"));
    // Group and others may read the chosen file, which gives 0x0044 under the mask used below. The
    // staged copy must give 0, so this proves that the rights are not simply copied along.
    ASSERT_TRUE(QFile::setPermissions(chosen, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                  | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    QBackupWidgetDlg page(nullptr, Qt::WindowFlags(), true);
    {
        // Closed without "Done": the program keeps running.
        PanelSeams::Scope scope(seams(chosen));
        page.slotClickedMenuButton();
    }
    EXPECT_EQ(boxes, QStringList{"1 Please restart a program. 2"});
    EXPECT_EQ(orvtest::readFile(staged), orvtest::readFile(chosen));
    EXPECT_EQ(QFile(staged).permissions() & 0x0077, QFileDevice::Permissions()) << "whatever the chosen file's";

    // A second import finds the staged file and leaves it as it was.
    const QString second = data + QStringLiteral("/second.db3");
    makeDatabase(second, QStringLiteral("second"));
    // The list still holds the restart message of the first import.
    boxes.clear();
    {
        PanelSeams::Scope scope(seams(second));
        page.slotClickedMenuButton();
    }
    EXPECT_EQ(boxes, QStringList{"2 Import failure. 2"});
    // The first import wins: the staged file is compared with chosen, not with second.
    EXPECT_EQ(orvtest::readFile(staged), orvtest::readFile(chosen));

    // This comes last because starting the hub consumes the staged file. The answer is neither
    // "current" nor "second", so the pending import really replaced the working database.
    EXPECT_EQ(usersAfterRestart(), "imported");
    EXPECT_FALSE(QFile::exists(staged));
}

TEST_F(BackupTest, AFileThatIsNoConfigurationDatabaseIsRefused)
{
    const QString other = data + QStringLiteral("/other.db3");
    // A sound SQLite file without the configuration tables. With the text file and the missing
    // path below, it covers three different reasons for a refusal.
    sql(other, "CREATE TABLE notes(x);");
    const QString text = data + QStringLiteral("/text.db3");
    ASSERT_TRUE(orvtest::writeFile(text, "not a database at all"));
    QBackupWidgetDlg page(nullptr, Qt::WindowFlags(), true);
    for (const QString &chosen : {other, text, data + QStringLiteral("/missing.db3")}) {
        SCOPED_TRACE(chosen.toStdString());
        boxes.clear();
        PanelSeams::Scope scope(seams(chosen));
        page.slotClickedMenuButton();
        EXPECT_EQ(boxes, QStringList{"2 Import failure. 2"});
        // A refused file must leave nothing behind, because a staged file that exists makes the
        // next import fail. The good import at the end depends on this.
        EXPECT_FALSE(QFile::exists(staged));
    }
    // And a good one still goes through afterwards.
    const QString good = data + QStringLiteral("/good.db3");
    makeDatabase(good, QStringLiteral("good"));
    boxes.clear();
    PanelSeams::Scope scope(seams(good));
    page.slotClickedMenuButton();
    EXPECT_EQ(boxes, QStringList{"1 Please restart a program. 2"});
    EXPECT_TRUE(QFile::exists(staged));
}

using BackupDeathTest = BackupTest;

TEST_F(BackupDeathTest, DoneEndsTheProcessAfterDetachingTheSingleInstanceSegment)
{
    // In this style the child runs the test program again up to the statement below, with its own
    // SetUp() and its own temporary folder.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Keyed by the test's own process, which the ending one is a child of.
    auto keyOf = [](pid_t pid) { return QStringLiteral("orv-backup-test-%1").arg(pid); };
    // The exit code tells how far the child came: 3 if the segment could not be created, 4 if the
    // click returned without ending the process. Only 0, the exit caused by "Done", passes.
    EXPECT_EXIT(
        {
            auto *segment = new QSharedMemory(keyOf(getppid()), QCoreApplication::instance());
            if (!segment->create(64))
                std::_Exit(3);
            const QString chosen = data + QStringLiteral("/chosen.db3");
            makeDatabase(chosen, QStringLiteral("imported"));
            QBackupWidgetDlg page(nullptr, Qt::WindowFlags(), true);
            PanelSeams::Scope scope(seams(chosen, QColorMessageBox::IdDone));
            page.slotClickedMenuButton();
            std::_Exit(4);
        },
        testing::ExitedWithCode(0), "");
    // The child used getppid() for the key, which is this process's getpid(), so both name the
    // same segment. On Unix a segment can outlive a process that ends without detaching, and
    // attaching would then succeed.
    QSharedMemory left(keyOf(getpid()));
    const bool attached = left.attach();
    // If the segment was left over, letting go of it here allows the system to release it.
    if (attached)
        left.detach();
    EXPECT_FALSE(attached) << "the segment went with the process";
}
