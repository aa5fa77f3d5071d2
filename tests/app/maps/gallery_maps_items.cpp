// Camera, link and cluster items at zoom 1 and 2, in their own colour, in a
// group colour and while blinking, and the camera direction editor, drawn
// with the real skin to a PNG for people to look at.
#include "gallery.h"

#include <maps/devicepropertyview.h>
#include <maps/mapcommander.h>
#include <maps/mapgraphicsitems.h>
#include <maps/mapgraphicsscene.h>

#include <skin/skinentry.h>

#include <QGraphicsView>

namespace {

class GalleryView : public QGraphicsView
{
    Q_OBJECT

public:
    using QGraphicsView::QGraphicsView;
    void zoomTo(qreal f)
    {
        setTransform(QTransform::fromScale(f, f));
        emit sigScaleChange();
    }

signals:
    void sigScaleChange();
};

enum class Look { Own, Group, Blink };

QPixmap items(GUI_SKIN::CSkinEntry *skin, MapCommander *commander, qreal zoom, Look look)
{
    GalleryView view;
    auto *scene = new MapGraphicsScene(&view);
    scene->setSceneRect(0, 0, 300, 170);
    view.setScene(scene);
    view.setFrameShape(QFrame::NoFrame);
    view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.setBackgroundBrush(QColor(226, 230, 233));
    view.resize(int(300 * zoom), int(170 * zoom));
    QFont font = skin->get_font(36) ? *skin->get_font(36) : QFont();

    auto *cam = new MapGraphicsCamItem(commander, &view, scene);
    auto *link = new MapGraphicsLinkMapItem(commander, &view, scene);
    auto *cluster = new MapGraphicsGroupItem(commander, &view, scene);
    applyItemLook(cam, MapDescription::readLook(
                           MapDescription::makeCamDescription("{dev}", false, true, 10, {50, 60}),
                           MapDescription::kCamType));
    applyItemLook(link, MapDescription::readLook(
                            MapDescription::makeLinkMapDescription("{map}", {150, 60}),
                            MapDescription::kLinkMapType));
    cluster->setImagePath(QStringLiteral(":/OrvaliteV2/images/map_ic_group_nor.png"));
    cluster->setImageSize({16.8, 16.8});
    cluster->setBgSize({25.2, 25.2});
    cluster->setImagePos(240, 60);
    cluster->setBadgeFont(font);
    for (const QString &k : {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")})
        cluster->addMember(k);
    cam->setDirection(300);
    cam->setName(QStringLiteral("Lobby camera"));
    link->setName(QStringLiteral("Second floor"));
    cluster->setName(QStringLiteral("3 items"));
    for (MapGraphicsBaseItem *item : {static_cast<MapGraphicsBaseItem *>(cam),
                                      static_cast<MapGraphicsBaseItem *>(link),
                                      static_cast<MapGraphicsBaseItem *>(cluster)}) {
        item->setNameFont(font);
        if (look == Look::Group)
            item->setGroupColor(QColor(248, 0, 184));
    }
    if (look == Look::Blink) {
        VKDEVICE_EVENT_INFO_T motion;
        motion.type = 2;
        for (MapGraphicsBaseItem *item : {static_cast<MapGraphicsBaseItem *>(cam),
                                          static_cast<MapGraphicsBaseItem *>(link),
                                          static_cast<MapGraphicsBaseItem *>(cluster)}) {
            item->sltEventOccur(motion);
            // The second tick shows the alert colour.
            QMetaObject::invokeMethod(item, "sltTimeoutBlink");
            QMetaObject::invokeMethod(item, "sltTimeoutBlink");
        }
    } else {
        cam->setImageSelected(true);
    }
    view.zoomTo(zoom);
    view.centerOn(150, 85);
    return gallery::shot(&view);
}

QPixmap editor()
{
    DevicePropertyView view(nullptr, QGlobalConfig::instance());
    view.resize(140, 140);
    view.setEditable(true);
    view.setColor(QColor(0, 72, 184));
    view.setDirection(60);
    view.setAngle(45);
    return gallery::shot(&view);
}

} // namespace

int main(int argc, char **argv)
{
    return gallery::run(argc, argv, "gallery_maps_items", [](GUI_SKIN::CSkinEntry *skin) {
        QGlobalConfig::instance()->setSkin(skin);
        static MapCommander commander;
        auto w = std::make_unique<QWidget>();
        QGridLayout *layout = gallery::grid(w.get(), QColor(8, 23, 35));
        const struct {
            const char *caption;
            Look look;
        } rows[] = {{"own colour, camera selected", Look::Own},
                    {"group colour (Magenta), camera selected", Look::Group},
                    {"blinking on a motion alert", Look::Blink}};
        int row = 0;
        for (const auto &r : rows) {
            gallery::add(layout, row, 0, QStringLiteral("zoom 1, %1").arg(r.caption),
                         items(skin, &commander, 1, r.look));
            gallery::add(layout, row, 1, QStringLiteral("zoom 2, %1").arg(r.caption),
                         items(skin, &commander, 2, r.look));
            ++row;
        }
        gallery::add(layout, row, 0, QStringLiteral("direction editor, editable, 60 degrees"), editor());
        return w;
    });
}

#include "gallery_maps_items.moc"
