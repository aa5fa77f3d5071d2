// Any text as a map item's description: the element look-up, every reader,
// the set-up of a camera and a link item from what was read and the
// write-back of their state. Every value read must be finite (the scene's
// index does not survive NaN), and nothing may crash.
#include <leakcheck.h>
#include <maps/mapcommander.h>
#include <maps/mapgraphicsitems.h>
#include <maps/mapitemdescription.h>

#include <QApplication>
#include <QGraphicsScene>

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace {

void mustBeFinite(qreal v)
{
    if (!std::isfinite(v))
        __builtin_trap();
}

void mustBeFinite(const MapDescription::ItemLook &look)
{
    for (const qreal v : {look.pos.x(), look.pos.y(), look.size.width(), look.size.height(),
                          look.bgSize.width(), look.bgSize.height(), look.direction, look.radius,
                          look.angle})
        mustBeFinite(v);
}

QApplication &application()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "fuzz_maps_description";
    static char *argv[] = {name, nullptr};
    // The platform's screen, made once and kept until exit.
    orvtest::beginUnreportedAllocations();
    static QApplication app(argc, argv);
    orvtest::endUnreportedAllocations();
    return app;
}

const char *const kPaths[] = {"cam/pos", "cam/image", "cam/bg", "cam/bg/rect", "cam/bg/circle",
                              "cam/device", "cam/text", "cam/event", "linkmap/pos",
                              "linkmap/bg/rect", "linkmap/text", "linkmap/linkmap", "a/b/c/d", ""};
const char *const kAttributes[] = {"x", "y", "width", "height", "rgba", "border_rgba", "direction",
                                   "radius", "angle", "range_rgba", "pie_rgba", "bg_rgba"};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 16384)
        return 0;
    application();
    static QGraphicsScene scene(0, 0, 1000, 1000);
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), int(size));

    const QDomDocument doc = MapDescription::parse(text);
    for (const char *path : kPaths) {
        const QDomElement e = MapCommander::elementByPath(doc, QString::fromLatin1(path));
        for (const char *attribute : kAttributes) {
            mustBeFinite(MapDescription::readReal(e, QString::fromLatin1(attribute)));
            MapDescription::readColor(e, QString::fromLatin1(attribute));
        }
        MapDescription::readText(e);
    }
    MapDescription::serialize(doc);
    MapDescription::readAlert(text, 10);
    MapDescription::camDeviceKey(text);
    MapDescription::linkMapKey(text);

    const MapDescription::ItemLook cam = MapDescription::readLook(text, MapDescription::kCamType);
    const MapDescription::ItemLook link = MapDescription::readLook(text, MapDescription::kLinkMapType);
    mustBeFinite(cam);
    mustBeFinite(link);

    MapGraphicsCamItem camItem(nullptr, nullptr, &scene);
    applyItemLook(&camItem, cam);
    mustBeFinite(MapDescription::readLook(camItem.toExtInfo(text), MapDescription::kCamType));
    MapGraphicsLinkMapItem linkItem(nullptr, nullptr, &scene);
    applyItemLook(&linkItem, link);
    mustBeFinite(MapDescription::readLook(linkItem.toExtInfo(text), MapDescription::kLinkMapType));
    return 0;
}
