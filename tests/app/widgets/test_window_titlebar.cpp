// The window title bar against the real skin: its buttons per mode, the
// owner's slots it reaches by name, drags as deltas and its fill.
#include "mousedrive.h"
#include "owners.h"
#include "realskin.h"

#include <widgets/framelesshelper.h>
#include <widgets/ivorabutton.h>
#include <widgets/skinholder.h>
#include <widgets/titlebar.h>

#include <config/globalconfig.h>

#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Builds title bars on a recording owner and checks what the user's actions make of them: the
// owner collects the window modes and close calls that reach it, and signal spies collect what the
// bar itself sends. Each bar takes its pictures, sizes and colours from the holder, which wraps
// the real skin; an empty holder stands for the case without one. The mode passed to the
// constructor decides which buttons exist and whether the owner is connected. The owner is
// declared after the holder and so is destroyed first, together with the bar inside it, while the
// holder still lives.
class TitlebarTest : public RealSkinTest
{
protected:
    void SetUp() override
    {
        RealSkinTest::SetUp();
        // A fatal failure in the base SetUp returns from that function only, so it has to be asked
        // for here before the skin is used.
        if (HasFatalFailure())
            return;
        holder = std::make_unique<UI::CSkinHolder>(realskin::skin());
        owner = std::make_unique<WindowOwner>();
    }

    // The layout makes the owner the bar's parent, so the caller must not delete the bar. The
    // stretch keeps it at the top of the 300 pixel high window. A widget holds one layout, so a
    // test calls this once.
    UI::Titlebar *makeBar(int mode)
    {
        auto *bar = new UI::Titlebar(owner.get(), holder.get(), mode);
        auto *layout = new QVBoxLayout(owner.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(bar);
        layout->addStretch();
        owner->setGeometry(100, 100, 800, 300);
        return bar;
    }

    std::unique_ptr<UI::CSkinHolder> holder;
    std::unique_ptr<WindowOwner> owner;
};

} // namespace

TEST_F(TitlebarTest, MakesTheButtonsOfEachMode)
{
    struct Case
    {
        int mode;
        bool minimize, maximize, restore, systemMenu, flip, label;
    } const cases[] = {
        {4, true, true, true, false, false, true},
        {9, true, true, true, true, true, false},
        {12, true, true, true, false, true, true},
        {36, false, false, false, false, false, true},
        {64, false, true, true, false, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        WindowOwner host;
        // The bar is declared after its host and so is destroyed before it, which takes it out of
        // the host's children in time.
        UI::Titlebar bar(&host, holder.get(), c.mode);
        EXPECT_NE(bar.closeButton(), nullptr);
        EXPECT_EQ(bar.minimizeButton() != nullptr, c.minimize);
        EXPECT_EQ(bar.maximizeButton() != nullptr, c.maximize);
        EXPECT_EQ(bar.restoreButton() != nullptr, c.restore);
        EXPECT_EQ(bar.systemMenuButton() != nullptr, c.systemMenu);
        EXPECT_EQ(bar.flipButton() != nullptr, c.flip);
        EXPECT_EQ(bar.titleLabel() != nullptr, c.label);
        // The count over all children shows that no second label is hidden somewhere in the bar.
        EXPECT_EQ(bar.findChildren<QLabel *>().size(), c.label ? 1 : 0);
        EXPECT_EQ(bar.height(), realskin::skin()->get_coordinate_size(2));
        ASSERT_NE(bar.titleLayout(), nullptr);
        EXPECT_EQ(bar.titleLayout()->objectName(), QStringLiteral("title_layout"));
        bar.setTitle(QStringLiteral("Setup"));
        // The title is kept by the bar itself: mode 9 has no label and still returns the text.
        EXPECT_EQ(bar.title(), QStringLiteral("Setup"));
        if (bar.titleLabel())
            EXPECT_EQ(bar.titleLabel()->text(), QStringLiteral("Setup"));
        bar.setLock(true);
        // Locking disables the buttons but does not hide them.
        EXPECT_FALSE(bar.closeButton()->isEnabled());
        if (bar.systemMenuButton())
            EXPECT_TRUE(bar.systemMenuButton()->isEnabled()) << "the system menu stays usable";
        if (bar.maximizeButton())
            EXPECT_FALSE(bar.maximizeButton()->isEnabled());
    }
}

// The bar's state chooses between its two size buttons and also what a double click asks for. In
// state 2 the restore button shows and the owner is asked for 0; in state 0 the maximise button
// shows and the owner is asked for 2.
TEST_F(TitlebarTest, WindowButtonsAndDoubleClicksReachTheOwner)
{
    UI::Titlebar *bar = makeBar(4);
    owner->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(owner.get(), 5000));

    bar->setMaximizeState(2);
    // isHidden tells whether the button itself was hidden, whatever its parents do.
    EXPECT_TRUE(bar->maximizeButton()->isHidden());
    EXPECT_FALSE(bar->restoreButton()->isHidden());
    QTest::mouseDClick(bar, Qt::LeftButton, Qt::NoModifier, QPoint(bar->width() / 2, 10));
    bar->setMaximizeState(0);
    EXPECT_FALSE(bar->maximizeButton()->isHidden());
    EXPECT_TRUE(bar->restoreButton()->isHidden());
    QTest::mouseDClick(bar, Qt::LeftButton, Qt::NoModifier, QPoint(bar->width() / 2, 10));
    ASSERT_GE(owner->modes.size(), 2);
    // Only the last two entries count, so requests recorded earlier do not matter.
    EXPECT_EQ(owner->modes.mid(owner->modes.size() - 2), (QList<int>{0, 2}));

    owner->modes.clear();
    QTest::mouseClick(bar->minimizeButton(), Qt::LeftButton);
    QTest::mouseClick(bar->maximizeButton(), Qt::LeftButton);
    EXPECT_EQ(owner->modes, (QList<int>{1, 2}));

    QTest::mouseClick(bar->closeButton(), Qt::LeftButton);
    // A queued call runs when the event loop does. The owner may therefore delete the bar on
    // closing without pulling it away from under the button's click handler.
    EXPECT_EQ(owner->closes, 0) << "the close call is queued";
    QTRY_COMPARE_WITH_TIMEOUT(owner->closes, 1, 5000);
}

TEST_F(TitlebarTest, CloseOnlyBarIgnoresTheMaximizeState)
{
    UI::Titlebar *bar = makeBar(36);
    QSignalSpy clicks(bar, SIGNAL(clicked(int)));
    bar->setMaximizeState(2);
    // Mode 36 has no maximise or restore button, and the state stays 0 although 2 was set. So the
    // double click still signals 2, the request that goes with state 0.
    EXPECT_EQ(bar->maximizeState(), 0);
    QTest::mouseDClick(bar, Qt::LeftButton, Qt::NoModifier, QPoint(20, 10));
    ASSERT_EQ(clicks.size(), 1);
    EXPECT_EQ(clicks.at(0).at(0).toInt(), 2);
    EXPECT_TRUE(owner->modes.isEmpty()) << "nothing is connected in this mode";
}

TEST_F(TitlebarTest, DragDeltasSumToThePointersTravel)
{
    UI::Titlebar *bar = makeBar(4);
    owner->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(owner.get(), 5000));
    QSignalSpy moves(bar, SIGNAL(movePosition(QPoint)));
    const QPoint origin = bar->mapToGlobal(QPoint(bar->width() / 2, bar->height() / 2));

    // A left press far away first: a right drag must not start from it.
    mousedrive::press(owner.get(), origin + QPoint(-200, 0));
    mousedrive::release(owner.get(), origin + QPoint(-200, 0));

    for (Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton}) {
        SCOPED_TRACE(button == Qt::LeftButton ? "left" : "right");
        // The spy runs through both rounds, so it is emptied to count the moves of one button
        // alone.
        moves.clear();
        mousedrive::press(owner.get(), origin, button);
        EXPECT_TRUE(bar->isDragging());
        // The press is at half the bar's width. The tolerance of one percent covers the rounding
        // to whole pixels.
        EXPECT_NEAR(bar->pressXPercent(), 50.0, 1.0);
        const QPoint steps[] = {{7, 3}, {20, -4}, {-5, 11}};
        QPoint at = origin;
        for (const QPoint &step : steps) {
            at += step;
            mousedrive::move(owner.get(), at, button);
        }
        mousedrive::release(owner.get(), at, button);
        EXPECT_FALSE(bar->isDragging());
        ASSERT_EQ(moves.size(), 3);
        EXPECT_EQ(moves.at(0).at(0).toPoint(), QPoint(7, 3)) << "the first move is only its step";
        QPoint sum;
        for (const QList<QVariant> &m : moves)
            sum += m.at(0).toPoint();
        // The three steps add up to (22, 10). Deltas that were each measured from the press point
        // would pass for the first move but give a larger sum.
        EXPECT_EQ(sum, at - origin);
    }
}

TEST_F(TitlebarTest, FillsActiveAndInactiveWindowsInTheirColours)
{
    UI::Titlebar *bar = makeBar(12);
    const QPoint middle(bar->width() / 2, bar->height() / 2);
    const QColor inactive = UI::defineColor(realskin::skin(), 10);
    const QColor active = UI::defineColor(realskin::skin(), 11);
    // With equal colours the two fill checks below would prove nothing.
    ASSERT_NE(inactive, active);

    // The owner has not been shown yet, so it cannot be the active window.
    EXPECT_EQ(bar->grab().toImage().pixelColor(middle).rgb(), inactive.rgb());
    owner->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(owner.get(), 5000));
    QApplication::setActiveWindow(owner.get());
    // Activation is up to the window system and takes time, so the second picture has to wait for
    // it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(owner.get(), 5000));
    EXPECT_EQ(bar->grab().toImage().pixelColor(middle).rgb(), active.rgb());

    bar->setOpacity(0.5);
    EXPECT_DOUBLE_EQ(bar->opacity(), 0.5);
}

// An empty holder gives a bar without buttons or layout. The setters must therefore cope with
// their absence, while the title and the lock are still remembered and can be read back.
TEST_F(TitlebarTest, WithoutASkinTheBarIsEmptyAndItsSettersStillWork)
{
    UI::CSkinHolder empty;
    UI::Titlebar bar(owner.get(), &empty, 4);
    EXPECT_EQ(bar.closeButton(), nullptr);
    EXPECT_EQ(bar.titleLayout(), nullptr);
    bar.setTitle(QStringLiteral("x"));
    bar.setMaximizeState(2);
    bar.setLock(true);
    EXPECT_EQ(bar.title(), QStringLiteral("x"));
    EXPECT_TRUE(bar.isLocked());
}

TEST_F(TitlebarTest, AttachesItselfToTheOwnersHelperWithTheStandardSettings)
{
    VkFramelessHelper helper;
    // The bar is never handed the helper directly: it finds it through the holder, so this has to
    // come before the attaching.
    holder->setFramelessHelper(&helper);
    UI::Titlebar *bar = makeBar(36);
    bar->attachFramelessHelper();
    EXPECT_NE(helper.widgetData(bar), nullptr);
    // The helper changes window flags, and a window type among them would turn the bar into a
    // top-level of its own.
    EXPECT_FALSE(bar->isWindow()) << "a child stays a child under the helper";
    EXPECT_FALSE(helper.moveEnabled());
    EXPECT_TRUE(helper.resizeEnabled());
    EXPECT_FALSE(helper.moveRubberBand());
    EXPECT_TRUE(helper.resizeRubberBand());
    // The bar lives on in the fixture's owner after the helper on the stack has ended, so it is
    // released while both exist.
    helper.releaseWidget(bar);
}
