// Map items in a real view: parts that keep their pixel size at any zoom,
// blinking on alerts tick by tick, group colours, cluster members and the
// write-back of an item's state.
#include "mapscene.h"
#include "mousedrive.h"

#include <maps/mapalerts.h>
#include <maps/mapcommander.h>
#include <maps/mapgraphicsitems.h>
#include <maps/mapgraphicsscene.h>

#include <QSignalSpy>

namespace {

// Fixture for items placed directly in a scene, without a hub map behind them. Tests build an item
// with make(), send it alerts with event() and advance its blink with tick(), so a blink is
// checked step by step without waiting for a timer. The commander supplies the access mode that
// decides whether an alert blinks at all.
class ItemTest : public MapSceneTest
{
protected:
    void SetUp() override
    {
        MapSceneTest::SetUp();
        commander = std::make_unique<MapCommander>(QGlobalConfig::instance());
    }
    void TearDown() override
    {
        // The base goes first: the items were built with a pointer to the commander, so it has to
        // outlive whatever the base tears down.
        MapSceneTest::TearDown();
        commander.reset();
    }
    // Builds an item with a 24 by 24 icon whose top-left corner is at the given point, so its
    // centre lies 12 further right and down. The caller gets a plain pointer and need not delete
    // it: deleting a scene deletes the items in it, as the last test shows.
    template <typename Item>
    Item *make(const QPointF &at = {100, 100})
    {
        auto *item = new Item(commander.get(), view.get(), scene.get());
        item->setKey("{item}");
        item->setImagePath(kDevicePicture);
        item->setImageSize({24, 24});
        item->setImagePos(at);
        return item;
    }
    static VKDEVICE_EVENT_INFO_T event(int type)
    {
        VKDEVICE_EVENT_INFO_T e;
        e.type = type;
        e.device = "{dev-1}";
        return e;
    }
    // Calls the blink slot by name as the timer would. A failed ASSERT leaves only this helper,
    // not the test that called it.
    static void tick(MapGraphicsBaseItem *item, int times = 1)
    {
        for (int i = 0; i < times; ++i)
            ASSERT_TRUE(QMetaObject::invokeMethod(item, "sltTimeoutBlink"));
    }
    std::unique_ptr<MapCommander> commander;
};

// The view rectangle a part covers.
QRectF onScreen(QGraphicsView *view, QGraphicsItem *part)
{
    // Mapping to the view rounds to whole pixels, which is why the comparisons made with this
    // rectangle allow a difference of 1.
    return view->mapFromScene(part->sceneBoundingRect()).boundingRect();
}

TEST_F(ItemTest, EveryPartKeepsItsPixelSizeCentredOnTheIconAtAnyZoom)
{
    auto *cam = make<MapGraphicsCamItem>({100, 100});
    cam->setRangeShown(true);
    auto *link = make<MapGraphicsLinkMapItem>({250, 60});
    auto *group = make<MapGraphicsGroupItem>({250, 200});
    group->addMember("{a}");
    // Zooming in, then out past the starting size, shows that the parts follow each change and not
    // just the first.
    for (const qreal zoom : {1.0, 2.0, 0.5}) {
        view->zoomTo(zoom);
        for (MapGraphicsBaseItem *item : {static_cast<MapGraphicsBaseItem *>(cam),
                                          static_cast<MapGraphicsBaseItem *>(link),
                                          static_cast<MapGraphicsBaseItem *>(group)}) {
            QList<QGraphicsItem *> parts{item, item->imageItem(), item->bgItem(), item->textItem()};
            if (item == cam)
                parts << cam->rangeItem();
            if (item == group)
                parts << group->badgeItem();
            const QPointF iconCentre = onScreen(view.get(), item->imageItem()).center();
            for (QGraphicsItem *part : parts) {
                // The parts undo the zoom: at zoom 2 their scale is 0.5, so a 24 pixel icon covers
                // 12 scene units and still 24 pixels on screen.
                EXPECT_DOUBLE_EQ(part->scale(), 1 / zoom) << "zoom " << zoom;
                const QRectF shown = onScreen(view.get(), part);
                EXPECT_NEAR(shown.width(), part->boundingRect().width(), 1) << "zoom " << zoom;
                EXPECT_NEAR(shown.height(), part->boundingRect().height(), 1) << "zoom " << zoom;
            }
            for (QGraphicsItem *centred : {static_cast<QGraphicsItem *>(item->bgItem())}) {
                EXPECT_NEAR(onScreen(view.get(), centred).center().x(), iconCentre.x(), 1) << zoom;
                EXPECT_NEAR(onScreen(view.get(), centred).center().y(), iconCentre.y(), 1) << zoom;
            }
            const QRectF label = onScreen(view.get(), item->textItem());
            EXPECT_NEAR(label.center().x(), iconCentre.x(), 1) << zoom;
            // The label's top lies half its own height plus 5 pixels below the icon's centre; a
            // label 20 pixels high would start 15 below it.
            EXPECT_NEAR(label.top(), iconCentre.y() + label.height() / 2 + 5, 1) << zoom;
        }
        const QRectF range = onScreen(view.get(), cam->rangeItem());
        const QPointF camCentre = onScreen(view.get(), cam->imageItem()).center();
        EXPECT_NEAR(range.center().x(), camCentre.x(), 1);
        EXPECT_NEAR(range.center().y(), camCentre.y(), 1);
        // The badge sits on the background's top-right corner.
        const QRectF bg = onScreen(view.get(), group->bgItem());
        const QRectF badge = onScreen(view.get(), group->badgeItem());
        EXPECT_NEAR(badge.center().x(), bg.right(), 1);
        EXPECT_NEAR(badge.center().y(), bg.top(), 1);

        // In the picture: 16 pixels right of the icon's centre is the
        // background, 20 pixels is past it, whatever the zoom.
        cam->setRangeShown(false);
        const QImage image = picture();
        const QPoint c = camCentre.toPoint();
        // The background is 36 pixels wide, 18 to each side of the centre: 16 falls inside it and
        // 20 outside.
        EXPECT_EQ(image.pixelColor(c + QPoint(16, 0)), QColor(0, 72, 184)) << zoom;
        EXPECT_EQ(image.pixelColor(c + QPoint(20, -12)), QColor(Qt::white)) << zoom;
        // Shown again because the next zoom step measures the range.
        cam->setRangeShown(true);
    }
}

TEST_F(ItemTest, AMovedIconCarriesItsPartsAndReportsItsPosition)
{
    auto *cam = make<MapGraphicsCamItem>();
    QSignalSpy moved(cam, &MapGraphicsBaseItem::sigPosChange);
    cam->setImagePos(200, 150);
    ASSERT_FALSE(moved.isEmpty());
    // One move may report more than once, so the last report is the one compared.
    EXPECT_EQ(moved.last().first().toPointF(), QPointF(200, 150));
    EXPECT_EQ(cam->pos(), QPointF(200, 150));
    // The icon's centre is at (212, 162). Half the background is 18, which puts its corner at
    // (194, 144); the range is 160 wide, so its corner is 80 away, at (132, 82).
    EXPECT_EQ(cam->bgItem()->pos(), QPointF(200 + 12 - 18, 150 + 12 - 18));
    EXPECT_EQ(cam->getBgBottomRight(), QPointF(200 + 12 + 18, 150 + 12 + 18));
    EXPECT_EQ(cam->rangeItem()->pos(), QPointF(200 + 12 - 80, 150 + 12 - 80));
    // Parts and nothing else belong to the item.
    for (QGraphicsItem *part : scene->items())
        EXPECT_TRUE(cam->containsGraphicsItem(part));
    QGraphicsRectItem stranger;
    EXPECT_FALSE(cam->containsGraphicsItem(&stranger));
    // A null part is a permitted question and simply does not belong to the item.
    EXPECT_FALSE(cam->containsGraphicsItem(nullptr));
    EXPECT_EQ(cam->itemKind(), MapGraphicsBaseItem::kCamKind);
}

TEST_F(ItemTest, ThePointerOverAnIconShowsAHandAndAPressReselectsIt)
{
    auto *cam = make<MapGraphicsCamItem>({100, 100});
    QSignalSpy selected(cam, &MapGraphicsBaseItem::sigSelectChange);
    QSignalSpy doubled(cam, &MapGraphicsBaseItem::sigDblClicked);
    // The pointer starts off the icon, so the next move really enters it.
    mousedrive::move(view.get(), global({300, 250}), Qt::NoButton);
    mousedrive::move(view.get(), global({110, 110}), Qt::NoButton);
    mousedrive::move(view.get(), global({112, 112}), Qt::NoButton);
    EXPECT_EQ(view->viewport()->cursor().shape(), Qt::PointingHandCursor);
    mousedrive::move(view.get(), global({300, 250}), Qt::NoButton);
    EXPECT_EQ(view->viewport()->cursor().shape(), Qt::ArrowCursor);

    mousedrive::press(view.get(), global({112, 112}));
    mousedrive::release(view.get(), global({112, 112}));
    // Both presses hit the icon's centre at (112, 112). The count is asserted before the spy's
    // entries are read.
    ASSERT_EQ(selected.size(), 1);
    EXPECT_TRUE(cam->isImageSelected());
    // Pressed again while selected: reported again, so the docks re-select it.
    mousedrive::press(view.get(), global({112, 112}));
    mousedrive::release(view.get(), global({112, 112}));
    ASSERT_EQ(selected.size(), 2);
    EXPECT_EQ(selected.last().at(0).toString(), "{item}");
    EXPECT_TRUE(selected.last().at(1).toBool());
    EXPECT_TRUE(doubled.isEmpty()) << "presses half a second apart are no double click";
}

TEST_F(ItemTest, ABlinkRuns62TicksInTheAlertColour)
{
    auto *cam = make<MapGraphicsCamItem>();
    QSignalSpy alerted(cam, &MapGraphicsBaseItem::sigEventOccur);
    cam->sltEventOccur(event(3));  // video loss
    ASSERT_EQ(alerted.size(), 1);
    EXPECT_EQ(alerted.first().first().toString(), "{item}");
    ASSERT_TRUE(cam->isBlinking());
    const QColor blink(59, 83, 106), normal(0, 72, 184);
    for (int t = 1; t <= 62; ++t) {
        tick(cam);
        // Even ticks show the alert colour and odd ones the normal colour: tick 2 is the first to
        // show it and tick 60 the last. Ticks 61 and 62 stay normal, and the 62nd ends the blink.
        const bool shows = t <= 60 && t % 2 == 0;
        EXPECT_EQ(cam->bgItem()->getColor(), shows ? blink : normal) << "tick " << t;
        EXPECT_EQ(cam->isBlinking(), t < 62) << "tick " << t;
    }
    EXPECT_EQ(cam->blinkCount(), 0);
}

TEST_F(ItemTest, ASecondAlertRestartsTheCountAndSelectionStopsTheBlink)
{
    auto *cam = make<MapGraphicsCamItem>();
    cam->sltEventOccur(event(2));
    tick(cam, 40);
    cam->sltEventOccur(event(7));  // another kind: its colour from now on
    EXPECT_EQ(cam->blinkCount(), 0);
    EXPECT_TRUE(cam->isBlinking());
    // The first tick keeps the normal colour, so two are needed before the new kind's colour
    // shows.
    tick(cam, 2);
    EXPECT_EQ(cam->bgItem()->getColor(), QColor(176, 22, 23));
    // That makes 61 ticks since the second alert, one short of the end. Had the count gone on from
    // 40, the blink would have stopped at the 22nd.
    tick(cam, 59);
    EXPECT_TRUE(cam->isBlinking()) << "the period began again at the second alert";
    tick(cam, 1);
    EXPECT_FALSE(cam->isBlinking());

    cam->sltEventOccur(event(2));
    // Stops on a tick that shows the alert colour, so the normal colour below must come from the
    // selection.
    tick(cam, 2);
    ASSERT_EQ(cam->bgItem()->getColor(), QColor(0, 104, 184));
    QSignalSpy selected(cam, &MapGraphicsBaseItem::sigSelectChange);
    cam->setImageSelected(true);
    EXPECT_FALSE(cam->isBlinking());
    EXPECT_EQ(cam->blinkCount(), 0);
    EXPECT_EQ(cam->bgItem()->getColor(), QColor(0, 72, 184));
    EXPECT_TRUE(cam->bgItem()->isBorderVisible());
    EXPECT_TRUE(cam->isRangeShown()) << "a selected camera shows its range";
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected.first().at(1).toBool(), true);
    cam->setImageSelected(false);
    EXPECT_FALSE(cam->isRangeShown());
    EXPECT_FALSE(cam->bgItem()->isBorderVisible());
}

TEST_F(ItemTest, TheGroupColourComesBackAfterABlink)
{
    auto *cam = make<MapGraphicsCamItem>();
    // Read before the group colour is set, to compare with what clearGroupColor() brings back.
    const QColor fan = cam->rangeItem()->getFanColor(), range = cam->rangeItem()->getRangeColor();
    const QColor group(248, 0, 184);
    cam->setGroupColor(group);
    // The group colour is laid on with the range's own transparency: alpha 102 is 40 percent of
    // 255 for the fan, and 51 is 20 percent for the range.
    EXPECT_EQ(cam->rangeItem()->getFanColor(), QColor(248, 0, 184, 102));
    EXPECT_EQ(cam->rangeItem()->getRangeColor(), QColor(248, 0, 184, 51));
    cam->sltEventOccur(event(9));
    tick(cam, 1);
    // On ticks that do not show the alert, the background has the group colour, not the item's
    // own.
    EXPECT_EQ(cam->bgItem()->getColor(), group);
    tick(cam, 1);
    EXPECT_EQ(cam->bgItem()->getColor(), QColor(16, 168, 42));
    // With the two ticks above this makes 62, the full length of a blink.
    tick(cam, 60);
    EXPECT_FALSE(cam->isBlinking());
    EXPECT_EQ(cam->bgItem()->getColor(), group);
    cam->clearGroupColor();
    EXPECT_EQ(cam->bgItem()->getColor(), QColor(0, 72, 184));
    EXPECT_EQ(cam->rangeItem()->getFanColor(), fan);
    EXPECT_EQ(cam->rangeItem()->getRangeColor(), range);
}

TEST_F(ItemTest, OnlyAlertKindsBlinkAndNeverInEditMode)
{
    auto *cam = make<MapGraphicsCamItem>();
    QSignalSpy alerted(cam, &MapGraphicsBaseItem::sigEventOccur);
    // 4, 5, 10 and 14 are gaps inside the alert numbers; 1 and 24 lie just outside them, and 0, -1
    // and 99 further off.
    for (const int kind : {4, 5, 10, 14, 1, 24, 0, -1, 99}) {
        EXPECT_FALSE(isMapAlertEvent(kind)) << kind;
        cam->sltEventOccur(event(kind));
        EXPECT_FALSE(cam->isBlinking()) << kind;
    }
    EXPECT_TRUE(alerted.isEmpty());
    for (int kind = 2; kind <= 23; ++kind)
        EXPECT_EQ(isMapAlertEvent(kind), kind != 4 && kind != 5 && kind != 10 && kind != 14) << kind;
    // The event dock lists the same kinds from the same rows.
    EXPECT_STREQ(mapAlertKind(6)->label, "Alarm %1");
    EXPECT_EQ(mapAlertKind(6)->iconId, 37);
    EXPECT_EQ(mapAlertKind(20)->blinkColor, QColor(0, 104, 184));
    // A kind may blink without having a label, so whoever reads label has to expect null.
    EXPECT_EQ(mapAlertKind(23)->label, nullptr);

    // In edit mode the alert is dropped altogether: no blink and no signal either.
    commander->setAccessMode(eMapAccessEdit);
    cam->sltEventOccur(event(2));
    EXPECT_FALSE(cam->isBlinking());
    EXPECT_TRUE(alerted.isEmpty());
    commander->setAccessMode(eMapAccessView);

    // An alert brings the item into view.
    scene->setSceneRect(0, 0, 3000, 3000);
    cam->setImagePos(2500, 2600);
    view->centerOn(0, 0);
    cam->sltEventOccur(event(2));
    const QPointF middle = view->mapToScene(view->viewport()->rect().center());
    // The view centres on the icon's centre, 2500 + 12 and 2600 + 12. Scrolling moves in whole
    // pixels, hence the tolerance.
    EXPECT_NEAR(middle.x(), 2512, 2);
    EXPECT_NEAR(middle.y(), 2612, 2);
}

TEST_F(ItemTest, ADuplicateMemberLeavesTheBadgeAtOne)
{
    auto *group = make<MapGraphicsGroupItem>();
    group->addMember("{a}");
    group->addMember("{a}");
    EXPECT_EQ(group->badgeItem()->getText(), "1");
    EXPECT_EQ(group->memberCount(), 1);
    group->addMember("{b}");
    EXPECT_EQ(group->badgeItem()->getText(), "2");
    group->removeMember("{a}");
    EXPECT_EQ(group->members(), QStringList{"{b}"});
    EXPECT_EQ(group->badgeItem()->getText(), "1");
    EXPECT_FALSE(group->hasMember("{a}"));
    group->addMember("{a}");
    EXPECT_TRUE(group->hasMember("{a}")) << "a removed member may come back";
    // A returning member goes to the end of the list, not back to its former place.
    EXPECT_EQ(group->members(), (QStringList{"{b}", "{a}"}));
    group->removeMember("{a}");
    EXPECT_TRUE(group->toExtInfo("<cam/>").isEmpty()) << "clusters are not stored";
    // Several at once keep the others' order; an unknown key changes nothing.
    for (const char *key : {"{c}", "{d}", "{e}"})
        group->addMember(key);
    group->removeMembers({"{c}", "{e}", "{x}"});
    EXPECT_EQ(group->members(), (QStringList{"{b}", "{d}"}));
    EXPECT_FALSE(group->hasMember("{e}"));
    EXPECT_EQ(group->badgeItem()->getText(), "2");
    // A list joins at once: a key already in and a repeated one count once.
    group->addMembers({"{d}", "{f}", "{f}", "{g}"});
    // {d} keeps its place, {f} joins once although it is given twice, and {g} follows, so the
    // badge reads 4.
    EXPECT_EQ(group->members(), (QStringList{"{b}", "{d}", "{f}", "{g}"}));
    EXPECT_TRUE(group->hasMember("{g}"));
    EXPECT_EQ(group->badgeItem()->getText(), "4");
}

TEST_F(ItemTest, ToExtInfoRoundTripsTheItemsState)
{
    // Widths differ from heights, and the colours from one another, so mixed-up fields would show
    // after the round trip.
    const QString stored = R"(<?xml version="1.0"?><cam><pos x="120.5" y="80" width="20" height="22"/>)"
                           R"(<image>:/OrvaliteV2/images/map_ic_device_nor.png</image>)"
                           R"(<bg type="rect" border_rgba="4279281706"><rect width="30" height="32" rgba="4294490112"/>)"
                           R"(<circle radius="0" rgba="0"/></bg><device direction="33.5" radius="70" angle="60" )"
                           R"(range_rgba="871938048" pie_rgba="1727576064">{dev-1}</device>)"
                           R"(<text bg_rgba="4278716424" rgba="4289986568"/><event use_alert="0" alert_sec="5"/></cam>)";
    const MapDescription::ItemLook look = MapDescription::readLook(stored, MapDescription::kCamType);
    // Built without make(), so the values compared below come from the stored text and not from
    // the helper.
    auto *cam = new MapGraphicsCamItem(commander.get(), view.get(), scene.get());
    applyItemLook(cam, look);
    EXPECT_EQ(cam->getImagePos(), QPointF(120.5, 80));
    EXPECT_EQ(cam->imageItem()->getImageRotation(), 33.5) << "the icon turns with the fan";
    // A group colour on show is not the item's own.
    cam->setGroupColor(Qt::red);
    // The stored text is passed in as the base of the write-back, so settings that the look does
    // not carry can be kept.
    const QString written = cam->toExtInfo(stored);
    const MapDescription::ItemLook again = MapDescription::readLook(written, MapDescription::kCamType);
    EXPECT_EQ(again.pos, look.pos);
    EXPECT_EQ(again.size, look.size);
    EXPECT_EQ(again.imagePath, look.imagePath);
    EXPECT_EQ(again.borderColor, look.borderColor);
    EXPECT_EQ(again.bgColor, look.bgColor);
    EXPECT_EQ(again.bgSize, look.bgSize);
    EXPECT_EQ(again.direction, look.direction);
    EXPECT_EQ(again.radius, look.radius);
    EXPECT_EQ(again.angle, look.angle);
    EXPECT_EQ(again.rangeColor, look.rangeColor);
    EXPECT_EQ(again.pieColor, look.pieColor);
    EXPECT_EQ(again.nameBgColor, look.nameBgColor);
    EXPECT_EQ(again.nameColor, look.nameColor);
    EXPECT_EQ(again.deviceKey, "{dev-1}");
    // The alert settings are not among the look's fields compared above, so they are read from the
    // written text separately.
    EXPECT_EQ(MapDescription::readAlert(written, 10).alertSec, 5);
    EXPECT_EQ(cam->toExtInfo(written), written) << "a second write-back changes nothing";

    auto *link = new MapGraphicsLinkMapItem(commander.get(), view.get(), scene.get());
    const QString linkStored = MapDescription::makeLinkMapDescription("{map-b}", {7, 8});
    applyItemLook(link, MapDescription::readLook(linkStored, MapDescription::kLinkMapType));
    // For a link the very first write-back already gives the same text.
    EXPECT_EQ(link->toExtInfo(linkStored), linkStored);
}

TEST_F(ItemTest, PartsLeaveTheSceneWithTheirItemAndSurviveTheSceneGoingFirst)
{
    auto *cam = make<MapGraphicsCamItem>();
    auto *group = make<MapGraphicsGroupItem>();
    // Five for each item: the item itself, its icon, background and label, and then the camera's
    // range or the group's badge.
    EXPECT_EQ(scene->items().size(), 5 + 5);
    delete cam;
    delete group;
    EXPECT_TRUE(scene->items().isEmpty());

    // A scene deleted under its items takes the parts; the items notice.
    auto *scene2 = new MapGraphicsScene(view.get());
    EXPECT_EQ(scene2->owner(), view.get());
    auto *left = new MapGraphicsCamItem(commander.get(), view.get(), scene2);
    // A QPointer turns null when its object is destroyed, so it can tell whether the item went
    // with the scene; the plain pointer could not.
    QPointer<MapGraphicsCamItem> watched(left);
    delete scene2;
    EXPECT_TRUE(watched.isNull());
}

} // namespace
