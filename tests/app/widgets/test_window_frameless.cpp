// The frameless-window helper on real top-levels, driven by mouse events at
// global positions.
#include "mousedrive.h"

#include <widgets/framelesshelper.h>

#include <QDialog>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using mousedrive::move;
using mousedrive::press;
using mousedrive::release;

// Checks the resizing of frameless windows in three layers: the arithmetic of the edge zones, the
// press, move and release sequences on a shown window, and the flags and attributes that managing
// a window changes. FramelessTest sets up one managed window of 400 by 300 with moving off and a
// rubber band for resizing; tests that need direct resizing turn the band off first. Results are
// read from the window's frame and from the data the helper keeps for each widget. The drags
// measure from the press point, so every sequence has to begin with a press.
TEST(EdgeHit, LocatesTheEdgeZonesOfAFrame)
{
    const QRect frame(100, 200, 300, 150); // last column 399, last row 349
    struct Case
    {
        QPoint point;
        // A zone reaches from the edge to the edge plus the border, both included: with 5, the
        // left one covers columns 100 to 105. On the right it covers 395 to 400, as the edge there
        // is left plus width and not the last column, 399. The bottom edge likewise lies at 350.
        bool left, right, top, bottom, topLeft, bottomRight;
    } const cases[] = {
        {{105, 260}, true, false, false, false, false, false},  // 5 inside the left edge
        {{106, 260}, false, false, false, false, false, false}, // 6 inside: not
        {{400, 260}, false, true, false, false, false, false},  // one past the last column
        {{395, 260}, false, true, false, false, false, false},
        {{394, 260}, false, false, false, false, false, false},
        {{401, 260}, false, false, false, false, false, false},
        {{99, 260}, false, false, false, false, false, false},
        {{250, 200}, false, false, true, false, false, false},
        {{250, 350}, false, false, false, true, false, false},
        {{102, 203}, true, false, true, false, true, false},
        {{398, 348}, false, true, false, true, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.point.x() << "," << c.point.y());
        EdgeHit hit;
        hit.locate(c.point, frame, 5);
        EXPECT_EQ(hit.onLeft, c.left);
        EXPECT_EQ(hit.onRight, c.right);
        EXPECT_EQ(hit.onTop, c.top);
        EXPECT_EQ(hit.onBottom, c.bottom);
        EXPECT_EQ(hit.onTopLeft, c.topLeft);
        EXPECT_EQ(hit.onBottomRight, c.bottomRight);
        // A corner sets both of its edges as well, and onEdges is set as soon as one edge is.
        EXPECT_EQ(hit.onEdges, c.left || c.right || c.top || c.bottom);
    }
}

class FramelessTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window = std::make_unique<QWidget>();
        // The minimum is well below the starting size of 400 by 300, so a drag has room to shrink
        // the window before it meets the limit.
        window->setMinimumSize(200, 120);
        helper = std::make_unique<VkFramelessHelper>();
        // The window is managed before it is shown, since a change of window flags hides a widget
        // that is already visible.
        helper->manageWidget(window.get());
        // The configuration every window of the system uses.
        helper->setMoveEnabled(false);
        helper->setResizeEnabled(true);
        helper->setMoveRubberBand(false);
        helper->setResizeRubberBand(true);
        window->setGeometry(300, 200, 400, 300);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get(), 5000));
    }

    void TearDown() override
    {
        // The helper goes first, so that it still finds a living window when it gives the flags
        // back.
        helper.reset();
        window.reset();
    }

    // The helper's record of the window holds the band, the button flag and the cursor flag. It
    // belongs to the helper and ends with it.
    VkWidgetData *data() const { return helper->widgetData(window.get()); }
    QRect frame() const { return window->frameGeometry(); }

    std::unique_ptr<QWidget> window;
    std::unique_ptr<VkFramelessHelper> helper;
};

// The frame is 400 wide and the pointer moves 60 to the right, so the band grows to 460 while the
// window stays at 400. The window takes that size later, from the band, and its top left corner
// does not move.
TEST_F(FramelessTest, RubberBandResizeIsAppliedWhenTheButtonComesUpOutsideTheWindow)
{
    const QRect start = frame();
    const QPoint edge(start.right(), start.center().y());
    press(window.get(), edge);
    ASSERT_TRUE(data()->isRubberBandVisible());
    move(window.get(), edge + QPoint(60, 0));
    EXPECT_EQ(data()->rubberBand()->geometry().width(), start.width() + 60);
    EXPECT_EQ(frame(), start) << "the window waits for the release";

    // The release never reaches the helper (something in front of it takes
    // it, as when it lands outside the window).
    struct TakeRelease : QObject
    {
        bool eventFilter(QObject *, QEvent *event) override
        {
            return event->type() == QEvent::MouseButtonRelease;
        }
    } taker;
    // Qt asks the filter installed last first, so this one takes the release before the helper's
    // own filter can see it.
    window->installEventFilter(&taker);
    release(window.get(), edge + QPoint(60, 0));
    window->removeEventFilter(&taker);
    // The helper still believes the button is down, which is the state the next event has to clear
    // up.
    EXPECT_TRUE(data()->isLeftButtonDown());
    EXPECT_EQ(frame(), start);

    // The next event the helper sees with the button up applies the band.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(window.get(), &leave);
    EXPECT_FALSE(data()->isRubberBandVisible());
    EXPECT_FALSE(data()->isLeftButtonDown());
    EXPECT_EQ(frame(), QRect(start.topLeft(), QSize(start.width() + 60, start.height())));
}

TEST_F(FramelessTest, AStepBelowTheMinimumKeepsTheLastAcceptedSize)
{
    // The move band is already off, so this call leaves no use for the band, and the window is
    // resized during the drag itself.
    helper->setResizeRubberBand(false);
    EXPECT_EQ(data()->rubberBand(), nullptr) << "both band settings off delete the band";
    const QRect start = frame();
    const QPoint edge(start.right(), start.center().y());
    press(window.get(), edge);
    move(window.get(), edge - QPoint(150, 0));
    EXPECT_EQ(frame().width(), 250);
    // The width is counted from the press: 400 - 150 gives 250, 400 - 260 gives 140 and is
    // refused, and 400 - 180 gives 220. A refused step therefore does not disturb the next one,
    // and the window jumps straight to 220.
    move(window.get(), edge - QPoint(260, 0)); // 140 wide: below 200
    EXPECT_EQ(frame().width(), 250) << "not clamped to the minimum";
    move(window.get(), edge - QPoint(180, 0));
    EXPECT_EQ(frame().width(), 220);
    // The left edge dragged past the right one changes nothing.
    release(window.get(), edge - QPoint(180, 0));
    const QRect now = frame();
    press(window.get(), QPoint(now.left() + 2, now.center().y()));
    move(window.get(), QPoint(now.right() + 40, now.center().y()));
    EXPECT_EQ(frame(), now);
    release(window.get(), QPoint(now.right() + 40, now.center().y()));
    // Neither the drags on the right edge nor the refused one on the left has shifted the window.
    EXPECT_EQ(frame().topLeft(), start.topLeft());
}

TEST_F(FramelessTest, WithMovingOffABodyDragAndARightDragDoNothing)
{
    const QRect start = frame();
    press(window.get(), start.center());
    EXPECT_FALSE(data()->isRubberBandVisible()) << "no band while moving";
    move(window.get(), start.center() + QPoint(80, 50));
    release(window.get(), start.center() + QPoint(80, 50));
    EXPECT_EQ(frame(), start);

    const QPoint edge(start.right(), start.center().y());
    // The right button is pressed on an edge where the left one would start a resize, so it is the
    // button alone that makes the difference.
    press(window.get(), edge, Qt::RightButton);
    EXPECT_FALSE(data()->isLeftButtonDown());
    move(window.get(), edge + QPoint(50, 0), Qt::RightButton);
    release(window.get(), edge + QPoint(50, 0), Qt::RightButton);
    EXPECT_EQ(frame(), start);
}

TEST_F(FramelessTest, ResizeCursorsFollowTheEdgesAndAMaximisedWindowHasNone)
{
    const QRect start = frame();
    struct Case
    {
        QPoint point;
        Qt::CursorShape shape;
    } const cases[] = {
        {{start.left() + 1, start.top() + 1}, Qt::SizeFDiagCursor},
        {{start.right(), start.top() + 2}, Qt::SizeBDiagCursor},
        {{start.left() + 3, start.center().y()}, Qt::SizeHorCursor},
        {{start.center().x(), start.bottom()}, Qt::SizeVerCursor},
    };
    for (const Case &c : cases) {
        // No button is held, so these moves are plain hovering and can change nothing but the
        // cursor.
        move(window.get(), c.point, Qt::NoButton);
        EXPECT_EQ(window->cursor().shape(), c.shape);
    }
    move(window.get(), start.center(), Qt::NoButton);
    EXPECT_EQ(window->cursor().shape(), Qt::ArrowCursor);
    EXPECT_FALSE(data()->isCursorChanged());

    // The pointer goes back to an edge so that a resize cursor is set when the window is
    // maximised. Otherwise there would be nothing to take back.
    move(window.get(), QPoint(start.left() + 1, start.center().y()), Qt::NoButton);
    ASSERT_EQ(window->cursor().shape(), Qt::SizeHorCursor);
    window->showMaximized();
    // The new state and the new geometry may arrive at different times, so both are awaited before
    // the frame is read.
    QTRY_VERIFY_WITH_TIMEOUT(window->isMaximized() && frame() != start, 5000);
    const QRect maximised = frame();
    move(window.get(), QPoint(maximised.left() + 1, maximised.center().y()), Qt::NoButton);
    EXPECT_EQ(window->cursor().shape(), Qt::ArrowCursor);
    EXPECT_TRUE(data()->isCursorChanged()) << "the flag stays set";

    press(window.get(), QPoint(maximised.right(), maximised.center().y()));
    move(window.get(), QPoint(maximised.right() - 100, maximised.center().y()));
    release(window.get(), QPoint(maximised.right() - 100, maximised.center().y()));
    // A maximised window does not resize either: a drag of 100 pixels from its right edge leaves
    // the frame as it was.
    EXPECT_EQ(frame(), maximised);
}

TEST(FramelessHelper, KeepsTheWindowTypeAndGivesTheFlagsBack)
{
    QWidget parent;
    auto *dialog = new QDialog(&parent);
    const Qt::WindowFlags before = dialog->windowFlags();
    {
        VkFramelessHelper helper;
        helper.manageWidget(dialog);
        // A second call for the same window must do no harm. If it saved the flags again, it would
        // save the frameless ones, and the comparison at the end would fail.
        helper.manageWidget(dialog);
        EXPECT_TRUE(dialog->isWindow()) << "a window with a parent stays a window";
        EXPECT_EQ(dialog->windowType(), Qt::Dialog);
        EXPECT_TRUE(dialog->windowFlags() & Qt::FramelessWindowHint);
        EXPECT_TRUE(dialog->testAttribute(Qt::WA_Hover));
        // A band exists only while one of the two band settings is on, and a new helper has
        // neither.
        EXPECT_EQ(helper.widgetData(dialog)->rubberBand(), nullptr);
        helper.setMoveRubberBand(true);
        EXPECT_NE(helper.widgetData(dialog)->rubberBand(), nullptr);
    }
    // The helper has left its scope here, and its end alone must restore the flags and the hover
    // attribute, without a call to release the window.
    EXPECT_EQ(dialog->windowFlags(), before);
    EXPECT_FALSE(dialog->testAttribute(Qt::WA_Hover));
}
