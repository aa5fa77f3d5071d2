// The preference dialog against the real hub and "Preference.xml": what each
// page shows for a stored value and stores back on OK, what OK tells the rest
// of the program, Cancel, a save that fails, and the page list.
#include "shellfixture.h"

#include <database/activelogdatabase.h>
#include <session/deviceeventmanager.h>
#include <shell/preferencedialog.h>
#include <shell/preferencepages.h>
#include <widgets/colormessagebox.h>
#include <widgets/ivoracheckbox.h>
#include <widgets/ivoracombobox.h>
#include <widgets/ivoralineedit.h>
#include <widgets/vklabel.h>

#include <QBuffer>
#include <QDomDocument>
#include <QFileDialog>
#include <QTest>
#include <QFile>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTimer>
#include <gtest/gtest.h>

using namespace shelltest;
using UI::QPreferenceDialog;

namespace {
class PreferenceDialog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        hub = QGlobalConfig::instance();
        hub->initialize();
        ASSERT_TRUE(hub->setLoginUser(QStringLiteral("admin"), false));
    }
    // The event manager's worker ends before the application does.
    void TearDown() override { QDeviceEventManager::instance()->Stop(true); }
    QString preferencePath() const
    {
        return hub->getWorkDirectory() + QStringLiteral("/Preference.xml");
    }
    QByteArray fileBytes() const
    {
        QFile file(preferencePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    PREFERENCE_STRUCT fromFile() const
    {
        QDomDocument doc;
        doc.setContent(fileBytes());
        PREFERENCE_STRUCT p;
        Preference::read(doc, p);
        return p;
    }
    QStringList rowsAfterFlush()
    {
        EXPECT_TRUE(hub->getActiveLogDatabase()->waitForFlush(5000));
        return logRows();
    }
    static QString shown(QIvoraCombobox *box)
    {
        QIvoraComboboxItem *item = box->currentItemData();
        return item ? item->text : QString();
    }
    QGlobalConfig *hub = nullptr;
};
} // namespace

// Stored values that no entry stands for fall back to an entry, and OK stores
// what the entry stands for.
TEST_F(PreferenceDialog, StoredValueShownEntryAndValueAfterOk)
{
    PREFERENCE_STRUCT &p = hub->m_preference;
    p.status_check = 45;
    p.osd_event_alert = 7;
    p.log_storage_period = 12;
    p.log_output_count = 250;
    p.record_stream = 0;
    p.record_period = 7;
    p.auto_lockLogout_time = 20;
    p.auto_lockLogout_security_level = 2;
    p.date_format = 5;
    p.time_format = 0;
    p.current_language = 9;
    p.side_panel_pos = 3;
    p.live_stream = 2;
    p.record_path.clear();

    QPreferenceDialog dialog(nullptr);
    struct Row {
        const char *field;
        QIvoraCombobox *list;
        const char *entry;
        std::function<int()> stored;
        int after;
    };
    const Row rows[] = {
        {"status_check", dialog.devicePage()->statusCheckList(), "10 sec",
         [&] { return p.status_check; }, 10},
        {"live_stream", dialog.devicePage()->liveStreamList(), "2st stream",
         [&] { return p.live_stream; }, 2},
        {"osd_event_alert", dialog.displayPage()->eventAlertList(), "3 sec",
         [&] { return p.osd_event_alert; }, 3},
        {"log_storage_period", dialog.logPage()->storagePeriodList(), "3 months",
         [&] { return p.log_storage_period; }, 3},
        {"log_output_count", dialog.logPage()->outputCountList(), "100",
         [&] { return p.log_output_count; }, 100},
        {"record_stream", dialog.emergencyRecordPage()->streamList(), "2st stream",
         [&] { return p.record_stream; }, 2},
        {"record_period", dialog.emergencyRecordPage()->periodList(), "1 minutes",
         [&] { return p.record_period; }, 1},
        {"auto_lockLogout_time", dialog.userPage()->lockTimeList(), "20 min",
         [&] { return p.auto_lockLogout_time; }, 20},
        {"auto_lockLogout_security_level", dialog.userPage()->securityList(), "Level 1",
         [&] { return p.auto_lockLogout_security_level; }, 0},
        {"date_format", dialog.systemPage()->dateList(), "", [&] { return p.date_format; }, 0},
        {"time_format", dialog.systemPage()->timeList(), "12H (AM/PM)",
         [&] { return p.time_format; }, 0},
        {"current_language", dialog.systemPage()->languageList(), "",
         [&] { return p.current_language; }, 0},
        {"side_panel_pos", dialog.userPage()->sidePanelList(), "",
         [&] { return p.side_panel_pos; }, 0},
    };
    for (const Row &row : rows)
        EXPECT_EQ(shown(row.list), QString::fromUtf8(row.entry)) << row.field;
    // Loading already fills the empty folder, before any OK.
    const QString movies = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    EXPECT_EQ(p.record_path, movies);
    EXPECT_EQ(dialog.emergencyRecordPage()->folderEdit()->text(), movies);

    dialog.slotClickedBtnOk();
    const PREFERENCE_STRUCT stored = fromFile();
    for (const Row &row : rows)
        EXPECT_EQ(row.stored(), row.after) << row.field;
    EXPECT_EQ(stored.status_check, 10);
    EXPECT_EQ(stored.record_stream, 2);
    EXPECT_EQ(stored.date_format, 0);
    EXPECT_EQ(stored.record_path, movies);
}

TEST_F(PreferenceDialog, OkSavesSignalsOnceLogsAndSetsTheAlertTime)
{
    // Another user's automatic login becomes the logged-in user's on OK.
    hub->m_preference.auto_login = true;
    hub->m_preference.auto_login_id = QStringLiteral("someone");
    hub->m_preference.auto_login_password = QStringLiteral("elsewhere");
    hub->m_preference.osd_event_alert = 10;
    hub->m_preference.last_session_recovery = true;
    const QStringList before = rowsAfterFlush();

    QPreferenceDialog dialog(nullptr);
    dialog.show();
    QSignalSpy changes(hub, &QGlobalConfig::signalPreferenceChange);
    dialog.slotClickedBtnOk();

    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(QDeviceEventManager::instance()->GetRecentWindow(), 10000);
    EXPECT_EQ(rowsAfterFlush(), before + QStringList{QStringLiteral("1|10")});

    const PREFERENCE_STRUCT &p = hub->m_preference;
    EXPECT_EQ(p.auto_login_id, QStringLiteral("admin"));
    EXPECT_EQ(p.auto_login_password, QStringLiteral("kvrtq"));
    // Nothing on the pages sets it.
    EXPECT_FALSE(p.last_session_recovery);

    const QByteArray bytes = fileBytes();
    EXPECT_FALSE(bytes.contains("kvrtq"));
    const PREFERENCE_STRUCT stored = fromFile();
    EXPECT_EQ(stored.auto_login_id, QStringLiteral("admin"));
    EXPECT_EQ(stored.auto_login_password, QStringLiteral("kvrtq"));
    EXPECT_TRUE(stored.auto_login);
    EXPECT_EQ(stored.osd_event_alert, 10);

    // The file is exactly the block written in the file's section order.
    QByteArray again;
    {
        QBuffer buffer(&again);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(Preference::write(&buffer, hub->m_preference));
    }
    EXPECT_EQ(bytes, again);
}

TEST_F(PreferenceDialog, CancelAndCloseLeaveFileAndBlock)
{
    hub->m_preference.snapshot_path = QStringLiteral("/srv/snaps");
    hub->m_preference.video_path = QStringLiteral("/srv/video");
    hub->m_preference.record_path = QStringLiteral("/srv/record");
    ASSERT_TRUE(hub->savePreference(hub->m_preference));
    const QByteArray file = fileBytes();
    const PREFERENCE_STRUCT old = hub->m_preference;
    QSignalSpy changes(hub, &QGlobalConfig::signalPreferenceChange);

    for (int button = 0; button < 2; ++button) {
        QPreferenceDialog dialog(nullptr);
        dialog.show();
        dialog.devicePage()->statusCheckList()->setCurrentIndex(5);
        dialog.displayPage()->enableBox()->setChecked(false);
        dialog.systemPage()->snapshotEdit()->setText(QStringLiteral("/tmp/other"));
        dialog.logPage()->outputCountList()->setCurrentIndex(3);
        if (button == 0)
            dialog.slotClickedBtnCancel();
        else
            dialog.slotClickedBtnClose();
        EXPECT_FALSE(dialog.isVisible());
    }
    EXPECT_EQ(fileBytes(), file);
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(hub->m_preference.status_check, old.status_check);
    EXPECT_TRUE(hub->m_preference.osd_enable);
    EXPECT_EQ(hub->m_preference.snapshot_path, QStringLiteral("/srv/snaps"));
    EXPECT_EQ(hub->m_preference.log_output_count, old.log_output_count);
}

TEST_F(PreferenceDialog, FailedSaveKeepsTheBlockSaysSoAndStaysOpen)
{
    const PREFERENCE_STRUCT old = hub->m_preference;
    const QByteArray file = fileBytes();
    const QStringList before = rowsAfterFlush();
    QPreferenceDialog dialog(nullptr);
    dialog.show();
    dialog.devicePage()->statusCheckList()->setCurrentIndex(4);
    // A work folder under a plain file cannot take "Preference.xml" (a
    // read-only folder would not stop root).
    const QString work = hub->getWorkDirectory();
    QFile blocker(work + QStringLiteral("/blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    hub->setWorkDirectory(blocker.fileName());

    QString message;
    ModalWatcher watcher([&](QWidget *modal) {
        if (auto *box = qobject_cast<QColorMessageBox *>(modal)) {
            message = box->message();
            box->slotClickedMenuButton(QColorMessageBox::IdDone);
        }
    });
    QSignalSpy changes(hub, &QGlobalConfig::signalPreferenceChange);
    dialog.slotClickedBtnOk();
    hub->setWorkDirectory(work);

    EXPECT_EQ(watcher.seen(), 1);
    EXPECT_EQ(message, QStringLiteral("The preferences could not be saved."));
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(hub->m_preference.status_check, old.status_check);
    EXPECT_EQ(fileBytes(), file);
    EXPECT_EQ(rowsAfterFlush(), before);
}

TEST_F(PreferenceDialog, PageListHighlightsExactlyTheShownPage)
{
    QPreferenceDialog dialog(nullptr);
    auto highlighted = [&] {
        QList<int> on;
        for (int i = 0; i < QPreferenceDialog::PageCount; ++i)
            if (dialog.pageLabel(i)->isHighlighted())
                on << i;
        return on;
    };
    EXPECT_EQ(highlighted(), QList<int>{0});
    EXPECT_EQ(dialog.pageStack()->currentIndex(), 0);
    for (int index : {5, 2, 2, 6, 0, 3}) {
        dialog.pageLabel(index)->clicked();
        EXPECT_EQ(highlighted(), QList<int>{index});
        EXPECT_EQ(dialog.pageStack()->currentIndex(), index);
    }
    const QStringList names = {"System", "Device", "Display", "User", "Log",
                               "Emergency Record", "Map"};
    for (int i = 0; i < names.size(); ++i)
        EXPECT_EQ(dialog.pageLabel(i)->text(), names.at(i));
}

// Turning an option off greys out what depends on it but stores the ticks
// and the seconds as they are.
TEST_F(PreferenceDialog, SwitchedOffOptionsKeepTheirDependents)
{
    hub->m_preference.event_alert_sec = 45;
    QPreferenceDialog dialog(nullptr);
    UI::QPreferenceDisplay *display = dialog.displayPage();
    display->enableBox()->setChecked(false);
    display->slotClickedOSDEnable(false);
    EXPECT_FALSE(display->recordStateBox()->isEnabled());
    EXPECT_FALSE(display->cameraNameBox()->isEnabled());
    EXPECT_TRUE(display->recordStateBox()->isChecked());

    UI::QPreferenceMap *map = dialog.mapPage();
    map->enableBox()->setChecked(false);
    map->sltchEventAlertSelectChange(false);
    EXPECT_FALSE(map->secondsEdit()->isEnabled());

    dialog.slotClickedBtnOk();
    const PREFERENCE_STRUCT stored = fromFile();
    EXPECT_FALSE(stored.osd_enable);
    EXPECT_TRUE(stored.osd_record_status);
    EXPECT_TRUE(stored.osd_camera_name);
    EXPECT_TRUE(stored.osd_datetime);
    EXPECT_FALSE(stored.event_alert);
    EXPECT_EQ(stored.event_alert_sec, 45);
}

TEST_F(PreferenceDialog, PreviewFollowsTheChosenFormats)
{
    EXPECT_EQ(UI::QPreferenceSystem::previewFormat(0, 0), QStringLiteral("yyyy-MM-dd AP hh:mm"));
    EXPECT_EQ(UI::QPreferenceSystem::previewFormat(2, 1), QStringLiteral("MM-dd-yyyy hh:mm"));
    EXPECT_EQ(UI::QPreferenceSystem::previewFormat(5, 7), QString());
    QPreferenceDialog dialog(nullptr);
    UI::QPreferenceSystem *system = dialog.systemPage();
    system->timeList()->setCurrentIndex(0);
    EXPECT_EQ(system->timeFormat, 0);
    QTest::qWait(0);
    // The next tick of the one-second timer shows it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return system->previewLabel()->text().contains(
                                          QLocale().amText()) ||
                                      system->previewLabel()->text().contains(QLocale().pmText()); },
                                3000));
}

// A folder pick that is cancelled keeps the folder and its field.
TEST_F(PreferenceDialog, CancelledFolderPickKeepsTheFolder)
{
    QPreferenceDialog dialog(nullptr);
    UI::QPreferenceSystem *system = dialog.systemPage();
    const QString before = QStringLiteral("/nonexistent/snapshots");
    // The field drives the folder.
    system->snapshotEdit()->setText(before);
    ASSERT_EQ(system->snapshotFolder, before);
    bool sawDialog = false;
    // Polls for the folder dialog; after 10 s closes whatever is modal.
    int polls = 0;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *picker = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (picker || ++polls > 500) {
            poll.stop();
            sawDialog = picker != nullptr;
            if (QWidget *modal = QApplication::activeModalWidget())
                modal->close();
        }
    });
    poll.start();
    system->slotClickedSnapshotDir();
    EXPECT_TRUE(sawDialog);
    EXPECT_EQ(system->snapshotFolder, before);
    EXPECT_EQ(system->snapshotEdit()->text(), before);
}
