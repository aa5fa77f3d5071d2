// The log tab over a seeded activity log: bounds, codes, the row limit, the
// "Start" and "End" boxes, the columns of each category, the CSV file and
// full screen.
#include "infopanelfixture.h"

#include <panels/logpanel.h>
#include <widgets/panelseams.h>

#include <database/activelogdatabase.h>
#include <playback/datetimepickwidget.h>
#include <testsupport.h>
#include <trees/searchtblview.h>
#include <widgets/ivorabutton.h>
#include <widgets/ivoracheckbox.h>
#include <widgets/ivoracombobox.h>
#include <widgets/ivoradroplist.h>

#include <QAction>
#include <QFile>
#include <QStandardPaths>
#include <QStandardItemModel>

#include <gtest/gtest.h>

#include <memory>

namespace {

using Database::ACTIVE_LOG_ENTRY;
using Database::QActiveLogDatabase;
using ORVALITEV2::LogPanel;

// The pickers show local wall-clock times, handed out labelled UTC.
QDateTime shown(const QDateTime &local)
{
    // Keeps the clock digits and changes only the label: 10:00 local time becomes 10:00 UTC, which
    // is another instant unless the local zone is UTC. Use the result for the pickers, not for
    // seeding rows.
    const QDateTime l = local.toLocalTime();
    return QDateTime(l.date(), l.time(), Qt::UTC);
}

// A Qt message handler is a plain function pointer and cannot capture anything, so the lines it
// collects have to live outside the test.
QStringList debugLines;
void collect(QtMsgType, const QMessageLogContext &, const QString &text) { debugLines << text; }

// Runs each case against the one database of the process. SetUp() therefore clears what outlives a
// case: the rows, the preferences and the login. The message box and the file dialog are replaced
// by hooks that record their arguments and answer at once.
class LogPanelTest : public infopanels::PanelTest
{
protected:
    static void SetUpTestSuite()
    {
        infopanels::PanelTest::SetUpTestSuite();
        // One activity log per process, as the program has.
        const QString dir = orvtest::makeTempDir(QStringLiteral("log"));
        QActiveLogDatabase *log = QActiveLogDatabase::instance();
        ASSERT_TRUE(log->open(dir + QStringLiteral("/activeLogDatabase.db3"),
                              QStringLiteral("QSQLITE")));
        log->createTables();
    }
    // A user of exactly those rights logged in.
    static void loginWith(quint64 rights)
    {
        // The hub outlives a case, so a user is added only the first time its rights are asked
        // for. The id contains the rights value, which keeps one user per combination.
        QGlobalConfig *hub = QGlobalConfig::instance();
        const QString id = QStringLiteral("log%1").arg(rights);
        if (!hub->getUserInfo(id)) {
            TySpUserInfo user(new USER_STRUCT);
            user->id = id;
            user->authority = rights;
            ASSERT_TRUE(hub->addUser(user, false));
        }
        ASSERT_TRUE(hub->setLoginUser(id, false));
    }

    void SetUp() override
    {
        infopanels::PanelTest::SetUp();
        // Taken once, so that the seeded times and the search bounds of a case are measured from
        // the same moment.
        now = QDateTime::currentDateTime();
        // Each case starts from an empty log.
        flush();
        // The flush before this brings rows still queued by an earlier case into the table, where
        // the purge can reach them. With a cut-off 100 years ahead, every row seeded by these
        // tests counts as older.
        ASSERT_TRUE(QActiveLogDatabase::instance()->purgeOlderThan(now.addYears(100)));
        // The preferences sit in the shared hub; without this reset, a row limit or time format
        // set by one case would carry over into the next.
        QGlobalConfig::instance()->m_preference = PREFERENCE_STRUCT();
        loginWith(Rights::kLog | Rights::kLogBackup);
        ORVALITEV2::PanelSeams hooks;
        hooks.messageBox = [this](int, const QString &, const QString &text, int) {
            messages << text;
            return 1;
        };
        // Each request adds three strings to asked: caption, folder and filter, in that order. An
        // empty saveAnswer plays the part of a cancelled dialog.
        hooks.saveFileName = [this](const QString &caption, const QString &folder,
                                    const QString &filter) {
            asked << caption << folder << filter;
            return saveAnswer;
        };
        seams = std::make_unique<ORVALITEV2::PanelSeams::Scope>(hooks);
    }
    void TearDown() override
    {
        // The hooks hold a pointer to this fixture, so their scope ends before the fixture does.
        seams.reset();
        infopanels::PanelTest::TearDown();
    }
    // Only queues the row. Call flush() before a search or before making a panel, or the row may
    // not be in the table yet.
    static void seed(const QDateTime &time, int category, int code, const QString &name = {},
                     const QString &etc = {}, const QString &user = QStringLiteral("admin"))
    {
        ACTIVE_LOG_ENTRY e;
        e.time = time;
        e.category = category;
        e.log_code = code;
        e.device_name = name;
        e.user = user;
        e.etc = etc;
        QActiveLogDatabase::instance()->enqueue(e);
    }
    // A failed ASSERT returns from this function only; the calling test is marked as failed but
    // goes on running.
    static void flush() { ASSERT_TRUE(QActiveLogDatabase::instance()->waitForFlush(20000)); }
    // The constructor already runs a search, so rows, preferences and login have to be in place
    // before this call. The panel is not shown; a test that checks isVisible() must show it first.
    std::unique_ptr<LogPanel> makePanel()
    {
        return std::make_unique<LogPanel>(QGlobalConfig::instance(), nullptr, &holder, &frame, 0);
    }
    // Reads the model and not the view, so hidden columns can be read too. The columns are 0 time,
    // 1 device name, 2 user, 3 log text and 4 about.
    QStringList column(LogPanel &panel, int c) const
    {
        QStringList out;
        for (int r = 0; r < panel.tableModel()->rowCount(); ++r)
            out << panel.tableModel()->index(r, c).data().toString();
        return out;
    }
    // The about column holds the etc text of a row, which the tests use as a label to tell which
    // rows were found.
    QStringList abouts(LogPanel &panel) const { return column(panel, 4); }
    // Clicks a row of a combo's list: a check row toggles.
    static void click(QIvoraCombobox *combo, int row)
    {
        // Calls the slot by name through Qt's meta-object system. A wrong name or argument type
        // shows up only at run time, as a false result, hence the ASSERT. The row must exist,
        // since at() does not accept an index out of range.
        ASSERT_TRUE(QMetaObject::invokeMethod(combo, "ItemClicked",
                                              Q_ARG(QIvoraDroplistItem *, combo->items().at(row))));
    }
    // Row 1 is the device log and row 2 the user log. The tests that switch assert the category
    // afterwards.
    static void chooseType(LogPanel &panel, int row)
    {
        panel.typeCombo()->setCurrentIndex(row);
    }
    // Sets the pickers only; the table keeps its old rows until slotSearchLog() runs.
    static void setSpan(LogPanel &panel, const QDateTime &start, const QDateTime &end)
    {
        panel.startPicker()->setDateTime(shown(start));
        panel.endPicker()->setDateTime(shown(end));
    }

    QDateTime now;
    QStringList messages;
    QStringList asked;
    QString saveAnswer;
    std::unique_ptr<ORVALITEV2::PanelSeams::Scope> seams;
};

TEST_F(LogPanelTest, OpeningShowsTheSystemLogOfTheLastDayWithEverySystemCode)
{
    seed(now.addSecs(-3600), QActiveLogDatabase::SystemLog, 0, {}, QStringLiteral("recent start"));
    seed(now.addSecs(-7200), QActiveLogDatabase::SystemLog, 9, {}, QStringLiteral("lock failed"));
    // Two days back lies outside the opening span of one day. The row after it is recent enough
    // but belongs to another category, so each of the two is left out for a reason of its own.
    seed(now.addDays(-2), QActiveLogDatabase::SystemLog, 0, {}, QStringLiteral("too old"));
    seed(now.addSecs(-3600), QActiveLogDatabase::UserLog, 0, {}, QStringLiteral("a user row"));
    flush();
    auto panel = makePanel();
    EXPECT_EQ(panel->currentCategory(), QActiveLogDatabase::SystemLog);
    QStringList found = abouts(*panel);
    // Sorted because this test checks which rows are found, not their order.
    found.sort();
    EXPECT_EQ(found, (QStringList{"lock failed", "recent start"}));
    // System rows hide the device name and user columns.
    EXPECT_TRUE(panel->table()->isColumnHidden(1));
    EXPECT_TRUE(panel->table()->isColumnHidden(2));
    EXPECT_EQ(panel->filterCombo(0)->checkedItems().size(), 13);  // the all-entry and 12 codes
    // The panel was never shown, so isVisible() would be false for both combos. isVisibleTo()
    // tells whether a combo would appear if the panel were.
    EXPECT_TRUE(panel->filterCombo(0)->isVisibleTo(panel.get()));
    EXPECT_FALSE(panel->filterCombo(1)->isVisibleTo(panel.get()));
    QStringList logs = column(*panel, 3);
    logs.sort();
    EXPECT_EQ(logs, (QStringList{"SYSTEM LOCK FAILED", "SYSTEM START"}));
}

TEST_F(LogPanelTest, BoundsAreInclusiveAndOnlyTheCheckedCodesAreFound)
{
    const QDateTime t0(QDate(2023, 3, 4), QTime(10, 0, 0));
    // With the span 10:00:00 to 10:00:10, this row is one second too early and the last one, at
    // 10:00:11, one second too late. The rows exactly on the two bounds must be found.
    seed(t0.addSecs(-1), QActiveLogDatabase::DeviceLog, 0, QStringLiteral("cam"), QStringLiteral("before"));
    seed(t0, QActiveLogDatabase::DeviceLog, 0, QStringLiteral("cam"), QStringLiteral("at start"));
    seed(t0.addSecs(5), QActiveLogDatabase::DeviceLog, 2, QStringLiteral("cam"), QStringLiteral("code 2"));
    seed(t0.addSecs(10), QActiveLogDatabase::DeviceLog, 3, QStringLiteral("cam"), QStringLiteral("at end"));
    seed(t0.addSecs(11), QActiveLogDatabase::DeviceLog, 0, QStringLiteral("cam"), QStringLiteral("after"));
    flush();
    auto panel = makePanel();
    chooseType(*panel, 1);  // "Device"
    ASSERT_EQ(panel->currentCategory(), QActiveLogDatabase::DeviceLog);
    setSpan(*panel, t0, t0.addSecs(10));
    panel->slotSearchLog();
    EXPECT_EQ(abouts(*panel), (QStringList{"at start", "code 2", "at end"}));
    for (int c = 0; c < 5; ++c)
        EXPECT_FALSE(panel->table()->isColumnHidden(c)) << c;
    EXPECT_EQ(column(*panel, 1), (QStringList{"cam", "cam", "cam"}));

    // Code n sits at row n + 2 of the list, so code 2 is row 4. All codes start ticked, so one
    // click removes just this one.
    click(panel->filterCombo(2), 2 + 2);  // untick code 2
    panel->slotSearchLog();
    EXPECT_EQ(abouts(*panel), (QStringList{"at start", "at end"}));
}

TEST_F(LogPanelTest, TheRowLimitKeepsTheFirstRowsInTheDatabasesOrder)
{
    const QDateTime t0(QDate(2022, 6, 1), QTime(8, 0, 0));
    // The rows lie one second apart, from t0 to t0 + 149 s, inside the 200 s span. Only the limit
    // can cut them, to the labels 0 to 99.
    for (int i = 0; i < 150; ++i)
        seed(t0.addSecs(i), QActiveLogDatabase::SystemLog, 1, {}, QString::number(i));
    flush();
    QGlobalConfig::instance()->m_preference.log_output_count = 100;
    auto panel = makePanel();
    setSpan(*panel, t0, t0.addSecs(200));
    panel->slotSearchLog();
    const QStringList rows = abouts(*panel);
    // Stops the test on a shorter list, which the loop would otherwise index past its end.
    ASSERT_EQ(rows.size(), 100);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(rows[i], QString::number(i));
}

TEST_F(LogPanelTest, CheckedStartAndEndSearchFrom1970AndUpToNow)
{
    seed(QDateTime(QDate(1971, 1, 1), QTime(0, 0)), QActiveLogDatabase::SystemLog, 2, {},
         QStringLiteral("1971"));
    seed(now.addSecs(-5), QActiveLogDatabase::SystemLog, 2, {}, QStringLiteral("just now"));
    flush();
    auto panel = makePanel();
    const QDateTime t0(QDate(2000, 1, 1), QTime(0, 0));
    // One day in the year 2000 holds neither row, so whatever turns up later comes from the check
    // boxes.
    setSpan(*panel, t0, t0.addDays(1));
    panel->slotSearchLog();
    EXPECT_TRUE(abouts(*panel).isEmpty());

    panel->startCheck()->setChecked(true);
    // Called by hand, so the case does not depend on setChecked() reaching the slot.
    panel->slotStartTimeCheckChange(true);
    EXPECT_FALSE(panel->startPicker()->isEnabled());
    panel->slotSearchLog();
    // The start is now 1970 while the end is still the picker's 2000-01-02, which lets in the 1971
    // row but not the recent one.
    EXPECT_EQ(abouts(*panel), QStringList{"1971"});

    // The end picker still says 2000-01-02; the checked box has to override it for the recent row
    // to appear.
    panel->endCheck()->setChecked(true);
    panel->slotSearchLog();
    EXPECT_EQ(abouts(*panel), (QStringList{"1971", "just now"}));
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(LogPanelTest, NoCheckedCodeEmptiesTheTableWithoutAQuery)
{
    seed(now.addSecs(-60), QActiveLogDatabase::SystemLog, 3, {}, QStringLiteral("x"));
    flush();
    auto panel = makePanel();
    // The opening search finds the row, so the empty table at the end proves that it was cleared
    // and not merely never filled.
    ASSERT_EQ(abouts(*panel).size(), 1);
    click(panel->filterCombo(0), 0);  // the all-entry unticks every code
    ASSERT_TRUE(panel->filterCombo(0)->checkedItems().isEmpty());
    debugLines.clear();
    const orvtest::ProgramDebugLog debugOn;
    const QtMessageHandler old = qInstallMessageHandler(collect);
    panel->slotSearchLog();
    // Put back straight after the search, so that later messages reach the usual handler again and
    // not debugLines.
    qInstallMessageHandler(old);
    EXPECT_EQ(panel->tableModel()->rowCount(), 0);
    EXPECT_TRUE(debugLines.filter(QStringLiteral("Log searchtime")).isEmpty()) << debugLines.join('\n').toStdString();
    // This line shows that the slot ran and that its debug output was being caught. Without it,
    // the check above would also pass if nothing had been collected at all.
    EXPECT_FALSE(debugLines.filter(QStringLiteral("search log")).isEmpty());
}

TEST_F(LogPanelTest, AnEndBeforeTheStartIsReportedAndFindsNothing)
{
    seed(QDateTime(QDate(2021, 1, 1), QTime(12, 0)), QActiveLogDatabase::SystemLog, 0, {},
         QStringLiteral("x"));
    flush();
    auto panel = makePanel();
    // The seeded row, at noon on 1 January, lies between the two times. A search that quietly
    // swapped the bounds would find it and fail the test.
    setSpan(*panel, QDateTime(QDate(2021, 1, 2), QTime(0, 0)), QDateTime(QDate(2021, 1, 1), QTime(0, 0)));
    panel->slotSearchLog();
    // The blank at the end is part of the expected text.
    EXPECT_EQ(messages, QStringList{"Invalid search time "});
    EXPECT_EQ(panel->tableModel()->rowCount(), 0);
}

TEST_F(LogPanelTest, UserRowsShowTheirCodeTextAndHideOnlyTheName)
{
    // The row carries a device name on purpose: the name column must be hidden for user rows even
    // when there is something in it.
    seed(now.addSecs(-30), QActiveLogDatabase::UserLog, 4, QStringLiteral("cam"), QStringLiteral("changed"),
         QStringLiteral("operator"));
    seed(now.addSecs(-20), QActiveLogDatabase::UserLog, 0, {}, QStringLiteral("login"));
    flush();
    auto panel = makePanel();
    chooseType(*panel, 2);  // "User"
    ASSERT_EQ(panel->currentCategory(), QActiveLogDatabase::UserLog);
    EXPECT_TRUE(panel->table()->isColumnHidden(1));
    EXPECT_FALSE(panel->table()->isColumnHidden(2));
    EXPECT_EQ(LogPanel::userLogCodeText(4), "SETUP USER CHANGED");
    // Two rows come before the 27 user codes.
    EXPECT_EQ(panel->filterCombo(1)->items().size(), 2 + 27);

    // Only code 4 ticked.
    click(panel->filterCombo(1), 0);
    // The order matters. The click on row 0 clears every code, and this one then ticks code 4 at
    // row 6; without the first click it would untick code 4 and leave the others.
    click(panel->filterCombo(1), 2 + 4);
    panel->slotSearchLog();
    ASSERT_EQ(abouts(*panel), QStringList{"changed"});
    EXPECT_EQ(column(*panel, 3), QStringList{"SETUP USER CHANGED"});
    EXPECT_EQ(column(*panel, 2), QStringList{"operator"});
}

TEST_F(LogPanelTest, TheCsvOfASystemSearchHasTheShownColumnsAfterTheMarkAndAnEmptyLine)
{
    const QDateTime t0(QDate(2020, 2, 3), QTime(4, 5, 6));
    // The comma in this text makes the field need quotes in the CSV file.
    seed(t0, QActiveLogDatabase::SystemLog, 4, {}, QStringLiteral("from 127.0.0.1, port 80"));
    flush();
    // These two values give the year-first date and the 24-hour clock expected in the file below.
    QGlobalConfig::instance()->m_preference.date_format = 0;
    QGlobalConfig::instance()->m_preference.time_format = 1;
    auto panel = makePanel();
    EXPECT_EQ(panel->lastCsvFolder(),
              QStandardPaths::writableLocation(QStandardPaths::DesktopLocation));
    // Start and end may be equal: both bounds are inclusive, so a row at exactly t0 is found.
    setSpan(*panel, t0, t0);
    panel->slotSearchLog();
    ASSERT_EQ(panel->tableModel()->rowCount(), 1);

    const QString dir = orvtest::makeTempDir(QStringLiteral("csv"));
    saveAnswer = dir + QStringLiteral("/log.csv");
    panel->slotClickCSVExport();
    EXPECT_EQ(asked.value(0), "Save As");
    EXPECT_EQ(asked.value(2), "csv Files (*.csv)");
    // The folder of the chosen file replaces the desktop as the last one used.
    EXPECT_EQ(panel->lastCsvFolder(), dir);
    QFile file(dir + QStringLiteral("/log.csv"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The three bytes are the UTF-8 byte order mark. After the empty line come only the shown
    // columns, without device name and user, and each line ends with a comma. Just the field that
    // contains a comma is quoted.
    EXPECT_EQ(file.readAll(), QByteArray("\xEF\xBB\xBF\nDATE TIME,LOG,ABOUT,\n"
                                         "2020-02-03  04:05:06,SYSTEM LOGIN,"
                                         "\"from 127.0.0.1, port 80\",\n"));

    // A cancelled dialog writes nothing.
    saveAnswer.clear();
    file.close();
    // The first export's file has to be gone, or the check after the cancelled dialog would find
    // the old one. It is closed beforehand because Windows does not delete an open file.
    ASSERT_TRUE(file.remove());
    panel->slotClickCSVExport();
    EXPECT_FALSE(QFile::exists(dir + QStringLiteral("/log.csv")));
}

TEST_F(LogPanelTest, APreferenceChangeGivesTheTableTheNewTimeFormat)
{
    const QDateTime t0(QDate(2020, 2, 3), QTime(16, 5, 6));
    seed(t0, QActiveLogDatabase::SystemLog, 0);
    flush();
    auto panel = makePanel();
    setSpan(*panel, t0, t0);
    panel->slotSearchLog();
    EXPECT_EQ(column(*panel, 0), QStringList{"2020-02-03  16:05:06"});
    QGlobalConfig::instance()->m_preference.date_format = 1;
    QGlobalConfig::instance()->m_preference.time_format = 0;
    // Writing the fields tells nobody about the change; the signal does. The event loop then runs
    // once, so that work queued by the signal is done before the next search.
    emit QGlobalConfig::instance()->signalPreferenceChange();
    QCoreApplication::processEvents();
    panel->slotSearchLog();
    // With the new values the day comes first and 16:05:06 turns into PM 04:05:06.
    EXPECT_EQ(column(*panel, 0), QStringList{"03-02-2020  PM 04:05:06"});
}

TEST_F(LogPanelTest, FullScreenHidesItsButtonAndTheTableOffersTheWayBack)
{
    auto panel = makePanel();
    panel->show();
    panel->slotFullScreen();
    // The test hides and later shows the controls itself, and reads the requests made by the
    // button and the menu action from frame.fullScreen.
    panel->setControlsHidden(true);
    EXPECT_FALSE(panel->fullScreenButton()->isVisible());
    EXPECT_TRUE(panel->table()->fullScreenMode());
    // In full screen the table's menu holds a single action, the one that leaves it. The ASSERT
    // also guards the index on the next line.
    ASSERT_EQ(panel->table()->contextMenuActions().size(), 1);
    panel->table()->contextMenuActions()[0]->trigger();
    panel->setControlsHidden(false);
    EXPECT_TRUE(panel->fullScreenButton()->isVisible());
    EXPECT_FALSE(panel->table()->fullScreenMode());
    EXPECT_EQ(frame.fullScreen, (QList<bool>{true, false}));
}

} // namespace

// Checks the right in two places: the button is shown only with it, and the handler refuses
// without it even when called directly.
TEST_F(LogPanelTest, TheCsvExportIsOfferedAndRunOnlyWithTheLogBackupRight)
{
    seed(now.addSecs(-10), QActiveLogDatabase::SystemLog, 4, {}, QStringLiteral("x"));
    flush();
    const struct {
        const char *name;
        quint64 rights;  // 0: nobody logged in
        bool exports;
    } cases[] = {
        {"the Log right alone", Rights::kLog, false},
        {"nobody logged in", 0, false},
        {"Log and Log Backup", Rights::kLog | Rights::kLogBackup, true},
        {"every right", Rights::kAll, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Rights of 0 stand for an empty login id, not for a user without rights. The panel is
        // made after the login, so it starts out with the rights of this case.
        if (c.rights)
            loginWith(c.rights);
        else
            QGlobalConfig::instance()->setLoginUser(QString(), false);
        auto panel = makePanel();
        panel->show();
        setSpan(*panel, now.addSecs(-60), now);
        panel->slotSearchLog();
        // A row is there to export in each case, so a missing file comes from the missing right
        // and not from an empty table.
        ASSERT_EQ(panel->tableModel()->rowCount(), 1);
        EXPECT_EQ(panel->csvButton()->isVisible(), c.exports);
        const QString dir = orvtest::makeTempDir(QStringLiteral("csvright"));
        saveAnswer = dir + QStringLiteral("/log.csv");
        // The list keeps growing across dialogs, so without this an earlier case's entries would
        // look like a request made in this one.
        asked.clear();
        // The handler asks again: a click that reaches it without the right writes nothing.
        panel->slotClickCSVExport();
        // Without the right, the file dialog is not even opened.
        EXPECT_EQ(!asked.isEmpty(), c.exports);
        EXPECT_EQ(QFile::exists(saveAnswer), c.exports);
    }
}
