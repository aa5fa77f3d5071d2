// The side panel's device tree in the started main window: both main panels
// share one device model, a camera row dropped onto a live view starts its
// video there, and renaming a channel on the device (the camera simulator
// on loopback) as a table of outcomes.
#include "panelhost.h"

#include <camera_peer.h>
#include <dizezaruda/dizezarudawindow.h>
#include <panels/livepanel.h>
#include <session/pdimanage.h>
#include <session/pdimanageregistry.h>
#include <shell/sidepanel.h>
#include <trees/renamedialog.h>
#include <trees/vkdevicetreeview.h>
#include <trees/vkstandarditem.h>
#include <widgets/ivorabutton.h>
#include <widgets/ivoralineedit.h>
#include <widgets/vktreeitemmodel.h>

#include <QDropEvent>
#include <QMimeData>
#include <QSignalSpy>

namespace {

using namespace panelhost;

// Exercises the device tree from the row to its effect: a drop has to open a session view, and a
// rename has to pass the dialog, reach the camera simulator, and end up in the device object, the
// database and both main panels. rowOf finds a device's row in the shared source model, and the
// tests map it to the proxy where the view is involved. The rename tests build on this with two
// recorders and a scripted dialog, which takes its text from the member typed.
class TreeInWindow : public PanelHost
{
protected:
    UI::VkDeviceTreeView *tree(int which = 0) const
    {
        return mainPanel(which)->getSidePanel()->getDeviceTreeView();
    }
    // Looks at the top rows and their direct children only, comparing the key with the uuid. The
    // result is a source item, or null when the device has no row there.
    QStandardItem *rowOf(const TySpDeviceInfo &device) const
    {
        QStandardItem *root = tree()->itemModel()->invisibleRootItem();
        for (int r = 0; r < root->rowCount(); ++r) {
            QStandardItem *top = root->child(r);
            if (top->data(UI::TreeRole::Key).toString() == device->GetUuid())
                return top;
            for (int c = 0; c < top->rowCount(); ++c)
                if (top->child(c)->data(UI::TreeRole::Key).toString() == device->GetUuid())
                    return top->child(c);
        }
        return nullptr;
    }
};

TEST_F(TreeInWindow, aCameraRowDroppedOntoALiveViewStartsItsVideoThere)
{
    ASSERT_TRUE(login(8191));
    const TySpDeviceInfo camera = addTestPluginCamera(QStringLiteral("Entrance"));
    ASSERT_TRUE(camera);
    auto *live = addPanel<ORVALITEV2::LivePanel>(0, TabWidget::KindLiveRequest);
    ASSERT_TRUE(live);
    ASSERT_EQ(tree(0)->itemModel(), tree(1)->itemModel()) << "one device model for both main panels";
    tree()->slotChangeConfig(0);
    QStandardItem *row = rowOf(camera);
    ASSERT_TRUE(row);

    // mimeData hands its object to the caller, and QDropEvent only keeps the pointer, so the data
    // has to outlive both drops below.
    std::unique_ptr<QMimeData> data(tree()->itemModel()->mimeData({row->index()}));
    ASSERT_TRUE(data);
    const QDropEvent drop(QPointF(5, 5), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    live->slotDropEvent(QDizezarUdaDrop::of(drop), tree(), 2);
    EXPECT_EQ(live->getViewDeviceKey(2), camera->GetUuid());
    CPDIManage *session = CPDIManageRegistry::Instance()->Find(camera->GetManageID());
    ASSERT_TRUE(session);
    // One view, not two: the drop must open the stream once.
    EXPECT_EQ(session->GetViewCount(camera->GetUuid()), 1);

    // The same drag from another program starts nothing.
    live->slotDropEvent(QDizezarUdaDrop::of(drop), nullptr, 3);
    EXPECT_TRUE(live->getViewDeviceKey(3).isEmpty());
}

class RenameInWindow : public TreeInWindow
{
protected:
    void SetUp() override
    {
        TreeInWindow::SetUp();
        // The simulator has to run first, because addRecorder gives its port to each channel.
        ASSERT_TRUE(sim.start());
        ASSERT_TRUE(login(8191));
        // A recorder of the recording plug-in with a session, and one
        // without, each with two channels on the simulator.
        ASSERT_TRUE(addTestPluginCamera(QStringLiteral("warm-up")));
        recorder = addRecorder(QStringLiteral("NVR"), true);
        orphan = addRecorder(QStringLiteral("Old NVR"), false);
        tree()->slotChangeConfig(0);
        // Runs in place of the user whenever a modal dialog opens. It notes the name the dialog
        // offers, types the wanted one and presses OK; a dialog of another kind is answered with
        // 0.
        modalAnswer = [this](QDialog *dialog) {
            auto *rename = qobject_cast<UI::QRenameDialog *>(dialog);
            if (!rename)
                return 0;
            shownName = rename->loginIdEdit()->text();
            rename->loginIdEdit()->setText(typed);
            rename->okButton()->click();
            return rename->result();
        };
        menuChoice = QStringLiteral("Rename");
    }
    void TearDown() override
    {
        sim.stop();
        TreeInWindow::TearDown();
    }
    // Makes a recorder with two channels, all of them stored through the hub, and gives null as
    // soon as one cannot be added.
    TySpDeviceInfo addRecorder(const QString &name, bool withSession)
    {
        TySpDeviceInfo device = testPluginCamera(name);
        device->SetDeviceType(6);
        device->SetDeviceMaxChannel(2);
        if (!hub()->addDevice(device, true, withSession))
            return {};
        // The id is set by hand after adding, and the channels copy it below, so the lookup of a
        // session for them comes to nothing.
        if (!withSession)
            device->SetManageID(4096);
        for (int c = 0; c < 2; ++c) {
            TySpDeviceInfo channel(new DEVICE_INFO);
            channel->SetDeviceType(8);
            // Names count from 1 while channel numbers count from 0: "NVR ch1" is channel 0.
            channel->SetDeviceName(QStringLiteral("%1 ch%2").arg(name).arg(c + 1));
            channel->SetDeviceChannel(c);
            channel->SetParentDeviceIndex(device->GetDeviceIndex());
            channel->SetAddress(QStringLiteral("127.0.0.1"));
            channel->SetHttpPort(sim.port());
            if (!hub()->addDevice(channel, true, false))
                return {};
            channel->SetParentUuid(device->GetUuid());
            channel->SetManageID(device->GetManageID());
            device->AddChild(channel);
        }
        return device;
    }
    // Renames the row of device to name through its menu, as the user does.
    void rename(const TySpDeviceInfo &device, const QString &name)
    {
        // The dialog opens inside showContextMenu and reads typed, so the name has to be in place
        // before the menu.
        typed = name;
        QStandardItem *row = rowOf(device);
        // A failed check leaves only this helper; the caller notices by the message that never
        // came.
        ASSERT_TRUE(row);
        // Qt leaves disabled items out of the selected indexes, so the row is enabled before it is
        // selected.
        row->setEnabled(true);
        if (row->parent())
            tree()->expand(tree()->proxyModel()->mapFromSource(row->parent()->index()));
        const QModelIndex index = tree()->proxyModel()->mapFromSource(row->index());
        tree()->setCurrentIndex(index);
        tree()->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect);
        tree()->showContextMenu(QPoint(), index);
    }
    // The renaming requests the simulator answered; each is answered
    // before SetCameraName returns.
    int renameRequests() { return sim.count(QStringLiteral("^REQ /cgi-bin/av_camera_api.cgi ")); }
    // The notices of a spy on signalDeviceRename that name device.
    static int renamesOf(const QSignalSpy &spy, const TySpDeviceInfo &device)
    {
        int n = 0;
        // The pointers are compared, so a notice carrying another object with the same name does
        // not count.
        for (const QList<QVariant> &call : spy)
            n += call.value(0).value<TySpDeviceInfo>() == device ? 1 : 0;
        return n;
    }
    QString storedName(const TySpDeviceInfo &device) const
    {
        // Asks the database file from outside the application; a device without a row gives an
        // empty string.
        const orvtest::ProcessResult r = orvtest::runProcess(
            QStringLiteral("sqlite3"),
            {QStringLiteral("-batch"), hub()->getWorkDirectory() + QStringLiteral("/configDatabase.db3"),
             QStringLiteral("SELECT device_name FROM tbl_devices WHERE device_index = %1;")
                 .arg(device->GetDeviceIndex())});
        return QString::fromUtf8(r.out).trimmed();
    }

    camtest::CameraSim sim;
    TySpDeviceInfo recorder, orphan;
    QString typed, shownName;
};

TEST_F(RenameInWindow, aChannelIsRenamedOnTheDeviceUnlessRefused)
{
    const TySpDeviceInfo first = recorder->GetChildren()[0];
    const TySpDeviceInfo second = recorder->GetChildren()[1];
    QSignalSpy renamedIn0(mainPanel(0), &ORVALITEV2::MainPanel::signalDeviceRename);
    QSignalSpy renamedIn1(mainPanel(1), &ORVALITEV2::MainPanel::signalDeviceRename);
    // The rows build on each other. "NVR ch2" has to be refused for first while first is still
    // "NVR ch1", and "a new name" then turns it into "Door" for good. Each row therefore states
    // the name left after all rows before it.
    const struct {
        const char *name;
        TySpDeviceInfo channel;
        QString typed;
        int pageStatus;   // what the device answers
        QString message;
        int requests;     // names sent to the device
        QString stored;   // the channel's name afterwards
    } cases[] = {
        {"a sibling's name", first, "NVR ch2", 200, "Rename failed. already has same name", 0, "NVR ch1"},
        {"no session", orphan->GetChildren()[0], "Door", 200, "Rename failed.", 0, "Old NVR ch1"},
        {"the channel's own name", second, "NVR ch2", 200, "Rename Success.", 1, "NVR ch2"},
        {"a new name", first, "Door", 200, "Rename Success.", 1, "Door"},
        {"the device refuses", second, "Stairs", 500, "Rename failed.", 1, "NVR ch2"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        renamedIn0.clear();
        renamedIn1.clear();
        // The simulator's count grows over all rows, so each row measures only its own increase. A
        // sibling's name and a missing session must be turned down without a request.
        const int before = renameRequests();
        // Nothing resets the page afterwards, so the row with the refusing device has to stay
        // last.
        if (c.pageStatus != 200) {
            ASSERT_TRUE(sim.control(QStringLiteral("/sim/page?path=/cgi-bin/av_camera_api.cgi&status=%1&body=")
                                        .arg(c.pageStatus)));
        }
        rename(c.channel, c.typed);
        ASSERT_EQ(messages.size(), 1);
        EXPECT_EQ(messages[0].text, c.message);
        EXPECT_EQ(messages[0].kind, c.message == "Rename Success." ? 1 : 2);
        EXPECT_TRUE(messages[0].title.isEmpty());
        EXPECT_EQ(renameRequests(), before + c.requests);
        // The object in memory and the stored record are checked separately; on a refusal both
        // have to keep the old name.
        EXPECT_EQ(c.channel->GetDeviceName(true), c.stored);
        EXPECT_EQ(storedName(c.channel), c.stored);
        const int notices = c.message == "Rename Success." ? 1 : 0;
        // A rename made in the first main panel's tree has to be announced by both main panels,
        // and a failed one by neither.
        EXPECT_EQ(renamesOf(renamedIn0, c.channel), notices);
        EXPECT_EQ(renamesOf(renamedIn1, c.channel), notices);
    }
    // This is the name offered in the last row, where second had been renamed to its own name and
    // was about to become "Stairs".
    EXPECT_EQ(shownName, QStringLiteral("NVR ch2")) << "the dialog shows the current name";
    settle();
    EXPECT_EQ(rowOf(first)->text(), QStringLiteral("Door")) << "the row renames itself";
}

} // namespace
