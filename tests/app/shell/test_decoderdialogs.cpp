// The decoder dialogs: the channel assignment's camera list, and the file
// browser against a decoder session of the recording plug-in.
#include "shellfixture.h"

#include <sessionfixture.h>

#include <devices/deviceinfo.h>
#include <session/pdimanageregistry.h>
#include <shell/decoderdialogs.h>
#include <trees/vkdecfiletreeview.h>
#include <widgets/colormessagebox.h>
#include <widgets/ivoracombobox.h>
#include <widgets/vktreeitemmodel.h>

#include <QAbstractProxyModel>
#include <QStandardItem>

namespace {

// Checks which cameras the channel assignment keeps from the records it is given, and how the file
// dialog turns listed names into ls commands and a final path. The fixture creates a decoder
// session in the process-wide registry and puts its index on the device record, which links the
// dialog to that session. Each case sets the plug-in's reply before the step that asks for a
// listing, because a reply set later would leave that step with the previous one.
TySpDeviceInfo device(int type)
{
    TySpDeviceInfo d(new DEVICE_INFO);
    d->SetDeviceType(type);
    return d;
}

TEST(ChannelAssign, CamerasOncePerRecordAndAtMostOnePerChannel)
{
    const TySpDeviceInfo c1 = device(5), c2 = device(5), c3 = device(2);
    const TySpDeviceInfo recorder = device(4);
    recorder->SetChildren({c1, c2});
    {
        // With no channels there is room for no camera, and the start channel reads 1 rather than
        // the 0 a four-channel dialog begins with.
        DecoderChannelAssignDlg none(0);
        none.setDeviceList({c3});
        EXPECT_TRUE(none.getDeviceList().isEmpty());
        EXPECT_EQ(none.getStartChannel(), 1);
    }
    DecoderChannelAssignDlg four(4);
    // The recorder stands for its children: c2 is taken first, the recorder then adds only c1, and
    // the repeated c3 counts once, which gives c2, c1, c3.
    four.setDeviceList({c2, recorder, c3, c3});
    EXPECT_EQ(four.getDeviceList(), (QList<TySpDeviceInfo>{c2, c1, c3}));
    EXPECT_EQ(four.getStartChannel(), 0);
    four.channelBox()->setCurrentIndex(3);
    EXPECT_EQ(four.getStartChannel(), 3);
    DecoderChannelAssignDlg two(2);
    // The recorder's two children fill both channels, so c3 behind them is dropped.
    two.setDeviceList({recorder, c3});
    EXPECT_EQ(two.getDeviceList(), (QList<TySpDeviceInfo>{c1, c2}));
}

class LoadFile : public SessionTest
{
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        // A fatal failure in the base set-up returns only from that function, so it has to be
        // asked for here before a session is created.
        if (HasFatalFailure())
            return;
        CPDIManageRegistry::Instance()->SetConfig(hub.get());
        decoder = device(CPDIManage::kDecoderDeviceType);
        CPDIManage *session = CPDIManageRegistry::Instance()->Create(
            CPDIManage::kDecoderDeviceType, QStringLiteral("{decoder}"), kModelTest, false);
        ASSERT_TRUE(session);
        manageId = session->GetIndex();
        decoder->SetManageID(manageId);
    }
    void TearDown() override
    {
        // Still -1 when SetUp stopped before the session existed.
        if (manageId >= 0)
            CPDIManageRegistry::Instance()->Remove(manageId);
        SessionTest::TearDown();
    }
    QStringList commands() const
    {
        QStringList out;
        // The first document of a recorded call is its command text.
        for (const PDITestCall &c : Calls(QStringLiteral("PDILIVE_GetPath")))
            out << c.documents.value(0);
        return out;
    }
    static void makeCurrent(UI::VkDECFileTreeView *tree, QStandardItem *item)
    {
        // The tree's own model() gives the source items, so the qualified call is needed to reach
        // the proxy the view works on. A current index has to belong to that proxy.
        auto *proxy = static_cast<QAbstractProxyModel *>(tree->QTreeView::model());
        tree->setCurrentIndex(proxy->mapFromSource(item->index()));
    }
    // "OK" with the boxes it shows noted.
    QStringList pressOk(UI::QDECLoadFileDialog &dialog)
    {
        QStringList shown;
        // The watcher must exist before the click, since a message box holds the slot until it is
        // closed.
        shelltest::ModalWatcher watcher([&](QWidget *modal) {
            if (auto *box = qobject_cast<QColorMessageBox *>(modal))
                shown << box->message();
            QTimer::singleShot(0, modal, &QWidget::close);
        });
        dialog.slotClickedBtnOk();
        return shown;
    }

    TySpDeviceInfo decoder;
    int manageId = -1;
};

TEST_F(LoadFile, BrowsesFoldersAndGivesTheFilesPath)
{
    // A reply line is a name, a tab, and d for a folder or f for a file. The constructor already
    // lists the root, so the first reply comes before it.
    setReply("PDILIVE_GetPath", QStringLiteral("a\td\nroot.mp4\tf"));
    UI::QDECLoadFileDialog dialog(decoder);
    UI::VkDECFileTreeView *tree = dialog.page(0)->tree();
    QStandardItem *a = tree->model()->item(0);
    ASSERT_TRUE(a);
    setReply("PDILIVE_GetPath", QStringLiteral("b\td"));
    dialog.page(0)->sltSubSearch({a});
    QStandardItem *b = a->child(0);
    ASSERT_TRUE(b);
    setReply("PDILIVE_GetPath", QStringLiteral("f\tf"));
    // The items are the way down from the root: a and b become /mmc/a/b/.
    dialog.page(0)->sltSubSearch({a, b});
    EXPECT_EQ(commands(), (QStringList{"ls\t/mmc/", "ls\t/mmc/a/", "ls\t/mmc/a/b/"}));

    // b is a folder, so OK refuses it and the dialog stays unaccepted.
    makeCurrent(tree, b);
    EXPECT_EQ(pressOk(dialog), QStringList{"Please select a file."});
    EXPECT_NE(dialog.result(), int(QDialog::Accepted));
    makeCurrent(tree, b->child(0));
    EXPECT_TRUE(pressOk(dialog).isEmpty());
    EXPECT_EQ(dialog.result(), int(QDialog::Accepted));
    EXPECT_EQ(dialog.getFilePath(), QStringLiteral("/mmc/a/b/f"));
}

TEST_F(LoadFile, SwitchingStorageReloadsItsRoot)
{
    setReply("PDILIVE_GetPath", QStringLiteral("a\td"));
    UI::QDECLoadFileDialog dialog(decoder);
    QStandardItem *a = dialog.page(0)->tree()->model()->item(0);
    setReply("PDILIVE_GetPath", QStringLiteral("inner\tf"));
    dialog.page(0)->sltSubSearch({a});
    ASSERT_EQ(a->rowCount(), 1);
    setReply("PDILIVE_GetPath", QStringLiteral("clip.mp4\tf"));
    dialog.slotMapper(1);
    EXPECT_EQ(dialog.currentPageIndex(), 1);
    makeCurrent(dialog.page(1)->tree(), dialog.page(1)->tree()->model()->item(0));
    EXPECT_TRUE(pressOk(dialog).isEmpty());
    EXPECT_EQ(dialog.getFilePath(), QStringLiteral("/usb/clip.mp4"));
    setReply("PDILIVE_GetPath", QStringLiteral("a\td"));
    dialog.slotMapper(0);
    // The first two commands, /mmc/ and /mmc/a/, came before the switch. Returning to page 0 lists
    // its root again, and the folder a comes back without its earlier child.
    EXPECT_EQ(commands().mid(2), (QStringList{"ls\t/usb/", "ls\t/mmc/"}));
    ASSERT_EQ(dialog.page(0)->tree()->model()->rowCount(), 1);
    EXPECT_EQ(dialog.page(0)->tree()->model()->item(0)->rowCount(), 0);
}

TEST_F(LoadFile, NamesThatWouldChangeACommandOrPathAreOnlyListed)
{
    // A slash, the parent folder's name and a control character each spoil a folder name here; the
    // fourth entry is a file with a slash in its name.
    setReply("PDILIVE_GetPath", QStringLiteral("up/\td\n..\td\nbell\x07\td\nev/il.mp4\tf\nok\td"));
    UI::QDECLoadFileDialog dialog(decoder);
    UI::VkDECFileTreeView *tree = dialog.page(0)->tree();
    ASSERT_EQ(tree->model()->rowCount(), 5);
    for (int row = 0; row < 3; ++row)
        dialog.page(0)->sltSubSearch({tree->model()->item(row)});
    // Only the constructor's listing was sent: none of the three folders led to a command.
    EXPECT_EQ(commands(), QStringList{"ls\t/mmc/"});
    makeCurrent(tree, tree->model()->item(3));
    EXPECT_EQ(pressOk(dialog), QStringList{"Please select a file."});
    EXPECT_TRUE(dialog.getFilePath().isEmpty());
}

TEST_F(LoadFile, WithoutASessionTheTreesStayEmpty)
{
    // Has to happen before the dialog is built, because building it lists the root.
    decoder->SetManageID(-1);
    UI::QDECLoadFileDialog dialog(decoder);
    EXPECT_EQ(dialog.page(0)->tree()->model()->rowCount(), 0);
    EXPECT_EQ(pressOk(dialog), QStringList{"Please select a file."});
    EXPECT_TRUE(commands().isEmpty());
}

} // namespace
