// The map view on the real hub: zoom and the mini map.
#include "mapviewfixture.h"
#include "mousedrive.h"

#include <maps/keymapgraphicsview.h>

#include <QGraphicsProxyWidget>
#include <QGraphicsSceneMouseEvent>
#include <QPointer>
#include <QScrollBar>
#include <QSignalSpy>

#include <cmath>

namespace {

// Zoom is counted from the fitted picture: zoom() is 1.0 when the image fits the view, and the
// transform's scale divided by the fitted scale gives the same number. In these tests the mini map
// shows above 1.0 and hides at the fit.
class ViewZoomTest : public MapViewTest
{
};

// A step multiplies the zoom by 1.15 and is refused once 25 has been passed. After 23 steps the
// zoom is about 24.9, so one more is allowed and ends near 28.6; the 25th call changes nothing.
TEST_F(ViewZoomTest, StepsStopAfterReaching25AndZoomingOutSnapsToTheFit)
{
    addMap("{m}", 1600, 900);
    show("{m}");
    const qreal fitted = view->transform().m11();
    EXPECT_FALSE(view->miniMapProxy()->isVisible());
    int steps = 0;
    double last = view->zoom();
    // The count includes only calls that changed the zoom, since the break skips the increment.
    // The 100 is a bound in case the zoom never stops.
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
    // 1.1 is less than a full step above the fit: zooming out would give 1.1 / 1.15, about 0.957,
    // so the view has to stop at 1.0 and restore the fitted transform.
    view->zoomBy(1, 1.1);
    EXPECT_NEAR(view->zoom(), 1.1, 1e-12);
    view->sltZoomOut();
    EXPECT_EQ(view->zoom(), 1.0) << "below 1 snaps back to the fitted picture";
    EXPECT_NEAR(view->transform().m11(), fitted, 1e-9);
    EXPECT_FALSE(view->miniMapProxy()->isVisible());
    view->sltZoomOut();
    EXPECT_EQ(view->zoom(), 1.0);
}

// With Ctrl a notch multiplies the zoom by 1.01, so three take 2.0 to about 2.0606. One notch back
// without Ctrl divides that by 1.15, to about 1.792.
TEST_F(ViewZoomTest, CtrlWheelZoomsOnePercentAStepAroundThePointer)
{
    addMap("{m}", 1600, 900);
    show("{m}");
    view->zoomBy(1, 2.0);  // room to move around the pointer
    const QPoint at(600, 150);
    const QPoint global = view->viewport()->mapToGlobal(at);
    // The real cursor and the last mouse move are put at the wheel event's own position, so the
    // anchor is the same point whichever of them it is taken from.
    mousedrive::move(host.get(), global, Qt::NoButton);
    QCursor::setPos(global);
    const QPointF before = view->mapToScene(at);
    for (int i = 0; i < 3; ++i) {
        // An angle delta of 120 is one notch of a common wheel, in eighths of a degree.
        QWheelEvent wheel(QPointF(at), QPointF(global), QPoint(), QPoint(0, 120), Qt::NoButton,
                          Qt::ControlModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view->viewport(), &wheel);
    }
    EXPECT_NEAR(view->zoom(), 2.0 * std::pow(1.01, 3), 1e-9);
    const QPointF after = view->mapToScene(at);
    // Scroll bars move in whole pixels and cannot hold the point exactly, hence the tolerance of
    // 2.
    EXPECT_NEAR(after.x(), before.x(), 2.0) << "the point under the pointer stays";
    EXPECT_NEAR(after.y(), before.y(), 2.0);

    QWheelEvent back(QPointF(at), QPointF(global), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                     Qt::NoScrollPhase, false);
    QApplication::sendEvent(view->viewport(), &back);
    EXPECT_NEAR(view->zoom(), 2.0 * std::pow(1.01, 3) / 1.15, 1e-9) << "without Ctrl a full step";
}

// A null pixmap is 0 x 0 and gives no scale to fit by, so the zoom has to be 1.0 and not the
// outcome of a division by zero.
TEST_F(ViewZoomTest, ANullPictureGivesAnEmptyScene)
{
    view->setBackgroundImage(QPixmap());
    EXPECT_EQ(view->imageWidth(), 0);
    EXPECT_EQ(view->imageHeight(), 0);
    EXPECT_EQ(view->zoom(), 1.0);
}

// ---- map switch

class ViewSwitchTest : public MapViewTest
{
};

// The overlays are caught while the commander clears and compared after the switch, which shows
// that the new map keeps them instead of building a second set. The zoom of 2.0 on the first map
// gives the switch something to reset.
TEST_F(ViewSwitchTest, ASwitchBuildsTheOverlaysOnceAndShowsOnlyTheNewMap)
{
    const tySpMap a = addMap("{a}", 1600, 900);
    const tySpMap b = addMap("{b}", 400, 300);
    putCam(a, "{cam-a}", QPointF(100, 100));
    putCam(b, "{cam-b}", QPointF(50, 50));
    show("{a}");
    view->zoomBy(1, 2.0);
    ASSERT_TRUE(view->miniMapProxy()->isVisible());

    // The overlays the commander's clear builds are the ones the new map gets.
    QPointer<QWidget> zoomOfClear, miniOfClear;
    const QMetaObject::Connection atClear = QObject::connect(commander.get(), &MapCommander::sigClearMap, [&] {
        zoomOfClear = view->zoomWidget();
        miniOfClear = view->miniMap();
    });
    commander->assignMaps({b});
    // Another clear would overwrite the pointers still to be compared, and the lambda must not run
    // once the locals it refers to are gone.
    QObject::disconnect(atClear);
    settle();
    ASSERT_TRUE(zoomOfClear && miniOfClear);
    EXPECT_EQ(view->zoomWidget(), zoomOfClear.data());
    EXPECT_EQ(view->miniMap(), miniOfClear.data());

    EXPECT_EQ(itemKeys(), QStringList{"{cam-b}"});
    EXPECT_EQ(view->imageWidth(), 400);
    EXPECT_EQ(view->zoom(), 1.0);
    EXPECT_TRUE(view->zoomProxy()->isVisible());
    EXPECT_FALSE(view->miniMapProxy()->isVisible());
    EXPECT_FALSE(view->miniMap()->keyMapScene()->imageItem()->showsPlaceholder());

    // Handed a map without the commander's switch, the view still clears first.
    const QPointer<QWidget> zoomBefore = view->zoomWidget();
    view->sltAssignedMap(a);
    settle();
    EXPECT_TRUE(zoomBefore.isNull()) << "the overlays were built again";
    EXPECT_EQ(itemKeys(), QStringList{"{cam-a}"});
    EXPECT_EQ(view->imageWidth(), 1600);
}

// ---- mini map

class MiniMapTest : public MapViewTest
{
protected:
    // Looked up on each call because a map switch can build the mini map anew, and a stored
    // pointer would then dangle.
    KeyMapGraphicsScene *mini() const { return view->miniMap()->keyMapScene(); }
    // Goes straight to the scene in scene coordinates, so neither a view's mapping nor the real
    // cursor plays a part.
    void sendMouse(QGraphicsScene *scene, QEvent::Type type, const QPointF &p)
    {
        QGraphicsSceneMouseEvent e(type);
        e.setScenePos(p);
        e.setButton(Qt::LeftButton);
        // buttons() is the state after the event: a release holds none, though button() still
        // names the left one.
        e.setButtons(type == QEvent::GraphicsSceneMouseRelease ? Qt::NoButton : Qt::LeftButton);
        QApplication::sendEvent(scene, &e);
    }
};

// The scale is the smaller of 208 / w and 117 / h, and the space left over is split evenly. For
// 400 x 100 it is 0.52, giving 208 x 52 with 32.5 above and below; for 100 x 400 it is 0.2925,
// giving 29.25 x 117 with 89.375 on either side.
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
    // The rectangle marks the part of the picture in view, so a zoom 1.15 times larger divides
    // both its sides by 1.15.
    EXPECT_NEAR(first.width() / second.width(), 1.15, 1e-6);
    EXPECT_NEAR(first.height() / second.height(), 1.15, 1e-6);

    // A drag far past the right edge stops at the edge.
    view->zoomBy(1, 2.0);
    // Attached after the zooming, so it counts the drag alone; press, move and release together
    // report once.
    QSignalSpy moved(commander.get(), &MapCommander::sigMiniMapCropChangeByMiniMap);
    const QPointF start = mini()->cropItem()->sceneBoundingRect().center();
    sendMouse(mini(), QEvent::GraphicsSceneMousePress, start);
    EXPECT_TRUE(mini()->isDragging());
    sendMouse(mini(), QEvent::GraphicsSceneMouseMove, start + QPointF(500, 0));
    sendMouse(mini(), QEvent::GraphicsSceneMouseRelease, start + QPointF(500, 0));
    ASSERT_EQ(moved.size(), 1);
    const QPointF pos = moved.first().at(0).toPointF();
    const QSizeF size = moved.first().at(1).toSizeF();
    // The signal speaks in pixels of the 1600 wide picture, not of the 208 wide mini map. At a
    // zoom of 2, for example, the rectangle is 800 wide and stops at x = 800, where its right edge
    // meets the picture's.
    EXPECT_NEAR(pos.x(), 1600 - size.width(), 1e-6);
    EXPECT_NEAR(size.width() / 1600 * view->zoom(), 1.0, 0.01) << "the emitted width is the view's";
    // The main view followed the rectangle to the picture's right edge.
    EXPECT_NEAR(view->mapToScene(view->viewport()->rect()).boundingRect().right(), 1600, 3);
}

TEST_F(MiniMapTest, TheSameRectangleTwiceAnnouncesOnceAndNoPictureMovesNothing)
{
    // A scene of its own, with no view or commander attached, so nothing else moves the rectangle
    // and the counts come from the calls below alone.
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
    // The sign picks the signal: positive asks for zooming in, negative for zooming out.
    scene.slotZoomRect(1);
    scene.slotZoomRect(-1);
    EXPECT_EQ(zoomIn.size(), 1);
    EXPECT_EQ(zoomOut.size(), 1);
}

} // namespace
