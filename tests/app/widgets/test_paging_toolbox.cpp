// The collapsible tool box: how it hands the free height to open sections.
#include <widgets/pixmapwidget.h>
#include <widgets/vktoolbox.h>

#include <QSplitterHandle>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

constexpr int kHeader = 30;
constexpr int kContents = 40;

// Starts each test with three closed sections in a shown box of 200 by 400 pixels. Tests open
// sections and then compare the splitter's sizes with the header and contents heights above.
class ToolBoxTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        box = std::make_unique<UI::QVkToolBox>();
        for (int i = 0; i < 3; ++i) {
            auto *header = new UI::PixmapWidget;
            header->setFixedHeight(kHeader);
            auto *contents = new QWidget;
            contents->setMinimumHeight(kContents);
            auto *item = new UI::QVkToolBoxItem(header, contents);
            item->setContentsVisible(false);
            box->addItem(item);
        }
        box->resize(200, 400);
        box->show();
        // Layout sizes are only dependable once the window is up. A fatal failure here makes the
        // test body be skipped.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(box.get(), 5000));
    }

    UI::QVkToolBoxItem *item(int i) const { return box->items().at(i); }
    QList<int> sizes() const { return box->splitter()->sizes(); }
    // Opens or closes a section the way a user does, through a press and release on its header,
    // and returns only after the heights have settled.
    void toggle(int i)
    {
        QTest::mousePress(item(i)->header(), Qt::LeftButton);
        QTest::mouseRelease(item(i)->header(), Qt::LeftButton);
        settle();
    }
    // Lets the layouts apply, then spreads the height again.
    void settle()
    {
        applyLayouts();
        box->slotItemContentsVisibleChanged();
        applyLayouts();
    }
    static void applyLayouts()
    {
        // Applying one layout can post a request for the layout around it, so a single pass may
        // leave outer widgets at their old size.
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QCoreApplication::processEvents();
        }
    }
    // What the sections can share: the handles take their pixels first.
    int freeHeight() const
    {
        // Container and filler together cover the whole height. Taking off the splitter's size
        // hint and the two handles between three sections leaves what the open ones can divide.
        return box->container()->height() + box->filler()->height()
               - box->splitter()->sizeHint().height() - 2 * box->splitter()->handleWidth();
    }

    std::unique_ptr<UI::QVkToolBox> box;
};

} // namespace

TEST_F(ToolBoxTest, OneOpenSectionTakesAllTheFreeHeight)
{
    toggle(1);
    ASSERT_TRUE(item(1)->isContentsVisible());
    const QList<int> s = sizes();
    EXPECT_EQ(s[0], kHeader);
    EXPECT_EQ(s[2], kHeader);
    // At a box height of 400 the open section gets 400 - 2 - 30 - 30 = 338 pixels.
    EXPECT_EQ(s[0] + s[1] + s[2] + 2, box->height()) << "two one-pixel handles";
    EXPECT_EQ(box->filler()->height(), 0);
    // QSplitter numbers a handle after the widget below it, so handle 1 lies between sections 0
    // and 1. A handle next to a closed section has nothing to resize and is disabled.
    EXPECT_FALSE(box->splitter()->handle(1)->isEnabled()) << "below a closed section";
    EXPECT_FALSE(box->splitter()->handle(2)->isEnabled()) << "above the closed last one";
}

TEST_F(ToolBoxTest, TwoOpenSectionsShareWithTheRemainderToTheLast)
{
    // These calls bypass the header click, so the height is spread by the settle() that follows.
    item(0)->setContentsVisible(true);
    item(2)->setContentsVisible(true);
    settle();
    // Make the free height exactly 101 pixels.
    const int hint = box->splitter()->sizeHint().height() + 2 * box->splitter()->handleWidth();
    // An odd height shows where the rounding goes: 101 / 2 gives 50 to each open section, and the
    // pixel left over goes to the last open one.
    box->resize(200, hint + 101);
    settle();
    ASSERT_EQ(freeHeight(), 101);
    const QList<int> s = sizes();
    EXPECT_EQ(s[0], item(0)->sizeHint().height() + 50);
    EXPECT_EQ(s[1], kHeader);
    EXPECT_EQ(s[2], item(2)->sizeHint().height() + 51);
}

TEST_F(ToolBoxTest, WithNoneOpenTheFillerTakesTheFreeHeight)
{
    // The first toggle opens the section and the second closes it, so the filler has to take back
    // height it had given away.
    toggle(0);
    toggle(0);
    ASSERT_FALSE(item(0)->isContentsVisible());
    EXPECT_EQ(sizes(), (QList<int>{kHeader, kHeader, kHeader}));
    // Three headers of 30 and two handles of one pixel make 92, which leaves 308 of the 400 pixels
    // to the filler.
    EXPECT_EQ(box->container()->height(), 3 * kHeader + 2);
    EXPECT_EQ(box->filler()->height(), box->height() - box->container()->height());
    EXPECT_EQ(box->splitter()->y(), 0) << "the headers sit at the top";
}

TEST_F(ToolBoxTest, AClosedSectionIsNotStretchedByTheHandlesAroundIt)
{
    toggle(0);
    toggle(2);
    // Handle 1 is the upper edge of the closed section. For that section to keep its 30 pixels,
    // the edge below must move up by the same 25, and the last section grows by as much.
    const int top = item(1)->y();
    // Up into the open section above: the handle below follows.
    box->splitter()->moveSplitter(top - 25, 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(item(1)->y(), top - 25);
    EXPECT_EQ(sizes()[1], kHeader) << "a closed section is never stretched";
}
