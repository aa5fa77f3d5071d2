// The playback control area over a control manager bound to a real search
// session of the recording plug-in: the zoom label by span, the heights the
// panel sizes itself by, the fold button of the channel rows, the device
// name in the header, and the function bar's export and status reaching the
// timeline and the status dialog.
#include "managerfixture.h"

#include <playback/devicerecinfoview.h>
#include <playback/exportstatusdlg.h>
#include <playback/playbackctrlwidget.h>
#include <playback/timelineexportrangeitem.h>
#include <playback/timelinegraphicsview.h>
#include <playback/vktcustomslider.h>
#include <playback/vktplaybackfuncwidget.h>
#include <widgets/psbutton.h>

#include <QLabel>
#include <QSignalSpy>
#include <QTest>

namespace {

// The area sits over the fixture's manager, so it is built after the base SetUp has made the
// manager.
class CtrlAreaTest : public ManagerTest
{
protected:
    void SetUp() override
    {
        ManagerTest::SetUp();
        area = std::make_unique<PlayBackCtrlWidget>(manager.get(), nullptr);
        area->resize(1200, 300);
    }
    void TearDown() override
    {
        // The area was given a raw pointer to the manager, so it goes first, while the manager
        // still exists.
        area.reset();
        ManagerTest::TearDown();
    }
    void pressFold()
    {
        QTest::mouseClick(area->rootInfoWidget()->foldButton(), Qt::LeftButton);
    }
    std::unique_ptr<PlayBackCtrlWidget> area;
};

} // namespace

TEST_F(CtrlAreaTest, theZoomLabelNamesTheSpanOrMaxWhenItExceedsTheRecordRange)
{
    struct Row {
        int rangeMinutes;
        QStringList texts;
    };
    // Each row lists the texts for slider positions 0 to 3. Forty minutes is shorter than the
    // first step, so every position reads MAX. Ten hours holds 1H and 4H but not twelve hours, and
    // two days hold all four steps.
    const Row rows[] = {
        {40, {"MAX", "MAX", "MAX", "MAX"}},
        {600, {"1H", "4H", "MAX", "MAX"}},
        {48 * 60, {"1H", "4H", "12H", "1D"}},
    };
    const QDateTime end = recordedtest::Clock(12, 0, 0);
    OpenWithRange(end.addSecs(-rows[0].rangeMinutes * 60), end);
    VKTTimelineRnageSlider *slider = area->rangeCtrl()->slider();
    EXPECT_EQ(area->rangeCtrl()->label()->text(), QStringLiteral("1h"));  // until the slider first moves
    for (const Row &row : rows) {
        SendRange(end.addSecs(-row.rangeMinutes * 60), end);
        ASSERT_EQ(manager->rangeLength(), quint64(row.rangeMinutes) * 60);
        QStringList shown;
        // Each row leaves the slider at 0, so beginning the next row with 0 would not move it.
        // Position 0 therefore comes last.
        for (int position : {1, 2, 3, 0}) {
            slider->setValue(position);
            shown << area->rangeCtrl()->label()->text();
        }
        // The text for position 0 was added fourth; moving it to the front makes the list index
        // equal the slider position again.
        shown.move(3, 0);
        EXPECT_EQ(shown, row.texts) << row.rangeMinutes;
    }
    // Names beyond the manager's steps, and spans no name fits.
    EXPECT_EQ(VKTPlayBackTimeRangeCtrl::spanText(604800, 604800), QStringLiteral("7D"));
    EXPECT_EQ(VKTPlayBackTimeRangeCtrl::spanText(7200, 86400), QStringLiteral("MAX"));
    // Both numbers have their low 32 bits clear, so a narrowing to 32 bits would turn them into 0.
    EXPECT_EQ(VKTPlayBackTimeRangeCtrl::spanText(quint64(1) << 32, quint64(1) << 40), QStringLiteral("MAX"));
}

TEST_F(CtrlAreaTest, heightsFollowTheThumbnailsAndTheChannelRows)
{
    // No device is opened here; the channel count is set directly. While the rows are folded it
    // adds nothing, so the current and the maximum height are both 102.
    manager->setDeviceChannelCount(16);
    EXPECT_EQ(area->controlHeight(), 102);
    EXPECT_EQ(area->maxControlHeight(), 102);
    QSignalSpy heights(area.get(), &PlayBackCtrlWidget::widgetHeightChange);
    const int barHeight = area->funcWidget()->height();
    const int timelineHeight = area->timelineView()->height();
    // The bar and the timeline each grow by 81, but the control height gains 81 once: 102 + 81 =
    // 183.
    area->funcWidget()->slotShowThumbanil(true);
    EXPECT_EQ(area->funcWidget()->height(), barHeight + 81);
    EXPECT_EQ(area->timelineView()->height(), timelineHeight + 81);
    EXPECT_EQ(area->controlHeight(), 183);
    EXPECT_EQ(area->maxControlHeight(), 183);
    manager->setChildDeviceRecInfoShow(true);
    area->showCamRecInfo(true);
    EXPECT_EQ(area->controlHeight(), 275);
    // The maximum has room for every row: 183 + 16 * 22 = 535. The current height of 275 gives the
    // rows just 92 of those 352.
    EXPECT_EQ(area->maxControlHeight(), 535);
    // Three calls were made since the spy was set up, yet the height change is signalled twice.
    EXPECT_EQ(heights.count(), 2);
    area->funcWidget()->slotShowThumbanil(false);
    EXPECT_EQ(area->timelineView()->height(), timelineHeight);
    EXPECT_EQ(area->maxControlHeight(), 16 * 22 + 183 - 81);
}

TEST_F(CtrlAreaTest, onlyARecorderUnfoldsItsRowsAndAnotherDeviceFoldsThem)
{
    VKTPlayBackDeviceRootInfoWidget *header = area->rootInfoWidget();
    QSignalSpy visible(header, &VKTPlayBackDeviceRootInfoWidget::camInfoVisbale);
    pressFold();  // nothing bound
    EXPECT_FALSE(header->isUnfolded());
    EXPECT_EQ(visible.count(), 0);

    TySpDeviceInfo camera(new DEVICE_INFO);
    camera->SetDeviceType(2);
    camera->SetPdiModelID(kModelTest);
    camera->SetAddress(QStringLiteral("127.0.0.1"));
    camera->SetDeviceName(QStringLiteral("Lobby"));
    ASSERT_TRUE(hub->addDevice(camera, false, false));
    auto cameraSession = NewSession(camera);
    ASSERT_TRUE(manager->openDevice(cameraSession, camera, 0));
    // With a camera bound, a press must leave the header, the manager's flag and the signal count
    // as they were.
    pressFold();
    EXPECT_FALSE(header->isUnfolded());
    EXPECT_FALSE(manager->isChildRecInfoShown());
    EXPECT_EQ(visible.count(), 0);

    recorder->SetDeviceName(QStringLiteral("A recorder with a name far too long for the header"));
    // Channel 0 is what gets opened, yet the header names the recorder it belongs to. The label is
    // cut with an ellipsis and the tooltip keeps the full name.
    ASSERT_TRUE(manager->openDevice(session, Channel(0), 0));
    EXPECT_EQ(header->label()->toolTip(), recorder->GetDeviceName(true));
    EXPECT_TRUE(header->label()->text().endsWith(QChar(0x2026))) << header->label()->text().toStdString();
    pressFold();
    EXPECT_TRUE(header->isUnfolded());
    EXPECT_TRUE(manager->isChildRecInfoShown());
    // isVisibleTo asks whether the rows would show once the area does; isVisible would also depend
    // on the area's window being shown.
    EXPECT_TRUE(area->rowsView()->isVisibleTo(area.get()));
    ASSERT_EQ(visible.count(), 1);
    EXPECT_TRUE(visible.last().at(0).toBool());

    // Binding the camera again folds the rows without a press, and the signal reports it with
    // false.
    ASSERT_TRUE(manager->openDevice(cameraSession, camera, 0));
    EXPECT_FALSE(header->isUnfolded());
    EXPECT_FALSE(manager->isChildRecInfoShown());
    ASSERT_EQ(visible.count(), 2);
    EXPECT_FALSE(visible.last().at(0).toBool());
    EXPECT_FALSE(area->rowsView()->isVisibleTo(area.get()));
}

TEST_F(CtrlAreaTest, theBarsExportReachesTheTimelineAndExportStatusOpensTheList)
{
    const QDateTime end = recordedtest::Clock(12, 0, 0);
    OpenWithRange(end.addSecs(-3600), end);
    TimeLineGraphicsScene *timeline = area->timelineView()->timelineScene();
    // Counts export range items that are visible, so an item kept in the scene but hidden does not
    // count.
    const auto exportItems = [timeline] {
        int n = 0;
        for (QGraphicsItem *item : timeline->items())
            n += dynamic_cast<TimeLineExportRangeItem *>(item) && item->isVisible() ? 1 : 0;
        return n;
    };
    EXPECT_EQ(exportItems(), 0);
    manager->pbManage()->PlayFrom(1);
    ASSERT_FALSE(manager->isStopped());
    // The signals are emitted on the bar's behalf, so this checks the area's wiring and not the
    // bar's buttons. The span runs from ten to five minutes before the end, inside the opened
    // hour.
    emit area->funcWidget()->prepareExport(Secs(end) - 600, Secs(end) - 300);
    EXPECT_EQ(exportItems(), 1);
    emit area->funcWidget()->prepareEndExport();
    EXPECT_EQ(exportItems(), 0);

    emit area->showExportStatus();
    ASSERT_TRUE(area->funcWidget()->statusDialog());
    EXPECT_TRUE(area->funcWidget()->statusDialog()->isVisible());
    area->funcWidget()->statusDialog()->hide();
}

TEST_F(CtrlAreaTest, hidingAndReshowingTheThumbnailsAsksForTheSameSpanAgain)
{
    using recordedtest::Clock;
    OpenWithRange(Clock(0, 0, 0), Clock(11, 0, 0));
    manager->setViewTime(Secs(Clock(10, 0, 0)), Secs(Clock(11, 0, 0)), false);
    TimeLineGraphicsScene *scene = area->timelineView()->timelineScene();
    UI::PsButton *strip = area->funcWidget()->thumbnailButton();
    ASSERT_TRUE(scene && strip);
    // The timeline's request for the span on screen, and what the plug-in got.
    const auto ask = [&] {
        // The direct connection runs the slot before invokeMethod returns, so the log read next
        // already holds its request. The log is cumulative: the sizes below are totals since the
        // reset.
        QMetaObject::invokeMethod(scene, "slotRequestThumbnailData", Qt::DirectConnection);
        return Calls("PDISEARCH_GetThumbnail");
    };
    emit strip->signalSelectChange(true);
    ASSERT_TRUE(manager->isThumbnailShown());
    // Drops whatever was requested while the strip was being shown, so the counts start from zero.
    reset();
    ASSERT_EQ(ask().size(), 1);
    EXPECT_EQ(ask().size(), 1) << "the same span is asked once while shown";

    emit strip->signalSelectChange(false);
    EXPECT_FALSE(manager->isThumbnailShown());
    EXPECT_EQ(ask().size(), 1) << "hidden: nothing is asked";

    // Hiding must make the timeline forget the span it last asked for. Otherwise this request
    // would be held back as a repeat, as the second one above was, and the total would stay at 1.
    emit strip->signalSelectChange(true);
    const QList<PDITestCall> asked = ask();
    ASSERT_EQ(asked.size(), 2);
    EXPECT_EQ(asked[1].values, asked[0].values);
}
