// The status tab over the hub's devices and the status records of the
// device event manager: the summary counts, device and channel rows, the
// right check at login, the CSV file and full screen.
#include "infopanelfixture.h"

#include <panels/statuspanel.h>
#include <widgets/panelseams.h>

#include <database/records.h>
#include <devices/devicestatus.h>
#include <devices/devicetype.h>
#include <session/deviceeventmanager.h>
#include <session/devicestatusmanager.h>
#include <testsupport.h>
#include <trees/devicetreeview.h>
#include <widgets/psbutton.h>

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using ORVALITEV2::StatusPanel;

// Runs a StatusPanel against the process-wide hub and event manager and reads its table, its four
// figures and its CSV file. A case adds devices with device(), gives some of them a status record
// with status(), logs the user in and then makes the panel. Since the hub and the event manager
// outlive each case, TearDown has to undo the login, the devices and the records. Cases that need
// a change after the panel exists raise it through the hub or a signal.
class StatusPanelTest : public infopanels::PanelTest
{
protected:
    void SetUp() override
    {
        infopanels::PanelTest::SetUp();
        user = TySpUserInfo(new USER_STRUCT);
        // The hub keeps its users for the process: one of its own per case.
        static int users = 0;
        user->id = QStringLiteral("operator%1").arg(++users);
        user->all_access = 1;
        ASSERT_TRUE(hub->addUser(user, false));
    }
    void TearDown() override
    {
        hub->setLoginUser(QString(), false);
        for (const TySpDeviceInfo &d : added)
            hub->deleteDevice(d, false);
        QDeviceEventManager::instance()->ClearDeviceStatus();
        infopanels::PanelTest::TearDown();
    }
    TySpDeviceInfo device(qint64 index, int type, const QString &name)
    {
        TySpDeviceInfo d(new DEVICE_INFO);
        d->SetDeviceIndex(index);
        d->SetDeviceType(type);
        d->SetDeviceName(name);
        // The uuid follows from the index, 3 giving {status-3}, so an index may be used once per
        // case.
        d->SetUuid(QStringLiteral("{status-%1}").arg(index));
        EXPECT_TRUE(hub->addDevice(d, false, false));
        added << d;
        return d;
    }
    void status(const TySpDeviceInfo &d, bool online, bool recording)
    {
        // The returned record is the one the event manager keeps, so setting its flags is enough.
        // A device never passed here has no record at all.
        const TySpDevStatus s = QDeviceEventManager::instance()->AddDeviceStatus(d);
        s->SetOnline(online);
        s->SetRecordFlag1(recording);
    }
    QStringList figures(StatusPanel &panel) const
    {
        QStringList out;
        // A missing label gives a question mark, so the comparison fails with a readable list
        // instead of reading through a null pointer.
        for (int i = 0; i < 4; ++i)
            out << (panel.summaryCount(i) ? panel.summaryCount(i)->text() : QStringLiteral("?"));
        return out;
    }
    std::unique_ptr<StatusPanel> makePanel()
    {
        return std::make_unique<StatusPanel>(hub, nullptr, &holder, &frame, 0);
    }

    QGlobalConfig *hub = QGlobalConfig::instance();
    TySpUserInfo user;
    QList<TySpDeviceInfo> added;
};

TEST_F(StatusPanelTest, TheSummaryCountsDevicesByTheirStatusRecords)
{
    const int camera = ZELKOR_CAMERA;
    status(device(1, camera, QStringLiteral("a")), true, false);
    status(device(2, camera, QStringLiteral("b")), true, false);
    status(device(3, camera, QStringLiteral("c")), false, true);
    device(4, camera, QStringLiteral("no status"));
    ASSERT_TRUE(hub->setLoginUser(user->id, false));
    auto panel = makePanel();
    // There are three records, two of them online; both ones come from c, which is offline and
    // recording. The fourth device has no record, so it is left out of the figures but still gets
    // a row.
    EXPECT_EQ(figures(*panel), (QStringList{"3", "1", "2", "1"}));
    EXPECT_EQ(panel->table()->currentRowCount(), 4);

    // A refresh of the same devices keeps one row each.
    panel->ChangeDeviceInfo(false);
    EXPECT_EQ(panel->table()->currentRowCount(), 4);
    EXPECT_EQ(figures(*panel), (QStringList{"3", "1", "2", "1"}));
}

TEST_F(StatusPanelTest, ThePollersSignalRefreshesAndRowsOfDevicesThatLeftStay)
{
    const TySpDeviceInfo first = device(1, ZELKOR_CAMERA, QStringLiteral("a"));
    ASSERT_TRUE(hub->setLoginUser(user->id, false));
    auto panel = makePanel();
    ASSERT_EQ(panel->table()->currentRowCount(), 1);
    status(device(2, ZELKOR_CAMERA, QStringLiteral("b")), true, false);
    // After the refresh the two rows are the one kept for a and the new one for b. The figures
    // count b alone, as a never had a status record.
    hub->deleteDevice(first, false);
    emit QDeviceStatusManager::instance()->signalNeedStatusUpdate(false);
    EXPECT_EQ(panel->table()->currentRowCount(), 1);  // queued: not yet
    QCoreApplication::processEvents();
    EXPECT_EQ(panel->table()->currentRowCount(), 2);
    EXPECT_EQ(figures(*panel), (QStringList{"1", "0", "1", "0"}));
}

TEST_F(StatusPanelTest, ADecoderGetsARowButNoMonitorRows)
{
    const TySpDeviceInfo decoder = device(1, VK_DEVICE_ZELKOR_SDK_DECODER,
                                          QStringLiteral("wall"));
    for (int i = 0; i < 2; ++i) {
        TySpDeviceInfo monitor(new DEVICE_INFO);
        monitor->SetDeviceType(VK_DEVICE_ZELKOR_SDK_MONITOR);
        monitor->SetUuid(QStringLiteral("{monitor-%1}").arg(i));
        // The monitors hang below the decoder and are not added to the hub themselves, so the
        // decoder's row is where they would show up.
        decoder->AddChild(monitor);
    }
    ASSERT_TRUE(hub->setLoginUser(user->id, false));
    auto panel = makePanel();
    ASSERT_EQ(panel->table()->currentRowCount(), 1);
    EXPECT_EQ(panel->table()->currentModel()->item(0, 0)->rowCount(), 0);
}

TEST_F(StatusPanelTest, NobodyLoggedInGivesNoRowsAndZeroFigures)
{
    // The device is online and recording, so a figure that ignored the missing login would be 1
    // instead of 0.
    status(device(1, ZELKOR_CAMERA, QStringLiteral("a")), true, true);
    auto panel = makePanel();
    EXPECT_EQ(panel->table()->currentRowCount(), 0);
    EXPECT_EQ(figures(*panel), (QStringList{"0", "0", "0", "0"}));
}

TEST_F(StatusPanelTest, ALoginWithoutTheStatusRightClosesTheTab)
{
    // The bit 0x80 decides. 1055 is 0x41f and lacks it, 8191 is 0x1fff and has it, and 0x80 alone
    // is enough.
    const struct {
        quint64 rights;
        bool keeps;
    } cases[] = {{1055, false}, {8191, true}, {0x80, true}, {0x80 | 1, true}, {0, false}};
    device(1, ZELKOR_CAMERA, QStringLiteral("a"));
    for (const auto &c : cases) {
        // The hub was given this same user object in SetUp, so the new rights apply from the next
        // login on.
        user->authority = c.rights;
        hub->setLoginUser(QString(), false);
        // The tab may delete itself, so a QPointer watches it; it turns null when that happens.
        QPointer<StatusPanel> panel = new StatusPanel(hub, nullptr, &holder, &frame, 0);
        ASSERT_EQ(panel->table()->currentRowCount(), 0);
        QSignalSpy closing(panel.data(), &StatusPanel::signalChangeLiveClose);
        ASSERT_TRUE(hub->setLoginUser(user->id, true));
        EXPECT_EQ(closing.count(), c.keeps ? 0 : 1) << c.rights;
        // No event loop runs here, so a deleteLater would stay pending; the deferred deletions are
        // delivered by hand before the pointer is checked.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(!panel.isNull(), c.keeps) << c.rights;
        if (panel) {
            EXPECT_EQ(panel->table()->currentRowCount(), 1) << c.rights;
            delete panel;
        }
    }
}

TEST_F(StatusPanelTest, TheCsvOfAnEmptyTableIsTheMarkALineFeedAndTheTitles)
{
    auto panel = makePanel();
    const QString dir = orvtest::makeTempDir(QStringLiteral("csv"));
    ORVALITEV2::PanelSeams hooks;
    // The hook answers in place of the file dialog and holds dir by reference, so both have to
    // live until the export is done.
    hooks.saveFileName = [&](const QString &, const QString &, const QString &) {
        return dir + QStringLiteral("/status.csv");
    };
    ORVALITEV2::PanelSeams::Scope scope(hooks);
    panel->slotClickCSVExport();
    QFile file(dir + QStringLiteral("/status.csv"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(),
              QByteArray("\xEF\xBB\xBF\nModel,Name,Address,Mac,Bps,Fps,Resolution,Codec,Record,Ver,\n"));
    EXPECT_EQ(panel->lastCsvFolder(), dir);
}

TEST_F(StatusPanelTest, FullScreenHidesItsButtonAndTheTableOffersTheWayBack)
{
    auto panel = makePanel();
    // A child of a hidden window is never visible, so without show the check for the hidden button
    // would prove nothing and the later one would fail.
    panel->show();
    panel->slotFullScreen();
    // The slot only puts the request to the frame, which here just records it; the test plays the
    // owner and hides the controls itself.
    panel->setControlsHidden(true);
    EXPECT_FALSE(panel->fullScreenButton()->isVisible());
    ASSERT_EQ(panel->table()->contextMenuActions().size(), 1);
    panel->table()->contextMenuActions()[0]->trigger();
    panel->setControlsHidden(false);
    EXPECT_TRUE(panel->fullScreenButton()->isVisible());
    EXPECT_TRUE(panel->table()->contextMenuActions().isEmpty());
    // The second request, false, comes from the triggered menu action.
    EXPECT_EQ(frame.fullScreen, (QList<bool>{true, false}));
}

} // namespace
