// The map view's alerts in the started main window: the real event
// manager's thread, the shell's quick views beside their cameras.
#include "mapwindowfixture.h"

namespace {

class MapAlertTest : public MapWindowTest
{
public:
    void SetUp() override
    {
        MapWindowTest::SetUp();
        cam = camera(QStringLiteral("cam1"));
        item = putCam(map, QStringLiteral("{item-1}"), cam, QPointF(200, 150));
        show(map);
    }
    TySpDeviceInfo cam;
    tySpMapItem item;
};

TEST_F(MapAlertTest, AnAlertBlinksTheItemAndOpensOneQuickViewBesideItWithoutTheFocus)
{
    view->zoomBy(1, 2.0);
    settle();
    const qreal scale = view->transform().m11();
    ASSERT_GT(scale, 0);
    pushEvent(cam, 2);
    ASSERT_TRUE(await([&] { return dialogOf(item->_key) != nullptr; }));
    EXPECT_TRUE(view->mapItem(item->_key)->isBlinking());
    QuickViewDlg *dialog = dialogOf(item->_key);
    EXPECT_EQ(dialog->size(), QSize(232, 202));
    // 25 screen pixels right of and below the anchor, whatever the zoom.
    const QPoint anchor = view->viewport()->mapToGlobal(view->mapFromScene(view->itemPosition(item->_key)));
    EXPECT_LE((dialog->pos() - anchor - QPoint(25, 25)).manhattanLength(), 2);
    EXPECT_TRUE(dialog->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_FALSE(dialog->testAttribute(Qt::WA_DeleteOnClose));
    EXPECT_EQ(dialog->windowFlags() & (Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
              Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    EXPECT_EQ(dialog->focusPolicy(), Qt::ClickFocus);
    EXPECT_EQ(dialog->itemKey(), item->_key);

    // A second alert within the time keeps the dialog where it is and
    // starts its countdown again.
    const QPoint placed = dialog->pos();
    for (int tick = 0; tick < 4; ++tick)
        clock().advance(1000);
    EXPECT_LT(dialog->closeCountdown(), 10000);
    pushEvent(cam, 2);
    ASSERT_TRUE(await([&] { return dialog->closeCountdown() == 10000; }));
    EXPECT_EQ(dialogOf(item->_key), dialog);
    EXPECT_EQ(dialog->pos(), placed);
    EXPECT_EQ(view->quickViewCount(), 1);
}

// Each case: what keeps an alert from opening a quick view.
TEST_F(MapAlertTest, NoQuickViewOpensWhereTheAlertIsOff)
{
    const struct {
        const char *name;
        std::function<void(MapAlertTest &)> arrange;
        std::function<void(MapAlertTest &)> undo;
    } cases[] = {
        {"use_alert 0",
         [](MapAlertTest &t) { t.item = t.putCam(t.map, t.item->_key, t.cam, QPointF(200, 150), false); },
         [](MapAlertTest &t) { t.item = t.putCam(t.map, t.item->_key, t.cam, QPointF(200, 150), true); }},
        {"edit mode", [](MapAlertTest &t) { t.commander->setAccessMode(eMapAccessEdit); },
         [](MapAlertTest &t) { t.commander->setAccessMode(eMapAccessView); }},
        {"preference off", [](MapAlertTest &) { QGlobalConfig::instance()->m_preference.event_alert = false; },
         [](MapAlertTest &) { QGlobalConfig::instance()->m_preference.event_alert = true; }},
        {"hidden view", [](MapAlertTest &t) { t.window->hide(); }, [](MapAlertTest &t) { t.window->show(); }},
    };
    for (const auto &c : cases) {
        c.arrange(*this);
        settle();
        // A camera the events still reach proves the event went through.
        const TySpDeviceInfo other = camera(QStringLiteral("witness-%1").arg(c.name));
        // The manager's thread may be through both events before a wait
        // would start, so the count is awaited, not the next signal.
        std::atomic<int> handled{0};
        const QMetaObject::Connection counting = QObject::connect(
            other.data(), &DEVICE_INFO::sigEventOccur, [&handled] { ++handled; });
        pushEvent(cam, 2);
        pushEvent(other, 2);
        const bool reached = await([&] { return handled.load() > 0; });
        QObject::disconnect(counting);
        ASSERT_TRUE(reached) << c.name;
        settle();
        EXPECT_EQ(view->quickViewCount(), 0) << c.name;
        c.undo(*this);
        settle();
    }
    // With its alert off the item still opens a quick view when selected.
    item = putCam(map, item->_key, cam, QPointF(200, 150), false);
    settle();
    commander->setSelectedMapItem(hub()->getMapItem(item->_key));
    settle();
    EXPECT_TRUE(dialogOf(item->_key));
}

TEST_F(MapAlertTest, AClickKeepsTheQuickViewOpenAndClearingTheMapClosesIt)
{
    pushEvent(cam, 2);
    ASSERT_TRUE(await([&] { return dialogOf(item->_key) != nullptr; }));
    QPointer<QuickViewDlg> dialog = dialogOf(item->_key);
    QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(100, 100));
    for (int tick = 0; tick < 15; ++tick)
        clock().advance(1000);
    settle();
    EXPECT_TRUE(dialog->isKept());
    EXPECT_EQ(dialogOf(item->_key), dialog.data());

    commander->clearMap();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(view->quickViewCount(), 0);
    EXPECT_FALSE(dialog);
}

TEST_F(MapAlertTest, AQuickViewThatReportsClosedLeavesAndGoes)
{
    pushEvent(cam, 2);
    ASSERT_TRUE(await([&] { return dialogOf(item->_key) != nullptr; }));
    QPointer<QuickViewDlg> dialog = dialogOf(item->_key);
    // What the dialog reports when its countdown ends or it is closed.
    emit dialog->signalClosed();
    ASSERT_TRUE(await([&] { return view->quickViewCount() == 0; }));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(dialog);
    // The next alert opens a new one.
    pushEvent(cam, 2);
    ASSERT_TRUE(await([&] { return dialogOf(item->_key) != nullptr; }));
}

} // namespace
