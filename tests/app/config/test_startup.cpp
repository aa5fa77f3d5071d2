// The start-up load in a work directory under XDG_DATA_HOME: first and
// second start, seeding from the common folder, and the backup swap.
#include <common/seedcipher.h>
#include <config/globalconfig.h>
#include <database/activelogdatabase.h>
#include <database/configdatabase.h>
#include <database/eventdatabase.h>
#include <devices/deviceinfo.h>
#include <testsupport.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>

#include <sys/stat.h>

#include <memory>

namespace {

// Plays whole program starts against private folders: SetUp points the XDG variables at new
// temporary directories, a test lays out files there, start() lets a hub load them, and the
// outcome is read from the hub's caches, from the files and through the sqlite3 tool. The folders
// must be in place before start(), since the hub finds its work directory through the environment.
// The fixture owns the three database objects and lends them to the hub as raw pointers, so a hub
// can use them only until the next start() replaces them.
class StartupTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The keys are set before any database is written, because user passwords are stored
        // enciphered and the tests decipher them again; TearDown resets them.
        ASSERT_TRUE(SetStoredPasswordKeys("0123456789abcdef", "fedcba9876543210"));
        // Every case gets folders of its own, also when one process runs them all.
        data = orvtest::makeTempDir(QStringLiteral("data"));
        common = orvtest::makeTempDir(QStringLiteral("common"));
        // The old values have to be read before the two qputenv calls below overwrite them, or
        // TearDown would have nothing to restore.
        oldDataHome = qgetenv("XDG_DATA_HOME");
        oldDataDirs = qgetenv("XDG_DATA_DIRS");
        qputenv("XDG_DATA_HOME", data.toUtf8());
        qputenv("XDG_DATA_DIRS", common.toUtf8());
        // Spelled out here instead of asked from the hub, so that a change in how the hub forms
        // its folder shows up as a failure.
        work = data + QStringLiteral("/Orvalite2/MonitoringService");
        commonWork = common + QStringLiteral("/Orvalite2/MonitoringService");
    }
    void TearDown() override
    {
        // A variable that was not set before comes back as an empty one, which the XDG rules treat
        // like an unset one.
        qputenv("XDG_DATA_HOME", oldDataHome);
        qputenv("XDG_DATA_DIRS", oldDataDirs);
        ResetStoredPasswordKeys();
    }

    // One program start: a hub over a database object of its own.
    std::unique_ptr<QGlobalConfig> start()
    {
        // The old objects go first: assigning straight from make_unique would construct the new
        // one while the old one still existed on the same file.
        db.reset();
        log.reset();
        events.reset();
        db = std::make_unique<Database::QConfigDatabase>();
        log = std::make_unique<Database::QActiveLogDatabase>();
        events = std::make_unique<Database::QEventDatabase>();
        auto hub = std::make_unique<QGlobalConfig>();
        // The databases are attached before initialize(), which opens them, seeds them and fills
        // the caches.
        hub->setConfigDatabase(db.get());
        hub->setActiveLogDatabase(log.get());
        hub->setEventDatabase(events.get());
        hub->initialize();
        return hub;
    }

    // Asks the sqlite3 command instead of the program's own database classes, so the check does
    // not depend on the code under test. Rows come back on lines of their own with columns parted
    // by a bar, and outer white space is trimmed. A failed run is recorded as a test failure, yet
    // the call still returns whatever was printed. The tool creates a missing file when the
    // statement writes to it.
    QString sql(const QString &file, const QString &statement) const
    {
        const orvtest::ProcessResult r = orvtest::runProcess(
            QStringLiteral("sqlite3"), {QStringLiteral("-batch"), file, statement});
        EXPECT_TRUE(r.finished && r.exitCode == 0) << r.err.constData();
        return QString::fromUtf8(r.out).trimmed();
    }

    // A configuration database made through the database subsystem, holding
    // one user whose ID marks the file.
    void makeDatabase(const QString &file, const QString &marker)
    {
        // SQLite creates a missing file but not a missing folder, so the path is made first.
        QDir().mkpath(QFileInfo(file).path());
        Database::QConfigDatabase maker;
        // A failing ASSERT leaves only this helper; the calling test goes on and fails at its
        // later checks.
        ASSERT_TRUE(maker.open(file, QStringLiteral("QSQLITE")));
        maker.createTables();
        TySpUserInfo user(new USER_STRUCT);
        user->id = marker;
        ASSERT_TRUE(maker.insertUser(user));
    }
    // Gives the user IDs in index order, joined by blanks. Comparing the whole text with one
    // marker therefore also proves that no second user was added.
    QString markers(const QString &file) const
    {
        return sql(file, QStringLiteral("SELECT id FROM tbl_users ORDER BY user_index;"))
            .replace(QLatin1Char('\n'), QLatin1Char(' '));
    }

    // The two roots are temporary folders; work and commonWork are the program's folder below each
    // of them.
    QString data, common, work, commonWork;
    QByteArray oldDataHome, oldDataDirs;
    // Hubs are locals of the test bodies, so they are destroyed before these objects they point
    // to.
    std::unique_ptr<Database::QConfigDatabase> db;
    std::unique_ptr<Database::QActiveLogDatabase> log;
    std::unique_ptr<Database::QEventDatabase> events;
};

// The same two queries run after both starts, so anything seeded twice changes their text.
TEST_F(StartupTest, FirstStartCreatesTheFilesAndASecondAddsNothing)
{
    std::unique_ptr<QGlobalConfig> hub = start();
    EXPECT_EQ(hub->getWorkDirectory(), work);
    const QString dbFile = work + QStringLiteral("/configDatabase.db3");
    ASSERT_TRUE(QFile::exists(dbFile));
    EXPECT_TRUE(log->tableNames().contains(QStringLiteral("tlb_log")));
    EXPECT_TRUE(QFile::exists(work + QStringLiteral("/activeLogDatabase.db3")));
    EXPECT_TRUE(QFile::exists(work + QStringLiteral("/EventDatabase.db3")));

    // The picture and film folders depend on the account running the test; placeholders take their
    // place so that the rest can be compared with the fixture byte for byte.
    QByteArray preference = orvtest::readFile(work + QStringLiteral("/Preference.xml"));
    preference
        .replace(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation).toUtf8(),
                 "@PICTURES@")
        .replace(QStandardPaths::writableLocation(QStandardPaths::MoviesLocation).toUtf8(),
                 "@MOVIES@");
    EXPECT_EQ(QString::fromUtf8(preference),
              QString::fromUtf8(orvtest::readFile(orvtest::fixturesDir() + "/config/Preference.xml")));

    // The join prints one line per user with a group, so a second administrator would add a line
    // and break the comparison. The authority 8191 is 0x1fff, the thirteen rights bits together.
    const QString seeded =
        QStringLiteral("SELECT g.user_group_name, g.authority, g.permission_level, u.id, "
                       "u.user_index FROM tbl_users u JOIN tbl_user_groups g "
                       "ON u.user_group_index = g.user_group_index;");
    EXPECT_EQ(sql(dbFile, seeded), "Administrator|8191|0|admin|1");
    // The range 10000 to 10016 holds 17 numbers, so count, lowest and highest together reveal a
    // lost or an added layout.
    const QString layouts = QStringLiteral(
        "SELECT COUNT(*), MIN(view_layout), MAX(view_layout) FROM tbl_layouts;");
    EXPECT_EQ(sql(dbFile, layouts), "17|10000|10016");

    // The caches hold what the database was seeded with.
    const TySpUserInfo admin = hub->getUserInfo(QStringLiteral("admin"));
    ASSERT_TRUE(admin);
    EXPECT_EQ(admin->password, Database::builtinAdministratorPassword());
    EXPECT_TRUE(admin->all_devices);
    EXPECT_EQ(hub->getLayoutList().size(), 17);
    EXPECT_TRUE(hub->getFavoriteManager());
    // An alpha of 153 out of 255 is a black at 60 percent opacity.
    EXPECT_EQ(hub->getCaptionBgColor(), QColor(0, 0, 0, 153));

    // The first hub goes before start() destroys the database objects it points to.
    hub.reset();
    hub = start();
    EXPECT_EQ(sql(dbFile, seeded), "Administrator|8191|0|admin|1");
    EXPECT_EQ(sql(dbFile, layouts), "17|10000|10016");
    EXPECT_EQ(hub->getUserList().size(), 1);
}

TEST_F(StartupTest, TheBuiltInAdministratorPasswordIsASetting)
{
    // The setting must be there before the start, as the administrator is written while the new
    // database is seeded. It is removed straight afterwards so that other tests do not pick it up.
    QSettings().setValue(QStringLiteral("Database/AdministratorPassword"),
                         QStringLiteral("site password"));
    std::unique_ptr<QGlobalConfig> hub = start();
    QSettings().remove(QStringLiteral("Database/AdministratorPassword"));
    const TySpUserInfo admin = hub->getUserInfo(QStringLiteral("admin"));
    ASSERT_TRUE(admin);
    EXPECT_EQ(admin->password, "site password");
    // The cached record holds the plain text while the column holds the enciphered one, so the
    // column is read past the hub and deciphered here.
    const QString stored = sql(work + QStringLiteral("/configDatabase.db3"),
                               QStringLiteral("SELECT password FROM tbl_users;"));
    EXPECT_EQ(DecryptText(stored), "site password") << "stored enciphered";
}

TEST_F(StartupTest, TheDefaultDevicePasswordIsASetting)
{
    // The default password is static and outlives the hub, so the value found here is put back at
    // the end.
    const QString before = DEVICE_INFO::DefaultPassword();
    QSettings().setValue(QStringLiteral("Devices/DefaultPassword"), QStringLiteral("site1"));
    std::unique_ptr<QGlobalConfig> hub = start();
    QSettings().remove(QStringLiteral("Devices/DefaultPassword"));
    EXPECT_EQ(DEVICE_INFO::DefaultPassword(), "site1");
    EXPECT_EQ(DEVICE_INFO().GetPassword(), "site1") << "new device records start with it";
    // This start runs without the setting and must replace site1, which the static value still
    // holds from the start before.
    hub = start();
    EXPECT_EQ(DEVICE_INFO::DefaultPassword(), "kvrtq") << "the built-in value without the setting";
    DEVICE_INFO::SetDefaultPassword(before);
}

TEST_F(StartupTest, AnEmptyWorkDirectoryIsSeededFromTheCommonFolder)
{
    makeDatabase(commonWork + QStringLiteral("/configDatabase.db3"), QStringLiteral("shipped"));
    // The seeded value 120 differs from the 30 that the program uses by itself, so reading 120
    // proves the file was copied.
    EXPECT_TRUE(orvtest::writeFile(commonWork + QStringLiteral("/Preference.xml"),
                                   "<PREFERENCE><DEVICE><status_check>120</status_check></DEVICE></PREFERENCE>"));
    std::unique_ptr<QGlobalConfig> hub = start();
    EXPECT_EQ(markers(work + QStringLiteral("/configDatabase.db3")), "shipped")
        << "the shipped file has its user 1, so no administrator is added";
    EXPECT_EQ(hub->m_preference.status_check, 120);
    // The seed is copied straight into place and leaves no staged backup for a later start to swap
    // in.
    EXPECT_FALSE(QFile::exists(work + QStringLiteral("/configDatabase.db3.backup")));

    // Once the work directory has its database nothing is copied again.
    QFile::remove(work + QStringLiteral("/Preference.xml"));
    EXPECT_TRUE(orvtest::writeFile(commonWork + QStringLiteral("/Preference.xml"),
                                   "<PREFERENCE><DEVICE><status_check>60</status_check></DEVICE></PREFERENCE>"));
    hub = start();
    // The result 30 is neither of the shipped values 120 and 60, so the preference came from the
    // built-in defaults and not from the common folder.
    EXPECT_EQ(hub->m_preference.status_check, 30);
}

TEST_F(StartupTest, BackupSwapTakesOnlyAValidDatabaseAndKeepsThePreviousOne)
{
    // Garbage and Empty are no usable databases, while Foreign is a sound SQLite file without the
    // program's tables, so a check of the file format alone would let it through.
    enum Backup { Valid, Garbage, Empty, Foreign };
    struct Case {
        const char *name;
        bool withDatabase;
        Backup backup;
        bool swapped;
    } cases[] = {
        {"valid backup", true, Valid, true},
        {"valid backup, no database yet", false, Valid, true},
        {"not a database", true, Garbage, false},
        {"empty file", true, Empty, false},
        {"database of something else", true, Foreign, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each round needs an empty work directory, so SetUp runs again for new folders and sets
        // the keys that the TearDown of the round before has reset.
        SetUp();
        const QString dbFile = work + QStringLiteral("/configDatabase.db3");
        const QString backup = dbFile + QStringLiteral(".backup");
        // In the round without a database nothing else has made this folder before the backup is
        // put there.
        QDir().mkpath(work);
        if (c.withDatabase) {
            makeDatabase(dbFile, QStringLiteral("current"));
            // A journal of the old file must not be rolled into the new one.
            EXPECT_TRUE(orvtest::writeFile(dbFile + QStringLiteral("-journal"), "stale journal"));
        }
        switch (c.backup) {
        case Valid:
            makeDatabase(backup, QStringLiteral("restored"));
            break;
        case Garbage:
            EXPECT_TRUE(orvtest::writeFile(backup, "this is no database at all"));
            break;
        case Empty:
            EXPECT_TRUE(orvtest::writeFile(backup, QByteArray()));
            break;
        case Foreign:
            // The tool creates the backup file itself while carrying out this statement.
            sql(backup, QStringLiteral("CREATE TABLE other(x);"));
            break;
        }
        // Read before the start, so that a refused backup can be compared byte for byte
        // afterwards.
        const QByteArray staged = orvtest::readFile(backup);

        std::unique_ptr<QGlobalConfig> hub = start();
        // Only the first ID is checked below, since the load may add users after the marker;
        // value(0) gives an empty text when there are none.
        const QStringList users = markers(dbFile).split(QLatin1Char(' '));
        if (c.swapped) {
            EXPECT_FALSE(QFile::exists(backup));
            EXPECT_EQ(users.value(0), "restored");
            EXPECT_TRUE(hub->getUserInfo(QStringLiteral("restored")));
            EXPECT_NE(orvtest::readFile(dbFile + QStringLiteral("-journal")), "stale journal");
        } else {
            EXPECT_EQ(orvtest::readFile(backup), staged) << "a refused backup stays as it was";
            EXPECT_EQ(users.value(0), c.withDatabase ? "current" : "admin");
        }
        // The old database is held under this name only during a swap; one left behind would look
        // like a swap cut short to the next start.
        EXPECT_FALSE(QFile::exists(dbFile + QStringLiteral(".previous")));
        // The hub goes before the databases it points to, and these are closed before the next
        // round moves to other folders.
        hub.reset();
        db.reset();
        log.reset();
        events.reset();
        TearDown();
    }
}

TEST_F(StartupTest, AnImportedDatabaseLosesItsTriggersAndViewsBeforeUse)
{
    const QString dbFile = work + QStringLiteral("/configDatabase.db3");
    const QString backup = dbFile + QStringLiteral(".backup");
    makeDatabase(dbFile, QStringLiteral("current"));
    makeDatabase(backup, QStringLiteral("restored"));
    // A trigger that copies every new user's row aside, one with a quote in
    // its name, and a view.
    sql(backup, QStringLiteral(
        "CREATE TABLE spy(x); "
        "CREATE TRIGGER steal AFTER INSERT ON tbl_users BEGIN INSERT INTO spy VALUES (new.id); END; "
        "CREATE TRIGGER \"odd\"\"name\" AFTER UPDATE ON tbl_users BEGIN INSERT INTO spy VALUES (1); END; "
        "CREATE VIEW tbl_shadow AS SELECT * FROM tbl_users;"));

    // The backup is valid, so it is swapped in; its extra objects have to be gone by the time the
    // load is over.
    std::unique_ptr<QGlobalConfig> hub = start();
    EXPECT_TRUE(hub->getUserInfo(QStringLiteral("restored")));
    // The zero includes the trigger whose name contains a quote: dropping it by name works only if
    // that quote is doubled again.
    EXPECT_EQ(sql(dbFile, QStringLiteral(
                  "SELECT count(*) FROM sqlite_master WHERE type IN ('trigger', 'view');")), "0");
    // An insert through the program's own object would fire the first trigger if it were still
    // there.
    TySpUserInfo user(new USER_STRUCT);
    user->id = QStringLiteral("later");
    user->password = QStringLiteral("secret");
    ASSERT_TRUE(db->insertUser(user));
    // The table spy itself is kept, as only triggers and views are removed; without it this query
    // would fail instead of answering 0.
    EXPECT_EQ(sql(dbFile, QStringLiteral("SELECT count(*) FROM spy;")), "0");
}

// The rights of a file or folder (without its type), -1 when it is not there.
int modeOf(const QString &path)
{
    // lstat looks at a link itself and not at its target. The mask 07777 drops the file type and
    // keeps the permission, set-ID and sticky bits.
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

TEST_F(StartupTest, WorkFilesAreOwnerOnlyWhateverTheUmask)
{
    // A shared seed file that everyone may read.
    makeDatabase(commonWork + QStringLiteral("/configDatabase.db3"), QStringLiteral("shipped"));
    // This makes the seed 0604; a copy that took over the permissions of its source would stay
    // readable by others.
    ASSERT_TRUE(QFile::setPermissions(commonWork + QStringLiteral("/configDatabase.db3"),
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther));
    // With a umask of 0 the system takes no bits away, so the owner-only modes checked below can
    // only come from the program.
    const mode_t old = ::umask(0);
    std::unique_ptr<QGlobalConfig> hub = start();
    // Saving while the umask is still 0 tests the rewritten preference file as well as the one
    // from the start.
    PREFERENCE_STRUCT p = hub->m_preference;
    EXPECT_TRUE(hub->savePreference(p));
    ::umask(old);
    EXPECT_EQ(modeOf(work), 0700);
    for (const char *file : {"configDatabase.db3", "activeLogDatabase.db3", "EventDatabase.db3", "Preference.xml"})
        EXPECT_EQ(modeOf(work + QLatin1Char('/') + QLatin1String(file)), 0600) << file;
    // The activity log has to be flushed to its file before sqlite3 can read the entries. A count
    // of 0 shows that the files were made narrow from the beginning and not corrected later.
    log->start();
    EXPECT_TRUE(log->waitForFlush(5000));
    EXPECT_EQ(sql(work + QStringLiteral("/activeLogDatabase.db3"),
                  QStringLiteral("SELECT count(*) FROM tlb_log WHERE category = 0 AND log = %1;")
                      .arg(Database::QActiveLogDatabase::SystemFileNarrowed)), "0")
        << "nothing was wider";
}

TEST_F(StartupTest, WiderWorkFilesAreNarrowedAtStartAndTheActivityLogSaysSo)
{
    // This start only creates the files; the hub is dropped at once, and the next start() replaces
    // the databases.
    start().reset();
    QDir().mkpath(work + QStringLiteral("/Dump"));
    QDir().mkpath(work + QStringLiteral("/images/snapshot"));
    EXPECT_TRUE(orvtest::writeFile(work + QStringLiteral("/Dump/CrashDmp.log"), "crash"));
    EXPECT_TRUE(orvtest::writeFile(work + QStringLiteral("/images/snapshot/127.0.0.1-1.jpg"), "jpeg"));
    // The modes are octal, and narrowing clears the bits of group and others: 0750 becomes 0700
    // and 0604 becomes 0600. The empty name stands for the work directory itself.
    const struct {
        const char *name;
        int wide;
        int narrowed;
    } files[] = {
        {"", 0755, 0700},
        {"configDatabase.db3", 0644, 0600},
        {"activeLogDatabase.db3", 0666, 0600},
        {"EventDatabase.db3", 0640, 0600},
        {"Preference.xml", 0604, 0600},
        {"Dump", 0755, 0700},
        {"Dump/CrashDmp.log", 0644, 0600},
        {"images", 0755, 0700},
        {"images/snapshot", 0750, 0700},
        {"images/snapshot/127.0.0.1-1.jpg", 0644, 0600},
    };
    for (const auto &f : files)
        ASSERT_EQ(::chmod(QFile::encodeName(work + QLatin1Char('/') + QLatin1String(f.name)).constData(),
                          mode_t(f.wide)), 0) << f.name;
    // A link in a folder that is narrowed is not followed.
    const QString outside = data + QStringLiteral("/outside.txt");
    EXPECT_TRUE(orvtest::writeFile(outside, "not ours"));
    ASSERT_TRUE(QFile::setPermissions(outside, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther));
    // The target is 0604 and lies outside the work directory; a chmod through this link would make
    // it 0600.
    ASSERT_TRUE(QFile::link(outside, work + QStringLiteral("/Dump/link")));

    std::unique_ptr<QGlobalConfig> hub = start();
    QStringList expected;
    for (const auto &f : files) {
        EXPECT_EQ(modeOf(work + QLatin1Char('/') + QLatin1String(f.name)), f.narrowed) << f.name;
        // The log names paths relative to the work directory and the directory itself as a dot.
        // The link is not in the list, so an entry for it fails the comparison.
        expected << (*f.name ? QString::fromLatin1(f.name) : QStringLiteral("."));
    }
    EXPECT_EQ(modeOf(outside), 0604);
    log->start();
    EXPECT_TRUE(log->waitForFlush(5000));
    QStringList logged = sql(work + QStringLiteral("/activeLogDatabase.db3"),
                             QStringLiteral("SELECT etc FROM tlb_log WHERE category = 0 AND log = %1;")
                                 .arg(Database::QActiveLogDatabase::SystemFileNarrowed))
                             .split(QLatin1Char('\n'));
    // Both lists are sorted because the order in which the folders are walked does not matter; a
    // missing, extra or repeated entry still shows.
    logged.sort();
    expected.sort();
    EXPECT_EQ(logged.join(QLatin1Char(' ')).toStdString(), expected.join(QLatin1Char(' ')).toStdString());
}

TEST_F(StartupTest, TheSetupWindowsCopyNeverSwapsTheOpenDatabase)
{
    // This hub stays alive throughout, so the database is in use when the copy loads.
    std::unique_ptr<QGlobalConfig> hub = start();
    const QString dbFile = work + QStringLiteral("/configDatabase.db3");
    // The backup is valid and an ordinary start would take it; only the database already being
    // open holds the swap back.
    makeDatabase(dbFile + QStringLiteral(".backup"), QStringLiteral("restored"));
    // The working copy runs the start-up load on the same database objects.
    QGlobalConfig copy;
    copy.setConfigDatabase(db.get());
    copy.setActiveLogDatabase(log.get());
    copy.setEventDatabase(events.get());
    copy.initialize();
    EXPECT_TRUE(QFile::exists(dbFile + QStringLiteral(".backup"))) << "left for the next start";
    EXPECT_TRUE(copy.getUserInfo(QStringLiteral("admin")));
    EXPECT_FALSE(copy.getUserInfo(QStringLiteral("restored")));
}

TEST_F(StartupTest, ABackupThatCannotBeRenamedLeavesTheDatabaseInPlace)
{
    const QString dbFile = work + QStringLiteral("/configDatabase.db3");
    const QString backup = dbFile + QStringLiteral(".backup");
    makeDatabase(dbFile, QStringLiteral("current"));
    makeDatabase(backup, QStringLiteral("restored"));
    // An immutable file cannot be renamed, not even by root: the database
    // is moved aside, the rename fails, and the database must come back.
    const orvtest::ProcessResult set =
        orvtest::runProcess(QStringLiteral("chattr"), {QStringLiteral("+i"), backup});
    // The tool may be missing, or the file system or the account may not allow the flag; the case
    // cannot be set up then.
    if (!set.finished || set.exitCode != 0)
        GTEST_SKIP() << "no immutable files here";
    // Takes the flag off on every way out of the test, failed assertions included, as the file
    // could not be deleted otherwise. It is declared after the skip, so it runs only where the
    // flag was set.
    struct Unset {
        QString path;
        ~Unset() { orvtest::runProcess(QStringLiteral("chattr"), {QStringLiteral("-i"), path}); }
    } unset{backup};

    std::unique_ptr<QGlobalConfig> hub = start();
    EXPECT_TRUE(hub->getUserInfo(QStringLiteral("current")));
    EXPECT_FALSE(hub->getUserInfo(QStringLiteral("restored")));
    EXPECT_TRUE(QFile::exists(backup)) << "tried again at the next start";
    // The database was renamed back from this name and not copied, or a second file would remain.
    EXPECT_FALSE(QFile::exists(dbFile + QStringLiteral(".previous")));
}

TEST_F(StartupTest, ASwapCutShortIsUndoneAtTheNextStart)
{
    const QString dbFile = work + QStringLiteral("/configDatabase.db3");
    // This is the state between the two renames of a swap: the old database is moved aside and
    // nothing has its name yet. The start must put it back before seeding, or a new database with
    // only the administrator would take its place.
    makeDatabase(dbFile + QStringLiteral(".previous"), QStringLiteral("current"));
    std::unique_ptr<QGlobalConfig> hub = start();
    EXPECT_TRUE(hub->getUserInfo(QStringLiteral("current")));
    EXPECT_FALSE(QFile::exists(dbFile + QStringLiteral(".previous")));
}

TEST_F(StartupTest, AProductNameThatLeavesTheFolderIsRefused)
{
    // The names try a step upwards with a folder after it, a separator inside, and the bare parent
    // folder.
    for (const char *product : {"../escape", "a/b", ".."}) {
        QGlobalConfig hub;
        // getClientInfo hands out a pointer to const, so the cast is the test's way to set the
        // name in this hub.
        CLIENT_INFO_STRUCT *info = const_cast<CLIENT_INFO_STRUCT *>(hub.getClientInfo());
        info->product_name = QString::fromLatin1(product);
        // A refused name falls back to the built-in folder, which is the one work already spells
        // out.
        EXPECT_EQ(hub.workDirectoryUnder(data), work) << product;
    }
    QGlobalConfig hub;
    const_cast<CLIENT_INFO_STRUCT *>(hub.getClientInfo())->product_name = QStringLiteral("Brand X");
    // A blank in the name is allowed, so the check must not refuse more than names that leave the
    // folder.
    EXPECT_EQ(hub.workDirectoryUnder(data), data + QStringLiteral("/Brand X/MonitoringService"));
}

} // namespace
