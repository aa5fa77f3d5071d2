// The quick view popup: its title, the countdown to signalClosed and the
// close button, and the inert dialog without a skin.
#include "../widgets/realskin.h"

#include <panels/quickviewdlg.h>
#include <shell/ovcontainer.h>
#include <widgets/ivorabutton.h>
#include <widgets/ivoralabel.h>

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class LoneContainer : public OvContainer
{
public:
    quint16 containerCallback(int, int, void *, qintptr) override { return 0; }
};

class QuickView : public RealSkinTest
{
protected:
    void SetUp() override
    {
        RealSkinTest::SetUp();
        container.setSkin(realskin::skin());
        device = TySpDeviceInfo::create();
        device->SetDeviceName(QStringLiteral("Lobby"));
        device->SetAddress(QStringLiteral("127.0.0.5"));
    }
    LoneContainer container;
    TySpDeviceInfo device;
};

TEST_F(QuickView, ItShowsTheDevicesNameAndAddress)
{
    QuickViewDlg dialog(device, &container, true, QDateTime::currentDateTime(), nullptr);
    dialog.setAttribute(Qt::WA_DeleteOnClose, false);
    ASSERT_NE(dialog.titleLabel(), nullptr);
    EXPECT_EQ(dialog.titleLabel()->text(), QStringLiteral("Quick View"));
    dialog.show();
    EXPECT_EQ(dialog.titleLabel()->text(), QStringLiteral("Lobby - 127.0.0.5"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Lobby - 127.0.0.5"));
    EXPECT_TRUE(dialog.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_FALSE(dialog.isSaveDialogOpen());
}

TEST_F(QuickView, TenSecondsEndAtTheEleventhTick)
{
    QuickViewDlg dialog(device, &container, true, QDateTime::currentDateTime(), nullptr);
    dialog.setAttribute(Qt::WA_DeleteOnClose, false);
    QSignalSpy closed(&dialog, &QuickViewDlg::signalClosed);
    dialog.showWithTimeout(10);
    EXPECT_TRUE(dialog.isCloseTimerActive());
    for (int tick = 1; tick <= 10; ++tick) {
        dialog.sltTimeoutClose();
        ASSERT_EQ(closed.size(), 0) << tick;
    }
    dialog.sltTimeoutClose();
    EXPECT_EQ(closed.size(), 1);
    EXPECT_FALSE(dialog.isCloseTimerActive());
    // Counting down only emits: the creator decides, the dialog stays.
    EXPECT_TRUE(dialog.isVisible());
}

TEST_F(QuickView, TheCloseButtonClosesAndTellsTheCreator)
{
    QPointer<QuickViewDlg> dialog =
        new QuickViewDlg(device, &container, false, QDateTime::currentDateTime(), nullptr);
    QSignalSpy closed(dialog.data(), &QuickViewDlg::signalClosed);
    dialog->showWithTimeout(5);
    ASSERT_NE(dialog->closeButton(), nullptr);
    QTest::mouseClick(dialog->closeButton(), Qt::LeftButton);
    EXPECT_EQ(closed.size(), 1);
    EXPECT_EQ(dialog->getDeviceInfo(), nullptr);
    // Delete on close is the dialog's own default.
    QTRY_VERIFY_WITH_TIMEOUT(dialog.isNull(), 5000);
}

TEST(QuickViewWithoutSkin, StaysEmpty)
{
    LoneContainer bare;
    QuickViewDlg dialog(TySpDeviceInfo::create(), &bare, true, QDateTime(), nullptr);
    EXPECT_EQ(dialog.titleLabel(), nullptr);
    EXPECT_EQ(dialog.closeButton(), nullptr);
}

} // namespace
