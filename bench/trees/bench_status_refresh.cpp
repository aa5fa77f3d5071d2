// Fills the status tab's tree with R recorders of C channels (default 500 x
// 16, 8,500 rows) and times one refresh round as the tab runs it on the
// poller's signal: addDevice (an update of the present row) for every
// recorder and addChannel (an update of the present channel row) for every
// channel, with every status record set. In the same run the sqlite3 tool
// rewrites the same ten fields of the same rows, each found by its key
// text (a unique key on the identifier), in one transaction. Prints the
// first fill, both refresh times (best of three) and their ratio.
// Usage: bench_status_refresh [recorders] [channels]
#include <config/globalconfig.h>
#include <devices/devicestatus.h>
#include <devices/devicetype.h>
#include <session/deviceeventmanager.h>
#include <trees/devicetreeview.h>
#include <widgets/skinholder.h>
#include <widgets/skinloader.h>
#include <widgets/skinlook.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>
#include <cstdio>
#include <vector>

namespace {

// Keeps a recorder beside its channels because addChannel needs both. The handles are the ones
// given to AddDeviceStatus, and both the view and the SQL text are fed from them.
struct Recorder {
    TySpDeviceInfo device;
    std::vector<TySpDeviceInfo> channels;
};

// index runs over recorders and channels together, so it gives each row its own address and MAC
// within the default size.
TySpDeviceInfo makeRecord(const QString &key, const QString &name, int type, int index)
{
    TySpDeviceInfo d(new DEVICE_INFO);
    d->SetUuid(key);
    d->SetDeviceName(name);
    d->SetDeviceType(type);
    d->SetModelName(QStringLiteral("NR-16"));
    d->SetAddress(QStringLiteral("127.0.%1.%2").arg(index / 250).arg(index % 250 + 1));
    d->SetMacAddress(QStringLiteral("00:11:22:33:%1:%2")
                         .arg(index / 256, 2, 16, QLatin1Char('0'))
                         .arg(index % 256, 2, 16, QLatin1Char('0')));
    d->SetFirmware(QStringLiteral("2.1.%1").arg(index % 10));
    d->SetConnectStatus(1);
    return d;
}

// New figures for every status record, as a poller pass leaves them.
void setFigures(const std::vector<TySpDevStatus> &statuses, int round)
{
    // i follows the order in which main filled statuses: a recorder, then its channels.
    // forEachRecord counts the same way, so a row gets the same bit rate and frame rate in the
    // view and in the SQL.
    int i = 0;
    for (const TySpDevStatus &s : statuses) {
        // The sum i + round moves each row on by one per round, so bit rate, frame rate and
        // resolution differ from the round before and no refresh repeats the old values. Row 5 in
        // round 1 has the sum 6: 1030, 21, 720P, H265 and no record flag; in round 2 it has 1031,
        // 22, 1080P and H264.
        s->SetBitrate(1024 + (i + round) % 4096);
        s->SetFrameRate(15 + (i + round) % 16);
        s->SetResolution((i + round) % 2 ? QStringLiteral("1080P") : QStringLiteral("720P"));
        s->SetCodec((i + round) % 3 ? QStringLiteral("H264") : QStringLiteral("H265"));
        s->SetRecordFlag1((i + round) % 5 == 0);
        s->SetOnline(true);
        ++i;
    }
}

// Feeds the script to the tool on its standard input and gives the elapsed microseconds, or -1
// when it does not start, finish in time or exit with 0. Starting the process is part of the time.
qint64 runSqlite(const QString &db, const QByteArray &input)
{
    QProcess p;
    QElapsedTimer t;
    t.start();
    p.start(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), db});
    if (!p.waitForStarted(10000))
        return -1;
    p.write(input);
    // The tool reads until its input ends. Without this it would wait for more, and
    // waitForFinished would run into its ten minutes.
    p.closeWriteChannel();
    if (!p.waitForFinished(600000) || p.exitCode() != 0) {
        std::fprintf(stderr, "sqlite3: %s\n", p.readAllStandardError().constData());
        return -1;
    }
    return t.nsecsElapsed() / 1000;
}

QString sqlText(const QString &text)
{
    // SQL writes a quote inside a literal as two, so O'Neil becomes 'O''Neil'.
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

} // namespace

int main(int argc, char **argv)
{
    // Has to come before the QApplication, whose constructor picks the platform plugin. Offscreen
    // lets the benchmark run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int recorders = argc > 1 ? std::max(1, std::atoi(argv[1])) : 500;
    // Zero channels are allowed and leave a tree of recorders alone, while at least one recorder
    // is required.
    const int perRecorder = argc > 2 ? std::max(0, std::atoi(argv[2])) : 16;
    GUI_SKIN::CSkinEntry *skin = loadSkin(0, 0);
    if (!skin || !skin->isLoad()) {
        std::fprintf(stderr, "bench_status_refresh: no OrvaliteV2.so beside the program\n");
        return 1;
    }
    UI::setCurrentSkin(skin);
    UI::CSkinHolder holder(skin);

    std::vector<Recorder> devices(static_cast<size_t>(recorders));
    std::vector<TySpDevStatus> statuses;
    int index = 0;
    for (int r = 0; r < recorders; ++r) {
        Recorder &rec = devices[size_t(r)];
        rec.device = makeRecord(QStringLiteral("{rec-%1}").arg(r), QStringLiteral("NVR %1").arg(r),
                                ZELKOR_NVR, index++);
        // The returned status record is kept so that setFigures can change it later without a
        // lookup.
        statuses.push_back(QDeviceEventManager::instance()->AddDeviceStatus(rec.device));
        for (int c = 0; c < perRecorder; ++c) {
            // The key joins recorder and channel, such as {rec-3}/15, so it is unique as the
            // table's device_id column demands. The name counts channels from 1, here NVR 3 CH16.
            TySpDeviceInfo ch = makeRecord(QStringLiteral("{rec-%1}/%2").arg(r).arg(c),
                                           QStringLiteral("NVR %1 CH%2").arg(r).arg(c + 1),
                                           CHILD_CAMERA, index++);
            ch->SetDeviceChannel(c);
            rec.channels.push_back(ch);
            statuses.push_back(QDeviceEventManager::instance()->AddDeviceStatus(ch));
        }
    }
    const int rows = index;
    // Round 0 is set before the fill; the timed rounds use 1 to 3, so the first of them already
    // brings new figures.
    setFigures(statuses, 0);

    QDeviceTreeView view(nullptr, false, &holder, QGlobalConfig::instance());
    view.resize(1200, 700);
    view.show();
    QApplication::processEvents();
    // A recorder goes in before its channels, since addChannel names it as the parent. The same
    // lambda serves the fill, when the rows are new, and the timed rounds, when they are present.
    auto round = [&] {
        for (const Recorder &rec : devices) {
            view.addDevice(rec.device, rec.device->GetConnectStatus());
            for (const TySpDeviceInfo &ch : rec.channels)
                view.addChannel(rec.device, ch);
        }
    };
    QElapsedTimer fill;
    fill.start();
    round();
    const double fillMs = fill.nsecsElapsed() / 1e6;
    // Compared with the recorders alone, not with rows, which counts the channels too: 500 against
    // 8,500 by default.
    if (view.currentRowCount() != recorders) {
        std::fprintf(stderr, "rows: %d, expected %d\n", view.currentRowCount(), recorders);
        return 1;
    }
    // Handles the events left by the fill now, so their cost does not fall into the first timed
    // round.
    QApplication::processEvents();

    double oursBest = 1e300;
    for (int r = 1; r <= 3; ++r) {
        // The figures change before the clock starts, so writing them into the status records is
        // not part of the refresh time.
        setFigures(statuses, r);
        QElapsedTimer t;
        t.start();
        round();
        oursBest = std::min(oursBest, t.nsecsElapsed() / 1e6);
        // Painting happens in the event loop, outside the round.
        QApplication::processEvents();
    }

    // The peer: the same ten fields of the same rows, each found by its key.
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    const QString db = dir.path() + QStringLiteral("/status.db3");
    // UNIQUE makes SQLite keep an index on device_id, so the updates find their rows without
    // scanning the table. The inserts set just the key; the other ten columns are NULL until the
    // first update round.
    QByteArray create =
        "CREATE TABLE status ( device_id TEXT NOT NULL UNIQUE, model TEXT, name TEXT, address "
        "TEXT, mac TEXT, bps TEXT, fps TEXT, resolution TEXT, codec TEXT, record TEXT, ver TEXT);\n"
        "BEGIN;\n";
    auto forEachRecord = [&](const std::function<void(const TySpDeviceInfo &, int)> &f) {
        int i = 0;
        for (const Recorder &rec : devices) {
            f(rec.device, i++);
            for (const TySpDeviceInfo &ch : rec.channels)
                f(ch, i++);
        }
    };
    forEachRecord([&](const TySpDeviceInfo &d, int) {
        create += QStringLiteral("INSERT INTO status (device_id) VALUES (%1);\n")
                      .arg(sqlText(d->GetUuid()))
                      .toUtf8();
    });
    create += "COMMIT;\n";
    // This run is checked for failure, but its time is not used.
    if (runSqlite(db, create) < 0)
        return 1;
    double peerBest = 1e300;
    for (int r = 1; r <= 3; ++r) {
        // The script is built before runSqlite starts its clock, so composing the text does not
        // count against the tool.
        QByteArray update = "BEGIN;\n";
        forEachRecord([&](const TySpDeviceInfo &d, int i) {
            // QString::arg replaces the lowest markers still present, so the calls must keep this
            // order: four texts fill %1 to %4, the two numbers %5 and %6, and the last five texts
            // %7 to %11.
            update += QStringLiteral("UPDATE status SET model=%1, name=%2, address=%3, mac=%4, "
                                     "bps='%5', fps='%6', resolution=%7, codec=%8, record=%9, "
                                     "ver=%10 WHERE device_id=%11;\n")
                          .arg(sqlText(d->GetModelName()), sqlText(d->GetDeviceName(true)),
                               sqlText(d->GetAddress()), sqlText(d->GetMacAddress()))
                          .arg(1024 + (i + r) % 4096)
                          .arg(15 + (i + r) % 16)
                          .arg(sqlText((i + r) % 2 ? "1920X1080" : "1280X720"),
                               sqlText((i + r) % 3 ? "H264" : "H265"),
                               sqlText((i + r) % 5 == 0 ? "Yes" : "No"),
                               sqlText(d->GetFirmware()), sqlText(d->GetUuid()))
                          .toUtf8();
        });
        update += "COMMIT;\n";
        const qint64 us = runSqlite(db, update);
        if (us < 0)
            return 1;
        // Microseconds become milliseconds here, the unit of oursBest, so the ratio has no unit
        // and is below 1 when the view is faster.
        peerBest = std::min(peerBest, us / 1000.0);
    }

    std::printf("rows: %d (%d recorders x %d channels)\n", rows, recorders, perRecorder);
    std::printf("first fill: %.1f ms\n", fillMs);
    std::printf("refresh round, ours (best of 3): %.1f ms\n", oursBest);
    std::printf("refresh round, sqlite3 tool (best of 3): %.1f ms\n", peerBest);
    std::printf("ratio ours / sqlite3: %.2f (target <= 1.0)\n", oursBest / peerBest);
    return 0;
}
