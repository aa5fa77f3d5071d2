// The first login opens its default tabs one turn of the event loop at a
// time: the window paints and the GUI thread answers while the displays are
// built, the pointer stays busy until the last one is in, and a logout
// meanwhile stops what is left.
#include "tabsfixture.h"

#include <QCursor>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTimer>

using namespace tabstest;
using ORVALITEV2::MainPanel;

namespace {
int overrideShape()
{
    return QGuiApplication::overrideCursor() ? QGuiApplication::overrideCursor()->shape() : -1;
}
} // namespace

TEST_F(TabsWindow, TheFirstLoginLetsTheEventLoopTurnBetweenItsTabs)
{
    TabWidget *tabs = embedded->tabWidget();
    // The tab count at every tick of a timer of the GUI thread.
    QList<int> seen;
    QTimer tick;
    tick.setInterval(0);
    QObject::connect(&tick, &QTimer::timeout, [&] { seen << tabs->count(); });
    tick.start();
    QSignalSpy opened(embedded, &MainPanel::signalLoginTabsOpened);

    ASSERT_TRUE(embedded->slotProcessTryLogin(QStringLiteral("admin"), QStringLiteral("kvrtq")));
    EXPECT_EQ(tabNames(tabs), QStringList{"Live 1"}) << "back from the login with the first display only";
    seen << tabs->count();
    EXPECT_TRUE(embedded->loginTabsPending());
    EXPECT_EQ(overrideShape(), int(Qt::BusyCursor));

    for (int turn = 0; turn < 50 && opened.isEmpty(); ++turn)
        QCoreApplication::processEvents();
    tick.stop();
    ASSERT_EQ(opened.count(), 1) << "the tabs open within a bound of turns";
    EXPECT_EQ(tabNames(tabs), (QStringList{"Live 1", "Playback1", "Event", "Map1", "Status", "Log"}));
    EXPECT_EQ(tabs->currentIndex(), 0);
    EXPECT_FALSE(embedded->loginTabsPending());
    EXPECT_EQ(overrideShape(), -1) << "the pointer is given back";
    // The timer fired between every two displays, and saw each count.
    for (int i = 1; i < seen.size(); ++i)
        EXPECT_LE(seen.at(i) - seen.at(i - 1), 1) << "two displays in one turn at tick " << i;
    for (int count = 1; count <= 6; ++count)
        EXPECT_TRUE(seen.contains(count)) << count;
}

TEST_F(TabsWindow, ALogoutWhileTheTabsOpenStopsTheRest)
{
    TabWidget *tabs = embedded->tabWidget();
    QSignalSpy opened(embedded, &MainPanel::signalLoginTabsOpened);
    ASSERT_TRUE(embedded->slotProcessTryLogin(QStringLiteral("admin"), QStringLiteral("kvrtq")));
    QCoreApplication::processEvents();
    const int before = tabs->count();
    ASSERT_LT(before, 6);
    QGlobalConfig::instance()->setLoginUser(QString(), true);
    for (int turn = 0; turn < 50 && embedded->loginTabsPending(); ++turn)
        QCoreApplication::processEvents();
    EXPECT_FALSE(embedded->loginTabsPending());
    EXPECT_EQ(tabs->count(), before) << "nothing more opens for the user who left";
    EXPECT_EQ(opened.count(), 1);
    EXPECT_EQ(overrideShape(), -1);
}
