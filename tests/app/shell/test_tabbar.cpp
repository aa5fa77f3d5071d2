// The tab bar and the drag ghost on their own, with the real skin: tab
// sizes, the ghost's two looks and places, the drag pictures it accepts, and
// the custom-layout buttons that follow their panel and the bar's width.
#include "../widgets/realskin.h"

#include <shell/dragwidget.h>
#include <shell/mainpanel.h>
#include <shell/tabbar.h>
#include <shell/tabwidget.h>
#include <shell/titlebarex.h>
#include <widgets/ovcontainer.h>

#include <config/globalconfig.h>

#include <QApplication>
#include <QDragEnterEvent>
#include <QImage>
#include <QLayout>
#include <QMimeData>
#include <QPointer>
#include <QUrl>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {
// One main panel on its own: nothing else to count or attach to.
class LoneContainer : public OvContainer
{
public:
    quint16 containerCallback(int, int, void *, qintptr) override { return 0; }
};

class TabBarTest : public ::testing::Test
{
protected:
    // The skin goes to the container, the hub and the current skin, so that the widgets find the
    // same one whichever way they look it up.
    void SetUp() override
    {
        REQUIRE_SKIN();
        container.setSkin(realskin::skin());
        QGlobalConfig::instance()->setSkin(realskin::skin());
        UI::setCurrentSkin(realskin::skin());
    }
    // A member of the fixture, so it outlives the bars and panels that the test bodies create on
    // the stack with a pointer to it.
    LoneContainer container;
};
} // namespace

// Both hints of the same tab.
class ProbeBar : public TabBar
{
public:
    using TabBar::TabBar;
    // Reaches the protected hint of TabBar.
    QSize ours(int i) const { return tabSizeHint(i); }
    // The qualified call bypasses the override and gives Qt's own hint for the same tab, text and
    // font.
    QSize qts(int i) const { return QTabBar::tabSizeHint(i); }
};

// Comparing both hints on one bar leaves only the added 40 pixels, whatever font the machine has.
// The height comes from the value set below and not from the text.
TEST_F(TabBarTest, TabsAreFortyPixelsWiderThanQtsHintAndTheSkinsHeight)
{
    ProbeBar bar(nullptr, &container);
    bar.setTabHeight(realskin::skin()->get_coordinate_size(3));
    for (const char *text : {"Live 1", "Playback1", "DEC"})
        bar.addTab(QString::fromLatin1(text));
    for (int i = 0; i < bar.count(); ++i) {
        EXPECT_EQ(bar.ours(i).width(), bar.qts(i).width() + 40) << i;
        EXPECT_EQ(bar.ours(i).height(), realskin::skin()->get_coordinate_size(3)) << i;
    }
}

// The two pictures differ in size and colour, so size, place and pixels each tell which one is in
// use. They are declared before the ghost, which is given their addresses.
TEST_F(TabBarTest, TheGhostIsBesideTheCursorOrCentredWithABorder)
{
    QPixmap freePixmap(60, 30);
    freePixmap.fill(Qt::red);
    QPixmap overPixmap(40, 20);
    overPixmap.fill(Qt::blue);
    DragWidget ghost;
    ghost.setPixmaps(&freePixmap, &overPixmap);
    ghost.setBorderColor(Qt::green);
    ghost.setBorderInset(2);
    const QPoint cursor(300, 200);

    // No mode has been set yet, so this checks that a new ghost starts as the free one: 60 by 30,
    // with its corner at (310, 210).
    ghost.moveTo(cursor);
    EXPECT_EQ(ghost.size(), QSize(60, 30));
    EXPECT_EQ(ghost.pos(), cursor + QPoint(10, 10));

    // Over a drop area the ghost is centred on the cursor: half of 40 by 20 is (20, 10), which
    // puts the corner at (280, 190).
    ghost.setMode(DragWidget::OverDropArea);
    ghost.moveTo(cursor);
    EXPECT_EQ(ghost.size(), QSize(40, 20));
    EXPECT_EQ(ghost.pos(), cursor - QPoint(20, 10));
    const QImage over = ghost.grab().toImage();
    EXPECT_EQ(QColor(over.pixel(2, 10)), QColor(Qt::green));   // the border, inset 2
    EXPECT_EQ(QColor(over.pixel(20, 10)), QColor(Qt::blue));
    EXPECT_EQ(QColor(over.pixel(0, 10)), QColor(Qt::blue));    // outside the border

    ghost.setMode(DragWidget::Free);
    ghost.setOpacity(TabBar::kGhostOpacity);
    const QImage free = ghost.grab().toImage();
    // Two pixels of one picture are compared instead of a fixed red, so the opacity set above does
    // not matter. With a border, the pixel at x = 2 would differ from the middle one.
    EXPECT_EQ(QColor(free.pixel(2, 10)).red(), QColor(free.pixel(30, 15)).red());  // no border
}

// Both pictures have to be present and non-empty. The rows try a null and an empty first picture
// and an empty second one, then a usable pair.
TEST_F(TabBarTest, DragPicturesAreTakenOnlyInPairs)
{
    TabBar bar(nullptr, &container);
    QPixmap real(10, 10);
    QPixmap empty;
    EXPECT_FALSE(bar.setDragPixmaps(nullptr, &real));
    EXPECT_FALSE(bar.setDragPixmaps(&empty, &real));
    EXPECT_FALSE(bar.setDragPixmaps(&real, &empty));
    EXPECT_TRUE(bar.setDragPixmaps(&real, &real));
}

// The buttons show only while the edited panel is the current tab and the bar has room for them.
// The live panel sits at index 0 and a log panel at index 1, so there is a tab to switch away to.
TEST_F(TabBarTest, LayoutButtonsFollowTheirPanelAndTheWidth)
{
    ORVALITEV2::MainPanel panel(1, nullptr, &container, true);
    ASSERT_TRUE(panel.initialize(nullptr));
    ORVALITEV2::DispPanel *edited = panel.tabWidget()->addDispPanel(-2);
    ASSERT_TRUE(edited && panel.tabWidget()->addDispPanel(8));
    // Wide enough for both tabs and the four buttons. Showing the panel and handling the events
    // lets the layout settle before widths are read.
    panel.resize(1200, 700);
    panel.show();
    QApplication::processEvents();
    TabWidget *tabs = panel.tabWidget();
    TabBar *bar = tabs->displayTabBar();
    // Counts relative to the bar, so the result depends on the buttons and not on the state of the
    // windows around them.
    auto shown = [&] {
        int n = 0;
        for (int i = 0; i < TabBar::LayoutButtonCount; ++i)
            n += bar->layoutButton(i)->isVisibleTo(bar) ? 1 : 0;
        return n;
    };
    ASSERT_TRUE(bar->layoutButton(0));
    tabs->setCurrentWidget(edited);
    bar->connectLayoutButtons(true, edited);
    bar->setLayoutButtonsVisible(true);
    EXPECT_EQ(shown(), 4);

    // The clicks reach the edited panel's slots.
    QSignalSpy merges(bar, &TabBar::signalClickedMerge);
    QTest::mouseClick(bar->layoutButton(TabBar::Merge), Qt::LeftButton);
    EXPECT_EQ(merges.count(), 1);

    // Changing the tab is all that happens here: the buttons have to follow it without another
    // call, and come back with the edited panel.
    tabs->setCurrentIndex(1);  // another panel's tab
    EXPECT_EQ(shown(), 0);
    tabs->setCurrentWidget(edited);
    EXPECT_EQ(shown(), 4);

    // Adds up the tabs and the buttons to find the exact limit. The bar wants 10 pixels more than
    // that sum: with 9 all four buttons vanish together, with 10 all four are back.
    int needed = 0;
    for (int i = 0; i < bar->count(); ++i)
        needed += bar->tabRect(i).width();
    for (int i = 0; i < TabBar::LayoutButtonCount; ++i)
        needed += bar->layoutButton(i)->width();
    bar->resize(needed + 9, bar->height());
    bar->updateLayoutButtons();
    EXPECT_EQ(shown(), 0);
    bar->resize(needed + 10, bar->height());
    bar->updateLayoutButtons();
    EXPECT_EQ(shown(), 4);

    bar->connectLayoutButtons(false, nullptr);
    bar->setLayoutButtonsVisible(false);
    EXPECT_EQ(shown(), 0);
}

// Entering is accepted and the drop itself is refused. Each event starts in the opposite state,
// ignored for the enter and accepted for the drop, so the final state can only come from the
// panel's handler.
TEST_F(TabBarTest, ADropFromOutsideTheProgramIsRefusedByThePanel)
{
    TabWidget tabs(nullptr, &container, nullptr, true);
    ORVALITEV2::DispPanel *panel = tabs.addDispPanel(15);
    ASSERT_TRUE(panel);
    // Declared before both events because they keep only a pointer to it.
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/clip.avi"))});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, {});
    enter.ignore();
    QApplication::sendEvent(panel, &enter);
    EXPECT_TRUE(enter.isAccepted());  // entering is fine
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, {});
    drop.accept();
    QApplication::sendEvent(panel, &drop);
    EXPECT_FALSE(drop.isAccepted());
}

// A multi-view window takes over a display panel that was made elsewhere. Its tab bar and side
// panel stay hidden, even after a round trip through full screen.
TEST_F(TabBarTest, TheMultiViewWindowKeepsItsSidePanelHidden)
{
    TabWidget maker(nullptr, &container, nullptr, true);
    // Created without being added as a tab, so the panel is free to go to the new window.
    ORVALITEV2::DispPanel *live = maker.createDispPanel(-2);
    ASSERT_TRUE(live);
    // Allocated with new and never deleted here, as the window releases itself at the end of the
    // test.
    auto *window = new ORVALITEV2::MainPanel(801, nullptr, &container, true);
    ASSERT_TRUE(window->initializeMultiView(live, false, false));
    EXPECT_TRUE(window->isMultiView());
    ASSERT_TRUE(window->titleBar());
    EXPECT_EQ(window->tabWidget()->dispPanelAt(0), live);
    EXPECT_EQ(live->getMainPanel(), window);
    EXPECT_TRUE(window->tabWidget()->displayTabBar()->isHidden());
    EXPECT_EQ(window->layout()->contentsMargins(), QMargins());
    window->show();
    QApplication::processEvents();
    EXPECT_FALSE(window->sideHost()->isVisible());
    // Leaving full screen brings the hidden parts back. The title bar has to return, but the side
    // host must not, as it was hidden before.
    window->setFullScreenParts(true);
    window->setFullScreenParts(false);
    EXPECT_FALSE(window->sideHost()->isVisible());
    EXPECT_TRUE(window->titleBar()->isVisible());

    // It releases itself once its own close signal has returned.
    QObject::connect(window, &ORVALITEV2::MainPanel::signalTerminatePannel, window,
                     &ORVALITEV2::MainPanel::terminateFromUser);
    QPointer<ORVALITEV2::MainPanel> watch(window);
    window->close();
    // Still alive, because the deletion is only posted while close() is running. The next line
    // delivers exactly that kind of event, and the guarded pointer becomes null.
    EXPECT_TRUE(watch);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(watch);
}
