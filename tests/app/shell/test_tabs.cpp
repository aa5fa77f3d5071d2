// Display tabs over every main panel: the program-wide limits and names,
// closing, dragging out and back, the menu by rights, the tabs of the first
// login and favourites that rebuild main panels.
#include "tabsfixture.h"

#include <config/favoritemanager.h>
#include <dizezaruda/dizezaruda.h>
#include <panels/panelkinds.h>
#include <shell/dragwidget.h>
#include <shell/sidepanel.h>
#include <skin/skinentry.h>
#include <widgets/colormessagebox.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QMenu>
#include <QRubberBand>
#include <QSignalSpy>
#include <QSplitter>
#include <QTest>

using namespace tabstest;
using ORVALITEV2::DispPanel;
using ORVALITEV2::MainPanel;

namespace {
const QString kLiveFull = QStringLiteral("No More Live Display can be added");
const QString kPlaybackFull = QStringLiteral("No More Playback Display can be added");
const QString kStatusFull = QStringLiteral("No More Status Display can be added");
const QString kMapFull = QStringLiteral("No More Map Display can be added");
const QString kEventFull = QStringLiteral("No More Event Display can be added");
const QString kDecoderFull = QStringLiteral("No More Decoder Display can be added");

// A row of the table below: the kind asked for and what must come of it.
struct Request {
    // -2 asks for the next free live display, while 0 means Live 1 itself. Likewise 4 asks for a
    // free playback and 5 for Playback1, 9 for a free map and 13 for Map4.
    int kind;
    const char *className;  // null: refused
    const char *name;       // the tab name, or the message when refused
};

// In global coordinates, which suit QCursor::setPos() and can be mapped into the coordinates of
// another widget.
QPoint centreOf(QWidget *w)
{
    return w->mapToGlobal(w->rect().center());
}
} // namespace

// The requests run in order and build on each other. After Map1 and Map2, Map4 is asked for by its
// own kind, so the next free map is Map3 and the one after it Map5, and a sixth is refused. Kinds
// outside the known range, -1 and 18, are refused without a message.
TEST_F(TabsWindow, LimitsAndNamesCountOverEveryMainPanel)
{
    TabWidget *tabs = embedded->tabWidget();
    // The table counts on this tab: with Live 1 open, only three more live displays fit.
    ASSERT_EQ(tabNames(tabs), QStringList{"Live 1"});
    MainPanel *detached = window->openDetachedPanel();
    ASSERT_TRUE(detached);
    TabWidget *other = detached->tabWidget();

    // Alternating between the two main panels: every limit is the program's.
    const Request requests[] = {
        {-2, "ORVALITEV2::LivePanel", "Live 2"},
        {-2, "ORVALITEV2::LivePanel", "Live 3"},
        {0, nullptr, "No More Live Display can be added"},  // Live 1 is open
        {-2, "ORVALITEV2::LivePanel", "Live 4"},
        {-2, nullptr, "No More Live Display can be added"},
        {4, "ORVALITEV2::PlaybackPanel", "Playback1"},
        {5, nullptr, "No More Playback Display can be added"},  // a second Playback1
        {6, "ORVALITEV2::PlaybackPanel", "Playback2"},
        {4, nullptr, "No More Playback Display can be added"},
        {9, "ORVALITEV2::MapPanel", "Map1"},
        {9, "ORVALITEV2::MapPanel", "Map2"},
        {13, "ORVALITEV2::MapPanel", "Map4"},
        {9, "ORVALITEV2::MapPanel", "Map3"},
        {9, "ORVALITEV2::MapPanel", "Map5"},
        {9, nullptr, "No More Map Display can be added"},
        {7, "ORVALITEV2::StatusPanel", "Status"},
        {7, nullptr, "No More Status Display can be added"},
        {8, "ORVALITEV2::LogPanel", "Log"},
        {15, "ORVALITEV2::EventPanel", "Event"},
        {15, nullptr, "No More Event Display can be added"},
        {16, "ORVALITEV2::DecoderPanel", "DEC"},
        {17, nullptr, "No More Decoder Display can be added"},
        {-1, nullptr, ""},
        {18, nullptr, ""},
    };
    int step = 0;
    for (const Request &r : requests) {
        // Even steps go to the main window and odd ones to the detached panel. Live 2 is step 0
        // and so lies in the main window, where it is looked up and closed further down.
        TabWidget *into = (step++ % 2) ? other : tabs;
        // Emptied for each row, so that a message can only come from the request just made.
        messages.clear();
        DispPanel *panel = into->addDispPanel(r.kind);
        if (r.className) {
            ASSERT_TRUE(panel) << r.kind << " " << r.name;
            // Compared by class name, which lets one table cover panels of different types.
            EXPECT_STREQ(panel->metaObject()->className(), r.className);
            EXPECT_EQ(panel->getPanelName(), QString::fromLatin1(r.name));
            // The name is held in two places, the panel and its tab, and both have to agree.
            EXPECT_EQ(into->tabText(into->indexOf(panel)), QString::fromLatin1(r.name));
            EXPECT_TRUE(messages.isEmpty());
        } else {
            EXPECT_FALSE(panel) << r.kind;
            // An empty name in the row means that no message at all is expected, not an empty one.
            EXPECT_EQ(messages, *r.name ? QStringList{QString::fromLatin1(r.name)} : QStringList())
                << r.kind;
        }
    }
    EXPECT_EQ(window->countPanels(-2), 4);
    EXPECT_EQ(window->countPanels(4), 2);   // kinds 5 and 6, not 4
    EXPECT_EQ(window->countPanels(9), 5);
    EXPECT_EQ(window->countPanels(-1), 0);
    EXPECT_EQ(window->countPanels(18), 0);
    // The window's count must equal the sum over the two tab widgets: Live 1 and Live 2 here, Live
    // 3 and Live 4 there.
    EXPECT_EQ(tabs->countDispPanels(-2, true) + other->countDispPanels(-2, true), 4);

    // A closed Live 2 is reused, by kind and by name.
    const int live2 = tabs->indexOfKind(1);
    ASSERT_GE(live2, 0);
    tabs->slotTabCloseRequestedidx(live2);
    // All four live displays were in use, so the only free place is the one just closed.
    DispPanel *again = tabs->addDispPanel(-2);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->getPanelKind(), 1);
    EXPECT_EQ(again->getPanelName(), QStringLiteral("Live 2"));
}

// The main window has no status tab of its own, so the refusal can only come from counting the
// detached panel.
TEST_F(TabsWindow, StatusInADetachedPanelBlocksAddStatusInTheMainWindow)
{
    MainPanel *detached = window->openDetachedPanel();
    ASSERT_TRUE(detached && detached->addDisplayTab(7));
    EXPECT_FALSE(embedded->tabWidget()->addDispPanel(7));
    EXPECT_EQ(messages, QStringList{kStatusFull});
}

TEST_F(TabsWindow, OnlyTheSelectedTabShowsItsCloseButtonAndTheLastStays)
{
    TabWidget *tabs = embedded->tabWidget();
    TabBar *bar = tabs->displayTabBar();
    // One tab: its close button does nothing.
    QTest::mouseClick(bar->tabButton(0, QTabBar::RightSide), Qt::LeftButton);
    EXPECT_EQ(tabs->count(), 1);

    // Together with Live 1 this makes five tabs, and the last one added is selected.
    for (int kind : {4, 7, 8, 15})
        ASSERT_TRUE(tabs->addDispPanel(kind));
    // Asks isHidden() and not isVisible(), which looks at the button's own state whether or not
    // the window is on screen.
    auto shown = [&] {
        QList<int> visible;
        for (int i = 0; i < bar->count(); ++i)
            if (!bar->tabButton(i, QTabBar::RightSide)->isHidden())
                visible << i;
        return visible;
    };
    EXPECT_EQ(shown(), QList<int>{4});
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
    EXPECT_EQ(shown(), QList<int>{1});
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(3).center());
    // Closes the selected tab 3 of 0 to 4. The selection has to go to the left neighbour, 2, and
    // not to the tab that has moved into place 3.
    tabs->slotTabCloseRequestedidx(3);
    EXPECT_EQ(shown(), QList<int>{2});

    // Down to one tab in the embedded panel: the bar stays.
    QSignalSpy names(tabs, &TabWidget::signalFirstTabName);
    // The selected index is read again on each pass because every close changes it. Only the
    // selected tab has a button to click.
    while (tabs->count() > 1)
        QTest::mouseClick(bar->tabButton(bar->selectedIndex(), QTabBar::RightSide), Qt::LeftButton);
    // Sent once, when the second to last tab closes, and not for the closes before it.
    EXPECT_EQ(names.count(), 1);
    EXPECT_FALSE(bar->isHidden());
}

// The counterpart of the embedded panel: with one tab left the bar disappears, and the window
// title takes over the name of that tab.
TEST_F(TabsWindow, ClosingDownToOneInADetachedPanelHidesItsBar)
{
    MainPanel *detached = window->openDetachedPanel();
    ASSERT_TRUE(detached->addDisplayTab(4) && detached->addDisplayTab(8));
    TabWidget *tabs = detached->tabWidget();
    EXPECT_FALSE(tabs->displayTabBar()->isHidden());
    QSignalSpy names(tabs, &TabWidget::signalFirstTabName);
    // Closes the log display at index 1, so Playback1 is the one that remains.
    tabs->slotTabCloseRequestedidx(1);
    ASSERT_EQ(names.count(), 1);
    EXPECT_EQ(names.at(0).at(0).toString(), QStringLiteral("Playback1"));
    EXPECT_TRUE(tabs->displayTabBar()->isHidden());
    EXPECT_EQ(detached->windowTitle(), QStringLiteral("Playback1"));
}

// A press inside a window (one that its children leave to it, such as the
// start of a drag from the side trees) moves nothing and shows no band over
// the window, where a drop would land on the band; a press on an edge
// resizes through one.
TEST_F(TabsWindow, OnlyAPressOnAnEdgeShowsTheRubberBand)
{
    MainPanel *detached = window->openDetachedPanel();
    ASSERT_TRUE(detached);
    detached->resize(800, 600);
    detached->show();
    // A rubber band is searched for among all top-level widgets of the program, so it is found
    // whichever window has opened it.
    const auto bandShown = [] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (qobject_cast<QRubberBand *>(w) && w->isVisible())
                return true;
        }
        return false;
    };
    // The main window and a detached panel have to behave alike, so both go through the same
    // steps.
    for (QWidget *w : {static_cast<QWidget *>(window), static_cast<QWidget *>(detached)}) {
        const QPoint middle(w->width() / 2, w->height() / 2);
        QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, middle);
        EXPECT_FALSE(bandShown()) << w->metaObject()->className();
        QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, middle);
        // Two pixels inside the right border at half height: away from the corners and still on
        // the edge.
        const QPoint edge(w->width() - 2, w->height() / 2);
        QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, edge);
        EXPECT_TRUE(bandShown()) << w->metaObject()->className();
        QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, edge);
        // The release has to take the band away, or the next window in the loop would find it in
        // its first check.
        EXPECT_FALSE(bandShown());
    }
}

// One tab makes the whole journey: a press too short to drag, a move within the bar, out into a
// window of its own, and back into the main window. Each part starts from the state that the one
// before has left.
TEST_F(TabsWindow, DragsMoveDetachAndAttachTabs)
{
    TabWidget *tabs = embedded->tabWidget();
    for (int kind : {4, 8})
        ASSERT_TRUE(tabs->addDispPanel(kind));
    // The tab rectangles are used as click positions, so the window needs its size and a finished
    // layout first.
    window->resize(1200, 800);
    settle();
    TabBar *bar = tabs->displayTabBar();
    QSignalSpy moves(bar, &TabBar::tabMoveRequested);
    QSignalSpy detaches(bar, &TabBar::tabDetachRequested);
    const QPoint start = bar->tabRect(0).center();
    const int distance = QApplication::startDragDistance();

    // Shorter than the start distance: no ghost, no signal.
    QTest::mousePress(bar, Qt::LeftButton, {}, start);
    // Built by hand to carry the pressed left button in its state with no button as the cause,
    // which is what a move during a drag looks like. One pixel below Qt's start distance must do
    // nothing.
    QMouseEvent shortMove(QEvent::MouseMove, start + QPoint(distance - 1, 0), Qt::NoButton,
                          Qt::LeftButton, {});
    QApplication::sendEvent(bar, &shortMove);
    EXPECT_FALSE(bar->ghost());
    QTest::mouseRelease(bar, Qt::LeftButton, {}, start + QPoint(distance - 1, 0));
    EXPECT_EQ(moves.count() + detaches.count(), 0);

    // Released in the bar over the last tab: the first tab leaves its place
    // and goes to the tab now under the cursor, here past the last.
    QTest::mousePress(bar, Qt::LeftButton, {}, start);
    const QPoint last = bar->tabRect(2).center();
    QMouseEvent longMove(QEvent::MouseMove, last, Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(bar, &longMove);
    ASSERT_TRUE(bar->ghost());
    EXPECT_TRUE(bar->isDragging());
    EXPECT_EQ(bar->dragIndex(), 0);
    // The cursor is moved to the same place as the event, so the position agrees whether it is
    // read from the event or from the cursor.
    QCursor::setPos(bar->mapToGlobal(last));
    QTest::mouseRelease(bar, Qt::LeftButton, {}, last);
    EXPECT_FALSE(bar->ghost());
    ASSERT_EQ(moves.count(), 1);
    EXPECT_EQ(moves.at(0).at(0).toInt(), 0);
    // Tabs are moved on request and not by the bar itself, so the events are handled before the
    // order is checked.
    settle();
    // Without Live 1 the row is Playback1 and Log, and both have shifted left. The old centre of
    // the third tab now lies behind them, so Live 1 is appended.
    EXPECT_EQ(tabNames(tabs), (QStringList{"Playback1", "Log", "Live 1"}));

    // Released outside every tab bar: a detached panel opens around the tab.
    QTest::mousePress(bar, Qt::LeftButton, {}, bar->tabRect(2).center());
    // The first move only starts the drag and stays within the bar. The second one leaves it, 300
    // pixels down.
    QMouseEvent startDrag(QEvent::MouseMove, bar->tabRect(1).center(), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(bar, &startDrag);
    QMouseEvent out(QEvent::MouseMove, QPoint(bar->width() / 2, 300), Qt::NoButton,
                    Qt::LeftButton, {});
    QApplication::sendEvent(bar, &out);
    QCursor::setPos(bar->mapToGlobal(QPoint(bar->width() / 2, 300)));
    QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, 300));
    ASSERT_EQ(detaches.count(), 1);
    settle();
    ASSERT_EQ(window->getMainPanels().size(), 2);
    MainPanel *detached = window->mainPanelAt(1);
    EXPECT_TRUE(detached->isPopup());
    EXPECT_EQ(detached->getUID(), 1);
    EXPECT_EQ(tabNames(detached->tabWidget()), QStringList{"Live 1"});
    EXPECT_EQ(tabNames(tabs), (QStringList{"Playback1", "Log"}));
    // The display has to know its new main panel, not only be listed in it.
    EXPECT_EQ(detached->tabWidget()->dispPanelAt(0)->getMainPanel(), detached);
    EXPECT_TRUE(detached->tabWidget()->displayTabBar()->isHidden());
    // The new window may not be smaller than the minimum size of a main panel.
    EXPECT_GE(detached->width(), MainPanel::kMinimumWidth);
    EXPECT_GE(detached->height(), MainPanel::kMinimumHeight);

    // Its only tab dragged over the main window's tab bar attaches there,
    // and the emptied window closes.
    settle();
    TabBar *detachedBar = detached->tabWidget()->displayTabBar();
    // With a single tab the bar is hidden, and it has to be on screen before its tab can be
    // pressed.
    detachedBar->show();
    settle();
    QTest::mousePress(detachedBar, Qt::LeftButton, {}, detachedBar->tabRect(0).center());
    QMouseEvent startOwn(QEvent::MouseMove,
                         detachedBar->tabRect(0).center() + QPoint(QApplication::startDragDistance(), 0),
                         Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(detachedBar, &startOwn);
    // Mouse events keep going to the bar where the press happened, even over another window, so
    // the target is expressed in that bar's coordinates.
    const QPoint overMain = detachedBar->mapFromGlobal(centreOf(bar));
    QCursor::setPos(centreOf(bar));
    QMouseEvent toMain(QEvent::MouseMove, overMain, Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(detachedBar, &toMain);
    ASSERT_TRUE(detachedBar->ghost());
    // The look of the ghost is checked after a second move at the same place, with the ghost
    // already over the main bar.
    QMouseEvent stillOver(QEvent::MouseMove, overMain, Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(detachedBar, &stillOver);
    EXPECT_EQ(detachedBar->ghost()->mode(), DragWidget::OverDropArea);
    QTest::mouseRelease(detachedBar, Qt::LeftButton, {}, overMain);
    // The emptied window does not have to disappear within the release, so its removal is waited
    // for.
    EXPECT_TRUE(orvtest::waitUntil([&] { return window->getMainPanels().size() == 1; }, 5000));
    EXPECT_EQ(tabs->count(), 3);
    // Kind 0 is Live 1: the tab that was dragged out is the one that came back.
    EXPECT_GE(tabs->indexOfKind(0), 0);
}

// Taking the only tab out of the main window would leave it empty, so the drag does not even start
// there. A detached panel allows it, and its single tab asks to be detached like any other.
TEST_F(TabsWindow, TheEmbeddedPanelsOnlyTabCannotBeDraggedADetachedOnesCan)
{
    TabBar *bar = embedded->tabWidget()->displayTabBar();
    QTest::mousePress(bar, Qt::LeftButton, {}, bar->tabRect(0).center());
    // Far beyond the start distance, so a missing ghost is not explained by too short a move.
    QMouseEvent move(QEvent::MouseMove, QPoint(bar->width() / 2, 300), Qt::NoButton,
                     Qt::LeftButton, {});
    QApplication::sendEvent(bar, &move);
    EXPECT_FALSE(bar->ghost());
    QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, 300));

    MainPanel *detached = window->openDetachedPanel();
    ASSERT_TRUE(detached->addDisplayTab(15));
    TabBar *own = detached->tabWidget()->displayTabBar();
    // The bar is shown by hand for the same reason as in the test above: it is hidden with one
    // tab.
    own->show();
    settle();
    QSignalSpy detaches(own, &TabBar::tabDetachRequested);
    QTest::mousePress(own, Qt::LeftButton, {}, own->tabRect(0).center());
    QMouseEvent start(QEvent::MouseMove, own->tabRect(0).center() + QPoint(QApplication::startDragDistance(), 0),
                      Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(own, &start);
    QMouseEvent away(QEvent::MouseMove, QPoint(20, 400), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(own, &away);
    EXPECT_TRUE(own->ghost());
    QTest::mouseRelease(own, Qt::LeftButton, {}, QPoint(20, 400));
    EXPECT_EQ(detaches.count(), 1);
}

// All displays leave in one signal that carries the whole list, not in one signal for each tab,
// and the list keeps the order of the tabs.
TEST_F(TabsWindow, DetachAllIsOneRequestInTabOrder)
{
    MainPanel *detached = window->openDetachedPanel();
    for (int kind : {4, 8, 15})
        ASSERT_TRUE(detached->addDisplayTab(kind));
    // Taken before the request, since the tab widget is empty afterwards.
    const DispList before = detached->tabWidget()->getDispPanelList();
    // The main panel would hand them on; only the request is looked at here.
    QObject::disconnect(detached->tabWidget(), &TabWidget::tabAttachAllRequested, detached, nullptr);
    QSignalSpy all(detached->tabWidget(), &TabWidget::tabAttachAllRequested);
    detached->tabWidget()->slotTabDetachAllRequested();
    ASSERT_EQ(all.count(), 1);
    EXPECT_EQ(all.at(0).at(0).value<DispList>(), before);
    EXPECT_EQ(detached->tabWidget()->count(), 0);
    // With the main panel disconnected nobody has taken over the displays, so the test deletes
    // them itself.
    qDeleteAll(before);
}

// The number of a panel is its place in the list. The three detached panels start as 1, 2 and 3.
// When 2 is deleted, the last one becomes 2 and the next new panel gets 3 again.
TEST_F(TabsWindow, DeletingAPanelRenumbersTheRest)
{
    QList<MainPanel *> opened;
    for (int i = 0; i < 3; ++i)
        opened << window->openDetachedPanel();
    MainPanel *third = opened.at(2);
    // Number 0 is the embedded panel, which cannot be deleted: all four are still there.
    window->DeleteMainPanel(0);
    EXPECT_EQ(window->getMainPanels().size(), 4);
    window->DeleteMainPanel(2);
    QList<int> uids;
    for (MainPanel *p : window->getMainPanels())
        uids << p->getUID();
    EXPECT_EQ(uids, (QList<int>{0, 1, 2}));
    // Compares the pointer, to make sure that the right panel went and the last one moved up.
    EXPECT_EQ(window->mainPanelAt(2), third);
    EXPECT_EQ(window->openDetachedPanel()->getUID(), 3);
}

namespace {
// The rights of a user, as bits, and the "Add" entries that they open.
struct MenuCase {
    quint64 rights;
    QStringList adds;
};
// Turns the menu into plain texts in their order, with "--" for a separator, so that a whole menu
// can be compared in one step.
QStringList menuTexts(QMenu *menu)
{
    QStringList texts;
    for (QAction *a : menu->actions())
        texts << (a->isSeparator() ? QStringLiteral("--") : a->text());
    return texts;
}
} // namespace

// The rows show which bit opens which entry: 0x1 live, 0x20 playback, 0x80 status and 0x100 log.
// The first row, 8191, has the thirteen lowest bits set and so includes all four.
TEST_F(TabsWindow, TheMenuFollowsTheRights)
{
    // These need no right of their own and appear even for a user with none.
    const QStringList implied{"Add Map", "Add Event", "Add DEC"};
    const MenuCase cases[] = {
        {8191, {"Add Live", "Add Playback", "Add Status", "Add Log", "Add Map", "Add Event", "Add DEC"}},
        {0x1 | 0x100, {"Add Live", "Add Log", "Add Map", "Add Event", "Add DEC"}},
        {0x20 | 0x80, {"Add Playback", "Add Status", "Add Map", "Add Event", "Add DEC"}},
        {0, implied},
    };
    TabWidget *tabs = embedded->tabWidget();
    window->resize(1200, 800);
    settle();
    TabBar *bar = tabs->displayTabBar();
    QGlobalConfig *hub = QGlobalConfig::instance();
    int n = 0;
    for (const MenuCase &c : cases) {
        // A new id for each row, so that no user is added twice with different rights.
        const QString id = QStringLiteral("user%1").arg(n++);
        addUser(id, c.rights);
        ASSERT_TRUE(hub->setLoginUser(id, false));
        // The positions are taken from the bar and mapped to the tab widget, because the events
        // are sent to that widget.
        const QPoint onTab = bar->mapTo(tabs, bar->tabRect(0).center());
        const QPoint beside = bar->mapTo(tabs, QPoint(bar->width() - 5, bar->height() / 2));
        const QPoint below = bar->mapTo(tabs, QPoint(bar->width() / 2, bar->height() + 100));
        // Where the click lands decides the form of the menu. On a tab it begins with the close
        // entry and a separator, beside the tabs it has the "Add" entries alone, and below the bar
        // it stays empty.
        const struct {
            QPoint at;
            QStringList expected;
        } spots[] = {{onTab, QStringList{"Close Display", "--"} + c.adds}, {beside, c.adds}, {below, {}}};
        for (const auto &spot : spots) {
            QContextMenuEvent event(QContextMenuEvent::Mouse, spot.at, tabs->mapToGlobal(spot.at));
            QApplication::sendEvent(tabs, &event);
            EXPECT_EQ(menuTexts(tabs->contextMenu()), spot.expected) << c.rights;
            // Closed before the next position is tried, so that each event starts without an open
            // menu.
            tabs->contextMenu()->hide();
        }
    }
}

// Live 1 is already there and stays first and selected, with the five other defaults behind it.
// Nothing is asked about an earlier session.
TEST_F(TabsWindow, FirstLoginWithFullRightsOpensTheDefaultTabs)
{
    ASSERT_TRUE(logIn(QStringLiteral("admin"), QStringLiteral("kvrtq")));
    TabWidget *tabs = embedded->tabWidget();
    EXPECT_EQ(tabNames(tabs), (QStringList{"Live 1", "Playback1", "Event", "Map1", "Status", "Log"}));
    EXPECT_EQ(tabs->currentIndex(), 0);
    EXPECT_FALSE(window->isFirstLogin());
    EXPECT_EQ(restoreAsked, 0);
}

// The rights cover live and status, so the first login leaves out Playback1 and Log, while Event
// and Map1 need no right.
TEST_F(TabsWindow, AUserWithoutPlaybackRightLosesEveryPlaybackTab)
{
    addUser(QStringLiteral("viewer"), 0x1 | 0x80);
    ASSERT_TRUE(logIn(QStringLiteral("viewer"), QStringLiteral("pw")));
    TabWidget *tabs = embedded->tabWidget();
    EXPECT_EQ(tabNames(tabs), (QStringList{"Live 1", "Event", "Map1", "Status"}));

    ASSERT_TRUE(logIn(QStringLiteral("admin"), QStringLiteral("kvrtq")));
    // Both calls succeed only if no playback is open, as two is the limit: the second login has
    // not opened the default tabs again.
    ASSERT_TRUE(tabs->addDispPanel(4) && tabs->addDispPanel(4));
    ASSERT_TRUE(logIn(QStringLiteral("viewer"), QStringLiteral("pw")));
    // Counts over the whole playback group, so neither of the two may be left. The live display,
    // which the user may see, is not touched.
    EXPECT_EQ(tabs->countDispPanels(4, true), 0);
    EXPECT_EQ(tabs->countDispPanels(-2, true), 1);
}

// A live panel reports that it has closed, and the window adds one other display chosen by the
// rights of the user. Without any of the listed rights it is a map, which needs none.
TEST_F(TabsWindow, APanelThatClosedForLackOfRightsIsReplacedByRights)
{
    // A user with live rights gets a status display: kept as it is meant.
    const struct {
        quint64 rights;
        const char *replacement;
    } cases[] = {{0x1, "Status"}, {0x20, "Playback1"}, {0x100, "Log"}, {0, "Map1"}};
    TabWidget *tabs = embedded->tabWidget();
    QGlobalConfig *hub = QGlobalConfig::instance();
    int n = 0;
    for (const auto &c : cases) {
        const QString id = QStringLiteral("closed%1").arg(n++);
        addUser(id, c.rights);
        ASSERT_TRUE(hub->setLoginUser(id, false));
        // Starts each row from an empty tab widget, so that the live display is its only tab when
        // the signal comes.
        tabs->closeAllDispPanels();
        auto *live = qobject_cast<ORVALITEV2::LivePanel *>(tabs->addDispPanel(-2));
        ASSERT_TRUE(live);
        // Emitted by the test in place of the panel, which keeps the live tab itself open: hence
        // two tabs afterwards and the replacement at index 1.
        emit live->signalChangeLiveClose();
        ASSERT_EQ(tabs->count(), 2) << c.rights;
        EXPECT_EQ(tabs->tabText(1), QString::fromLatin1(c.replacement)) << c.rights;
        // With more than one tab nothing is added.
        emit live->signalChangeLiveClose();
        EXPECT_EQ(tabs->count(), 2);
    }
}

namespace {
// A stored main panel with a fixed place and size and one tab for each kind. The kinds must be in
// their stored form, so callers convert them with storedKindOf() first.
FAVORITE_PANEL panelRecord(qint64 index, std::initializer_list<int> storedKinds)
{
    FAVORITE_PANEL panel;
    panel.index = index;
    panel.geometry = QRect(100, 100, 1000, 700);
    for (int kind : storedKinds) {
        tagFavoriteTab tab;
        tab.id = kind;
        panel.tabs << tab;
    }
    return panel;
}
} // namespace

// The same window as in the other tests, but with the restore of the last session switched on.
class TabsRestore : public TabsWindow
{
protected:
    void SetUp() override
    {
        // Has to be set before the base class builds the window, so that the start-up finds it.
        restoreEnabled = true;
        TabsWindow::SetUp();
    }
};

TEST_F(TabsRestore, TheLastSessionAsksAndRebuildsTwoMainPanels)
{
    FAVORITE_STRUCT session;
    session.type = QStringLiteral("All");
    // The numbers kept in a favourite are not those of addDispPanel(), so each kind is converted.
    const int live = QFavoriteManager::storedKindOf(0);
    const int log = QFavoriteManager::storedKindOf(8);
    const int event = QFavoriteManager::storedKindOf(15);
    // Two records, one for each main panel: the first is for the embedded panel and the second
    // makes a detached one.
    session.panels << panelRecord(0, {live, log}) << panelRecord(1, {event});
    QFavoriteManager manager(QGlobalConfig::instance());
    ASSERT_TRUE(QGlobalConfig::instance()->setInformation(QStringLiteral("RESTORE_FAVORITE"),
                                                          manager.toSessionFavoriteXml(session)));
    // The question comes up during the login, so the answer has to be ready before it.
    restoreAnswer = QColorMessageBox::IdYes;
    ASSERT_TRUE(logIn(QStringLiteral("admin"), QStringLiteral("kvrtq")));
    EXPECT_EQ(restoreAsked, 1);
    const QList<MainPanel *> panels = window->getMainPanels();
    // The session replaces the default tabs: only what the two records name is open.
    ASSERT_EQ(panels.size(), 2);
    EXPECT_EQ(tabNames(panels.at(0)->tabWidget()), (QStringList{"Live 1", "Log"}));
    EXPECT_EQ(tabNames(panels.at(1)->tabWidget()), QStringList{"Event"});
    EXPECT_TRUE(panels.at(1)->isPopup());
}

// An empty favourite is enough to bring up the question. After a No the login goes on as if
// nothing had been stored, and the six default tabs open.
TEST_F(TabsRestore, ANoFallsThroughToTheDefaultTabs)
{
    ASSERT_TRUE(QGlobalConfig::instance()->setInformation(QStringLiteral("RESTORE_FAVORITE"),
                                                          QStringLiteral("<VKFavorite/>")));
    restoreAnswer = QColorMessageBox::IdNo;
    ASSERT_TRUE(logIn(QStringLiteral("admin"), QStringLiteral("kvrtq")));
    EXPECT_EQ(restoreAsked, 1);
    EXPECT_EQ(embedded->tabWidget()->count(), 6);
}

// Modes 1, 2 and 3 are entered from the same normal geometry and left again, and each time the
// size must be the old one. Mode 4 is only a request to leave mode 3: afterwards the window
// reports the mode it had before, here 0.
TEST_F(TabsWindow, DetachedWindowModesReturnToTheNormalGeometry)
{
    MainPanel *detached = window->openDetachedPanel();
    ASSERT_TRUE(detached->addDisplayTab(15));
    settle();
    const QRect normal(50, 40, 1000, 640);
    // The geometry that every trip has to come back to, set while the window is still in its
    // normal mode.
    detached->setGeometry(normal);
    settle();
    const struct {
        int there;
        int back;
        int mode;
    } trips[] = {{1, 0, 0}, {3, 4, 0}, {2, 0, 0}};
    for (const auto &trip : trips) {
        detached->setWindowMode(trip.there);
        EXPECT_EQ(detached->getWindowMode(), trip.there);
        detached->setWindowMode(trip.back);
        settle();
        EXPECT_EQ(detached->getWindowMode(), trip.mode) << trip.there;
        EXPECT_EQ(detached->size(), normal.size()) << trip.there;
        // The side panel must be back too, whatever the mode did with it.
        EXPECT_FALSE(detached->sideHost()->isHidden()) << trip.there;
    }
    // Full screen from the available area goes back there.
    detached->setWindowMode(2);
    const QRect area = detached->availableGeometryRect();
    // Entered from mode 2 this time, so leaving it has to lead to 2 and not to 0: the mode before
    // full screen is remembered.
    detached->setWindowMode(3);
    EXPECT_TRUE(detached->sideHost()->isHidden());
    detached->setWindowMode(4);
    EXPECT_EQ(detached->getWindowMode(), 2);
    // The offscreen screen is narrower than a detached window may be.
    EXPECT_EQ(detached->geometry().topLeft(), area.topLeft());
    EXPECT_EQ(detached->height(), area.height());
}

// First the side on which the side panel sits, then what the toggle does with a panel that the
// user has dragged shut. That one counts as hidden although its widget is not, so the first toggle
// opens it and the second hides it.
TEST_F(TabsWindow, SidePanelPositionAndTheCollapsedSideHost)
{
    QSplitter *splitter = embedded->splitter();
    QGlobalConfig *hub = QGlobalConfig::instance();
    EXPECT_EQ(splitter->indexOf(embedded->sideHost()), 0);
    hub->m_preference.side_panel_pos = 1;
    // Changing the stored value alone moves nothing, the open panels follow this signal.
    emit hub->signalPreferenceChange();
    EXPECT_EQ(splitter->indexOf(embedded->sideHost()), 1);
    EXPECT_EQ(splitter->indexOf(embedded->tabHost()), 0);

    MainPanel *detached = window->openDetachedPanel();
    ASSERT_TRUE(detached->addDisplayTab(15));
    // Opened after the change, so a new panel has to read the preference by itself.
    EXPECT_EQ(detached->splitter()->indexOf(detached->sideHost()), 1);
    detached->show();
    settle();
    QSplitter *own = detached->splitter();
    // The handle takes its share of the width, and the rest is what the two sides can divide.
    const int total = own->width() - own->handleWidth();
    own->setSizes({total, 0});
    settle();
    ASSERT_EQ(own->sizes().at(1), 0);
    // setSizes() does not send this signal, as a handle moved by the user would, so the test sends
    // it to let the panel notice the collapse.
    emit own->splitterMoved(total, 1);
    settle();
    detached->slotToggleSideVisible();
    const int skinWidth = hub->getSkin()->get_coordinate_size(10);
    // Comes back with the width given by the skin, as the last size was 0 and would show nothing.
    EXPECT_EQ(own->sizes().at(1), skinWidth);
    EXPECT_FALSE(detached->sideHost()->isHidden());
    // A second toggle hides it.
    detached->slotToggleSideVisible();
    EXPECT_TRUE(detached->sideHost()->isHidden());
}

// Both ways to fill the window are prepared, a default favourite and a stored last session. The
// favourite wins, and the question is not asked at all.
TEST_F(TabsRestore, AnAllowedDefaultFavouriteComesBeforeTheQuestion)
{
    TySpFavoriteInfo favorite(new FAVORITE_STRUCT);
    favorite->favorite_name = QStringLiteral("Night shift");
    favorite->type = QStringLiteral("All");
    favorite->is_default = true;
    // Event before Log, the reverse of their order among the default tabs, so the result shows
    // that the tabs come from the favourite.
    favorite->panels << panelRecord(0, {QFavoriteManager::storedKindOf(15),
                                        QFavoriteManager::storedKindOf(8)});
    QFavoriteManager manager(QGlobalConfig::instance());
    favorite->favorite_xml = manager.toSessionFavoriteXml(*favorite);
    QGlobalConfig *hub = QGlobalConfig::instance();
    ASSERT_TRUE(hub->addFavorite(favorite, false));
    // Without a stored session a missing question would prove nothing.
    ASSERT_TRUE(hub->setInformation(QStringLiteral("RESTORE_FAVORITE"), favorite->favorite_xml));
    ASSERT_TRUE(logIn(QStringLiteral("admin"), QStringLiteral("kvrtq")));
    EXPECT_EQ(restoreAsked, 0);
    EXPECT_EQ(tabNames(embedded->tabWidget()), (QStringList{"Event", "Log"}));
    // The favourite has a single record, so no detached panel is opened.
    EXPECT_EQ(window->getMainPanels().size(), 1);
}

// Locking disables the embedded panel and the centre of the detached one and marks the displays
// with video, and unlocking takes all of it back. The second part changes the user configuration
// while someone is logged in, which logs the user out and asks for a new login.
TEST_F(TabsWindow, TheLockReachesEveryMainPanelAndAUserChangeAsksForALogin)
{
    MainPanel *detached = window->openDetachedPanel();
    ASSERT_TRUE(detached->addDisplayTab(15));
    window->slotScreenLockChange(true);
    // Queued to the panels.
    EXPECT_TRUE(orvtest::waitUntil([&] { return !detached->centreArea()->isEnabled(); }, 5000));
    EXPECT_FALSE(embedded->isEnabled());
    // The tabs without video have no surface window to lock.
    for (MainPanel *panel : window->getMainPanels())
        for (DispPanel *display : panel->tabWidget()->getDispPanelList())
            EXPECT_EQ(display->GetDisplay()->GetLock(), display->isSurfaceCreated() ? 1 : 0)
                << display->getPanelName().toStdString();
    window->slotScreenLockChange(false);
    EXPECT_TRUE(orvtest::waitUntil([&] { return detached->centreArea()->isEnabled(); }, 5000));
    EXPECT_TRUE(embedded->isEnabled());
    EXPECT_EQ(detached->tabWidget()->dispPanelAt(0)->GetDisplay()->GetLock(), 0);

    ASSERT_TRUE(logIn(QStringLiteral("admin"), QStringLiteral("kvrtq")));
    // Closes the login dialog without a login, as otherwise the modal dialog would hold the test.
    shelltest::ModalWatcher watcher([](QWidget *modal) {
        if (auto *login = qobject_cast<UI::QProgramLogin *>(modal))
            QTimer::singleShot(0, login, &QWidget::close);
    });
    window->slotChangeUserConfig(0);
    // Checked without waiting: the dialog has been opened and closed by the time the slot returns.
    EXPECT_EQ(watcher.seen(), 1);
    EXPECT_FALSE(QGlobalConfig::instance()->isLoggedIn());
}
