// Any bytes as what reaches a map view from outside: a map picture from a
// stored or imported record (the view and its mini map decode and fit it),
// a desktop drop's URI list onto "Add Map", and a tree drop's bytes. Nothing
// may crash, and the scene must stay finite.
#include <leakcheck.h>
#include <maps/addmapdialog.h>
#include <maps/keymapgraphicsview.h>
#include <maps/mapcommander.h>
#include <maps/mapgraphicsview.h>

#include <config/globalconfig.h>
#include <widgets/dragitems.h>

#include <QApplication>
#include <QImage>
#include <QMimeData>
#include <QObject>
#include <QPixmap>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include "../fuzz_flags.h"

namespace {

QApplication *app = nullptr;

void application()
{
    if (app)
        return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "fuzz_maps_view_input";
    static char *argv[] = {name, nullptr};
    // The platform's screen, made once and kept until exit.
    orvtest::beginUnreportedAllocations();
    app = new QApplication(argc, argv);
    orvtest::endUnreportedAllocations();
}

// The hub, its map commander and the view are made once and serve every
// input (each input's picture replaces the one before): making a
// view per input cost most of the time. Qt makes its font and window
// globals during the first input; the view and the application must go
// before they do, so they are deleted by a handler registered after them,
// which runs first at exit.
struct Stage {
    QGlobalConfig hub;
    MapCommander commander{&hub};
    std::unique_ptr<MapGraphicsView> view;
    // Whether the view shows the map as the last assignment left it.
    bool assigned = false;
    int inputs = 0;
};

Stage *stage()
{
    static Stage *made = [] {
        auto *s = new Stage;
        s->view = std::make_unique<MapGraphicsView>(&s->commander);
        s->view->resize(320, 180);
        return s;
    }();
    return made;
}

void deleteAtExit()
{
    static const bool registered = [] {
        std::atexit([] {
            delete stage();
            delete app;
            app = nullptr;
        });
        return true;
    }();
    (void)registered;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzzflags::noLeakCheckPerInput(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    application();
    QGlobalConfig &hub = stage()->hub;
    MapCommander &commander = stage()->commander;
    MapGraphicsView *view = stage()->view.get();
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));

    tySpMap map(new st_map);
    map->_key = QStringLiteral("{fuzz}");
    map->_filedata = bytes;
    hub.upsertMap(map, false);
    const tySpMap stored = hub.getMap(map->_key);
    // The map stays assigned: its new picture is handed over as the
    // assignment hands it, to the view and to its mini map. The whole
    // assignment, with the clear a switch does first (which rebuilds both
    // overlays, most of an input's time), runs after an input changed the
    // view's items, for the first two inputs (libFuzzer leaves its start-up
    // run out of the coverage) and for every 64th, so that it stays in the
    // run's coverage.
    const int input = stage()->inputs++;
    if (stage()->assigned && input >= 2 && input % 64 != 0) {
        view->setBackgroundImage(QPixmap::fromImage(QImage::fromData(stored->_filedata)));
        if (KeyMapGraphicsView *mini = view->miniMap())
            mini->assignMap(stored);
        view->updateOverlays(true);
    } else {
        commander.assignMaps({stored});
        stage()->assigned = true;
    }
    view->resetZoomToFit();
    view->sltZoomIn();
    const QRectF r = view->sceneRect();
    if (!std::isfinite(r.width()) || !std::isfinite(r.height()))
        __builtin_trap();
    if (KeyMapGraphicsView *mini = view->miniMap()) {
        const QRectF d = mini->keyMapScene()->imageItem()->displayRect();
        if (!std::isfinite(d.width()) || !std::isfinite(d.height()))
            __builtin_trap();
    }

    QMimeData mime;
    mime.setData(QStringLiteral("text/uri-list"), bytes);
    for (const QString &path : ImageDropWidget::localPaths(&mime))
        if (path.contains(QLatin1Char('\\')))
            __builtin_trap();

    QMimeData tree;
    tree.setData(QString::fromLatin1(UI::kTreeItemDragFormat), bytes);
    QObject source;
    source.setObjectName(QStringLiteral("VkMapTreeView"));
    view->dropFrom(&source, &tree, QPoint(10, 10));
    // What a drop added goes with the next input's assignment, which clears
    // the view first.
    const tySpMap shown = commander.getMap();
    if (!view->itemTable().isEmpty() || !shown || shown->_key != stored->_key)
        stage()->assigned = false;
    // Every event the input posted is delivered now: left queued, they
    // would pile up over the inputs in front of the long-lived view.
    QCoreApplication::sendPostedEvents();
    deleteAtExit();
    return 0;
}
