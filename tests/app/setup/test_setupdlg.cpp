// The setup window's frame: what the main panel relies on when it opens and
// closes it.
#include <config/globalconfig.h>
#include <setup/ovsetupdlg.h>
#include <setup/setupcontext.h>
#include <widgets/ivorabutton.h>
#include <widgets/ovcontainer.h>
#include <widgets/titlebar.h>

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

TEST(SetupWindow, CloseAsksTheOwnerAndKeysNeverCloseIt)
{
    QGlobalConfig copy;
    QWidget owner;
    OvSetupDlg dialog(&owner, Qt::WindowFlags(), nullptr, &copy);
    EXPECT_EQ(dialog.config(), &copy);
    EXPECT_EQ(dialog.titleBar()->title(), QStringLiteral("Setup"));
    EXPECT_EQ(dialog.closeButton()->text(), QStringLiteral("Close"));
    EXPECT_TRUE(dialog.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_FALSE(dialog.testAttribute(Qt::WA_DeleteOnClose));

    dialog.setModal(true);
    dialog.show();
    QSignalSpy closes(&dialog, &OvSetupDlg::signalClose);
    // The owner decides when the window goes: keys must not close it.
    for (int key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter})
        QTest::keyClick(&dialog, Qt::Key(key));
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(closes.count(), 0);

    dialog.closeButton()->click();
    EXPECT_EQ(closes.count(), 1);
    // Closing is the owner's: the window is still there to be deleted.
    EXPECT_TRUE(dialog.isVisible());
}

TEST(SetupWindow, FillsTheSetupContextItsDialogsRead)
{
    class Container : public OvContainer
    {
    public:
        quint16 containerCallback(int, int, void *, qintptr) override { return 0; }
    } container;
    const SetupContext saved = *SetupContext::instance();
    QGlobalConfig copy;
    OvSetupDlg dialog(nullptr, Qt::WindowFlags(), &container, &copy);
    SetupContext *context = SetupContext::instance();
    EXPECT_EQ(context->owner, &container);
    EXPECT_EQ(context->config, &copy);
    EXPECT_EQ(SetupContext::instance(), context) << "one record for the process";
    *SetupContext::instance() = saved;
}
