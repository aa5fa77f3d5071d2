// The clusters of the map view on the real hub: overlapping neighbours in
// view mode, each item alone in edit mode.
#include "mapviewfixture.h"

namespace {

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

} // namespace
