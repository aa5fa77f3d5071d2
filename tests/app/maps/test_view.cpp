// The map view on the real hub: zoom and the mini map, clustering, the two
// modes and what leaving edit mode stores (read back with sqlite3).
#include "mapviewfixture.h"
#include "mousedrive.h"

#include <maps/keymapgraphicsview.h>

#include <QGraphicsProxyWidget>
#include <QGraphicsSceneMouseEvent>
#include <QScrollBar>
#include <QSignalSpy>

#include <cmath>

namespace {

class ViewZoomTest : public MapViewTest
{
};

TEST_F(ViewZoomTest, StepsStopAfterReaching25AndZoomingOutSnapsToTheFit)
{
    addMap("{m}", 1600, 900);
    show("{m}");
    const qreal fitted = view->transform().m11();
    EXPECT_FALSE(view->miniMapProxy()->isVisible());
    int steps = 0;
    double last = view->zoom();
    for (; steps < 100; ++steps) {
        view->sltZoomIn();
        if (view->zoom() == last)
            break;
        last = view->zoom();
    }
    EXPECT_EQ(steps, 24) << "the step that reaches 25 is the last";
    EXPECT_NEAR(view->zoom(), std::pow(1.15, 24), 1e-9);
    EXPECT_GT(view->zoom(), 25.0);
    EXPECT_NEAR(view->transform().m11() / fitted, view->zoom(), 1e-6);
    EXPECT_TRUE(view->miniMapProxy()->isVisible());

    view->resetZoomToFit();
    view->zoomBy(1, 1.1);
    EXPECT_NEAR(view->zoom(), 1.1, 1e-12);
    view->sltZoomOut();
    EXPECT_EQ(view->zoom(), 1.0) << "below 1 snaps back to the fitted picture";
    EXPECT_NEAR(view->transform().m11(), fitted, 1e-9);
    EXPECT_FALSE(view->miniMapProxy()->isVisible());
    view->sltZoomOut();
    EXPECT_EQ(view->zoom(), 1.0);
}

TEST_F(ViewZoomTest, CtrlWheelZoomsOnePercentAStepAroundThePointer)
{
    addMap("{m}", 1600, 900);
    show("{m}");
    view->zoomBy(1, 2.0);  // room to move around the pointer
    const QPoint at(600, 150);
    const QPoint global = view->viewport()->mapToGlobal(at);
    mousedrive::move(host.get(), global, Qt::NoButton);
    QCursor::setPos(global);
    const QPointF before = view->mapToScene(at);
    for (int i = 0; i < 3; ++i) {
        QWheelEvent wheel(QPointF(at), QPointF(global), QPoint(), QPoint(0, 120), Qt::NoButton,
                          Qt::ControlModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view->viewport(), &wheel);
    }
    EXPECT_NEAR(view->zoom(), 2.0 * std::pow(1.01, 3), 1e-9);
    const QPointF after = view->mapToScene(at);
    EXPECT_NEAR(after.x(), before.x(), 2.0) << "the point under the pointer stays";
    EXPECT_NEAR(after.y(), before.y(), 2.0);

    QWheelEvent back(QPointF(at), QPointF(global), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                     Qt::NoScrollPhase, false);
    QApplication::sendEvent(view->viewport(), &back);
    EXPECT_NEAR(view->zoom(), 2.0 * std::pow(1.01, 3) / 1.15, 1e-9) << "without Ctrl a full step";
}

TEST_F(ViewZoomTest, ANullPictureGivesAnEmptyScene)
{
    view->setBackgroundImage(QPixmap());
    EXPECT_EQ(view->imageWidth(), 0);
    EXPECT_EQ(view->imageHeight(), 0);
    EXPECT_EQ(view->zoom(), 1.0);
}

// ---- mini map

class MiniMapTest : public MapViewTest
{
protected:
    KeyMapGraphicsScene *mini() const { return view->miniMap()->keyMapScene(); }
    void sendMouse(QGraphicsScene *scene, QEvent::Type type, const QPointF &p)
    {
        QGraphicsSceneMouseEvent e(type);
        e.setScenePos(p);
        e.setButton(Qt::LeftButton);
        e.setButtons(type == QEvent::GraphicsSceneMouseRelease ? Qt::NoButton : Qt::LeftButton);
        QApplication::sendEvent(scene, &e);
    }
};

TEST_F(MiniMapTest, WideAndTallPicturesFitTheMiniMap)
{
    const struct {
        const char *name;
        int w, h;
        QRectF display;
    } cases[] = {
        {"wide", 400, 100, QRectF(0, (117 - 52) / 2.0, 208, 52)},
        {"tall", 100, 400, QRectF((208 - 29.25) / 2, 0, 29.25, 117)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const tySpMap m = addMap(QStringLiteral("{%1}").arg(c.name), c.w, c.h);
        commander->assignMaps({m});
        settle();
        ASSERT_TRUE(view->miniMap());
        EXPECT_EQ(view->miniMap()->size(), QSize(208, 117));
        EXPECT_EQ(mini()->imageItem()->displayRect(), c.display);
        EXPECT_FALSE(mini()->imageItem()->showsPlaceholder());
    }
}

TEST_F(MiniMapTest, TheRectangleShrinksByAStepAndStopsAtThePicturesEdge)
{
    addMap("{m}", 1600, 900);
    show("{m}");
    const QRectF first = mini()->cropItem()->rect();
    ASSERT_GT(first.width(), 0);
    EXPECT_TRUE(mini()->cropItem()->isVisible());
    view->sltZoomIn();
    const QRectF second = mini()->cropItem()->rect();
    EXPECT_NEAR(first.width() / second.width(), 1.15, 1e-6);
    EXPECT_NEAR(first.height() / second.height(), 1.15, 1e-6);

    // A drag far past the right edge stops at the edge.
    view->zoomBy(1, 2.0);
    QSignalSpy moved(commander.get(), &MapCommander::sigMiniMapCropChangeByMiniMap);
    const QPointF start = mini()->cropItem()->sceneBoundingRect().center();
    sendMouse(mini(), QEvent::GraphicsSceneMousePress, start);
    EXPECT_TRUE(mini()->isDragging());
    sendMouse(mini(), QEvent::GraphicsSceneMouseMove, start + QPointF(500, 0));
    sendMouse(mini(), QEvent::GraphicsSceneMouseRelease, start + QPointF(500, 0));
    ASSERT_EQ(moved.size(), 1);
    const QPointF pos = moved.first().at(0).toPointF();
    const QSizeF size = moved.first().at(1).toSizeF();
    EXPECT_NEAR(pos.x(), 1600 - size.width(), 1e-6);
    EXPECT_NEAR(size.width() / 1600 * view->zoom(), 1.0, 0.01) << "the emitted width is the view's";
    // The main view followed the rectangle to the picture's right edge.
    EXPECT_NEAR(view->mapToScene(view->viewport()->rect()).boundingRect().right(), 1600, 3);
}

TEST_F(MiniMapTest, TheSameRectangleTwiceAnnouncesOnceAndNoPictureMovesNothing)
{
    KeyMapGraphicsScene scene;
    scene.setSceneRect(0, 0, 208, 117);
    QSignalSpy changed(scene.cropItem(), &KeyMapCropItem::changeRect);
    scene.cropItem()->setRect(QRectF(0, 0, 50, 20));
    scene.cropItem()->setRect(QRectF(0, 0, 50, 20));
    EXPECT_EQ(changed.size(), 1);

    // The placeholder is not beside the test program: a null picture, so
    // the scale is 0 and a drag has nothing to report.
    EXPECT_EQ(scene.imageItem()->scaleX(), 0);
    QSignalSpy moved(&scene, &KeyMapGraphicsScene::sigCropMove);
    sendMouse(&scene, QEvent::GraphicsSceneMousePress, QPointF(10, 10));
    sendMouse(&scene, QEvent::GraphicsSceneMouseMove, QPointF(60, 30));
    sendMouse(&scene, QEvent::GraphicsSceneMouseRelease, QPointF(60, 30));
    EXPECT_TRUE(moved.isEmpty());

    QSignalSpy zoomIn(&scene, &KeyMapGraphicsScene::sigZoomIn);
    QSignalSpy zoomOut(&scene, &KeyMapGraphicsScene::sigZoomOut);
    scene.slotZoomRect(1);
    scene.slotZoomRect(-1);
    EXPECT_EQ(zoomIn.size(), 1);
    EXPECT_EQ(zoomOut.size(), 1);
}

// ---- clusters

class ClusterTest : public MapViewTest
{
protected:
    // Items of the keys at x = index * spacing of one item's width, so only
    // neighbours overlap.
    void place(const QStringList &keys, const QList<int> &places, qreal spacing = 0.75)
    {
        const tySpMap m = addMap("{m}", 1000, 1000);
        for (const QString &k : keys)
            putCam(hub.getMap("{m}"), k, QPointF(100, 400));
        show("{m}");
        ASSERT_EQ(view->mapItems().size(), keys.size());
        const qreal w = view->mapItem(keys.first())->boundingRect().width() * view->mapItem(keys.first())->scale();
        ASSERT_GT(w, 0);
        for (int i = 0; i < keys.size(); ++i)
            view->mapItem(keys[i])->setImagePos(100 + places[i] * spacing * w, 400);
        view->regroupItems();
    }
};

TEST_F(ClusterTest, NeighboursCollapseIntoCountedClustersInViewModeOnly)
{
    const struct {
        const char *name;
        QStringList keys;  // in key order
        QList<int> places;  // their places from the left
        QStringList clusters;
    } cases[] = {
        {"two overlapping", {"{a}", "{b}"}, {0, 1}, {"{a},{b}:2"}},
        {"chain a-b-c", {"{a}", "{b}", "{c}"}, {0, 1, 2}, {"{a},{b},{c}:3"}},
        {"chain b-a-c", {"{a}", "{b}", "{c}"}, {1, 0, 2}, {"{a},{b},{c}:3"}},
        {"chain a-c-b", {"{a}", "{b}", "{c}"}, {0, 2, 1}, {"{a},{b},{c}:3"}},
        // Keys A, D, B, C with overlaps A-B, B-C, C-D: C stands in both.
        {"a d b c", {"{1a}", "{2d}", "{3b}", "{4c}"}, {0, 3, 1, 2}, {"{1a},{3b},{4c}:3", "{2d},{4c}:2"}},
        {"apart", {"{a}", "{b}"}, {0, 3}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        place(c.keys, c.places);
        EXPECT_EQ(clusters(), c.clusters);
        // A cluster shows in its members' stead, counts them and stands on
        // the middle of their boxes.
        for (MapGraphicsGroupItem *g : view->groupItems()) {
            QRectF box;
            for (const QString &k : g->members()) {
                const MapGraphicsBaseItem *m = view->mapItem(k);
                box |= QRectF(m->scenePos(), m->getBgBottomRight()).normalized();
            }
            const QGraphicsItem *icon = g->getImageGraphicsItem();
            const QPointF middle = icon->pos() + icon->boundingRect().center();
            EXPECT_NEAR(middle.x(), box.center().x(), 1e-9);
            EXPECT_NEAR(middle.y(), box.center().y(), 1e-9);
            EXPECT_EQ(g->badgeItem()->getText(), QString::number(g->memberCount()));
            EXPECT_TRUE(g->isImageVisible());
        }
        for (const QString &k : c.keys)
            EXPECT_EQ(view->mapItem(k)->isImageVisible(), view->groupItemOf(k) == nullptr) << k.toStdString();
    }
}

TEST_F(ClusterTest, EditModeKeepsItemsApartAndZoomingInDissolvesClusters)
{
    place({"{a}", "{b}"}, {0, 1});
    ASSERT_EQ(clusters(), QStringList{"{a},{b}:2"});
    EXPECT_FALSE(view->mapItem("{a}")->isImageVisible() || view->mapItem("{b}")->isImageVisible());
    MapGraphicsGroupItem *g = view->groupItemOf("{a}");
    EXPECT_EQ(view->groupItemByGroupKey(g->getKey()), g);
    EXPECT_EQ(view->itemPosition("{b}"), g->getImageGraphicsItem()->scenePos());

    commander->setAccessMode(eMapAccessEdit);
    EXPECT_TRUE(clusters().isEmpty());
    EXPECT_TRUE(view->mapItem("{a}")->isImageVisible() && view->mapItem("{b}")->isImageVisible());
    commander->setAccessMode(eMapAccessView);
    EXPECT_EQ(clusters(), QStringList{"{a},{b}:2"});

    // Items keep their size on screen, so their scene boxes shrink.
    for (int i = 0; i < 3; ++i)
        view->sltZoomIn();
    EXPECT_TRUE(clusters().isEmpty());
    EXPECT_EQ(view->itemPosition("{b}"), view->mapItem("{b}")->getImageGraphicsItem()->scenePos());
}

// ---- modes

class ModeTest : public MapViewTest
{
};

TEST_F(ModeTest, LeavingEditModeStoresMovedPositionsAndEnteringWritesNothing)
{
    const tySpMap m = addMap("{m}", 1000, 1000);
    putCam(m, "{a}", QPointF(100, 100));
    putCam(hub.getMap("{m}"), "{b}", QPointF(600, 600));
    show("{m}");
    sql("CREATE TABLE writes (k TEXT);");
    sql("CREATE TRIGGER w1 AFTER INSERT ON tbl_map_item BEGIN INSERT INTO writes VALUES (new._key); END;");
    sql("CREATE TRIGGER w2 AFTER UPDATE ON tbl_map_item BEGIN INSERT INTO writes VALUES (new._key); END;");

    commander->setAccessMode(eMapAccessEdit);
    settle();
    EXPECT_EQ(sql("SELECT COUNT(*) FROM writes;"), "0");
    EXPECT_EQ(view->accessMode(), eMapAccessEdit);

    view->mapItem("{a}")->setImagePos(QPointF(321.5, 222));
    const quint32 commits = sqliteChangeCounter(path);
    commander->setAccessMode(eMapAccessView);
    settle();
    EXPECT_EQ(sqliteChangeCounter(path) - commits, 1u) << "both positions in one commit";
    EXPECT_EQ(MapDescription::readLook(sql("SELECT _ext_info FROM tbl_map_item WHERE _key = '{a}';"), 1).pos,
              QPointF(321.5, 222));
    EXPECT_EQ(MapDescription::readLook(sql("SELECT _ext_info FROM tbl_map_item WHERE _key = '{b}';"), 1).pos,
              QPointF(600, 600));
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
        heard << (record ? record->_key : QStringLiteral("null"));
    });
    commander->setAccessMode(eMapAccessEdit);
    settle();
    heard.clear();
    view->mapItem("{b}")->setImagePos(QPointF(300, 300));
    settle();
    ASSERT_FALSE(heard.isEmpty());
    EXPECT_EQ(heard.filter("{b}").size(), heard.size()) << heard.join(QLatin1Char(',')).toStdString();

    // Moved, then gone with the map before the queued report arrives:
    // nothing is heard.
    view->mapItem("{a}")->setImagePos(QPointF(200, 200));
    commander->clearMap();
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
    sql("CREATE TRIGGER no_item BEFORE INSERT ON tbl_map_item BEGIN SELECT RAISE(ABORT, 'x'); END;");
    commander->setAccessMode(eMapAccessView);
    settle();
    sql("DROP TRIGGER no_item;");
    // Later another writer moves it: the item follows that text, not the
    // one the refused store wrote.
    tySpMapItem a(new st_map_item(*hub.getMapItem("{a}")));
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
        QTest::keyRelease(view, Qt::Key_Control);
        EXPECT_EQ(view->dragMode(), c.released);
    }
}

// Counts the presses its widget receives.
struct PressCounter : QObject {
    bool eventFilter(QObject *, QEvent *e) override
    {
        presses += e->type() == QEvent::MouseButtonPress;
        return false;
    }
    int presses = 0;
};

TEST_F(ModeTest, ARightPressDoesNotPanAndADragKeepsTheCursorInside)
{
    addMap("{m}", 1600, 900);
    show("{m}");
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
    EXPECT_EQ(QCursor::pos().x(), view->mapToGlobal(view->rect().bottomRight()).x());
    mousedrive::release(host.get(), QCursor::pos());
}

} // namespace
