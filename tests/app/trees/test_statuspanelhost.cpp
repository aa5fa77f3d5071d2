// The status tab in the started main window: a logged-in user opens it over
// two registered cameras, their status records change and a refresh shows
// the new figures, and logging out leaves no row.
#include "statustreefixture.h"

#include <panelhost.h>

#include <panels/statuspanel.h>
#include <session/devicestatusmanager.h>
#include <trees/devicetreeview.h>

#include <QLabel>
#include <QPointer>

namespace {

using statustree::Figures;
using statustree::setStatus;

class StatusPanelHost : public panelhost::PanelHost
{
protected:
    void TearDown() override
    {
        QDeviceEventManager::instance()->ClearDeviceStatus();
        panelhost::PanelHost::TearDown();
    }
    static QStringList row(QDeviceTreeView *table, const TySpDeviceInfo &device)
    {
        QStringList out;
        const QStandardItem *first = table->currentModel()->findDeviceItem(device);
        if (!first)
            return out;
        for (int c = 0; c < 10; ++c)
            out << table->currentModel()->item(first->row(), c)->text();
        return out;
    }
};

TEST_F(StatusPanelHost, RowsFollowTheStatusRecordsAndGoAtLogout)
{
    ASSERT_TRUE(login(0x80));
    const TySpDeviceInfo door = addCamera(QStringLiteral("Door"));
    const TySpDeviceInfo yard = addCamera(QStringLiteral("Yard"));
    ASSERT_TRUE(door && yard);
    // The test sends the refreshes: the manager's own first pass would
    // refresh the tab whenever its thread gets there (the window's shutdown
    // stops it too).
    QDeviceStatusManager::instance()->Stop(true);
    Figures live;
    live.bitrate = 1024;
    live.frameRate = 15;
    live.resolution = QStringLiteral("720P");
    live.codec = QStringLiteral("H264");
    setStatus(door, live);

    QPointer<ORVALITEV2::StatusPanel> panel =
        addPanel<ORVALITEV2::StatusPanel>(0, TabWidget::KindStatus);
    ASSERT_TRUE(panel);
    settle();
    QDeviceTreeView *table = panel->table();
    ASSERT_EQ(table->currentRowCount(), 2);
    EXPECT_EQ(row(table, door).mid(1, 8),
              (QStringList{"Door", "127.0.0.1", "-", "1024", "15", "1280X720", "H264", "-"}));
    EXPECT_EQ(row(table, yard).mid(4, 5), (QStringList{"-", "-", "-", "-", "-"}));

    // The sessions report new figures; the poller's signal refreshes the tab.
    live.bitrate = 2048;
    live.frameRate = 30;
    live.resolution = QStringLiteral("1080P");
    live.record1 = true;
    setStatus(door, live);
    Figures off;
    off.online = false;
    off.codec = QStringLiteral("H265");
    setStatus(yard, off);
    emit QDeviceStatusManager::instance()->signalNeedStatusUpdate(false);
    settle();
    EXPECT_EQ(table->currentRowCount(), 2);
    EXPECT_EQ(row(table, door).mid(4, 5),
              (QStringList{"2048", "30", "1920X1080", "H264", "Yes"}));
    EXPECT_EQ(row(table, yard).mid(4, 5), (QStringList{"-", "-", "-", "H265", "No"}));
    EXPECT_EQ(panel->summaryCount(ORVALITEV2::StatusPanel::Recording)->text(), "1");
    EXPECT_EQ(panel->summaryCount(ORVALITEV2::StatusPanel::Disconnect)->text(), "1");

    // Logging out as the shell does: the hub tells every window.
    ASSERT_TRUE(hub()->setLoginUser(QString(), true));
    settle();
    ASSERT_TRUE(panel) << "the tab stays open";
    EXPECT_EQ(panel->table()->currentRowCount(), 0);
    EXPECT_TRUE(panel->table()->getCsvLines().size() == 1);
}

} // namespace
