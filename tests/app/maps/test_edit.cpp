// The two modes of the map view on the real hub: what leaving edit mode
// stores (read back with sqlite3), Ctrl's rubber band and the pointer held
// inside the view while a button drags.
#include "mapviewfixture.h"
#include "mousedrive.h"

#include <QSignalSpy>

namespace {

// Each test here switches the access mode through the commander or drives the mouse and keyboard,
// then looks at the outcome in the view's items, in the commander's signals or in the database.
// Work may be queued, so settle() stands between a mode switch and the check of what it stored or
// reported.
class ModeTest : public MapViewTest
{
};

TEST_F(ModeTest, LeavingEditModeStoresMovedPositionsAndEnteringWritesNothing)
{
    const tySpMap m = addMap("{m}", 1000, 1000);
    putCam(m, "{a}", QPointF(100, 100));
    // The map is fetched from the hub again instead of reusing m, so the second camera joins the
    // record as it is after the first.
    putCam(hub.getMap("{m}"), "{b}", QPointF(600, 600));
    show("{m}");
    sql("CREATE TABLE writes (k TEXT);");
    // Created only once the two cameras are in, so the log holds later writes alone. Inserts and
    // updates both count, whichever way an item is stored.
    sql("CREATE TRIGGER w1 AFTER INSERT ON tbl_map_item BEGIN INSERT INTO writes VALUES (new._key); END;");
    sql("CREATE TRIGGER w2 AFTER UPDATE ON tbl_map_item BEGIN INSERT INTO writes VALUES (new._key); END;");

    commander->setAccessMode(eMapAccessEdit);
    settle();
    EXPECT_EQ(sql("SELECT COUNT(*) FROM writes;"), "0");
    EXPECT_EQ(view->accessMode(), eMapAccessEdit);

    view->mapItem("{a}")->setImagePos(QPointF(321.5, 222));
    // The baseline is taken after the last statement that writes through sql(), so the difference
    // below counts just the commits made by leaving edit mode.
    const quint32 commits = sqliteChangeCounter(path);
    commander->setAccessMode(eMapAccessView);
    settle();
    EXPECT_EQ(sqliteChangeCounter(path) - commits, 1u) << "both positions in one commit";
    EXPECT_EQ(MapDescription::readLook(sql("SELECT _ext_info FROM tbl_map_item WHERE _key = '{a}';"), 1).pos,
              QPointF(321.5, 222));
    EXPECT_EQ(MapDescription::readLook(sql("SELECT _ext_info FROM tbl_map_item WHERE _key = '{b}';"), 1).pos,
              QPointF(600, 600));
    // DISTINCT because a key may be logged more than once. The unmoved {b} is among the two:
    // leaving edit mode writes items that did not change as well.
    EXPECT_EQ(sql("SELECT COUNT(DISTINCT k) FROM writes;"), "2") << "every item is stored";
}

TEST_F(ModeTest, AMovedItemReachesTheCommanderWithItsRecordAndARemovedOneNever)
{
    const tySpMap m = addMap("{m}", 1000, 1000);
    putCam(m, "{a}", QPointF(100, 100));
    putCam(hub.getMap("{m}"), "{b}", QPointF(600, 600));
    show("{m}");
    QStringList heard;
    QObject::connect(commander.get(), &MapCommander::sigPosChange, [&](const tySpMapItem &record, QPointF) {
        // A missing record is noted as "null", which the filter on {b} below does not match, so it
        // fails the test instead of crashing it.
        heard << (record ? record->_key : QStringLiteral("null"));
    });
    commander->setAccessMode(eMapAccessEdit);
    settle();
    heard.clear();
    view->mapItem("{b}")->setImagePos(QPointF(300, 300));
    settle();
    // Needed before the next check, which would hold for an empty list too (0 equals 0).
    ASSERT_FALSE(heard.isEmpty());
    EXPECT_EQ(heard.filter("{b}").size(), heard.size()) << heard.join(QLatin1Char(',')).toStdString();

    // Moved, then gone with the map before the queued report arrives:
    // nothing is heard.
    view->mapItem("{a}")->setImagePos(QPointF(200, 200));
    commander->clearMap();
    // Drops what was reported directly during the move or the clearing. What counts is the queued
    // part, delivered by settle().
    heard.clear();
    settle();
    EXPECT_TRUE(view->mapItems().isEmpty());
    EXPECT_TRUE(heard.isEmpty()) << heard.join(QLatin1Char(',')).toStdString();
}

TEST_F(ModeTest, AChangeAfterARefusedStoreShowsItsOwnDescription)
{
    const tySpMap m = addMap("{m}", 1000, 1000);
    putCam(m, "{a}", QPointF(100, 100));
    putCam(hub.getMap("{m}"), "{b}", QPointF(600, 600));
    show("{m}");
    commander->setAccessMode(eMapAccessEdit);
    settle();
    view->mapItem("{a}")->setImagePos(QPointF(321.5, 222));
    // Aborts an insert into the item table, which makes the store on leaving edit mode fail while
    // the item on screen already stands at its new place.
    sql("CREATE TRIGGER no_item BEFORE INSERT ON tbl_map_item BEGIN SELECT RAISE(ABORT, 'x'); END;");
    commander->setAccessMode(eMapAccessView);
    settle();
    // Without the trigger gone the upsert below would be refused as well.
    sql("DROP TRIGGER no_item;");
    // Later another writer moves it: the item follows that text, not the
    // one the refused store wrote.
    tySpMapItem a(new st_map_item(*hub.getMapItem("{a}")));
    // The text is changed on a copy, so the hub's own record stays as it was until the upsert. The
    // position differs from both earlier ones of {a}, so only this text can explain it.
    a->_ext_info = MapDescription::makeCamDescription("dev{a}", false, true, 10, QPointF(700, 650));
    ASSERT_TRUE(hub.upsertMapItem(a, true));
    settle();
    EXPECT_EQ(view->mapItem("{a}")->getImagePos(), QPointF(700, 650));
    EXPECT_EQ(view->mapItem("{b}")->getImagePos(), QPointF(600, 600));
}

TEST_F(ModeTest, CtrlDrawsARubberBandOnlyInViewMode)
{
    addMap("{m}", 1000, 1000);
    show("{m}");
    const struct {
        eMapAccessMode mode;
        QGraphicsView::DragMode held, released;
    } cases[] = {
        {eMapAccessView, QGraphicsView::RubberBandDrag, QGraphicsView::ScrollHandDrag},
        {eMapAccessEdit, QGraphicsView::ScrollHandDrag, QGraphicsView::ScrollHandDrag},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mode);
        commander->setAccessMode(c.mode);
        QTest::keyPress(view, Qt::Key_Control);
        EXPECT_EQ(view->dragMode(), c.held);
        // The release in each round puts the drag mode back before the next mode is tried.
        QTest::keyRelease(view, Qt::Key_Control);
        EXPECT_EQ(view->dragMode(), c.released);
    }
}

// Counts the presses its widget receives.
struct PressCounter : QObject {
    bool eventFilter(QObject *, QEvent *e) override
    {
        presses += e->type() == QEvent::MouseButtonPress;
        // False passes the event on, so counting does not alter what the widget does.
        return false;
    }
    int presses = 0;
};

TEST_F(ModeTest, ARightPressDoesNotPanAndADragKeepsTheCursorInside)
{
    addMap("{m}", 1600, 900);
    show("{m}");
    // Zoomed in to give the view room to scroll. With the whole map in sight a pan could not shift
    // the centre, and neither pan check would tell anything.
    view->zoomBy(1, 3.0);
    PressCounter counter;
    host->installEventFilter(&counter);
    const QPointF centre = view->mapToScene(view->viewport()->rect().center());
    const QPoint from = view->viewport()->mapToGlobal(QPoint(400, 200));
    mousedrive::press(host.get(), from, Qt::RightButton);
    mousedrive::move(host.get(), from + QPoint(-150, -80), Qt::RightButton);
    mousedrive::release(host.get(), from + QPoint(-150, -80), Qt::RightButton);
    EXPECT_EQ(view->mapToScene(view->viewport()->rect().center()), centre) << "no pan";
    EXPECT_EQ(counter.presses, 0) << "the press reached no parent";

    // A left press pans and reaches the parent.
    mousedrive::press(host.get(), from, Qt::LeftButton);
    EXPECT_EQ(counter.presses, 1);
    mousedrive::move(host.get(), from + QPoint(-100, 0));
    EXPECT_NE(view->mapToScene(view->viewport()->rect().center()), centre);
    // Past the right edge the cursor is put back on it.
    const QPoint outside = view->mapToGlobal(QPoint(view->width() + 40, 200));
    mousedrive::move(host.get(), outside);
    // QRect's right edge is left + width - 1, so the expected x is the last pixel inside the view,
    // not the first one outside.
    EXPECT_EQ(QCursor::pos().x(), view->mapToGlobal(view->rect().bottomRight()).x());
    mousedrive::release(host.get(), QCursor::pos());
}

} // namespace
