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
#include <QMimeData>
#include <QObject>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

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

// Qt makes its font and window globals during the first input; the
// application must go before they do, so it is deleted by a handler
// registered after them, which runs first at exit.
void deleteApplicationAtExit()
{
    static const bool registered = [] {
        std::atexit([] {
            delete app;
            app = nullptr;
        });
        return true;
    }();
    (void)registered;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    application();
    // Made for each input: no window may outlive the application.
    QGlobalConfig hub;
    MapCommander commander(&hub);
    const auto view = std::make_unique<MapGraphicsView>(&commander);
    view->resize(320, 180);
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));

    tySpMap map(new st_map);
    map->_key = QStringLiteral("{fuzz}");
    map->_filedata = bytes;
    hub.upsertMap(map, false);
    commander.assignMaps({hub.getMap(map->_key)});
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
    commander.clearMap();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    deleteApplicationAtExit();
    return 0;
}
