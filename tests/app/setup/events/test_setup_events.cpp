// Event policies end to end: made in the setup window's Event tab over the
// live hub's working copy, saved and closed through the window's buttons,
// stored by the main panel's apply, read back with the sqlite3 tool and by
// a second setup session, and acted on by the device event manager at the
// hours their schedule holds.
#include "../../shell/setupfixture.h"

#include <setup/events/qeventdlg.h>
#include <setup/events/qeventparamdialogs.h>
#include <setup/events/qeventregisterdlg.h>
#include <setup/events/qeventscheduletableview.h>
#include <setup/events/qeventtblmodel.h>
#include <setup/events/qeventtblview.h>
#include <setup/framework/qsetuptab.h>
#include <setup/ovsetupdlg.h>
#include <widgets/colorcombobox.h>
#include <widgets/colormessagebox.h>
#include <widgets/ivorabutton.h>
#include <widgets/panelseams.h>
#include <widgets/vktableview.h>
#include <widgets/vktableviewitemmodel.h>

#include <QTest>
#include <QTimer>

#include <mutex>

using namespace shelltest;

namespace {

// Makes a device that belongs to no hub yet; the caller adds it. The options tell the test's two
// cameras apart: Dome gets "PTZ" and later serves as the PTZ target, while Lobby gets none.
TySpDeviceInfo camera(const QString &name, const QString &address, const QString &options = {})
{
    TySpDeviceInfo d(new DEVICE_INFO);
    d->SetDeviceType(ZELKOR_CAMERA);
    d->SetDeviceName(name);
    d->SetAddress(address);
    d->SetHttpPort(80);
    d->SetConfigOptions(options);
    return d;
}

// Adds to the setup session what an event test repeats: opening the Event tab, reading rows and
// schedule as plain text that can be compared between sessions, and pressing an add-more button.
// The helpers that need only a table or a grid are static and take it as an argument.
class SetupEvents : public SetupSession
{
protected:
    QEventRegisterDlg *openEventTab()
    {
        QGlobalConfig *copy = open();
        // A window that did not open gives null and not a failure here; the caller asserts on the
        // page it gets.
        if (!copy || !panel->setupDialog())
            return nullptr;
        OvSetupDlg *window = panel->setupDialog();
        window->tabWidget()->setCurrentIndex(2);
        QEventRegisterDlg *page = window->eventTab() ? window->eventTab()->registerPage() : nullptr;
        // Painting makes the rows' lists, which comboAt needs.
        if (page && page->table())
            page->table()->viewport()->repaint();
        return page;
    }
    // The rows as "event in|device|event out|target", sorted: the stored
    // order of policies saved together is not the order they were made in.
    static QStringList rowTexts(QEventTblView *table)
    {
        // Rows added since the last paint have no lists yet and would read as "?".
        table->viewport()->repaint();
        QStringList out;
        for (int r = 0; r < table->sourceModel()->rowCount(); ++r) {
            UI::QColorComboBox *in = table->comboAt(r, 1);
            UI::QColorComboBox *outBox = table->comboAt(r, 3);
            out << QStringList{in ? in->currentText() : QStringLiteral("?"),
                               table->sourceModel()->index(r, 2).data().toString(),
                               outBox ? outBox->currentText() : QStringLiteral("?"),
                               table->sourceModel()->index(r, 4).data().toString()}
                       .join(QLatin1Char('|'));
        }
        out.sort();
        return out;
    }
    // The hours the grid shows on, as "day:hour".
    static QStringList gridOn(UI::QEventScheduleTableView *grid)
    {
        QStringList out;
        // Rows are days from Monday as 0 and columns are hours, so Monday 08 reads "0:8".
        for (int day = 0; day < 7; ++day)
            for (int hour = 0; hour < 24; ++hour)
                if (grid->sourceModel()->item(day, hour)->data(UI::QEventScheduleTableView::kOnRole).toInt())
                    out << QStringLiteral("%1:%2").arg(day).arg(hour);
        return out;
    }
    // Raises the add-more signal on the model item and needs no button on screen. The counter
    // belongs to the caller's dialog hook, so it comes in as a pointer and is read again until it
    // has grown by one.
    static void clickAddMore(QEventTblView *table, int row, int column, int *dialogs)
    {
        const int before = *dialogs;
        QEventTblModel::emitAddMoreClicked(table->sourceModel()->item(row, column));
        QTRY_COMPARE_WITH_TIMEOUT(*dialogs, before + 1, 5000);
    }
};

} // namespace

TEST_F(SetupEvents, PoliciesMadeInTheEventTabAreStoredReopenedAndActedOn)
{
    ASSERT_TRUE(hub->addDevice(camera(QStringLiteral("Lobby"), QStringLiteral("127.0.0.21")), true, false));
    ASSERT_TRUE(hub->addDevice(camera(QStringLiteral("Dome"), QStringLiteral("127.0.0.22"), QStringLiteral("PTZ")),
                               true, false));
    reloadLiveDevices();

    QEventRegisterDlg *page = openEventTab();
    ASSERT_TRUE(page && page->table() && page->scheduleGrid());
    QGlobalConfig *copy = panel->setupCopy();
    QEventTblView *table = page->table();
    TySpDeviceInfo lobby, dome;
    // Whatever is not called Lobby lands in dome, which is right only because the hub holds just
    // these two devices.
    for (const TySpDeviceInfo &d : copy->getDeviceList(false))
        (d->GetDeviceName() == QStringLiteral("Lobby") ? lobby : dome) = d;
    ASSERT_TRUE(lobby && dome);

    // The second policy is left as the button makes it; it is the row stored as 20|0 further down.
    QTest::mouseClick(page->addButton(), Qt::LeftButton);
    QTest::mouseClick(page->addButton(), Qt::LeftButton);
    ASSERT_EQ(table->sourceModel()->rowCount(), 2);
    table->viewport()->repaint();
    UI::QColorComboBox *in = table->comboAt(0, 1);
    ASSERT_TRUE(in);
    // The event comes before its devices, because changing it empties the devices of its side.
    in->setCurrentIndex(in->findData(2));

    int dialogs = 0;
    {
        ORVALITEV2::PanelSeams seams;
        // One hook answers both dialogs; the casts tell which of them has come.
        seams.runModal = [&](QDialog *d) {
            ++dialogs;
            if (auto *list = qobject_cast<UI::QEventDeviceListDialog *>(d))
                list->setCheckedDevices({lobby});
            if (auto *ptz = qobject_cast<UI::QEventPTZPresetDialog *>(d)) {
                ptz->setSelectedDevice(dome);
                ptz->setPresetIndex(4);
            }
            return 1;
        };
        ORVALITEV2::PanelSeams::Scope scope(seams);
        clickAddMore(table, 0, 2, &dialogs);
        clickAddMore(table, 0, 4, &dialogs);
    }
    const TySpEventPolicy motion = table->policyAt(0);
    ASSERT_EQ(motion->eventin_devices, QList<TySpDeviceInfo>{lobby});
    ASSERT_EQ(motion->eventout_devices, QList<TySpDeviceInfo>{dome});

    // Monday 08 only.
    table->selectRow(0);
    QTest::mouseClick(page->scheduleButton(), Qt::LeftButton);
    UI::QEventScheduleTableView *grid = page->scheduleGrid();
    // The grid works on the policy's own schedule and not on a copy, so the clicks below change
    // the policy directly.
    ASSERT_EQ(grid->schedule(), &motion->schedule);
    // After the corner button no hour is on, so the single click on row 0, column 8 leaves exactly
    // one.
    grid->slotClickedCornerButton();
    QCoreApplication::processEvents();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                      grid->visualRect(grid->model()->index(0, 8)).center());
    ASSERT_EQ(gridOn(grid), QStringList{"0:8"});
    // Taken before saving, to be compared with what a second session reads.
    const QStringList made = rowTexts(table);

    {
        // Saving brings up a modal message box that would hold the click below for good, so the
        // watcher is in place first. The close is put off to the box's own event loop, with the
        // box as context, so it is dropped if the box is already gone.
        ModalWatcher watcher([](QWidget *modal) {
            if (qobject_cast<QColorMessageBox *>(modal))
                QTimer::singleShot(0, modal, &QWidget::close);
        });
        QTest::mouseClick(panel->setupDialog()->saveButton(), Qt::LeftButton);
    }
    QTest::mouseClick(panel->setupDialog()->closeButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!panel->setupDialog(), 5000);
    EXPECT_FALSE(panel->setupCopy());

    EXPECT_EQ(sql(QStringLiteral("SELECT count(*) FROM tbl_eventpolicy")), QStringLiteral("2"));
    // The one-hour schedule and the untouched one take the same length.
    EXPECT_EQ(sql(QStringLiteral("SELECT length(event_schedule) FROM tbl_eventpolicy")),
              QStringLiteral("732\n732"));
    EXPECT_EQ(sql(QStringLiteral("SELECT eventin_type, eventout_type FROM tbl_eventpolicy ORDER BY eventin_type")),
              QStringLiteral("2|0\n20|0"));

    // A second session reads the same back.
    page = openEventTab();
    ASSERT_TRUE(page && page->table());
    EXPECT_EQ(rowTexts(page->table()), made);
    // The stored order may differ, so the motion policy is looked up by its code; -1 means it did
    // not come back.
    int motionRow = -1;
    for (int r = 0; r < page->table()->sourceModel()->rowCount(); ++r)
        if (page->table()->policyAt(r)->eventin_type == 2)
            motionRow = r;
    ASSERT_GE(motionRow, 0);
    // selectRow counts in the rows the view shows, so the source row is mapped through the proxy
    // first.
    page->table()->selectRow(page->table()->proxyModel()->mapFromSource(
        page->table()->sourceModel()->index(motionRow, 0)).row());
    QTest::mouseClick(page->scheduleButton(), Qt::LeftButton);
    EXPECT_EQ(gridOn(page->scheduleGrid()), QStringList{"0:8"});
    QTest::mouseClick(panel->setupDialog()->closeButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!panel->setupDialog(), 5000);

    // The live hub's policy acts at Monday 08:30 and not at 09:30.
    TySpDeviceInfo liveLobby, liveDome;
    // The copy's devices belonged to the closed window, so the live hub's own are looked up again
    // by name.
    for (const TySpDeviceInfo &d : hub->getDeviceList(false))
        (d->GetDeviceName() == QStringLiteral("Lobby") ? liveLobby : liveDome) = d;
    ASSERT_TRUE(liveLobby && liveDome);
    std::mutex mutex;
    // The clock starts in an hour that is off, so the first event must move nothing.
    QDateTime now(QDate(2024, 5, 6), QTime(9, 30));  // a Monday
    int reads = 0;
    QList<QPair<QTime, QString>> moves;
    QDeviceEventManager *events = QDeviceEventManager::instance();
    events->SetConfig(hub);
    // The clock is asked from the manager's worker, hence the lock. Counting the reads shows that
    // an event has been looked at, which a missing move alone could not tell from one still
    // waiting.
    events->SetClock([&] {
        std::lock_guard<std::mutex> lock(mutex);
        ++reads;
        return now;
    });
    // A direct connection runs the handler in the thread that emits, so it takes the same lock.
    // The time noted with each move tells which of the two events caused it.
    const QMetaObject::Connection moved = QObject::connect(
        events, &QDeviceEventManager::signalDoPTZ, events,
        [&](TySpDeviceInfo target, TySpEventPolicy policy) {
            std::lock_guard<std::mutex> lock(mutex);
            moves << qMakePair(now.time(), (target ? target->GetDeviceName() : QString()) + QLatin1Char(' ')
                                               + policy->eventout_map.value(QStringLiteral("PTZ_PRESET")));
        },
        Qt::DirectConnection);
    const qint32 payload[8] = {};
    auto readCount = [&] {
        std::lock_guard<std::mutex> lock(mutex);
        return reads;
    };
    auto moveList = [&] {
        std::lock_guard<std::mutex> lock(mutex);
        return moves;
    };
    events->PushEvent(kEventMotion, liveLobby->GetUuid(), nullptr, payload);
    // The clock may change only after the first event has read it; otherwise that event could see
    // 08:30 and move the camera too.
    QTRY_VERIFY_WITH_TIMEOUT(readCount() >= 1, 5000);
    {
        std::lock_guard<std::mutex> lock(mutex);
        now.setTime(QTime(8, 30));
    }
    // One worker in order: the 09:30 event is done before this one.
    events->PushEvent(kEventMotion, liveLobby->GetUuid(), nullptr, payload);
    QTRY_VERIFY_WITH_TIMEOUT(!moveList().isEmpty(), 5000);
    // Handler and clock hold references to locals of this test, while the manager is a shared
    // instance that lives on, so both are taken off before the test returns.
    QObject::disconnect(moved);
    events->SetClock({});
    // Exactly one move, at 08:30. The 4 is the stored preset index, not the number the table
    // shows.
    EXPECT_EQ(moveList(), (QList<QPair<QTime, QString>>{{QTime(8, 30), QStringLiteral("Dome 4")}}));
}
