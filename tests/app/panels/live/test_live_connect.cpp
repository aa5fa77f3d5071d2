// Devices into live views and out of them, over the real session core and
// the recording test plug-in: where a request places devices, one stream per
// device whatever the number of views, what releasing and hiding tell the
// plug-in, drops from the kit's trees (and drops that must connect nothing),
// and the stream choice over two main panels.
#include "livefixture.h"

#include <dizezaruda/dizezarudawindow.h>
#include <widgets/dragitems.h>
#include <widgets/vktreeitemmodel.h>

#include <QDropEvent>
#include <QMimeData>
#include <QStandardItem>

using namespace livetest;
using ORVALITEV2::LivePanel;

namespace {

// The cases send connect, disconnect, drop, hide and show requests to a live panel and check three
// things together: which device key each view holds, how many views the session counts for a
// device, and which calls reached the plug-in. Bindings and streams are separate state: hiding a
// panel drops the streams and the counts but keeps the keys. LiveDrop adds a tree model whose rows
// are turned into mime data, and LiveStreamChoice adds a second main panel, because the stream
// suited to a device depends on the views in both. Most counts of calls rely on reset() having
// been called after the setup.
constexpr int kLayout2x2 = 10001;

// Both ends are inclusive and a free view yields an empty string, so an expected list can state
// gaps and a free view after the last device.
QStringList boundKeys(const LivePanel *panel, int from, int to)
{
    QStringList keys;
    for (int v = from; v <= to; ++v)
        keys << panel->getViewDeviceKey(v);
    return keys;
}

// Counts over all views of the panel, not just the page on show, so a device that landed on
// another page is noticed too.
int viewsBound(const LivePanel *panel)
{
    int n = 0;
    for (int v = 0; v < LivePanel::kViewCount; ++v)
        n += panel->getViewDeviceKey(v).isEmpty() ? 0 : 1;
    return n;
}

} // namespace

// Gives each case a live panel that is the current tab of its main panel. That matters because a
// panel in a tab that is not current refuses slotNeedConnectDevices, and the requests in the cases
// below would then bind nothing.
class LiveConnect : public LiveTest
{
protected:
    void SetUp() override
    {
        LiveTest::SetUp();
        panel = addLivePanel(&main);
        ASSERT_TRUE(panel);
        ASSERT_TRUE(panel->GetDisplay()->IsCreated());
        ASSERT_EQ(main->tabWidget()->currentDispPanel(), panel);
    }
    void fill(int from, int to, const TySpDeviceInfo &device)
    {
        for (int v = from; v <= to; ++v) {
            // connectChannel takes the view by reference and may move it on, so it gets a copy and
            // the loop keeps its own counter. A failing ASSERT here leaves fill, not the calling
            // test.
            int at = v;
            ASSERT_TRUE(panel->connectChannel(at, device, true));
        }
    }
    ORVALITEV2::MainPanel *main = nullptr;
    LivePanel *panel = nullptr;
};

TEST_F(LiveConnect, aRequestWithoutViewFillsTheFirstFreeViewFromThePageStart)
{
    const TySpDeviceInfo filler = addCamera(QStringLiteral("filler"));
    const TySpDeviceInfo camera = addCamera(QStringLiteral("camera"));
    const TySpDeviceInfo recorder = addRecorder(3);
    struct Case {
        const char *name;
        int boundFrom, boundTo;  // views bound beforehand (filler)
        int page;                // navigator page, 0-based, 16 views a page
        TySpDeviceInfo device;
        int expectedView;        // -1: nothing connected
        int expectedPage;
    } cases[] = {
        {"free view on the page", 0, 1, 0, camera, 2, 0},
        {"only views before the page are free", 16, 63, 1, camera, -1, 1},
        {"the next free view is on a later page", 0, 15, 0, camera, 16, 1},
        {"a recorder pours its channels", 0, 0, 0, recorder, 1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one panel, so the bindings of the previous case have to go before the
        // filler is placed.
        panel->disconnectAllViews();
        fill(c.boundFrom, c.boundTo, filler);
        // The surface counts pages from 1 and the navigator from 0, so both are set. Page 1 in the
        // table becomes SetCurPage(2) and stands for views 16 to 31.
        panel->GetDisplay()->SetCurPage(c.page + 1);
        panel->setCurrentPage(c.page);
        const int before = viewsBound(panel);

        // View -1 asks the panel to choose the place itself.
        panel->slotNeedConnectDevices({}, {c.device}, -1);

        EXPECT_EQ(panel->getCurrentPage(), c.expectedPage);
        // With views 0 to 15 bound, the first free view is 16, and 16 / 16 gives page 1, so the
        // panel has to turn the page. If nothing is placed, the page stays as it was.
        if (c.expectedView < 0) {
            // Views 0 to 15 are free in this case, but the search starts at view 16 and does not
            // wrap round, so the 48 bound views remain 48.
            EXPECT_EQ(viewsBound(panel), before);
            continue;
        }
        // The selection goes to the first view filled. The recorder's three channels take views 1,
        // 2 and 3, and view 1 is selected.
        EXPECT_EQ(panel->GetDisplay()->GetSelect(), c.expectedView);
        EXPECT_EQ(panel->GetDisplay()->GetCurPage(), c.expectedPage + 1);
        if (DEVICE_INFO::IsRecorderType(c.device->GetDeviceType())) {
            QStringList channels;
            for (const TySpDeviceInfo &ch : c.device->GetChildren())
                channels << ch->GetUuid();
            EXPECT_EQ(boundKeys(panel, c.expectedView, c.expectedView + 2), channels);
        } else {
            EXPECT_EQ(panel->getViewDeviceKey(c.expectedView), c.device->GetUuid());
        }
    }
}

TEST_F(LiveConnect, aDeviceInTwoViewsHasOneStreamThatTheLastReleaseCloses)
{
    const TySpDeviceInfo camera = addCamera();
    CPDIManage *session = LivePanel::sessionOf(camera);
    ASSERT_TRUE(session);
    fill(0, 1, camera);
    // The second view raises the session's view count to 2 and shares the stream already open.
    EXPECT_EQ(Calls("PDILIVE_OpenStream").size(), 1);
    EXPECT_EQ(session->GetViewCount(camera->GetUuid()), 2);
    EXPECT_EQ(panel->viewsOfDevice(camera), (QList<int>{0, 1}));
    EXPECT_TRUE(panel->GetDisplay()->IsEnableControl(0));
    EXPECT_EQ(panel->GetDisplay()->GetCaption(1), QStringLiteral("Camera"));

    reset();
    panel->disconnectView(0);
    // The stream stays for view 1; the device is told again what is shown.
    EXPECT_TRUE(Calls("PDILIVE_CloseStream").isEmpty());
    ASSERT_EQ(Calls("PDILIVE_SetChannel").size(), 1);
    // Just the first two values are compared, so this case does not depend on the stream or layout
    // details that follow them.
    EXPECT_EQ(values("PDILIVE_SetChannel").first().mid(0, 2), (QList<qint64>{0, 1}));
    EXPECT_EQ(session->GetViewCount(camera->GetUuid()), 1);
    EXPECT_TRUE(panel->getViewDeviceKey(0).isEmpty());
    EXPECT_FALSE(panel->GetDisplay()->IsEnableControl(0));
    EXPECT_TRUE(panel->GetDisplay()->IsEnableControl(1));

    panel->disconnectView(1);
    // This release takes the view count from 1 to 0, and that is what closes the stream.
    EXPECT_EQ(Calls("PDILIVE_CloseStream").size(), 1);
    EXPECT_EQ(session->GetViewCount(camera->GetUuid()), 0);
    EXPECT_EQ(viewsBound(panel), 0);
}

TEST_F(LiveConnect, hidingReleasesTheStreamsAndKeepsTheBindingsShowingReopensThem)
{
    const TySpDeviceInfo camera = addCamera();
    const TySpDeviceInfo other = addCamera(QStringLiteral("other"));
    CPDIManage *session = LivePanel::sessionOf(camera);
    fill(0, 1, camera);
    fill(2, 2, other);
    reset();

    panel->hideActions();
    // Three views are bound but to two devices, so two streams close.
    EXPECT_EQ(Calls("PDILIVE_CloseStream").size(), 2);  // one per device
    EXPECT_EQ(session->GetViewCount(camera->GetUuid()), 0);
    // The keys must survive hiding, since showActions gets no device list and has nothing else to
    // tell it what to reopen.
    EXPECT_EQ(boundKeys(panel, 0, 2), (QStringList{camera->GetUuid(), camera->GetUuid(), other->GetUuid()}));

    reset();
    panel->showActions();
    EXPECT_EQ(Calls("PDILIVE_OpenStream").size(), 2);
    // Both views of the camera are counted again although its stream was opened once.
    EXPECT_EQ(session->GetViewCount(camera->GetUuid()), 2);
    EXPECT_EQ(LivePanel::sessionOf(other)->GetViewCount(other->GetUuid()), 1);
}

TEST_F(LiveConnect, aFailedOpenFreesTheViewSoTheOldStreamStaysForItsOtherViews)
{
    const TySpDeviceInfo camera = addCamera();
    const TySpDeviceInfo broken = addCamera(QStringLiteral("broken"));
    CPDIManage *session = LivePanel::sessionOf(camera);
    fill(0, 1, camera);
    reset();
    // Set after the camera's own stream is open, so the failure hits just the device named
    // "broken".
    setReturn("PDILIVE_OpenStream", 0);

    int view = 1;
    // The return value is true even though the stream did not open. The failure shows in the view
    // number, which stays at 1, and in the view being left unbound.
    EXPECT_TRUE(panel->connectChannel(view, broken, true));
    EXPECT_EQ(view, 1);  // not advanced
    EXPECT_TRUE(panel->getViewDeviceKey(1).isEmpty());
    EXPECT_FALSE(panel->GetDisplay()->IsEnableControl(1));
    // View 1 showed the camera before. Replacing it took the count from 2 to 1, and the failed
    // open does not bring the camera back there.
    EXPECT_EQ(session->GetViewCount(camera->GetUuid()), 1);

    // Releasing the freed view leaves view 0's stream alone.
    panel->disconnectView(1);
    // Had the freed view kept the camera's key, this release would have counted the camera down to
    // 0 and closed the stream view 0 still shows.
    EXPECT_TRUE(Calls("PDILIVE_CloseStream").isEmpty());
    EXPECT_EQ(session->GetViewCount(camera->GetUuid()), 1);
}

TEST_F(LiveConnect, anInactiveTabRefusesConnectRequestsAndOnlyLogsDisconnects)
{
    const TySpDeviceInfo camera = addCamera();
    fill(0, 0, camera);
    auto *second = qobject_cast<LivePanel *>(main->tabWidget()->addDispPanel(TabWidget::KindLiveRequest));
    ASSERT_TRUE(second);
    // Adding a tab makes it the current one, which turns the first panel into the inactive tab
    // this case needs.
    ASSERT_EQ(main->tabWidget()->currentDispPanel(), second);
    reset();

    panel->slotNeedConnectDevices({}, {camera}, -1);
    panel->slotNeedDisconnectDevices({}, {camera}, -1);
    EXPECT_TRUE(Log().contains(QStringLiteral("slotNeedConnectDevices refuse!!")));
    // The one binding is view 0 from the setup: the connect added none and the disconnect removed
    // none.
    EXPECT_EQ(viewsBound(panel), 1);
    EXPECT_TRUE(Calls("PDILIVE_OpenStream").isEmpty());
    EXPECT_TRUE(Calls("PDILIVE_CloseStream").isEmpty());
}

TEST_F(LiveConnect, aGroupDisconnectReleasesItsOwnDevicesOnlyAndAConnectBringsItsSubGroups)
{
    const TySpDeviceInfo own = addCamera(QStringLiteral("own"));
    const TySpDeviceInfo nested = addCamera(QStringLiteral("nested"));
    TySpDeviceGroupInfo child(new DEVICE_GROUP_INFO);
    child->devices << nested;
    TySpDeviceGroupInfo group(new DEVICE_GROUP_INFO);
    group->devices << own;
    group->child_groups << child;

    panel->slotNeedConnectDevices({group}, {}, 0);
    EXPECT_EQ(boundKeys(panel, 0, 1), (QStringList{own->GetUuid(), nested->GetUuid()}));
    // The two directions differ on purpose in this check: connecting walks into child groups,
    // while disconnecting stops at the group's own list, so view 1 keeps the nested camera.
    panel->slotNeedDisconnectDevices({group}, {}, 0);
    EXPECT_EQ(boundKeys(panel, 0, 1), (QStringList{QString(), nested->GetUuid()}));
}

TEST_F(LiveConnect, aGroupConnectBringsOnlyTheMembersTheUserIsAllowed)
{
    const TySpDeviceInfo shown = addCamera(QStringLiteral("shown"));
    const TySpDeviceInfo hidden = addCamera(QStringLiteral("hidden"));
    const TySpDeviceInfo nested = addCamera(QStringLiteral("nested"));
    const TySpDeviceInfo nestedHidden = addCamera(QStringLiteral("nested hidden"));
    const TySpDeviceInfo recorder = addRecorder(2);
    // Of this recorder the user is allowed one channel, not the recorder.
    const TySpDeviceInfo other = addRecorder(2);
    const TySpDeviceInfo otherChannel = other->GetChildren().at(1);
    TySpDeviceGroupInfo child(new DEVICE_GROUP_INFO);
    child->devices << nestedHidden << nested;
    TySpDeviceGroupInfo group(new DEVICE_GROUP_INFO);
    group->devices << shown << hidden << recorder << other;
    group->child_groups << child;

    TySpUserInfo user(new USER_STRUCT);
    user->id = QStringLiteral("restricted");
    // The recorder is allowed by its own uuid and its channels are not listed. The expected views
    // show that this is enough for both of them.
    for (const TySpDeviceInfo &allowed : {shown, nested, recorder, otherChannel})
        user->allowed_devices.insert(allowed->GetUuid(), allowed);
    ASSERT_TRUE(hub->addUser(user, false));
    // The fixture logs in a user with all_access, for whom nothing would be filtered. The check
    // after this confirms that the new login really is restricted.
    ASSERT_TRUE(hub->setLoginUser(user->id, false));
    ASSERT_FALSE(hub->isDeviceAllowed(user->id, hidden->GetUuid()));

    panel->slotNeedConnectDevices({group}, {}, 0);
    // The group's own devices come first and the child group follows. That gives shown in view 0,
    // the recorder's channels in 1 and 2, the single allowed channel in 3 and nested in 4, with no
    // gaps left for the skipped members.
    EXPECT_EQ(boundKeys(panel, 0, 5),
              (QStringList{shown->GetUuid(), recorder->GetChildren().at(0)->GetUuid(),
                           recorder->GetChildren().at(1)->GetUuid(), otherChannel->GetUuid(), nested->GetUuid(),
                           QString()}));
    EXPECT_EQ(viewsBound(panel), 5);
    EXPECT_EQ(Calls("PDILIVE_OpenStream").size(), 5);  // nothing was opened for the hidden ones
}

// ---- drops ------------------------------------------------------------

class LiveDrop : public LiveConnect
{
protected:
    // A tree row: its kind, its object's plain pointer and its key.
    QStandardItem *addItem(int kind, const QVariant &record, const QString &key)
    {
        auto *item = new QStandardItem(QStringLiteral("item"));
        // Qt::UserRole is 256, so the roles 257, 258 and 260 lie in the range Qt leaves to
        // applications. The kinds used here are 0 for a group, 1 for a device and 2 for a
        // recorder's channel.
        item->setData(kind, 257);
        item->setData(record, 258);
        item->setData(key, 260);
        // The model owns the item from here on, so callers hold a plain pointer that is valid
        // until the row is removed.
        model.appendRow(item);
        return item;
    }
    QStandardItem *addDevice(const TySpDeviceInfo &device, int kind = 1)
    {
        // The row stores a raw pointer and does not keep the record alive. The case with the
        // deleted record depends on that.
        return addItem(kind, QVariant::fromValue(device.data()), device->GetUuid());
    }
    // Drops the items in that order onto view, as the surface hands a
    // drop over; source is the object the drag came from.
    void drop(const QMimeData &data, int view, QObject *source)
    {
        // QDropEvent does not own the mime data, so the caller keeps it alive through the drop.
        // The point is arbitrary because the target view is passed separately.
        const QDropEvent event(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        panel->slotDropEvent(QDizezarUdaDrop::of(event), source, view);
    }
    std::unique_ptr<QMimeData> mimeOf(const QList<QStandardItem *> &items)
    {
        QModelIndexList indexes;
        // The order of the list is the order of the drop, which decides the views the devices get.
        for (QStandardItem *item : items)
            indexes << item->index();
        // mimeData returns an object the caller must delete, hence the unique_ptr.
        return std::unique_ptr<QMimeData>(model.mimeData(indexes));
    }
    UI::QVkTreeItemModel model;
    // Any non-null source marks the drag as coming from inside the program. A null source stands
    // for another program.
    QObject dragSource;
};

TEST_F(LiveDrop, treeDropsConnectEachDeviceOnceFromTheDropView)
{
    const TySpDeviceInfo recorder = addRecorder(2);
    const TySpDeviceInfo member = addCamera(QStringLiteral("member"));
    const TySpDeviceInfo shown = addCamera(QStringLiteral("shown"));
    const TySpDeviceInfo next = addCamera(QStringLiteral("next"));
    TySpDeviceGroupInfo group(new DEVICE_GROUP_INFO);
    group->device_group_name = QStringLiteral("group");
    group->devices << member;
    ASSERT_TRUE(hub->addDeviceGroup(group, false));
    // The group is read back from the hub, and the key of that record links the member and the
    // dragged row. Taking first() relies on this being the only group.
    group = hub->getDeviceGroupList(true).first();
    member->AddGroup(group->group_key, group);
    const QString ch0 = recorder->GetChildren().at(0)->GetUuid();
    const QString ch1 = recorder->GetChildren().at(1)->GetUuid();

    struct Case {
        const char *name;
        std::function<QList<QStandardItem *>()> items;
        int view;
        QStringList expected;  // views view.. after the drop
    } cases[] = {
        {"a recorder with one of its channels",
         [&] { return QList<QStandardItem *>{addDevice(recorder), addDevice(recorder->GetChildren().at(1), 2)}; },
         4, {ch0, ch1, QString()}},
        {"a group with one of its devices",
         [&] { return QList<QStandardItem *>{addItem(0, QVariant::fromValue(LPDEVICE_GROUP_INFO(group.data())), group->group_key), addDevice(member)}; },
         8, {member->GetUuid(), QString()}},
        {"onto the view that already shows the first device",
         [&] { return QList<QStandardItem *>{addDevice(shown), addDevice(next)}; },
         12, {shown->GetUuid(), next->GetUuid(), QString()}},
    };
    // View 12 already shows the first device of the last case. The drop must leave it there and
    // still put the next one into view 13.
    fill(12, 12, shown);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<QMimeData> data = mimeOf(c.items());
        ASSERT_TRUE(data);
        drop(*data, c.view, &dragSource);
        // The expected list ends with an empty key, so a device placed twice would show. For the
        // recorder, views 4 to 6 are read: its second channel is dragged both by itself and
        // through the recorder, and view 6 must stay free.
        EXPECT_EQ(boundKeys(panel, c.view, c.view + c.expected.size() - 1), c.expected);
    }
    // The five are two channels, member, shown and next. The log was not cleared, so the open made
    // by fill for shown is included and the drop onto view 12 must not add another.
    EXPECT_EQ(Calls("PDILIVE_OpenStream").size(), 5);  // once per device shown
}

TEST_F(LiveDrop, dropsFromElsewhereOfTheWrongLengthOrOfVanishedItemsConnectNothing)
{
    const TySpDeviceInfo camera = addCamera();
    struct Case {
        const char *name;
        std::function<std::unique_ptr<QMimeData>()> data;
        bool withSource;
    } cases[] = {
        {"another program's drag", [&] { return mimeOf({addDevice(camera)}); }, false},
        {"one byte short",
         [&] {
             auto data = mimeOf({addDevice(camera)});
             // The data is otherwise well formed, so a check of the length has to reject it.
             data->setData(UI::kTreeItemDragFormat, data->data(UI::kTreeItemDragFormat).chopped(1));
             return data;
         },
         true},
        {"a count larger than the addresses",
         [&] {
             auto data = mimeOf({addDevice(camera)});
             QByteArray bytes = data->data(UI::kTreeItemDragFormat);
             // The payload still carries a single item. Reading as many as the changed count
             // claims would run past the end.
             bytes[3] = char(2);
             data->setData(UI::kTreeItemDragFormat, bytes);
             return data;
         },
         true},
        {"an item removed after the drag began",
         [&] {
             QStandardItem *item = addDevice(camera);
             auto data = mimeOf({item});
             // removeRow deletes the item, while the mime data made before still refers to it. The
             // drop has to look the item up in the model before using it.
             model.removeRow(item->row());
             return data;
         },
         true},
        {"a device record deleted from the hub",
         [&] {
             // The last owner of this record goes when the lambda returns, so the row's raw
             // pointer dangles by the time of the drop. The record was also never registered, so a
             // lookup of its uuid in the hub finds nothing.
             TySpDeviceInfo gone(new DEVICE_INFO);
             gone->SetDeviceType(2);
             return mimeOf({addDevice(gone)});
         },
         true},
        {"a group item naming no group of the hub",
         [&] {
             // Static, so the pointer in the row remains valid after the lambda returns. What this
             // case tests is the unknown key, not a dangling pointer.
             static DEVICE_GROUP_INFO stray;
             stray.group_key = QStringLiteral("{no such group}");
             return mimeOf({addItem(0, QVariant::fromValue(LPDEVICE_GROUP_INFO(&stray)), stray.group_key)});
         },
         true},
        {"an unknown format", [&] {
             auto data = std::make_unique<QMimeData>();
             data->setData("application/x-other", QByteArray(12, '\0'));
             return data;
         }, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<QMimeData> data = c.data();
        // The first case carries a correct payload, so the missing source is the sole reason to
        // refuse it.
        drop(*data, 0, c.withSource ? &dragSource : nullptr);
        // Nothing may be bound by any case, so the loop needs no disconnect between them.
        EXPECT_EQ(viewsBound(panel), 0);
    }
    EXPECT_TRUE(Calls("PDILIVE_OpenStream").isEmpty());
}

// ---- stream choice ------------------------------------------------------

class LiveStreamChoice : public LiveConnect
{
protected:
    void SetUp() override
    {
        LiveConnect::SetUp();
        // The second panel sits in a main panel of its own, so both are current tabs and can show
        // the same device at the same time.
        other = addLivePanel();
        ASSERT_TRUE(other);
    }
    LivePanel *other = nullptr;
};

TEST_F(LiveStreamChoice, theSecondStreamSuitsEveryViewShowingTheDevice)
{
    const TySpDeviceInfo camera = addCamera();
    // One large visible cell in either panel is enough to rule out the second stream. In the first
    // case the 16-view panel would accept it, but view 0 of the 4-view panel does not, so the
    // answer is false. In the last case view 4 belongs to the second page of a 4-view layout while
    // page 1 is on show, so it does not count as large.
    struct Case {
        const char *name;
        int layout, view, page;       // this panel
        int otherLayout, otherView;   // the other main panel's live panel; view -1: not shown there
        bool second;
    } cases[] = {
        {"4 views here, 16 there", kLayout2x2, 0, 1, CDizezarUda::kLayout4x4, 0, false},
        {"16 views here and there", CDizezarUda::kLayout4x4, 0, 1, CDizezarUda::kLayout4x4, 3, true},
        {"large cell of 10008", 10008, 0, 1, CDizezarUda::kLayout4x4, -1, false},
        {"small cell of 10008", 10008, 1, 1, CDizezarUda::kLayout4x4, -1, true},
        {"shown only on another page", kLayout2x2, 4, 1, CDizezarUda::kLayout4x4, -1, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        panel->disconnectAllViews();
        other->disconnectAllViews();
        panel->setViewLayout(c.layout);
        other->setViewLayout(c.otherLayout);
        panel->GetDisplay()->SetCurPage(c.page);
        fill(c.view, c.view, camera);
        if (c.otherView >= 0) {
            int at = c.otherView;
            other->connectChannel(at, camera, true);
        }
        // Both panels are asked because they must agree, even when one of them does not show the
        // device.
        EXPECT_EQ(panel->useSecondStream(camera, -1), c.second);
        EXPECT_EQ(other->useSecondStream(camera, -1), c.second);
    }
}

TEST_F(LiveStreamChoice, largeCellsOfTheBuiltInCustomLayouts)
{
    // View numbers run on over the pages, so a layout's pattern repeats: 10008 has a large cell
    // every 6 views, and 10016 repeats 0, 1, 4 every 7 views, giving 7, 8, 11 and then 14, 15, 18.
    // An empty list means no large cell at all.
    struct Case {
        int code;
        QList<int> large;  // within the first 22 views
    } cases[] = {
        {10008, {0, 6, 12, 18}}, {10009, {0, 8, 16}}, {10010, {0, 10, 20}},   {10011, {6}},
        {10012, {0, 17}},        {10013, {21}},       {10014, {0, 13}},       {10015, {0, 1, 10, 11, 20, 21}},
        {10016, {0, 1, 4, 7, 8, 11, 14, 15, 18, 21}}, {10003, {}},           {10007, {}},
    };
    for (const Case &c : cases) {
        QList<int> large;
        for (int v = 0; v < 22; ++v) {
            if (!LivePanel::isSmallView(c.code, v))
                large << v;
        }
        EXPECT_EQ(large, c.large) << c.code;
    }
}

TEST_F(LiveStreamChoice, thePreferenceChoosesTheStreamTypeOfEveryBoundDevice)
{
    // Preferences 0, 1 and 2 map to the types 2, 0 and 1, so the number is not passed through. The
    // value 7 has no row of its own meaning and gives the same type as 0.
    const struct {
        int preference;
        qint64 type;
    } rows[] = {{0, 2}, {1, 0}, {2, 1}, {7, 2}};
    const TySpDeviceInfo a = addCamera(QStringLiteral("a"));
    const TySpDeviceInfo b = addCamera(QStringLiteral("b"));
    fill(0, 0, a);
    fill(1, 2, b);
    for (const auto &row : rows) {
        // Set before applyStreamPreference, which takes no argument. The log is cleared for each
        // row so that the three calls belong to this preference alone.
        hub->m_preference.live_stream = row.preference;
        reset();
        panel->applyStreamPreference();
        // Told view by view: a device in two views is told twice.
        EXPECT_EQ(values("PDILIVE_SetStreamType"),
                  (QList<QList<qint64>>{{row.type}, {row.type}, {row.type}}))
            << row.preference;
    }
}

TEST_F(LiveStreamChoice, theLayoutOfANewViewAndOfAReleaseGoesToTheSession)
{
    const TySpDeviceInfo camera = addCamera();
    panel->setViewLayout(CDizezarUda::kLayout4x4);
    other->setViewLayout(kLayout2x2);
    reset();
    // The other panel already has the 4-view layout but does not show the camera yet, so it has no
    // say in this choice.
    fill(0, 0, camera);
    // 16 views a page and nothing larger: the second stream.
    EXPECT_EQ(values("PDILIVE_SetViewLayout"), (QList<QList<qint64>>{{1}}));
    EXPECT_EQ(values("PDILIVE_SetChannel").last(), (QList<qint64>{0, 1, 1, 1}));

    int at = 0;
    // From here a large cell shows the camera as well. View 1 is then filled too, so two small
    // views remain once that cell is released.
    other->connectChannel(at, camera, true);
    fill(1, 1, camera);
    reset();
    // Releasing the 4-view cell lets the stream drop to the second stream.
    other->disconnectView(0);
    // The values equal those sent when the camera had just its first small view, and they go out
    // once although two views still show it.
    EXPECT_EQ(values("PDILIVE_SetChannel"), (QList<QList<qint64>>{{0, 1, 1, 1}}));
}
