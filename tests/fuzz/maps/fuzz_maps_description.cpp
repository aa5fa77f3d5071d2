// Any text as a map item's description: the element look-up, every reader,
// the set-up of a camera or a link item from what was read and the
// write-back of its state. Every value read must be finite (the scene's
// index does not survive NaN), and nothing may crash.
#include <leakcheck.h>
#include <maps/mapcommander.h>
#include <maps/mapgraphicsitems.h>
#include <maps/mapitemdescription.h>

#include <QApplication>
#include <QGraphicsScene>
#include <QStringList>

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "../fuzz_flags.h"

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

MapDescription::ItemState stateOf(const MapGraphicsBaseItem &item)
{
    MapDescription::ItemState state;
    item.descriptionState(state);
    return state;
}

// Made once: as Latin-1 literals they were converted again for every input.
const QStringList &paths()
{
    static const QStringList made{"cam/pos", "cam/image", "cam/bg", "cam/bg/rect", "cam/bg/circle",
                                  "cam/device", "cam/text", "cam/event", "linkmap/pos",
                                  "linkmap/bg/rect", "linkmap/text", "linkmap/linkmap", "a/b/c/d", ""};
    return made;
}

// The item's state written back into text, and the look of what it wrote.
void sendBack(const MapGraphicsBaseItem &item, int type, const QString &text, bool asSave)
{
    if (!asSave) {
        mustBeFinite(MapDescription::readLook(item.toExtInfo(text), type));
        return;
    }
    QString written = text;
    MapDescription::ItemLook look;
    MapDescription::WriteBackJob job;
    if (!item.descriptionState(job.state))
        __builtin_trap();
    job.text = &written;
    job.look = &look;
    job.lookType = type;
    MapDescription::writeBackEach({job});
    mustBeFinite(look);
}

// The item's look read from the document, given to it as a new item of
// its kind, and sent back. applyItemLook sets all an item writes back but
// the background, which goes back to a new item's first, and the picture's
// path, which a picture that fails to load leaves as it was: it starts
// empty (a new item's default picture is a resource this program lacks).
template <class Item>
void takeAndSendBack(Item &item, const MapDescription::ItemState &fresh, int type, const QDomDocument &doc,
                     const QString &text, bool asSave)
{
    const MapDescription::ItemLook look = MapDescription::readLook(doc, type);
    mustBeFinite(look);
    item.setImagePath(QString());
    item.setBgColor(fresh.bgColor);
    item.setBgSize(fresh.bgSize);
    applyItemLook(&item, look);
    sendBack(item, type, text, asSave);
}

} // namespace

// The scene and its two items outlive the inputs.
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzzflags::noLeakCheckPerInput(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 16384)
        return 0;
    application();
    static QGraphicsScene scene(0, 0, 1000, 1000);
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), int(size));

    // One parse serves every reader of the input; the text form of the look
    // reader is the one the write-backs below are read back through. The
    // document's text is written by each write-back.
    const QDomDocument doc = MapDescription::parse(text);
    for (const QString &path : paths()) {
        const QDomElement e = MapCommander::elementByPath(doc, path);
        // Each attribute the element has, by any name, as a number and as a
        // colour; a name it lacks reads as an empty value whatever the name.
        const QDomNamedNodeMap attributes = e.attributes();
        for (int i = 0; i < attributes.count(); ++i) {
            const QString name = attributes.item(i).nodeName();
            mustBeFinite(MapDescription::readReal(e, name));
            MapDescription::readColor(e, name);
        }
        mustBeFinite(MapDescription::readReal(e, QString()));
        MapDescription::readText(e);
    }
    MapDescription::readAlert(doc, 10);
    MapDescription::camDeviceKey(doc);
    MapDescription::linkMapKey(doc);

    // One item of each kind serves every input. One of them takes the
    // input's look and is written back, the length's second bit choosing
    // which (a text names either kind or neither, and the other kind's
    // write-back into it is an input too). It goes back as a save writes it
    // (its new look read from the written document where its text parses
    // back to the same, which spares a parse) or through its text read back
    // through a parse, by the length's lowest bit.
    static MapGraphicsCamItem camItem(nullptr, nullptr, &scene);
    static const MapDescription::ItemState newCam = stateOf(camItem);
    static MapGraphicsLinkMapItem linkItem(nullptr, nullptr, &scene);
    static const MapDescription::ItemState newLink = stateOf(linkItem);
    const bool asSave = (size & 1) != 0;
    if (size & 2)
        takeAndSendBack(camItem, newCam, MapDescription::kCamType, doc, text, asSave);
    else
        takeAndSendBack(linkItem, newLink, MapDescription::kLinkMapType, doc, text, asSave);
    return 0;
}
