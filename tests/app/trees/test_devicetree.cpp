// The device status table: device and channel rows from the records and
// their status, rows kept once per device, the CSV lines (quoting fields
// that would split), emptying at logout, column weights and the full-screen
// context menu.
#include <trees/devicetreeview.h>

#include <config/globalconfig.h>
#include <devices/devicestatus.h>
#include <session/deviceeventmanager.h>
#include <widgets/skinholder.h>

#include <QAction>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

TySpDeviceInfo record(const QString &key, const QString &name, int type = 1)
{
    TySpDeviceInfo d(new DEVICE_INFO);
    d->SetUuid(key);
    d->SetDeviceName(name);
    d->SetDeviceType(type);
    d->SetModelName(QStringLiteral("NR-16"));
    d->SetAddress(QStringLiteral("127.0.0.1"));
    d->SetMacAddress(QStringLiteral("00:11:22:33:44:55"));
    d->SetFirmware(QStringLiteral("2.1"));
    return d;
}

class DeviceTree : public ::testing::Test
{
protected:
    void TearDown() override { QDeviceEventManager::instance()->ClearDeviceStatus(); }
    QString cell(int row, int column, int child = -1) const
    {
        QStandardItem *first = view.currentModel()->item(row, 0);
        if (child < 0)
            return view.currentModel()->item(row, column)->text();
        return first->child(child, column)->text();
    }
    UI::CSkinHolder skin;
    QDeviceTreeView view{nullptr, false, &skin};
};

TEST_F(DeviceTree, ARecorderRowShowsItsRecordAndStatusAndItsChannelsBelow)
{
    const TySpDeviceInfo nvr = record(QStringLiteral("{nvr}"), QStringLiteral("Lobby NVR"));
    const TySpDeviceInfo ch1 = record(QStringLiteral("{ch1}"), QStringLiteral("Door"));
    const TySpDeviceInfo ch2 = record(QStringLiteral("{ch2}"), QStringLiteral("Gate"));
    const TySpDevStatus status = QDeviceEventManager::instance()->AddDeviceStatus(nvr);
    status->SetBitrate(2048);
    status->SetFrameRate(0);
    status->SetResolution(QStringLiteral("1080P"));
    status->SetCodec(QStringLiteral("H264"));
    status->SetRecordFlag2(true);

    view.addDevice(nvr, 1);
    view.addChannel(nvr, ch1);
    view.addChannel(nvr, ch2);
    view.addChannel(nvr, ch1);  // already shown: rewritten, not added
    ASSERT_EQ(view.currentRowCount(), 1);
    ASSERT_EQ(view.currentModel()->item(0, 0)->rowCount(), 2);
    const QStringList device = {"NR-16", "Lobby NVR", "127.0.0.1", "00:11:22:33:44:55", "2048",
                                "-",     "1920X1080", "H264",      "-",                 "2.1"};
    for (int c = 0; c < 10; ++c)
        EXPECT_EQ(cell(0, c), device[c]) << c;
    EXPECT_EQ(cell(0, 1, 1), "Gate");
    EXPECT_EQ(cell(0, 9, 1), "-");
    EXPECT_EQ(cell(0, 8, 0), "No");  // the rewritten channel has no status of its own

    view.addDevice(nvr, 1);  // again: the row is rewritten, now with its recording state
    EXPECT_EQ(view.currentRowCount(), 1);
    EXPECT_EQ(cell(0, 8), "Yes");
    EXPECT_EQ(view.currentModel()->item(0, 3)->data(QDeviceTreeView::kRecordRole)
                  .value<TySpDeviceInfo>(),
              nvr);
}

TEST_F(DeviceTree, EmptyTextsOfANewDeviceGetPlaceholdersInTheSharedRecord)
{
    TySpDeviceInfo bare(new DEVICE_INFO);
    bare->SetUuid(QStringLiteral("{bare}"));
    view.addDevice(bare, 0);
    EXPECT_EQ(cell(0, 0), "   -");
    EXPECT_EQ(cell(0, 3), "-");
    EXPECT_EQ(cell(0, 9), "-");
    EXPECT_EQ(bare->GetModelName(), "   -");
    EXPECT_EQ(bare->GetFirmware(), "-");
}

TEST_F(DeviceTree, AChannelWithoutItsDeviceGetsATopLevelRow)
{
    const TySpDeviceInfo nvr = record(QStringLiteral("{nvr}"), QStringLiteral("NVR"));
    const TySpDeviceInfo ch = record(QStringLiteral("{ch}"), QStringLiteral("Door"));
    view.addChannel(nvr, ch);
    ASSERT_EQ(view.currentRowCount(), 1);
    EXPECT_EQ(cell(0, 1), "Door");
    EXPECT_TRUE(view.containsDevice(ch));
    EXPECT_FALSE(view.containsDevice(nvr));
}

TEST_F(DeviceTree, CsvLinesAreTheTitlesThenEachDeviceWithItsChannels)
{
    EXPECT_EQ(view.getCsvLines(),
              QStringList{"Model,Name,Address,Mac,Bps,Fps,Resolution,Codec,Record,Ver,\n"});
    const TySpDeviceInfo nvr = record(QStringLiteral("{nvr}"), QStringLiteral("Hall, east"));
    view.addDevice(nvr, 1);
    view.addChannel(nvr, record(QStringLiteral("{a}"), QStringLiteral("A \"cam\"")));
    view.addChannel(nvr, record(QStringLiteral("{b}"), QStringLiteral("B")));
    const QStringList lines = view.getCsvLines();
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[1], "NR-16,\"Hall, east\",127.0.0.1,00:11:22:33:44:55,-,-,-,-,-,2.1,\n");
    EXPECT_EQ(lines[2], "\"A \"\"cam\"\"\",\"A \"\"cam\"\"\",127.0.0.1,00:11:22:33:44:55,-,-,-,-,-,-,\n");
    EXPECT_EQ(lines[3], "B,B,127.0.0.1,00:11:22:33:44:55,-,-,-,-,-,-,\n");
}

TEST_F(DeviceTree, LoggingOutEmptiesTheTableAndLoggingInLeavesIt)
{
    view.addDevice(record(QStringLiteral("{a}"), QStringLiteral("A")), 1);
    emit QGlobalConfig::instance()->ChangeLogginStatus(true);
    EXPECT_EQ(view.currentRowCount(), 1);
    emit QGlobalConfig::instance()->ChangeLogginStatus(false);
    EXPECT_EQ(view.currentRowCount(), 0);
}

TEST_F(DeviceTree, ColumnsShareTheWidthByTheirWeights)
{
    view.resize(1000, 400);
    view.show();
    QCoreApplication::processEvents();
    const int widths[] = {198, 165, 107, 123, 66, 41, 82, 74, 74, 66};
    for (int c = 0; c < 10; ++c)
        EXPECT_EQ(view.columnWidth(c), widths[c]) << c;
}

TEST_F(DeviceTree, OnlyFullScreenModeOffersCloseFullscreen)
{
    EXPECT_TRUE(view.contextMenuActions().isEmpty());
    view.setFullScreenMode(true);
    ASSERT_EQ(view.contextMenuActions().size(), 1);
    QSignalSpy closed(&view, &QDeviceTreeView::signalCloseFullScreen);
    view.contextMenuActions()[0]->trigger();
    EXPECT_EQ(closed.count(), 1);
}

} // namespace
