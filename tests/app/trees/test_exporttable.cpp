// The export table against the real skin: the task list's VIEW texts
// clicked at their computed boxes, the shared model behind several views,
// the channel list's check boxes and the 128-bit channel set.
#include "../widgets/realskin.h"

#include <trees/exporttblview.h>

#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

// Every field but state and progress derives from id, so two calls with the same id describe the
// same task in different stages. The tests use this to add a duplicate, update a row and remove
// one. Id 2 gives the name "[2].mp4" and the size 2 << 20 = 2097152.
EXPORT_TASK_INFO task(quint64 id, int state, int progress)
{
    EXPORT_TASK_INFO t;
    t.taskId = id;
    t.name = QStringLiteral("[%1].mp4").arg(id);
    t.size = id << 20;
    t.state = state;
    t.progress = progress;
    return t;
}

TySpDeviceInfo record(const QString &uuid, const QString &name, int channel = 0)
{
    TySpDeviceInfo d(new DEVICE_INFO);
    d->SetUuid(uuid);
    d->SetDeviceName(name);
    d->SetDeviceChannel(channel);
    return d;
}

class ExportTable : public RealSkinTest
{
protected:
    // Rebuilds the option the delegate needs to compute its hit boxes. The rectangle comes from
    // visualRect, so it is in viewport coordinates, the same ones the mouse clicks use. The font
    // is the view's own, since a text box measured with another font would have another width.
    QStyleOptionViewItem optionAt(QExportTblView &view, const QModelIndex &index) const
    {
        QStyleOptionViewItem option;
        option.initFrom(view.viewport());
        option.widget = &view;
        option.font = view.font();
        option.rect = view.visualRect(index);
        return option;
    }
    // The cast is unchecked and holds only while the view's delegate is a QExportTblDelegate.
    QExportTblDelegate *delegateOf(QExportTblView &view) const
    {
        return static_cast<QExportTblDelegate *>(view.tableDelegate());
    }
    // Rows need a laid-out, exposed window before their rectangles can be clicked. The assertion
    // leaves only this helper, so a test goes on after it fails.
    void show(QWidget &view)
    {
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    }
};

TEST_F(ExportTable, TwoViewsOnOneHolderShowTheSameRowsAndOnlyTheFirstMakesTheModel)
{
    QAbstractItemModel *holder = nullptr;
    auto first = std::make_unique<QExportTblView>(&holder, nullptr, realskin::skin(), true, 1);
    ASSERT_NE(holder, nullptr);
    // Keeps the address the first view stored, so a second view that replaced the model would be
    // noticed.
    QAbstractItemModel *const made = holder;
    auto second = std::make_unique<QExportTblView>(&holder, nullptr, realskin::skin(), true, 1);
    EXPECT_EQ(holder, made);
    EXPECT_EQ(first->model(), made);
    EXPECT_EQ(second->model(), made);
    EXPECT_EQ(made->columnCount(), 4);
    EXPECT_EQ(made->headerData(2, Qt::Horizontal).toString(), "PROGRESSION");

    first->addTask(-1, task(1, 0, 0));
    second->addTask(-1, task(2, 1, 50));
    // Task 1 came in through the first view. Adding it through the second, with another state,
    // must find it in the shared model and leave two rows.
    second->addTask(-1, task(1, 3, 100));  // listed already
    EXPECT_EQ(second->tableModel()->rowCount(), 2);
    EXPECT_EQ(first->tableModel()->rowCount(), 2);
    first->updateTask(task(2, 2, 100));
    EXPECT_EQ(made->index(1, 3).data().toString(), "Open");
    second->removeTask(task(1, 0, 0));
    EXPECT_EQ(made->rowCount(), 1);

    // The rows outlive the views; the holder's owner ends them.
    first.reset();
    // With both views gone the model must still answer with its one row, so neither view may
    // delete it. The test then does so itself.
    second.reset();
    EXPECT_EQ(made->rowCount(), 1);
    delete holder;
}

TEST_F(ExportTable, AReleaseOnAViewTextReportsItsTaskAndElsewhereInTheCellNothing)
{
    QAbstractItemModel *holder = nullptr;
    QExportTblView view(&holder, nullptr, realskin::skin(), true, 1);
    // Declared after the view, so the model is destroyed first, while the view is still there to
    // be told.
    std::unique_ptr<QAbstractItemModel> owned(holder);
    view.setFixedSize(993, 351);
    // Ids 10 to 13 carry the states 0 to 3. The row number therefore equals the state, which the
    // checks below rely on.
    for (int state = 0; state < 4; ++state)
        view.addTask(-1, task(10 + quint64(state), state, state * 40));
    show(view);
    QSignalSpy reported(&view, &QExportTblView::signalExportStatusUserChange);
    for (int row = 0; row < 4; ++row) {
        const QModelIndex at = holder->index(row, 3);
        const QRect text = delegateOf(view)->viewTextHitRect(optionAt(view, at), at);
        const QRect cell = view.visualRect(at);
        // A text box reaching out of its cell would send the click to a neighbouring cell, so the
        // row stops here.
        ASSERT_TRUE(cell.contains(text)) << row;
        reported.clear();
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, text.center());
        ASSERT_EQ(reported.count(), 1) << row;
        const auto got = reported.first().first().value<EXPORT_TASK_INFO>();
        EXPECT_EQ(got.taskId, 10 + quint64(row));
        EXPECT_EQ(got.state, row);

        reported.clear();
        // Two misses in the right cell: one at the text's height but 3 pixels from the left edge,
        // one at the text's x but 1 pixel under the top. Together they show that both axes of the
        // box count.
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, QPoint(cell.left() + 3, cell.center().y()));
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, QPoint(text.center().x(), cell.top() + 1));
        EXPECT_EQ(reported.count(), 0) << row;
    }
    // The NAME cell reports nothing either.
    reported.clear();
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.visualRect(holder->index(2, 0)).center());
    EXPECT_EQ(reported.count(), 0);
}

// Row 0 is the recorder and rows 1 to 3 are its channels 0, 1 and 127, in the order SetUp adds
// them.
class ChannelList : public ExportTable
{
protected:
    void SetUp() override
    {
        ExportTable::SetUp();
        nvr = record("{nvr}", "Lobby NVR");
        // 0 and 127 are the lowest and highest bits of the channel set. The names count from one:
        // Cam 1, Cam 2 and Cam 128.
        for (int ch : {0, 1, 127}) {
            channels << record(QStringLiteral("{ch%1}").arg(ch), QStringLiteral("Cam %1").arg(ch + 1), ch);
            nvr->AddChild(channels.last());
        }
        view = std::make_unique<QExportTblView>(nullptr, realskin::skin(), true, 0);
        view->setFixedSize(347, 195);
        view->addDevice(-1, nvr, false);
        for (const TySpDeviceInfo &ch : channels)
            view->addDevice(-1, ch, false);
        // The repeated add asks for a checked row. It must neither add a fifth row nor check the
        // existing one, as the tests start from four unchecked rows.
        view->addDevice(-1, channels.first(), true);  // listed already
        show(*view);
    }
    void clickIndicator(int row)
    {
        const QModelIndex at = view->tableModel()->index(row, 0);
        const QRect box = delegateOf(*view)->checkHitRect(optionAt(*view, at));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, box.center());
    }
    // One entry for each row from the top, so entry 0 is the device row.
    QList<bool> states() const
    {
        QList<bool> out;
        for (int row = 0; row < view->tableModel()->rowCount(); ++row)
            out << (view->tableModel()->index(row, 0).data(QCommonTblListModel::kCheckRole).toInt() ==
                    Qt::Checked);
        return out;
    }
    TySpDeviceInfo nvr;
    QList<TySpDeviceInfo> channels;
    std::unique_ptr<QExportTblView> view;
};

TEST_F(ChannelList, TheDeviceRowChecksEveryRowWhileAChannelRowTogglesAlone)
{
    ASSERT_EQ(view->tableModel()->rowCount(), 4);
    EXPECT_TRUE(view->horizontalHeader()->isHidden());
    clickIndicator(0);
    EXPECT_EQ(states(), (QList<bool>{true, true, true, true}));
    // Unchecking one channel leaves the device row checked, so the device's box does not follow
    // its channels. The second click on the row restores it.
    clickIndicator(2);
    EXPECT_EQ(states(), (QList<bool>{true, true, false, true}));
    clickIndicator(2);
    EXPECT_EQ(states(), (QList<bool>{true, true, true, true}));
    clickIndicator(0);
    EXPECT_EQ(states(), (QList<bool>{false, false, false, false}));
}

TEST_F(ChannelList, AClickOnTheNameBesideTheBoxTogglesNothing)
{
    const QModelIndex at = view->tableModel()->index(1, 0);
    const QRect box = delegateOf(*view)->checkHitRect(optionAt(*view, at));
    // One click lies 40 pixels right of the box and one 2 pixels left of it, both at its middle
    // height.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(box.right() + 40, box.center().y()));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(box.left() - 2, box.center().y()));
    EXPECT_EQ(states(), (QList<bool>{false, false, false, false}));
}

TEST_F(ChannelList, CheckedChannelsSetTheirBitsUpTo127AndIgnoreLargerNumbers)
{
    // Channel 130 lies past the last bit, 127. Its row is added checked, yet the set must come out
    // as if it were not there.
    const TySpDeviceInfo beyond = record("{ch130}", "Cam 131", 130);
    view->addDevice(-1, beyond, true);
    view->setDeviceChecked(channels[2], true);
    view->setDeviceChecked(channels[0], true);
    view->setDeviceChecked(nvr, true);  // a device row is not a channel
    QExportTblView::ChannelSet expected;
    expected.set(0);
    expected.set(127);
    EXPECT_EQ(view->checkedChannels(), expected);
    EXPECT_TRUE(view->checkedChannels().test(QExportTblView::kChannelBits - 1));

    // Only the channel list has channels.
    QAbstractItemModel *holder = nullptr;
    QExportTblView tasks(&holder, nullptr, realskin::skin(), true, 1);
    std::unique_ptr<QAbstractItemModel> owned(holder);
    EXPECT_TRUE(tasks.checkedChannels().none());
}

TEST_F(ChannelList, EscapeClearsTheSelectionOnlyInAViewWithItsOwnModel)
{
    view->selectRow(1);
    QTest::keyRelease(view.get(), Qt::Key_Escape);
    EXPECT_FALSE(view->selectionModel()->hasSelection());

    QAbstractItemModel *holder = nullptr;
    // The last argument is 0 as in the fixture's view, so the model holder is what differs. Escape
    // must leave this selection alone.
    QExportTblView shared(&holder, nullptr, realskin::skin(), true, 0);
    std::unique_ptr<QAbstractItemModel> owned(holder);
    shared.addDevice(-1, nvr, false);
    show(shared);
    shared.selectRow(0);
    QTest::keyRelease(&shared, Qt::Key_Escape);
    EXPECT_TRUE(shared.selectionModel()->hasSelection());
}

} // namespace
