// Drops from the side-panel trees onto the map view, on the real hub.
#include "mapviewfixture.h"

#include <QDropEvent>

#include <algorithm>

namespace {

// Builds devices, maps and groups on the hub, drops tree items on the view under a chosen source
// name, then compares the items on the view with the rows in the database.
class DropTest : public MapViewTest
{
protected:
    // Makes a recorder and its channels, each with an index of its own: with four channels the
    // recorder takes 1 and the channels 2 to 5. Channel numbers and keys count from 0, names from
    // 1.
    TySpDeviceInfo addRecorder(const QString &key, int channels)
    {
        TySpDeviceInfo recorder(new DEVICE_INFO);
        recorder->SetDeviceType(4);
        recorder->SetUniqueKey(key);
        recorder->SetDeviceIndex(++m_index);
        recorder->SetDeviceName(QStringLiteral("Recorder"));
        EXPECT_TRUE(hub.addDevice(recorder, false, false));
        for (int i = 0; i < channels; ++i) {
            TySpDeviceInfo channel(new DEVICE_INFO);
            channel->SetDeviceType(5);
            channel->SetDeviceChannel(i);
            channel->SetUniqueKey(QStringLiteral("%1-ch%2").arg(key).arg(i));
            channel->SetDeviceIndex(++m_index);
            channel->SetDeviceName(QStringLiteral("Channel %1").arg(i + 1));
            // The parent is set by uuid and by index before the channel is added, and AddChild
            // below gives the link the other way, which GetChildren reads.
            channel->SetParentUuid(recorder->GetUuid());
            channel->SetParentDeviceIndex(recorder->GetDeviceIndex());
            EXPECT_TRUE(hub.addDevice(channel, false, false));
            recorder->AddChild(channel);
        }
        return recorder;
    }
    // Drops the items from a source of that name at a viewport point.
    bool drop(const char *sourceName, const QList<QStandardItem *> &items, const QPoint &at = QPoint(100, 100))
    {
        // The view tells its sources apart by object name alone, so a bare QObject with the right
        // name can stand for a tree.
        QObject source;
        source.setObjectName(QString::fromLatin1(sourceName));
        // The mime data is a temporary that lives until the end of this statement, long enough for
        // the drop to read it.
        const bool handled = view->dropFrom(&source, tree.mime(items).get(), at);
        settle();
        return handled;
    }
    QList<QPointF> itemPositions() const
    {
        QList<QPointF> out;
        for (MapGraphicsBaseItem *item : view->mapItems())
            out << item->getImagePos();
        // Sorted by x so that the checks do not depend on the order in which the view lists its
        // items.
        std::sort(out.begin(), out.end(), [](const QPointF &a, const QPointF &b) { return a.x() < b.x(); });
        return out;
    }
    tySpMapGroup addGroup(const QString &key, const QStringList &children, const QStringList &maps)
    {
        tySpMapGroup g(new st_map_group);
        g->_key = key;
        g->_name = key;
        g->_child_keys = children;
        g->_map_keys = maps;
        EXPECT_TRUE(hub.upsertMapGroup(g, false));
        return hub.getMapGroup(key);
    }

    TreeDrag tree;
    qint64 m_index = 0;
};

TEST_F(DropTest, ARecorderGivesOneCameraItemPerChannelTwoPixelsApart)
{
    addMap("{m}", 1000, 1000);
    show("{m}");
    commander->setAccessMode(eMapAccessEdit);
    const TySpDeviceInfo recorder = addRecorder("{rec}", 4);
    const QList<TySpDeviceInfo> channels = recorder->GetChildren();
    // The second case also drags two channels the recorder already contains. Four items are still
    // expected, so a channel reached twice must be added once.
    const struct {
        const char *name;
        QList<QStandardItem *> items;
    } cases[] = {
        {"the recorder", {tree.add(1, QVariant::fromValue(recorder))}},
        {"with two of its channels",
         {tree.add(2, QVariant::fromValue(channels[1])), tree.add(1, QVariant::fromValue(recorder)),
          tree.add(2, QVariant::fromValue(channels[3]))}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the items of the previous case, in the database too, or the count of 4 rows would
        // be 8.
        commander->deleteMapItems(itemKeys());
        settle();
        const QPoint at = view->mapFromScene(QPointF(400, 300));
        ASSERT_TRUE(drop("VkDeviceTreeView", c.items, at));
        ASSERT_EQ(view->mapItems().size(), 4);
        const QList<QPointF> p = itemPositions();
        // Two viewport pixels in scene units: at a scale of 0.5 the step would be 4.
        const qreal step = 2 / view->transform().m11();
        // Compared with the mapped point and not with (400, 300), because the drop position was
        // rounded to whole pixels.
        EXPECT_EQ(p[0], view->mapToScene(at));
        for (int i = 1; i < 4; ++i) {
            EXPECT_NEAR(p[i].x() - p[i - 1].x(), step, 1e-6);
            EXPECT_NEAR(p[i].y() - p[i - 1].y(), step, 1e-6);
        }
        EXPECT_EQ(sql("SELECT COUNT(*) FROM tbl_map_item;"), "4");
    }
}

TEST_F(DropTest, ADropNearTheEdgeLandsAtTheOriginAndMapsBecomeLinks)
{
    const tySpMap target = addMap("{t}", 100, 100);
    addMap("{m}", 1000, 1000);
    show("{m}");
    commander->setAccessMode(eMapAccessEdit);
    const TySpDeviceInfo cam = addCamera("{cam}");
    // Only 20 units from the right edge of a map 1000 wide. A drop this close does not stay there
    // but goes to (0, 0).
    const QPoint nearRight = view->mapFromScene(QPointF(1000 - 20, 500));
    ASSERT_TRUE(drop("VkDeviceTreeView", {tree.add(1, QVariant::fromValue(cam))}, nearRight));
    EXPECT_EQ(itemPositions(), QList<QPointF>{QPointF(0, 0)});

    ASSERT_TRUE(drop("VkMapTreeView", {tree.add(4, QVariant::fromValue(target.data()))},
                     view->mapFromScene(QPointF(400, 300))));
    ASSERT_EQ(view->mapItems().size(), 2);
    // The link is a row of type 3 that takes the name of the map it leads to.
    EXPECT_EQ(sql("SELECT _type || '|' || _name FROM tbl_map_item WHERE _type = 3;"), "3|t");
    EXPECT_EQ(commander->getMap()->_key, "{m}") << "in edit mode a map drop adds a link";
}

TEST_F(DropTest, AMapGroupInViewModeOpensItsChildGroupsFirstMapEvenInACycle)
{
    addMap("{m1}", 100, 100);
    addMap("{m2}", 100, 100);
    addMap("{m3}", 100, 100);
    addMap("{start}", 100, 100);
    show("{start}");
    const struct {
        const char *name;
        QStringList parentChildren, childChildren;
        QString opened;
    } cases[] = {
        {"child first", {"{c}"}, {}, "{m2}"},
        // An imported database may hold a cycle.
        {"a cycle", {"{c}"}, {"{p}"}, "{m2}"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Returns to the start map before each case, so the map found open afterwards was opened
        // by this drop.
        show("{start}");
        addGroup("{c}", c.childChildren, {"{m2}", "{m3}"});
        // The parent also holds {m1} itself. Opening {m2} instead shows that child groups come
        // before a group's own maps.
        const tySpMapGroup parent = addGroup("{p}", c.parentChildren, {"{m1}"});
        ASSERT_TRUE(drop("VkMapTreeView", {tree.add(5, QVariant::fromValue(parent.data()))}));
        ASSERT_TRUE(commander->getMap());
        EXPECT_EQ(commander->getMap()->_key, c.opened);
        // The three maps are {m1}, {m2} and {m3}, each counted once. In the cycle the walk must
        // stop at a group it has already seen, or it would not end.
        EXPECT_EQ(commander->getAssignedMaps().size(), 3);
    }
}

TEST_F(DropTest, ViewModeDeviceDropsAndOtherSourcesChangeNothing)
{
    addMap("{m}", 1000, 1000);
    const TySpDeviceInfo cam = addCamera("{cam}");
    // Handled and changed are separate matters: a device drop in view mode is accepted yet adds
    // nothing, while the other sources are refused even in edit mode.
    const struct {
        const char *name;
        eMapAccessMode mode;
        const char *source;
        bool handled;
    } cases[] = {
        {"device drop in view mode", eMapAccessView, "VkDeviceTreeView", true},
        {"group tree", eMapAccessEdit, "VkGroupTreeView", false},
        {"favourite tree", eMapAccessEdit, "VkFavoriteTreeView", false},
        {"another widget", eMapAccessEdit, "QListView", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        show("{m}");
        commander->setAccessMode(c.mode);
        EXPECT_EQ(drop(c.source, {tree.add(1, QVariant::fromValue(cam))}), c.handled);
        EXPECT_TRUE(view->mapItems().isEmpty());
    }
    // Another program's drop has no source.
    const auto data = tree.mime({tree.add(1, QVariant::fromValue(cam))});
    // Sent as a real event to the viewport, where a scroll area receives its drops. Built outside
    // a drag, it has a null source, so the view has no object name to go by.
    QDropEvent event(QPointF(100, 100), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &event);
    settle();
    EXPECT_TRUE(view->mapItems().isEmpty());
    // The empty table confirms that none of these drops was stored without being shown.
    EXPECT_EQ(sql("SELECT COUNT(*) FROM tbl_map_item;"), "0");
}

} // namespace
