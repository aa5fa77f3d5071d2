// Puts N camera items (default 200 and 1000) on one map of a real SQLite
// configuration hub, shows it in a map view, moves every item in edit mode
// and times leaving edit mode until the scene has settled: every item
// stored, the hub's changes back through the commander and the clusters
// rebuilt. In the same run the sqlite3 tool applies the same item and
// relation rows to a copy of the database in one transaction, as the hub
// writes them, and for reference once more with one transaction per item.
// Prints the times (best of three) and ours over the one-transaction run.
// Usage: bench_leave_edit [items...]
#include <maps/mapcommander.h>
#include <maps/mapgraphicsitems.h>
#include <maps/mapgraphicsview.h>
#include <maps/mapitemdescription.h>

#include <config/globalconfig.h>
#include <database/configdatabase.h>
#include <widgets/skinloader.h>
#include <widgets/skinlook.h>

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

// Compares leaving edit mode in the map view with the sqlite3 tool writing the same rows. run
// builds a hub on a temporary database, fills it with cameras and items and opens a view on it. In
// each of three rounds it moves the items, copies the database, times the switch back to view mode
// and then has sqliteSeconds replay the hub's items on the copies. The copies must be taken before
// the switch, so that both sides start from the same stored state.
QString quoted(const QString &s)
{
    QString q = s;
    q.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + q + QLatin1Char('\'');
}

// Returns wall seconds, or -1 when the tool cannot start, runs past ten minutes or exits with an
// error. The script is complete before the timer starts, so only launching the tool and running
// the SQL count.
double sqliteSeconds(const QString &db, const QList<tySpMapItem> &items, bool perItem)
{
    QString script = perItem ? QString() : QStringLiteral("BEGIN;\n");
    for (const tySpMapItem &i : items) {
        // The seven values go in through one arg call, which replaces the markers in a single
        // pass, so a "%1" inside an item's name stays as text. INSERT OR REPLACE drops the old
        // row, hence the subquery that carries its _order over; a new key gets the row count plus
        // one, 201 after 200 rows.
        script += QStringLiteral(
                      "%6 INSERT OR REPLACE INTO tbl_map_item ( _key, _map_key, _type, _name, _group_key, "
                      "_ext_info, _order ) VALUES ( %1, %2, %3, %4, NULL, %5, CASE WHEN EXISTS( SELECT 1 FROM "
                      "tbl_map_item WHERE _key = %1 LIMIT 1 ) THEN (SELECT _order FROM tbl_map_item WHERE _key "
                      "= %1 ) ELSE ( ( SELECT COALESCE( COUNT(*), 0 ) FROM tbl_map_item ) + 1 ) END ); "
                      "INSERT OR REPLACE INTO tbl_relation_map_to_map_item ( _map_key, _item_key ) VALUES ( %2, "
                      "%1 ); DELETE FROM tbl_relation_map_item_to_group WHERE _item_key = %1; %7\n")
                      .arg(quoted(i->_key), quoted(i->_map_key), QString::number(i->_type), quoted(i->_name),
                           quoted(i->_ext_info), perItem ? QStringLiteral("BEGIN;") : QString(),
                           perItem ? QStringLiteral("COMMIT;") : QString());
    }
    if (!perItem)
        script += QStringLiteral("COMMIT;\n");
    QProcess p;
    QElapsedTimer t;
    t.start();
    p.start(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), db});
    p.write(script.toUtf8());
    // Closing the input gives sqlite3 its end of file; without that it would wait for more
    // commands until the timeout.
    p.closeWriteChannel();
    if (!p.waitForFinished(600000) || p.exitCode() != 0) {
        std::fprintf(stderr, "sqlite3: %s\n", p.readAllStandardError().constData());
        return -1;
    }
    return t.nsecsElapsed() / 1e9;
}

QByteArray picture()
{
    QImage image(2000, 2000, QImage::Format_RGB32);
    image.fill(Qt::lightGray);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

int run(int count)
{
    // Declared first so that it is destroyed last: the view, commander, hub and database go before
    // the folder that holds the database file.
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/configDatabase.db3");
    Database::QConfigDatabase db;
    if (!db.open(path, QStringLiteral("QSQLITE")))
        return 1;
    db.createTables();
    QGlobalConfig hub;
    hub.setConfigDatabase(&db);
    // A user who may see every camera: the view shows only those.
    TySpUserInfo viewer(new USER_STRUCT);
    viewer->id = QStringLiteral("viewer");
    viewer->all_access = 1;
    hub.addUser(viewer, false);
    hub.setLoginUser(viewer->id, false);
    tySpMap map(new st_map);
    map->_key = QStringLiteral("{bench}");
    map->_name = QStringLiteral("bench");
    map->_filedata = picture();
    hub.upsertMap(map, true);
    for (int i = 0; i < count; ++i) {
        TySpDeviceInfo d(new DEVICE_INFO);
        d->SetDeviceType(2);
        d->SetUniqueKey(QStringLiteral("{dev-%1}").arg(i));
        d->SetDeviceName(QStringLiteral("camera %1").arg(i));
        hub.addDevice(d, false, false);
        tySpMapItem item(new st_map_item);
        item->_map_key = map->_key;
        item->_key = QStringLiteral("{item-%1}").arg(i, 5, 10, QLatin1Char('0'));
        item->_type = MapDescription::kCamType;
        item->_name = d->GetDeviceName();
        // Forty items per row, 48 apart across and 40 down: item 85 gets column 5, row 2, so (240,
        // 80). Up to 2000 items start within the 2000x2000 picture.
        item->_ext_info = MapDescription::makeCamDescription(d->GetUniqueKey(), false, true, 10,
                                                             QPointF(i % 40 * 48, i / 40 * 40));
        hub.upsertMapItem(item, true);
    }
    MapCommander commander(&hub);
    MapGraphicsView view(&commander);
    view.resize(1280, 720);
    view.show();
    commander.assignMaps({hub.getMap(map->_key)});
    QApplication::processEvents();

    double ours = 1e9, theirs = 1e9, perItemTheirs = 1e9, storing = 0;
    for (int round = 1; round <= 3; ++round) {
        commander.setAccessMode(eMapAccessEdit);
        QApplication::processEvents();
        // The step differs per round but never goes back, so offsets add up to 1, 3 and 6 and each
        // round has a new position to store for every item.
        for (MapGraphicsBaseItem *item : view.mapItems())
            item->setImagePos(item->getImagePos() + QPointF(round, round));
        // The round is part of the name because QFile::copy does not overwrite an existing file.
        const QString copy = dir.path() + QStringLiteral("/copy-%1.db3").arg(round);
        QFile::copy(path, copy);
        const QString perItemCopy = dir.path() + QStringLiteral("/copy-%1-per-item.db3").arg(round);
        QFile::copy(path, perItemCopy);
        int changed = 0;
        const QMetaObject::Connection c =
            QObject::connect(&commander, &MapCommander::sigChangeMapItem, [&] { ++changed; });
        QElapsedTimer t;
        t.start();
        commander.setAccessMode(eMapAccessView);
        // Taken when the call returns, before the event loop has run again; the rest of the
        // settled time is the changes coming back and the regrouping.
        const double stored = t.nsecsElapsed() / 1e9;
        // The spin limit ends the wait if some changes never arrive; the check below then reports
        // how many did.
        for (int spins = 0; changed < count && spins < 100000; ++spins)
            QApplication::processEvents();
        QApplication::processEvents();  // the regrouping pass
        const double settled = t.nsecsElapsed() / 1e9;
        // The storing time comes from the fastest round, so the two printed figures belong
        // together.
        if (settled < ours) {
            ours = settled;
            storing = stored;
        }
        // The lambda holds a reference to this round's counter, so it must be disconnected before
        // the counter goes out of scope.
        QObject::disconnect(c);
        if (changed < count) {
            std::fprintf(stderr, "only %d of %d changes came back\n", changed, count);
            return 1;
        }
        // Read back from the hub after the switch, so the tool writes the moved positions rather
        // than the old ones.
        QList<tySpMapItem> items;
        for (MapGraphicsBaseItem *item : view.mapItems())
            items << hub.getMapItem(item->getKey());
        const double s = sqliteSeconds(copy, items, false);
        const double perItem = sqliteSeconds(perItemCopy, items, true);
        if (s < 0 || perItem < 0)
            return 1;
        theirs = std::min(theirs, s);
        perItemTheirs = std::min(perItemTheirs, perItem);
    }
    std::printf("%5d items: ours %.3f s (%.3f s storing), sqlite3 %.3f s (one transaction per item "
                "%.3f s), ratio %.2f\n",
                count, ours, storing, theirs, perItemTheirs, ours / theirs);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    GUI_SKIN::CSkinEntry *skin = loadSkin(0, 0);
    if (!skin || !skin->isLoad()) {
        std::fprintf(stderr, "bench_leave_edit: no OrvaliteV2.so beside the program\n");
        return 1;
    }
    QGlobalConfig::instance()->setSkin(skin);
    UI::setCurrentSkin(skin);
    QList<int> counts;
    // Text that is not a number becomes 0, which the loop below rejects with exit code 1, though
    // counts listed before it have already run.
    for (int i = 1; i < argc; ++i)
        counts << QString::fromLocal8Bit(argv[i]).toInt();
    if (counts.isEmpty())
        counts = {200, 1000};
    for (int n : counts)
        if (n <= 0 || run(n) != 0)
            return 1;
    return 0;
}
