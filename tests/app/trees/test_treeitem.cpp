// The side-panel tree item against the real hub and the device event
// manager's status records: one decision table of what slotUpdate makes of
// a row (enabled, icon, a recorder's channel rows, a channel's recorder),
// rows whose device the hub dropped, and the moves that keep rows tree items.
#include "treefixture.h"

#include <trees/vkdevicetreeview.h>
#include <trees/vkstandarditem.h>
#include <trees/vktreeitemmodels.h>
#include <widgets/vktreeitemmodel.h>

#include <QMimeData>

namespace {

using namespace UI;
using treetest::TreeHub;

// Checks how a tree row turns its device's status into an enabled flag and an icon. SetUp stores a
// camera, a PTZ device and a recorder with two channels in the hub, then builds the tree from
// them. The tests change a record, call slotUpdate or emit the record's signal, and read the row
// back through rowOf and iconOf. Giving rows a known look with mark before an update tells an
// untouched row from a changed one. The remaining tests cover rows without a live device, drops
// inside the model and the models' drag actions.
class TreeItem : public TreeHub
{
protected:
    void SetUp() override
    {
        TreeHub::SetUp();
        login(0);
        camera = addDevice(QStringLiteral("Gate"), 2);
        ptz = addDevice(QStringLiteral("Dome"), 2, true);
        // The recorder has two channels of type 8, and the one numbered 1 is PTZ. The channel icon
        // pairs in the decision table follow that order, plain first and PTZ second, as in {6,
        // 53}.
        recorder = addRecorder(QStringLiteral("NVR"), 2, 6, 8, 1);
        tree = std::make_unique<VkDeviceTreeView>(nullptr, nullptr, false, hub(), hub(), hub());
        tree->rebuildTree();
        ASSERT_EQ(tree->itemModel()->rowCount(), 3);
    }
    // Searches the top rows and one level below, where a recorder's channels sit, by the key role.
    // Gives null when no row has the key or the row found is not a tree item.
    QVkStandardItem *rowOf(const TySpDeviceInfo &device) const
    {
        QStandardItem *root = tree->itemModel()->invisibleRootItem();
        for (int r = 0; r < root->rowCount(); ++r) {
            QStandardItem *top = root->child(r);
            if (top->data(TreeRole::Key).toString() == device->GetUuid())
                return dynamic_cast<QVkStandardItem *>(top);
            for (int c = 0; c < top->rowCount(); ++c) {
                if (top->child(c)->data(TreeRole::Key).toString() == device->GetUuid())
                    return dynamic_cast<QVkStandardItem *>(top->child(c));
            }
        }
        return nullptr;
    }
    // Enabled with the folder icon: what no update would choose, so a row
    // left alone shows.
    void mark(QStandardItem *item) const
    {
        item->setEnabled(true);
        item->setIcon(*skin->get_icon_image(14)->icon);
    }

    TySpDeviceInfo camera, ptz, recorder;
    std::unique_ptr<VkDeviceTreeView> tree;
};

// None means that the event manager has no record for the device; NotConnected means that it has
// one saying offline. The two lead to different rows: a camera in state 1 is enabled with None but
// disabled with NotConnected.
enum class Status { None, Connected, NotConnected, Recording };
enum Target { kCamera, kPtz, kRecorder, kChannel, kPtzChannel };
constexpr int kLeft = -1;   // icon left as it was (14)
// The icon that mark sets. As an expected value it says that the update left the icon alone.
constexpr int kMarked = 14;

struct UpdateCase {
    const char *name;
    Target target;
    Status status;
    int state;                   // connection state of the record
    bool enabled;
    int icon;
    // An empty list skips the checks of the channel rows, childrenEnabled included.
    QList<int> children = {};    // a recorder's channel icons, when checked
    bool childrenEnabled = true;
    Status parentStatus = Status::None;  // a channel's recorder
    // Checked only when the target is a channel; the default expects the recorder's icon to be
    // untouched.
    int parentIcon = kMarked;
    bool channelRecording = false;       // a recorder's first channel records
};

TEST_F(TreeItem, slotUpdateFollowsStatusRecordThenConnectionState)
{
    // A status record outranks the connection state even when it decides nothing. In the last case
    // the channel's record says offline and the recorder has no record, so the row keeps icon 14;
    // state 1 without a record would have led to icon 6, as it does for the camera. When the
    // recorder has an online record, the same offline channel is enabled with icon 6.
    const UpdateCase cases[] = {
        // No status record: the connection state decides.
        {"camera, state 0", kCamera, Status::None, 0, false, 6},
        {"camera, state 1", kCamera, Status::None, 1, true, 6},
        {"camera, state 2", kCamera, Status::None, 2, false, 12},
        {"camera, state 3", kCamera, Status::None, 3, false, 12},
        {"camera, state 4", kCamera, Status::None, 4, true, 47},
        {"camera, state 5", kCamera, Status::None, 5, true, 47},
        {"camera, state 6", kCamera, Status::None, 6, true, kMarked},
        {"camera, state 7", kCamera, Status::None, 7, true, 47},
        {"camera, state 11", kCamera, Status::None, 11, true, kMarked},
        {"PTZ, state 0", kPtz, Status::None, 0, false, 53},
        {"PTZ, state 3", kPtz, Status::None, 3, false, 57},
        {"PTZ, state 4", kPtz, Status::None, 4, true, 55},
        {"recorder, state 0", kRecorder, Status::None, 0, false, 24, {6, 53}, false},
        {"recorder, state 1", kRecorder, Status::None, 1, true, 24, {6, 53}, true},
        {"recorder, state 2", kRecorder, Status::None, 2, false, 30, {12, 57}, false},
        {"recorder, state 5", kRecorder, Status::None, 5, true, 46, {kMarked, kMarked}, true},
        {"recorder, state 11", kRecorder, Status::None, 11, true, kMarked, {kMarked, kMarked}, true},
        {"channel, state 4, lights its recorder", kChannel, Status::None, 4, true, 47, {}, true,
         Status::None, 46},
        {"channel, state 0", kChannel, Status::None, 0, false, 6},
        // A status record holds over the state.
        {"camera connected", kCamera, Status::Connected, 0, true, 6},
        {"PTZ connected", kPtz, Status::Connected, 0, true, 53},
        {"camera recording", kCamera, Status::Recording, 0, true, 47},
        {"PTZ recording", kPtz, Status::Recording, 0, true, 55},
        {"camera not connected", kCamera, Status::NotConnected, 1, false, 6},
        {"recorder connected", kRecorder, Status::Connected, 0, true, 24, {kMarked, kMarked}, true},
        {"recorder connected, a channel records", kRecorder, Status::Connected, 0, true, 46,
         {kMarked, kMarked}, true, Status::None, kMarked, true},
        {"recorder recording", kRecorder, Status::Recording, 0, true, 46},
        {"recorder not connected", kRecorder, Status::NotConnected, 1, false, 24, {6, 53}, false},
        {"channel recording lights its recorder", kChannel, Status::Recording, 0, true, 47, {}, true,
         Status::None, 46},
        {"PTZ channel recording", kPtzChannel, Status::Recording, 0, true, 55, {}, true, Status::None, 46},
        {"channel down, recorder up", kChannel, Status::NotConnected, 0, true, 6, {}, true,
         Status::Connected},
        {"PTZ channel down, recorder up", kPtzChannel, Status::NotConnected, 0, true, 53, {}, true,
         Status::Connected},
        {"channel down, recorder down", kChannel, Status::NotConnected, 1, false, 6, {}, true,
         Status::NotConnected},
        {"channel down, recorder without status", kChannel, Status::NotConnected, 1, true, kMarked},
    };
    const QList<TySpDeviceInfo> channels = recorder->GetChildren();
    for (const UpdateCase &c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one fixture. A record left by the case before would override the
        // connection state tested here.
        QDeviceEventManager::instance()->ClearDeviceStatus();
        TySpDeviceInfo record;
        switch (c.target) {
        case kCamera: record = camera; break;
        case kPtz: record = ptz; break;
        case kRecorder: record = recorder; break;
        case kChannel: record = channels[0]; break;
        case kPtzChannel: record = channels[1]; break;
        }
        record->SetConnectStatus(c.state);
        if (c.status != Status::None)
            addStatus(record, c.status != Status::NotConnected, c.status == Status::Recording);
        if (c.parentStatus != Status::None)
            addStatus(recorder, c.parentStatus == Status::Connected);
        if (c.channelRecording)
            addStatus(channels[0], true, true);
        QVkStandardItem *item = rowOf(record);
        ASSERT_TRUE(item);
        QStandardItem *recorderRow = rowOf(recorder);
        // A channel's update can change its recorder's row, and a recorder's update its channel
        // rows, so all of them are marked. This comes directly before the call, so what is read
        // afterwards is the work of slotUpdate.
        for (QStandardItem *row : {static_cast<QStandardItem *>(recorderRow), recorderRow->child(0),
                                   recorderRow->child(1), static_cast<QStandardItem *>(item)})
            mark(row);

        item->slotUpdate();
        EXPECT_EQ(item->isEnabled(), c.enabled);
        EXPECT_EQ(iconOf(item), c.icon);
        for (int k = 0; k < c.children.size(); ++k) {
            EXPECT_EQ(iconOf(item->child(k)), c.children[k]) << "channel row " << k;
            EXPECT_EQ(item->child(k)->isEnabled(), c.childrenEnabled) << "channel row " << k;
        }
        if (c.target == kChannel || c.target == kPtzChannel)
            EXPECT_EQ(iconOf(recorderRow), c.parentIcon) << "the recorder row";
        // The device records outlive the case, so the state is put back to keep it from reaching a
        // later case with another target.
        record->SetConnectStatus(0);
    }
}

TEST_F(TreeItem, theRowFollowsTheRecordsQueuedUpdateAndItsName)
{
    QVkStandardItem *item = rowOf(camera);
    EXPECT_FALSE(item->isEnabled()) << "a new row waits for its first update";
    EXPECT_EQ(iconOf(item), 6);
    camera->SetConnectStatus(4);
    camera->SetDeviceName(QStringLiteral("Gate east"));
    emit camera->signalUpdate();
    EXPECT_EQ(iconOf(item), 6) << "the update is queued";
    // Delivers the queued call. State 4 then enables the row with icon 47, as in the decision
    // table, and the same update copies the new name.
    settle();
    EXPECT_EQ(item->text(), QStringLiteral("Gate east"));
    EXPECT_TRUE(item->isEnabled());
    EXPECT_EQ(iconOf(item), 47);
}

TEST_F(TreeItem, aRowWhoseDeviceTheHubDroppedKeepsItsLastState)
{
    QVkStandardItem *item = rowOf(camera);
    camera->SetConnectStatus(1);
    item->slotUpdate();
    ASSERT_TRUE(item->isEnabled());
    ASSERT_TRUE(hub()->deleteDevice(camera, true));
    // The row's record is freed: role 258 now holds a dangling address,
    // which no update may follow.
    camera.reset();
    // The row has to look its device up in the hub instead of using the stored address. The hub no
    // longer has it, so the update changes nothing and the row keeps what state 1 gave it:
    // enabled, with icon 6.
    item->slotUpdate();
    EXPECT_TRUE(item->isEnabled());
    EXPECT_EQ(iconOf(item), 6);
    EXPECT_EQ(item->text(), QStringLiteral("Gate"));
}

TEST_F(TreeItem, aStorageFolderRowTakesIcon25AndOtherKindsStayAsTheyAre)
{
    for (int kind : {ItemKind::StorageFolder, ItemKind::StorageFile, ItemKind::Group, ItemKind::Favorite,
                     ItemKind::Map, ItemKind::MapGroup}) {
        SCOPED_TRACE(kind);
        QVkStandardItem item(QStringLiteral("row"));
        item.setHub(hub(), hub());
        item.setData(kind, TreeRole::Kind);
        // The key belongs to a real camera, yet the row's kind decides: the text stays "row" and
        // does not become "Gate".
        item.setData(camera->GetUuid(), TreeRole::Key);
        mark(&item);
        item.slotUpdate();
        EXPECT_EQ(iconOf(&item), kind == ItemKind::StorageFolder ? 25 : kMarked);
        EXPECT_EQ(item.text(), QStringLiteral("row"));
    }
}

TEST_F(TreeItem, aMoveInsideTheModelCarriesTheRolesAndMakesTreeItems)
{
    // The mime data carries the item's roles as a serialised stream, and the custom pointer type
    // in the Object role needs its registration to survive that.
    registerTreeItemTypes();
    QStandardItemModel *model = tree->itemModel();
    QStandardItem *first = model->item(0);
    const QString key = first->data(TreeRole::Key).toString();
    const QVariant address = first->data(TreeRole::Object);
    std::unique_ptr<QMimeData> data(model->mimeData({first->index()}));
    ASSERT_TRUE(data);
    // Row 3 is behind the last of the three rows, so the drop appends. Removing the dragged row is
    // the view's job after a move, so the model ends with four rows.
    ASSERT_TRUE(model->dropMimeData(data.get(), Qt::MoveAction, 3, 0, QModelIndex()));
    ASSERT_EQ(model->rowCount(), 4);
    QStandardItem *moved = model->item(3);
    EXPECT_TRUE(dynamic_cast<QVkStandardItem *>(moved)) << "the prototype makes the rows";
    EXPECT_EQ(moved->data(TreeRole::Key).toString(), key);
    EXPECT_EQ(moved->data(TreeRole::Kind).toInt(), ItemKind::Device);
    EXPECT_EQ(quintptr(moved->data(TreeRole::Object).value<LPDEVICE_INFO>()),
              quintptr(address.value<LPDEVICE_INFO>()));
}

TEST(TreeModels, eachAnnouncesItsDragAndDropActions)
{
    // The favourites model is the one here that offers no copy, for dragging as well as for
    // dropping.
    const Qt::DropActions both = Qt::CopyAction | Qt::MoveAction;
    const struct {
        const char *name;
        std::unique_ptr<QVkTreeItemModel> model;
        Qt::DropActions actions;
    } cases[] = {
        {"devices", std::make_unique<VkDeviceTreeItemModel>(), both},
        {"decoders", std::make_unique<VkDECTreeItemModel>(), both},
        {"groups", std::make_unique<VkGroupTreeItemModel>(), both},
        {"storage", std::make_unique<VkDECFileTreeItemModel>(), both},
        {"favourites", std::make_unique<VkFavoriteTreeItemModel>(), Qt::MoveAction},
        {"maps", std::make_unique<VkMapTreeItemModel>(), both},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.model->supportedDragActions(), c.actions);
        EXPECT_EQ(c.model->supportedDropActions(), c.actions);
        // The model clones its prototype for dropped rows; without this one they would be plain
        // QStandardItem objects, which have no slotUpdate.
        EXPECT_TRUE(dynamic_cast<const QVkStandardItem *>(c.model->itemPrototype()));
    }
}

} // namespace
