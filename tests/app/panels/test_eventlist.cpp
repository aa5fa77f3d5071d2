// The event lists and their model: batches from the event thread, the row
// texts and icons, the bounded row count, column widths, date formats, the
// login clear and who owns the shared model.
#include "../widgets/realskin.h"

#include <panels/quickviewdlg.h>
#include <panels/vkeventlistview.h>
#include <panels/vkeventtableitemmodel.h>
#include <widgets/ovcontainer.h>
#include <widgets/skinlook.h>
#include <widgets/vkmenu.h>

#include <config/globalconfig.h>
#include <database/eventpolicy.h>

#include <testsupport.h>

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace {

using UI::VkEventListView;
using UI::VkEventTableItemModel;

// The smallest container a list can be built with: it ignores callbacks and just gives the shared
// event model an owner.
class LoneContainer : public OvContainer
{
public:
    quint16 containerCallback(int, int, void *, qintptr) override { return 0; }
};

// Gives each test a skin, a container and a logged-in operator on the hub. The hub is one object
// for the whole run, so devices and policies added through the helpers are remembered here and
// removed in TearDown. The container is a member and the lists are locals of the tests, so the
// lists go first unless a test resets the container itself.
class EventList : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Comes first because the following lines use the skin.
        REQUIRE_SKIN();
        hub = QGlobalConfig::instance();
        hub->setSkin(realskin::skin());
        UI::setCurrentSkin(realskin::skin());
        container = std::make_unique<LoneContainer>();
        container->setSkin(realskin::skin());
        // An operator who may do anything: the list asks when it opens a view.
        if (!hub->getUserInfo(QStringLiteral("operator"))) {
            // Added only when missing, since the hub keeps the user from one test to the next.
            TySpUserInfo user(new USER_STRUCT);
            user->id = QStringLiteral("operator");
            user->all_access = 1;
            ASSERT_TRUE(hub->addUser(user, false));
        }
        ASSERT_TRUE(hub->setLoginUser(QStringLiteral("operator"), false));
    }
    void TearDown() override
    {
        for (const TySpDeviceInfo &device : devices)
            hub->deleteDevice(device, false);
        for (const QString &key : policies)
            hub->deleteEventPolicy(key, false);
    }
    // A channel finds its recorder by number: its parentIndex must equal the recorder's index, as
    // in a channel with parent 41 and a recorder with index 41. With 0 for both, the device stands
    // alone.
    TySpDeviceInfo addDevice(const QString &name, int type, qint64 index = 0, qint64 parentIndex = 0)
    {
        TySpDeviceInfo device(new DEVICE_INFO);
        device->SetDeviceType(type);
        device->SetDeviceName(name);
        device->SetAddress(QStringLiteral("10.0.0.%1").arg(devices.size() + 1));
        device->SetDeviceIndex(index);
        device->SetParentDeviceIndex(parentIndex);
        EXPECT_TRUE(hub->addDevice(device, false, false));
        devices << device;
        return device;
    }
    QString addPolicy(int eventOutType, const QList<TySpDeviceInfo> &targets = {})
    {
        TySpEventPolicy policy(new EVENTPOLICY_STRUCT);
        policy->eventout_type = eventOutType;
        policy->eventout_devices = targets;
        EXPECT_TRUE(hub->addEventPolicy(policy, false));
        // The key is read after the hub has taken the policy, and it is what both the rows and the
        // cleanup refer to.
        policies << policy->key;
        return policy->key;
    }
    static NOTIFY_DEVICE_EVENT event(const TySpDeviceInfo &device, int type, int number = -1)
    {
        NOTIFY_DEVICE_EVENT e;
        e.type = type;
        // A null device becomes a uuid the hub does not know, which is how the tests make events
        // that yield no row.
        e.device = device ? device->GetUuid() : QStringLiteral("{unregistered}");
        e.number = number;
        return e;
    }
    static QString cell(QStandardItemModel *model, int row, int column)
    {
        return model->index(row, column).data().toString();
    }
    // Adds rows directly, past the batching and past the row limit, so a test can start from an
    // exact count such as 508.
    void fill(VkEventTableItemModel *model, const TySpDeviceInfo &device, int rows)
    {
        for (int i = 0; i < rows; ++i)
            model->addEventRow(device, 2, QDateTime::currentDateTime(), {}, -1);
    }

    QGlobalConfig *hub = nullptr;
    UI::EventListHub lists() const { return {hub, hub, hub, hub}; }
    // Must outlive the lists for ordinary use, because the shared model belongs to it.
    std::unique_ptr<LoneContainer> container;
    QList<TySpDeviceInfo> devices;
    QStringList policies;
};

TEST_F(EventList, EventsOfOneIntervalArriveAsOneBatchTheLastOnTop)
{
    VkEventListView list(nullptr, container.get(), false, 0, lists());
    VkEventTableItemModel *model = list.eventModel();
    ASSERT_NE(model, nullptr);
    const TySpDeviceInfo lobby = addDevice(QStringLiteral("Lobby"), 2);
    // Nothing is handed over while the events arrive.
    model->setBatchIntervalMs(60 * 60 * 1000);
    QSignalSpy batches(model, &VkEventTableItemModel::signalAddItems);
    // The events come from another thread, as they do in the running program, so the model's queue
    // has to take them safely. The join comes before the count so that all three are in.
    std::thread feeder([&] {
        for (int type : {2, 3, 9})
            model->slotNewDeviceEvent(event(lobby, type));
    });
    feeder.join();
    EXPECT_EQ(model->pendingCount(), 3);
    // Shortening the interval also has to apply to the batch already waiting, or it would sit
    // there for the hour set above.
    model->setBatchIntervalMs(20);
    ASSERT_TRUE(batches.wait(5000));
    // Lets a queued delivery of the batch reach the model before the rows are counted.
    QCoreApplication::processEvents();
    ASSERT_EQ(batches.size(), 1);
    EXPECT_EQ(batches.first().first().value<QList<NOTIFY_DEVICE_EVENT>>().size(), 3);
    ASSERT_EQ(model->rowCount(), 3);
    // Each event is put on top, so types 2, 3 and 9 end up as 9, 3, 2 from the top down.
    EXPECT_EQ(cell(model, 0, 2), QStringLiteral("Audio"));
    EXPECT_EQ(cell(model, 2, 2), QStringLiteral("Motion"));
}

TEST_F(EventList, EachEventTypeHasItsTextAndIcon)
{
    // The number is added only where it means something: type 6 with number 3 reads "Alarm 3" on
    // device type 2, but plain "Alarm" on types 6 and 8. An icon of 0 stands for a type without a
    // picture, whose text is "Unknown".
    const struct {
        int type;
        int deviceType;
        int number;
        const char *text;
        quint16 icon;
    } cases[] = {
        {2, 2, -1, "Motion", 39},       {6, 2, 3, "Alarm 3", 37},     {6, 6, 3, "Alarm", 37},
        {6, 8, 3, "Alarm", 37},         {7, 2, 2, "Trigger 2", 42},   {8, 2, -1, "Unknown", 0},
        {23, 2, -1, "Flame Detect", 45}, {24, 2, -1, "Unknown", 0},   {1, 2, -1, "Unknown", 0},
    };
    VkEventListView list(nullptr, container.get(), false, 0, lists());
    VkEventTableItemModel *model = list.eventModel();
    // Its index 70 is the parent index of the cameras below. A channel whose recorder is not found
    // gets no row, and the type 8 case would have nothing to check.
    const TySpDeviceInfo recorder = addDevice(QStringLiteral("NVR"), 6, 70);
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " on type " + std::to_string(c.deviceType));
        const TySpDeviceInfo device = addDevice(QStringLiteral("Cam"), c.deviceType, 0, 70);
        model->addEventRow(device, c.type, QDateTime::currentDateTime(), {}, c.number);
        EXPECT_EQ(cell(model, 0, 2), QString::fromLatin1(c.text));
        const QIcon icon = model->item(0, 2)->icon();
        if (c.icon == 0) {
            EXPECT_TRUE(icon.isNull());
        } else {
            ASSERT_FALSE(icon.isNull());
            // Copies of a QIcon share the cache key, so equal keys prove that the cell uses the
            // skin's own picture.
            EXPECT_EQ(icon.cacheKey(), realskin::skin()->get_icon_image(c.icon)->icon->cacheKey());
        }
    }
}

TEST_F(EventList, ARowNamesTheRecorderOfAChannelAndThePoliciesThatFired)
{
    VkEventListView list(nullptr, container.get(), false, 0, lists());
    VkEventTableItemModel *model = list.eventModel();
    const TySpDeviceInfo lobby = addDevice(QStringLiteral("Lobby"), 6, 41);
    const TySpDeviceInfo cam = addDevice(QStringLiteral("Cam 1"), 8, 42, 41);
    const TySpDeviceInfo gate = addDevice(QStringLiteral("Gate"), 2);
    const QString popup = addPolicy(1, {gate});
    const QString sound = addPolicy(4, {lobby, gate});
    const QDateTime at(QDate(2026, 12, 17), QTime(10, 11, 12));
    // The middle key belongs to no policy. It has to be skipped without leaving an empty entry
    // between "Popup" and "Sound".
    model->addEventRow(cam, 2, at, {popup, QStringLiteral("{gone}"), sound}, -1);
    ASSERT_EQ(model->rowCount(), 1);
    EXPECT_EQ(cell(model, 0, 0), QStringLiteral("Cam 1 (Lobby)"));
    EXPECT_EQ(cell(model, 0, 1), cam->GetAddress());
    EXPECT_EQ(cell(model, 0, 3), QStringLiteral("Popup, Sound"));
    EXPECT_EQ(cell(model, 0, 4), QStringLiteral("Gate, Lobby, Gate"));
    // The targets are strung together policy by policy with repeats kept: Gate from the first,
    // then Lobby and Gate from the second.
    EXPECT_EQ(cell(model, 0, 5), QStringLiteral("2026/12/17 10:11:12"));
    EXPECT_EQ(model->index(0, 5).data(260).toInt(), 16);
    EXPECT_EQ(model->index(0, 5).data(257).toDateTime(), at);
    EXPECT_EQ(model->index(0, 0).data(257).value<LPDEVICE_INFO>(), cam.data());

    // No policies: both lists empty; a channel without its recorder: no row.
    model->addEventRow(gate, 2, at, {}, -1);
    EXPECT_EQ(cell(model, 0, 3), QString());
    EXPECT_EQ(cell(model, 0, 4), QString());
    const TySpDeviceInfo orphan = addDevice(QStringLiteral("Orphan"), 8, 43, 999);
    // Parent 999 matches no recorder, so the row cannot be named and is not added. The count stays
    // at the two rows above.
    model->addEventRow(orphan, 2, at, {}, -1);
    EXPECT_EQ(model->rowCount(), 2);
}

TEST_F(EventList, TheListStaysNearFiveHundredRows)
{
    const TySpDeviceInfo lobby = addDevice(QStringLiteral("Lobby"), 2);
    // From 500 rows on, a batch first removes as many rows as it has events, known or not, and
    // then adds the known ones: 500 - 4 + 2 = 498. At 498 nothing is removed yet, so ten more give
    // 508. A batch larger than the list, 600 against 500, removes nothing and gives 1100.
    const struct {
        int rows;
        int registered;
        int unregistered;
        int expected;
    } cases[] = {
        {500, 4, 0, 500}, {498, 10, 0, 508}, {500, 600, 0, 1100}, {500, 2, 2, 498}, {0, 3, 1, 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.rows) + " + " + std::to_string(c.registered) + "/"
                     + std::to_string(c.unregistered));
        VkEventListView list(nullptr, container.get(), false, 0, lists());
        VkEventTableItemModel *model = list.eventModel();
        fill(model, lobby, c.rows);
        QList<NOTIFY_DEVICE_EVENT> batch;
        for (int i = 0; i < c.registered; ++i)
            batch << event(lobby, 3);
        for (int i = 0; i < c.unregistered; ++i)
            batch << event(TySpDeviceInfo(), 3);
        // Handed over directly, so the batch arrives whole and no timer splits it.
        model->slotAddItems(batch);
        EXPECT_EQ(model->rowCount(), c.expected);
        if (c.registered > 0) {
            EXPECT_EQ(cell(model, 0, 2), QStringLiteral("Video Loss"));
        }
    }
    // 508 rows, then a batch of 2: two removed, two added.
    VkEventListView list(nullptr, container.get(), false, 0, lists());
    fill(list.eventModel(), lobby, 508);
    list.eventModel()->slotAddItems({event(lobby, 3), event(lobby, 3)});
    EXPECT_EQ(list.eventModel()->rowCount(), 508);
}

TEST(EventListWidths, WeightsOfTheColumnModeAndAnEventColumnThatStopsGrowing)
{
    // Mode 1 shares 500 as 30, 30 and 40 percent. Mode 0 gives the outer columns 18 and the others
    // 16 percent. At 1600 the event column would get 256, but one already at 160 stays there, and
    // the 96 left over go half each to device and time: 288 + 48 = 336. One at 100 still grows to
    // 160, and one at 300 shrinks to 256.
    const struct {
        int mode;
        int available;
        int currentEvent;
        QList<int> widths;
    } cases[] = {
        {1, 500, 100, {150, 0, 150, 0, 0, 200}},
        {0, 1000, 100, {180, 160, 160, 160, 160, 180}},
        {0, 1600, 160, {336, 256, 160, 256, 256, 336}},
        {0, 1600, 300, {288, 256, 256, 256, 256, 288}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + " at " + std::to_string(c.available));
        QList<int> widths;
        const QList<int> hidden = c.mode == 1 ? QList<int>{1, 3, 4} : QList<int>{};
        ASSERT_TRUE(VkEventListView::columnWidths(c.mode, hidden, c.available, c.currentEvent, &widths));
        EXPECT_EQ(widths, c.widths);
    }
    QList<int> none;
    // With 0, 2 and 5 hidden no column of mode 1 has a weight left, so there is nothing to divide
    // by and the call reports failure.
    EXPECT_FALSE(VkEventListView::columnWidths(1, {0, 2, 5}, 500, 100, &none));
}

TEST_F(EventList, ResizingWidensDeviceAndTimeOnceTheEventColumnIsWide)
{
    VkEventListView list(nullptr, container.get(), false, 0, lists());
    list.resize(1000, 300);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list, 5000));
    // A scroll bar would take width from the columns and the numbers below would no longer hold.
    ASSERT_FALSE(list.verticalScrollBar()->isVisible());
    EXPECT_EQ(list.columnWidth(0), 180);
    EXPECT_EQ(list.columnWidth(2), 160);
    list.resize(1600, 300);
    QCoreApplication::processEvents();
    // The same figures as the 1600 row of the width table, reached here through a real resize with
    // the event column already at 160.
    EXPECT_EQ(list.columnWidth(0), 336);
    EXPECT_EQ(list.columnWidth(2), 160);
    // Only the height changes: the widths are left alone.
    list.setColumnWidth(0, 77);
    // 77 is no width the weights would give, so finding it again proves that no new layout ran and
    // a width set by hand survives.
    list.resize(1600, 500);
    QCoreApplication::processEvents();
    EXPECT_EQ(list.columnWidth(0), 77);
}

TEST_F(EventList, ASidePanelListShowsDeviceEventAndTimeInThirtyThreePixelRows)
{
    VkEventListView first(nullptr, container.get(), true, 1, lists());
    VkEventListView second(nullptr, container.get(), true, 1, lists());
    // Both lists were built as shared ones on the same container, so they must show one model and
    // not a copy each.
    ASSERT_EQ(first.itemModel(), second.itemModel());
    for (VkEventListView *list : {&first, &second}) {
        EXPECT_EQ(list->verticalHeader()->defaultSectionSize(), 33);
        QList<int> hidden;
        for (int column = 0; column < 6; ++column) {
            if (list->isColumnHidden(column))
                hidden << column;
        }
        EXPECT_EQ(hidden, (QList<int>{1, 3, 4}));
    }
    EXPECT_EQ(first.itemModel()->headerData(5, Qt::Horizontal).toString(), QStringLiteral("TIME"));
}

TEST(EventListFormats, DateAndTimePreferencesMakeTheFormat)
{
    // The lists join the date with slashes, unlike the surface's format with dashes, so the two
    // cannot share one format string. Time 0 puts AP before the time.
    const struct {
        int date;
        int time;
        const char *format;
    } cases[] = {
        {0, 1, "yyyy/MM/dd hh:mm:ss"}, {1, 0, "dd/MM/yyyy AP hh:mm:ss"},
        {2, 1, "MM/dd/yyyy hh:mm:ss"}, {2, 0, "MM/dd/yyyy AP hh:mm:ss"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(VkEventListView::formatFor(c.date, c.time), QString::fromLatin1(c.format));
}

TEST_F(EventList, ALoginChangeEmptiesSharedAndFrozenListsAlike)
{
    const TySpDeviceInfo lobby = addDevice(QStringLiteral("Lobby"), 2);
    VkEventListView shared(nullptr, container.get(), true, 0, lists());
    VkEventListView frozen(nullptr, container.get(), false, 0, lists());
    fill(shared.eventModel(), lobby, 5);
    // The frozen list gets its own copy of the rows, so clearing the shared model alone would
    // leave the previous user's events on show here.
    frozen.copyRowsFrom(shared.itemModel());
    ASSERT_EQ(frozen.itemModel()->rowCount(), 5);
    EXPECT_EQ(cell(frozen.itemModel(), 4, 0), QStringLiteral("Lobby"));
    // Left waiting on purpose: an event still queued at the login change would otherwise turn up
    // in the emptied list a moment later.
    shared.eventModel()->slotNewDeviceEvent(event(lobby, 2));

    emit hub->ChangeLogginStatus(false);
    EXPECT_EQ(shared.itemModel()->rowCount(), 0);
    EXPECT_EQ(frozen.itemModel()->rowCount(), 0);
    EXPECT_EQ(shared.eventModel()->pendingCount(), 0);

    // Listed again afterwards.
    shared.eventModel()->slotAddItems({event(lobby, 2)});
    // The clear must leave the model working, with later events listed as before.
    EXPECT_EQ(shared.itemModel()->rowCount(), 1);
}

TEST_F(EventList, TheContainerOwnsTheSharedModelNotTheFirstList)
{
    auto first = std::make_unique<VkEventListView>(nullptr, container.get(), true, 1, lists());
    // Watches the model without owning it, so each reset below shows at once who destroyed it.
    QPointer<VkEventTableItemModel> model = first->eventModel();
    ASSERT_TRUE(model);
    EXPECT_EQ(container->m_eventListModel, model.data());
    first.reset();
    ASSERT_TRUE(model);
    VkEventListView second(nullptr, container.get(), true, 1, lists());
    EXPECT_EQ(second.eventModel(), model.data());
    // Takes the model away while a list still uses it. The list has to notice and answer with null
    // instead of a dangling pointer.
    container.reset();
    EXPECT_FALSE(model);
    EXPECT_EQ(second.eventModel(), nullptr);
}

TEST_F(EventList, TheMenuOffersLiveAndPlaybackAndClosingFullScreenOnlyInFullScreen)
{
    VkEventListView list(nullptr, container.get(), false, 0, lists());
    auto entries = [&] {
        QStringList texts;
        for (QAction *action : list.contextMenu()->actions())
            texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
        // The menu is shown without blocking, so it is closed here before the next one is opened.
        list.contextMenu()->hide();
        return texts;
    };
    list.showContextMenu(QPoint(10, 10), QModelIndex());
    EXPECT_EQ(entries(), (QStringList{"Live", "-", "Playback"}));
    list.m_bFullScreen = true;
    list.showContextMenu(QPoint(10, 10), QModelIndex());
    EXPECT_EQ(entries(), (QStringList{"Live", "-", "Playback", "-", "Close Fullscreen"}));
}

TEST_F(EventList, PlaybackOfARowOpensAQuickViewAtItsEventTime)
{
    const TySpDeviceInfo lobby = addDevice(QStringLiteral("Lobby"), 2);
    const TySpDeviceInfo audio = addDevice(QStringLiteral("Speaker"), 9);
    auto list = std::make_unique<VkEventListView>(nullptr, container.get(), false, 0, lists());
    const QDateTime at(QDate(2026, 12, 17), QTime(10, 11, 12));
    list->eventModel()->addEventRow(audio, 9, at.addSecs(60), {}, -1);
    // Added last and therefore in row 0, with the audio event in row 1. The two times differ by a
    // minute, so a view opened for the wrong row would show it.
    list->eventModel()->addEventRow(lobby, 2, at, {}, -1);
    auto quickViews = [] {
        QList<QuickViewDlg *> found;
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (auto *view = qobject_cast<QuickViewDlg *>(w))
                found << view;
        }
        return found;
    };
    list->selectRow(1);
    // Row 1 belongs to the device of type 9, for which playback opens no window.
    list->slotActPlayBackConnect();
    EXPECT_TRUE(quickViews().isEmpty());

    list->selectRow(0);
    list->slotActPlayBackConnect();
    QList<QuickViewDlg *> views = quickViews();
    ASSERT_EQ(views.size(), 1);
    QPointer<QuickViewDlg> view = views.first();
    EXPECT_FALSE(view->isLive());
    EXPECT_EQ(view->startTime(), at);
    EXPECT_EQ(view->getDeviceInfo(), lobby);
    // It closes with the list that opened it.
    list.reset();
    // The window may be deleted from the event loop and not right away, so the test waits for the
    // pointer to clear.
    QTRY_VERIFY_WITH_TIMEOUT(view.isNull(), 5000);
}

} // namespace
