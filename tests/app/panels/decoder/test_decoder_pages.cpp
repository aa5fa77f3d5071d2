// The decoder tab's pages, layouts, favourites and sequences, hiding and
// showing, and the requests and drags that move its channels, against a
// decoder session of the recording plug-in.
#include "decoderfixture.h"

#include <database/records.h>
#include <dizezaruda/dizezaruda.h>
#include <dizezaruda/dizezarudawindow.h>
#include <panels/panelkinds.h>
#include <shell/sidepanel.h>
#include <trees/vkdectreeview.h>
#include <widgets/ivorabutton.h>
#include <widgets/ivorapagenavi.h>
#include <widgets/vktreeitemmodel.h>

#include <QAbstractButton>
#include <QDropEvent>
#include <QMimeData>
#include <QStandardItem>

#include <cmath>
#include <functional>
#include <vector>

namespace decodertest {
namespace {

constexpr int kLayout1x1 = 10000;
// This is the layout a new decoder tab starts in, which the page-turn test checks and builds on:
// four views to a page.
constexpr int kLayout2x2 = 10001;
constexpr int kLayout4x4 = 10003;

// SetChannel(channel, shown, small, 1) as the plug-in received it.
struct ChannelCall {
    // Here shown is 1 while the channel's view is on the visible page, and small is 0 when the
    // view asks for the large stream. The call {2, 0, 0} hides channel 2 and leaves it on the
    // large stream.
    qint64 channel, shown, small;
    bool operator==(const ChannelCall &o) const
    {
        return channel == o.channel && shown == o.shown && small == o.small;
    }
};

// Keeps the first three arguments of each call. A call with fewer is dropped, which guards the
// indexing and makes the comparison fail by a missing entry.
QList<ChannelCall> channelCalls(const QList<QList<qint64>> &calls)
{
    QList<ChannelCall> out;
    for (const QList<qint64> &c : calls) {
        if (c.size() >= 3)
            out << ChannelCall{c[0], c[1], c[2]};
    }
    return out;
}

// GoogleTest finds this operator through the argument's namespace, so a failed comparison prints
// {1,0,0} instead of raw bytes.
std::ostream &operator<<(std::ostream &os, const ChannelCall &c)
{
    return os << "{" << c.channel << "," << c.shown << "," << c.small << "}";
}

template <class T>
QList<T> repeated(int n, const T &value)
{
    QList<T> out;
    for (int i = 0; i < n; ++i)
        out << value;
    return out;
}

// The keys of n unbound views. QString treats null and empty as equal, so tables that write ""
// compare the same way.
QStringList freeViews(int n)
{
    return QStringList(repeated(n, QString()));
}

// One layout of a sequence or favourite.
TySpFavoriteInfo sequenceStep(const QString &name, int views, int dwellSeconds)
{
    TySpFavoriteInfo step(new FAVORITE_STRUCT);
    step->favorite_name = name;
    step->layout.name = name;
    step->layout.numberOfView = quint64(views);
    // The smallest square grid that holds the views: 4 views give 2 by 2, 9 give 3 by 3, and 5
    // would give 3 by 3 with four cells left empty.
    const int side = int(std::ceil(std::sqrt(double(views))));
    step->layout.rowCount = side;
    step->layout.colCount = side;
    // Cells fill row by row, with the remainder as column and the integer quotient as row. In a
    // grid three wide, view 5 lands in column 2, row 1.
    for (int v = 0; v < views; ++v)
        step->layout.views.insert(v, QRectF(v % side, v / side, 1, 1)); // in grid cells
    step->layout.dwellTime = dwellSeconds;
    return step;
}

FAVORITE_STRUCT sequenceOf(const QString &type, const QString &name, const QList<TySpFavoriteInfo> &steps)
{
    FAVORITE_STRUCT s;
    s.type = type;
    s.favorite_name = name;
    // The steps are keyed by their position from 0 on, so the list order is the order in which the
    // sequence plays them.
    for (int i = 0; i < steps.size(); ++i)
        s.sequence_items.insert(i, steps[i]);
    return s;
}

TEST_F(DecoderTabTest, ALayoutChangeReChoosesEveryChannelsStream)
{
    ASSERT_TRUE(login(8191));
    DecoderPanel *panel = addDecoder();
    ASSERT_TRUE(panel && addDecoderRecords(4));
    panel->setLayoutById(kLayout4x4);
    // Connecting the decoder record binds its monitors in order from view 0, so channel i sits in
    // view i and the channel numbers below can be read as view numbers.
    panel->slotNeedConnectDevices({}, {decoder}, 0);
    ASSERT_EQ(boundKeys(panel, 4).count(QString()), 0);

    // The rows build on each other, as each change starts from the layout before it. Going to one
    // view hides channels 1 to 3, and going back to sixteen must show them again and return all
    // four to the small stream.
    const struct {
        const char *what;
        int layout;
        qint64 large;              // what SetViewLayout sent for every view
        QList<ChannelCall> channels;
    } cases[] = {
        // Only view 0 shows in 1x1: it goes large, the rest keep its value.
        {"to one view", kLayout1x1, 0, {{0, 1, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}}},
        {"back to sixteen", kLayout4x4, 1, {{0, 1, 1}, {1, 1, 1}, {2, 1, 1}, {3, 1, 1}}},
        {"to four", kLayout2x2, 0, {{0, 1, 0}, {1, 1, 0}, {2, 1, 0}, {3, 1, 0}}},
    };
    for (const auto &c : cases) {
        // Both counts are taken just before the change, so the lists below leave out the calls
        // from binding and from earlier rows.
        const int layouts = callCount("PDILIVE_SetViewLayout");
        const int channels = callCount("PDILIVE_SetChannel");
        panel->setLayoutById(c.layout);
        EXPECT_EQ(panel->currentLayoutCode(), c.layout) << c.what;
        // The tab has 64 views in all, so the page count follows from the views per page: 64 pages
        // for 1x1, 16 for 2x2 and 4 for 4x4.
        EXPECT_EQ(panel->strip()->pageNavigator()->pageCount(), 64 / panel->GetDisplay()->GetViewCount(c.layout)) << c.what;
        const QList<QList<qint64>> sent = callsSince("PDILIVE_SetViewLayout", layouts);
        // One call is expected for each of the four bound monitors, all with the same value,
        // including those whose views the new layout hides.
        EXPECT_EQ(sent, repeated(4, QList<qint64>{c.large})) << c.what;
        EXPECT_EQ(channelCalls(callsSince("PDILIVE_SetChannel", channels)), c.channels) << c.what;
    }
}

TEST_F(DecoderTabTest, InCustomLayout10011AHiddenViewCarriesTheLargeCellsChoice)
{
    ASSERT_TRUE(login(8191));
    DecoderPanel *panel = addDecoder();
    ASSERT_TRUE(panel && addDecoderRecords(3));
    // Monitor 2 in small view 5, monitor 1 in large view 6, monitor 3 in
    // view 20, beyond the first page of 17.
    for (const auto &bind : {std::make_pair(5, 1), std::make_pair(6, 0), std::make_pair(20, 2)}) {
        int view = bind.first;
        ASSERT_TRUE(panel->connectChannel(&view, monitors[bind.second], true));
    }
    // Marked after the binding, so that only the calls caused by the change to layout 10011 are
    // compared.
    const int layouts = callCount("PDILIVE_SetViewLayout");
    const int channels = callCount("PDILIVE_SetChannel");
    panel->setLayoutById(10011);
    ASSERT_EQ(panel->GetDisplay()->GetViewCount(10011), 17);
    // The calls follow the view order 5, 6, 20. Small view 5 gets 1, large view 6 gets 0, and view
    // 20, which is off the page, gets 1 here.
    EXPECT_EQ(callsSince("PDILIVE_SetViewLayout", layouts), (QList<QList<qint64>>{{1}, {0}, {1}}));
    // The first numbers are channels, not views: view 5 holds channel 1, view 6 channel 0 and view
    // 20 channel 2. The last entry is hidden but has 0 for small, the value of large view 6 before
    // it, although its view layout call sent 1.
    EXPECT_EQ(channelCalls(callsSince("PDILIVE_SetChannel", channels)),
              (QList<ChannelCall>{{1, 1, 1}, {0, 1, 0}, {2, 0, 0}}));
}

TEST_F(DecoderTabTest, TurningThePageSwitchesTheChannelsOfBothPages)
{
    ASSERT_TRUE(login(8191));
    DecoderPanel *panel = addDecoder();
    ASSERT_TRUE(panel && addDecoderRecords(6));
    // Six monitors in a 2x2 layout fill views 0 to 3 on the first page and views 4 and 5 on the
    // second, so a single turn both hides and shows channels.
    panel->slotNeedConnectDevices({}, {decoder}, 0);
    ASSERT_EQ(panel->currentLayoutCode(), kLayout2x2);
    ASSERT_EQ(panel->getViewDeviceKey(5), monitors[5]->GetUuid());

    const int mark = callCount("PDILIVE_SetChannel");
    qobject_cast<QAbstractButton *>(panel->strip()->pageNavigator()->nextButton())->click();
    // The panel counts pages from 0 and the surface from 1, so the second page is 1 here and 2 on
    // the next line.
    EXPECT_EQ(panel->getCurrentPage(), 1);
    EXPECT_EQ(panel->GetDisplay()->GetCurPage(), 2);
    EXPECT_EQ(channelCalls(callsSince("PDILIVE_SetChannel", mark)),
              (QList<ChannelCall>{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 1, 0}, {5, 1, 0}}));
    // The count covers the whole log: the six calls came from binding the six monitors, and the
    // page turn must not add to them.
    EXPECT_EQ(callCount("PDILIVE_SetViewLayout"), 6) << "a page turn sends no view layout";

    qobject_cast<QAbstractButton *>(panel->strip()->pageNavigator()->prevButton())->click();
    EXPECT_EQ(panel->GetDisplay()->GetCurPage(), 1);
}

TEST_F(DecoderTabTest, AFavouriteOfCamerasReplacesTheLayoutAndBindsOnlyMonitors)
{
    ASSERT_TRUE(login(8191));
    DecoderPanel *panel = addDecoder();
    ASSERT_TRUE(panel && addDecoderRecords(2));
    const TySpDeviceInfo lobby = addCamera(QStringLiteral("Lobby"));
    const TySpDeviceInfo gate = addCamera(QStringLiteral("Gate"));
    // Favourite entries name their devices by unique key. With an empty key the lobby camera could
    // not be told from an unknown device.
    ASSERT_TRUE(lobby && gate && !lobby->GetUniqueKey().isEmpty());
    panel->slotNeedConnectDevices({}, {decoder}, 0);

    // A dwell time of 0 is enough here, because the layout is run as a single favourite and not as
    // a step of a sequence.
    FAVORITE_LAYOUT cameras = sequenceStep(QStringLiteral("Cameras"), 9, 0)->layout;
    // The first number of an entry is its view and the last member its device key, so the two
    // cameras ask for views 0 and 1, the very views the monitors hold.
    cameras.channels = {{0, 0, 0, lobby->GetUniqueKey()}, {1, 0, 0, gate->GetUniqueKey()}};
    panel->runFavorite(cameras, true);
    EXPECT_EQ(panel->currentLayoutCode(), CDizezarUda::kFavoriteLayout);
    EXPECT_EQ(panel->GetDisplay()->GetViewCount(CDizezarUda::kFavoriteLayout), 9);
    EXPECT_EQ(panel->currentLayoutItem().Name, QStringLiteral("Cameras"));
    EXPECT_EQ(boundKeys(panel, 9), freeViews(9)) << "the monitors went, no camera came";
    // Replacing the layout must also release the session's stream, not just clear the view's key.
    EXPECT_EQ(session()->GetViewCount(monitors[0]->GetUuid()), 0);

    // Monitors by unique key bind from their entry's view on; a camera
    // between them is skipped without taking a view.
    FAVORITE_LAYOUT mixed = sequenceStep(QStringLiteral("Mixed"), 4, 0)->layout;
    // The monitor's entry comes first and asks for view 3. The camera for view 2 and the unknown
    // key for view 1 must leave their views empty.
    mixed.channels = {{3, 0, 0, monitors[1]->GetUniqueKey()}, {2, 0, 0, lobby->GetUniqueKey()},
                      {1, 0, 0, QStringLiteral("no-such-device")}};
    panel->runFavorite(mixed, true);
    EXPECT_EQ(boundKeys(panel, 4), (QStringList{"", "", "", monitors[1]->GetUuid()}));
}

TEST_F(DecoderTabTest, ASequenceIsKnownByItsTypeNotItsName)
{
    ASSERT_TRUE(login(8191));
    DecoderPanel *panel = addDecoder();
    ASSERT_TRUE(panel);
    const QList<TySpFavoriteInfo> steps{sequenceStep(QStringLiteral("A"), 4, 5)};
    // The second row swaps type and name around: it carries the sequence type's text as its name,
    // so a check by name would wrongly start it. The third has the right type but no step to show.
    const struct {
        const char *what;
        FAVORITE_STRUCT sequence;
        bool runs;
    } cases[] = {
        {"a named sequence", sequenceOf(QStringLiteral("Live_Layout_Seq"), QStringLiteral("Night round"), steps),
         true},
        {"a favourite named like a sequence",
         sequenceOf(QStringLiteral("Live_Layout"), QStringLiteral("Live_Layout_Seq"), steps), false},
        {"a sequence without layouts", sequenceOf(QStringLiteral("Live_Layout_Seq"), QStringLiteral("Empty"), {}),
         false},
    };
    for (const auto &c : cases) {
        // Stopped before each row; otherwise the sequence started by the first row would still be
        // running when the next rows expect none.
        panel->layoutSequence()->stop();
        panel->runLayoutSequence(c.sequence);
        EXPECT_EQ(panel->layoutSequence()->isRunning(), c.runs) << c.what;
    }
}

TEST_F(DecoderTabTest, TheSequenceStepsAtEachDwellAndWraps)
{
    ASSERT_TRUE(login(8191));
    DecoderPanel *panel = addDecoder();
    ASSERT_TRUE(panel);
    panel->runLayoutSequence(sequenceOf(QStringLiteral("Live_Layout_Seq"), QStringLiteral("Round"),
                                        {sequenceStep(QStringLiteral("A"), 4, 5), sequenceStep(QStringLiteral("B"), 1, 5),
                                         sequenceStep(QStringLiteral("C"), 9, 5)}));
    // Collects one letter for each second, the name of the step then on screen. A dash would mean
    // that the tab was not in a favourite layout at that second.
    QString shown;
    for (int second = 1; second <= 17; ++second) {
        clock().advance(1000);
        shown += panel->currentLayoutCode() == CDizezarUda::kFavoriteLayout ? panel->currentLayoutItem().Name
                                                                            : QStringLiteral("-");
    }
    // Three steps of five seconds fill the first 15 letters, A to 5, B to 10 and C to 15. Seconds
    // 16 and 17 show A again, which proves the wrap.
    EXPECT_EQ(shown, QStringLiteral("AAAAABBBBBCCCCCAA"));
    EXPECT_TRUE(panel->layoutSequence()->isRunning()) << "its own favourites keep it going";

    // Disconnect All ends it.
    panel->strip()->button(ControlStripController::kDisconnectAll)->click();
    EXPECT_FALSE(panel->layoutSequence()->isRunning());
}

TEST_F(DecoderTabTest, HidingDuringASequenceOnlyPausesIt)
{
    ASSERT_TRUE(login(8191));
    DecoderPanel *panel = addDecoder();
    ASSERT_TRUE(panel && addDecoderRecords(2));
    panel->runLayoutSequence(sequenceOf(QStringLiteral("Live_Layout_Seq"), QStringLiteral("Round"),
                                        {sequenceStep(QStringLiteral("A"), 4, 2), sequenceStep(QStringLiteral("B"), 4, 2)}));
    clock().advance(1000);
    ASSERT_EQ(panel->currentLayoutItem().Name, QStringLiteral("A"));
    int view = 0;
    // Bound with false as the last argument. The check below makes sure that this did not end the
    // sequence, as the pause could not be tested otherwise.
    ASSERT_TRUE(panel->connectChannel(&view, monitors[0], false));
    ASSERT_TRUE(panel->layoutSequence()->isRunning());

    // Counted before hiding, so that a stream closed and opened again on showing would raise the
    // number.
    const int opens = callCount("PDILIVE_OpenStream");
    panel->hideActions();
    EXPECT_TRUE(panel->layoutSequence()->isSuspended());
    EXPECT_EQ(session()->GetViewCount(monitors[0]->GetUuid()), 1) << "the stream stays open";
    // Five seconds are longer than both dwells of two seconds together, so a sequence that kept
    // running would have left its first stretch of A.
    clock().advance(5000);
    EXPECT_EQ(panel->currentLayoutItem().Name, QStringLiteral("A")) << "paused";

    panel->showActions();
    EXPECT_FALSE(panel->layoutSequence()->isSuspended());
    EXPECT_EQ(callCount("PDILIVE_OpenStream"), opens) << "nothing reopened";
    // One more second after showing is enough to reach B, so the time spent on A before hiding
    // still counts and the dwell does not start anew.
    clock().advance(1000);
    EXPECT_EQ(panel->currentLayoutItem().Name, QStringLiteral("B"));
}

TEST_F(DecoderTabTest, HidingWithoutASequenceReleasesTheStreamsAndShowingRestoresThem)
{
    ASSERT_TRUE(login(8191));
    DecoderPanel *panel = addDecoder();
    ASSERT_TRUE(panel && addDecoderRecords(2));
    panel->slotNeedConnectDevices({}, {decoder}, 0);
    CDizezarUda *surface = panel->GetDisplay();
    // Set directly on the surface, so that the test can tell whether hiding resets the view's
    // overlays along with its streams.
    surface->SetEnableDigitalZoom(1, true);

    panel->hideActions();
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(panel->getViewDeviceKey(i), monitors[i]->GetUuid()) << "bindings stay";
        // The binding and the stream are separate: the view keeps its device key while the session
        // counts no view for the monitor.
        EXPECT_EQ(session()->GetViewCount(monitors[i]->GetUuid()), 0);
    }
    EXPECT_TRUE(surface->IsEnableDigitalZoom(1)) << "overlays stay";

    const int opens = callCount("PDILIVE_OpenStream");
    panel->showActions();
    // Each of the two kept bindings opens its stream again exactly once.
    EXPECT_EQ(callCount("PDILIVE_OpenStream"), opens + 2);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(session()->GetViewCount(monitors[i]->GetUuid()), 1);
}

TEST_F(DecoderTabTest, AnEventOfACameraMarksItsSpotButBindsOnlyMonitors)
{
    ASSERT_TRUE(login(8191));
    DecoderPanel *panel = addDecoder();
    ASSERT_TRUE(panel && addDecoderRecords(1));
    const TySpDeviceInfo camera = addCamera(QStringLiteral("Dock"));
    ASSERT_TRUE(camera);
    // Two spots are set so that two alerts can be told apart: the camera's alert takes view 3, and
    // the later one then goes to view 5.
    panel->eventSpots()->setEventSpot(3, true);
    panel->eventSpots()->setEventSpot(5, true);
    NOTIFY_DEVICE_EVENT event;
    event.device = camera->GetUuid();
    event.value = 10;
    panel->showDeviceEvent(event);
    EXPECT_EQ(panel->eventSpots()->viewState(3).deviceKey, camera->GetUuid());
    // The spot remembers the camera that raised the alert, but the view itself stays unbound,
    // because only monitors can be bound in a decoder tab.
    EXPECT_TRUE(panel->getViewDeviceKey(3).isEmpty());

    // The step has sixteen cells, so both spots lie within its layout while the sequence runs.
    panel->runLayoutSequence(sequenceOf(QStringLiteral("Live_Layout_Seq"), QStringLiteral("Round"),
                                        {sequenceStep(QStringLiteral("A"), 16, 5)}));
    event.device = monitors[0]->GetUuid();
    panel->showDeviceEvent(event);
    // The camera's alert still holds the spot in view 3, so the monitor is bound at the next spot,
    // view 5.
    EXPECT_EQ(panel->getViewDeviceKey(5), monitors[0]->GetUuid());
    EXPECT_FALSE(panel->layoutSequence()->isRunning()) << "an alert ends the sequence";
}

TEST_F(DecoderTabTest, TheDecoderTreesDisconnectReachesOnlyTheCurrentTab)
{
    ASSERT_TRUE(login(8191));
    DecoderPanel *panel = addDecoder();
    ASSERT_TRUE(panel && addDecoderRecords(3));
    panel->slotNeedConnectDevices({}, {decoder}, 0);
    UI::VkDECTreeView *tree = mainPanel(0)->getSidePanel()->getDecoderTreeView();
    ASSERT_TRUE(tree);

    // Another tab in front: only logged.
    auto *live = addPanel(0, TabWidget::KindLiveRequest);
    ASSERT_TRUE(live);
    tabs(0)->setCurrentWidget(live);
    // The signal is emitted by hand in place of a choice in the tree. With the live tab in front,
    // all three monitors must stay bound.
    emit tree->signalDeviceItemDisconnect({}, {monitors[1]}, -1);
    EXPECT_EQ(boundKeys(panel, 3).count(QString()), 0);

    // In front: a monitor goes, then the decoder takes the rest.
    tabs(0)->setCurrentWidget(panel);
    emit tree->signalDeviceItemDisconnect({}, {monitors[1]}, -1);
    // Only the middle view is freed; the monitors beside it keep their views and do not close the
    // gap.
    EXPECT_EQ(boundKeys(panel, 3), (QStringList{monitors[0]->GetUuid(), "", monitors[2]->GetUuid()}));
    // The decoder record stands for all its monitors, so this one request frees both remaining
    // views and passes over the one already free.
    emit tree->signalDeviceItemDisconnect({}, {decoder}, -1);
    EXPECT_EQ(boundKeys(panel, 3), freeViews(3));
    EXPECT_EQ(session()->GetViewCount(monitors[0]->GetUuid()), 0);
}

TEST_F(DecoderTabTest, TreeDropsOfAMonitorBindItsDecoderAndOfACameraAskForTheAssignment)
{
    ASSERT_TRUE(login(8191));
    DecoderPanel *panel = addDecoder();
    ASSERT_TRUE(panel && addDecoderRecords(2));
    const TySpDeviceInfo camera = addCamera(QStringLiteral("Yard"));
    UI::QVkTreeItemModel model;
    QObject dragSource;
    // Builds the drag as the tree would, with kind, device pointer and key under the item's data
    // roles. The pointer is raw, so the device must outlive the item; the monitors list and the
    // camera variable keep it alive.
    const auto mimeOf = [&](const TySpDeviceInfo &device, int kind) {
        auto *item = new QStandardItem(QStringLiteral("item"));
        item->setData(kind, 257);
        item->setData(QVariant::fromValue(device.data()), 258);
        item->setData(device->GetUuid(), 260);
        // The item needs to be in the model before its index is taken, because an item without a
        // model has no valid index for mimeData.
        model.appendRow(item);
        return std::unique_ptr<QMimeData>(model.mimeData({item->index()}));
    };
    const auto drop = [&](const QMimeData &data, int view, QObject *source) {
        const QDropEvent event(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        panel->slotDropEvent(QDizezarUdaDrop::of(event), source, view);
    };

    // Another program's drag is not read.
    const auto monitorDrag = mimeOf(monitors[1], 2);
    // Qt gives a null source for a drag that began in another program. The data is a valid monitor
    // drag, so only the source can be the reason for ignoring it.
    drop(*monitorDrag, 2, nullptr);
    EXPECT_EQ(boundKeys(panel, 4), freeViews(4));

    drop(*monitorDrag, 2, &dragSource);
    // Monitor 2 was dragged, but its whole decoder is bound from the drop view on: monitor 1 goes
    // to view 2 and monitor 2 to view 3.
    EXPECT_EQ(boundKeys(panel, 4), (QStringList{"", "", monitors[0]->GetUuid(), monitors[1]->GetUuid()}));

    // Sets the answer that the question below receives. The camera is dropped on view 3, which
    // holds monitor 2, and with this answer that binding must stay.
    messageAnswer = 0;
    drop(*mimeOf(camera, 1), 3, &dragSource);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages.last().text, QStringLiteral("Are you sure you want to channel assign?"));
    EXPECT_EQ(panel->getViewDeviceKey(3), monitors[1]->GetUuid());
}

TEST_F(DecoderTabTest, ExchangingViewsMovesOrSwapsTheirChannels)
{
    ASSERT_TRUE(login(8191));
    DecoderPanel *panel = addDecoder();
    ASSERT_TRUE(panel && addDecoderRecords(2));
    const QString a = monitors[0]->GetUuid();
    const QString b = monitors[1]->GetUuid();
    // The rows cover the four combinations of bound and free for views 0 and 1, with the same
    // exchange from 0 to 1 each time. An empty string is a free view.
    const struct {
        const char *what;
        QStringList before, after;   // views 0 and 1
    } cases[] = {
        {"both bound swap", {a, b}, {b, a}},
        {"onto a free view moves", {a, ""}, {"", a}},
        {"from a free view pulls back", {"", b}, {b, ""}},
        {"both free stay free", {"", ""}, {"", ""}},
    };
    for (const auto &c : cases) {
        // Clears what the previous row left, so that before describes the views completely.
        panel->disconnectAll();
        for (int view = 0; view < 2; ++view) {
            // connectChannel gets the address of a copy, so whatever it does to the number cannot
            // disturb the loop counter.
            int v = view;
            if (!c.before[view].isEmpty())
                panel->connectChannel(&v, c.before[view] == a ? monitors[0] : monitors[1], true);
        }
        ASSERT_EQ(boundKeys(panel, 2), c.before) << c.what;
        panel->slotExchangeChannel(0, 1);
        EXPECT_EQ(boundKeys(panel, 2), c.after) << c.what;
        // Each monitor must have as many session views as it has entries in after, 1 or 0. This
        // catches a stream left open at the old view as well as one opened twice.
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ(session()->GetViewCount(monitors[i]->GetUuid()), int(c.after.count(monitors[i]->GetUuid())))
                << c.what << " monitor " << i;
    }

    // The event-spot marks go with the views.
    panel->eventSpots()->setEventSpot(0, true);
    panel->slotExchangeChannel(0, 1);
    EXPECT_FALSE(panel->eventSpots()->isEventSpot(0));
    EXPECT_TRUE(panel->eventSpots()->isEventSpot(1));
}

TEST_F(DecoderTabTest, AViewDraggedToAnotherDecoderPanelLeavesToAPlaybackTabStays)
{
    ASSERT_TRUE(login(8191));
    DecoderPanel *panel = addDecoder(0);
    ASSERT_TRUE(panel && addDecoderRecords(2));
    // The window holds one decoder tab: the other is a panel of its own.
    std::unique_ptr<DecoderPanel> owned(
        new DecoderPanel(hub(), nullptr, panel->skinContext(), panel->frameCallback(), 1));
    DecoderPanel *other = owned.get();
    // This panel is created directly and not through the window's tab code, so the test sets its
    // kind, size and visibility itself. The drop position is later taken from its place on screen.
    other->setPanelKind(kDecoderKind);
    other->resize(400, 300);
    other->show();
    settle();
    auto *playback = addPanel<ORVALITEV2::PlaybackPanel>(0, TabWidget::KindPlaybackRequest);
    ASSERT_TRUE(playback);
    // The same variable serves both calls, and the monitors end up in views 0 and 1, as the two
    // drops below require.
    int view = 0;
    ASSERT_TRUE(panel->connectChannel(&view, monitors[0], true));
    ASSERT_TRUE(panel->connectChannel(&view, monitors[1], true));

    // A playback panel cannot take a monitor, so the drop must leave view 1 as it was and not
    // release the channel first.
    panel->slotVideoDropOtherPanel(playback->surfaceContainer(), QPoint(10, 10), 1);
    settle();
    EXPECT_EQ(panel->getViewDeviceKey(1), monitors[1]->GetUuid());

    panel->slotVideoDropOtherPanel(other->surfaceContainer(), other->mapToGlobal(QPoint(5, 5)), 0);
    EXPECT_TRUE(panel->getViewDeviceKey(0).isEmpty());
    EXPECT_TRUE(boundKeys(other, 64).contains(monitors[0]->GetUuid())) << "bound in the other tab";
    // A count of 1 shows that the monitor moved: it was released in the first panel and bound in
    // the second, without a second view on the same stream.
    EXPECT_EQ(session()->GetViewCount(monitors[0]->GetUuid()), 1);

    // A free view hands nothing over.
    const QStringList before = boundKeys(other, 64);
    // View 7 was never bound, so the keys of all 64 views in the receiving panel must come out
    // unchanged.
    panel->slotVideoDropOtherPanel(other->surfaceContainer(), QPoint(5, 5), 7);
    EXPECT_EQ(boundKeys(other, 64), before);
}

TEST_F(DecoderTabTest, LogoutAndAConfigurationChangeReleaseEveryView)
{
    ASSERT_TRUE(login(8191));
    DecoderPanel *panel = addDecoder();
    ASSERT_TRUE(panel && addDecoderRecords(2));
    // Logout and configuration change run through the same checks. Both slots are called directly
    // on the panel, so the login made above is not itself ended between the rows.
    for (const auto &release : std::vector<std::function<void()>>{[&] { panel->slotChangeLoginStatus(false); },
                                                                 [&] { panel->slotChangeConfig(3); }}) {
        // Binds the monitors again for each round, since the round before released them and would
        // otherwise leave nothing to test.
        panel->slotNeedConnectDevices({}, {decoder}, 0);
        ASSERT_EQ(panel->getViewDeviceKey(1), monitors[1]->GetUuid());
        release();
        EXPECT_EQ(boundKeys(panel, 2), freeViews(2));
        // Empty keys alone would not show that the streams were closed, so the session's own count
        // is checked as well.
        EXPECT_EQ(session()->GetViewCount(monitors[1]->GetUuid()), 0);
    }
}

} // namespace
} // namespace decodertest
