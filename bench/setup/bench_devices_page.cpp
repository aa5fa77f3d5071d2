// The Devices page with R recorders of C channels (default 100 x 16, 1,700
// records) in G groups of two recorders each (default 50): the page's
// setConfig (and, for reference, the old page's destruction, a new page and
// its setConfig together), an apply that finds nothing, an apply of ten
// renamed devices and one search keystroke, each the best of three, against
// the sqlite3 tool reading the same rows from a table of the same columns in
// the same run (process start included). Then N cameras (default 100) on one camera
// simulator are polled for "/config.txt" once by the firmware poller while
// a 1 ms timer measures the longest gap of the GUI thread.
// Usage: bench_devices_page [recorders] [channels] [groups] [cameras]
#include "benchprocess.h"

#include <config/globalconfig.h>
#include <setup/devices/qdeviceregistergroupdlg.h>
#include <setup/devices/qpollingcamerastatus.h>
#include <setup/framework/setupcontext.h>
#include <setup/trees/qsetupdevicetreeview.h>
#include <widgets/ivorasearch.h>
#include <widgets/ovcontainer.h>
#include <widgets/skinholder.h>
#include <widgets/skinloader.h>
#include <widgets/skinlook.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

class BenchContainer : public OvContainer
{
public:
    quint16 containerCallback(int, int, void *, qintptr) override { return 0; }
};

TySpDeviceInfo makeRecord(int type, const QString &name, qint64 index, quint16 port)
{
    TySpDeviceInfo d(new DEVICE_INFO);
    d->SetUuid(QUuid::createUuid().toString());
    d->SetDeviceType(type);
    d->SetDeviceName(name);
    d->SetDeviceIndex(index);
    d->SetModelName(QStringLiteral("NVR-16"));
    d->SetAddress(QStringLiteral("127.0.0.1"));
    d->SetHttpPort(port);
    d->SetMacAddress(QStringLiteral("00:1A:2B:%1").arg(index, 6, 16, QLatin1Char('0')));
    return d;
}

QString sqlText(const QString &text)
{
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

// Wall time of one sqlite3 run in microseconds; -1 on failure.
qint64 runSqlite(const QStringList &args, const QByteArray &input = QByteArray())
{
    QProcess p;
    QElapsedTimer t;
    t.start();
    p.start(QStringLiteral("sqlite3"), args);
    if (!p.waitForStarted(10000))
        return -1;
    p.write(input);
    p.closeWriteChannel();
    if (!p.waitForFinished(600000) || p.exitCode() != 0) {
        std::fprintf(stderr, "sqlite3: %s\n", p.readAllStandardError().constData());
        return -1;
    }
    return t.nsecsElapsed() / 1000;
}

template <typename F> double bestOf3(F f)
{
    double best = 1e300;
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer t;
        t.start();
        f();
        best = std::min(best, t.nsecsElapsed() / 1e6);
    }
    return best;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int recorders = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100;
    const int channels = argc > 2 ? std::max(0, std::atoi(argv[2])) : 16;
    const int groups = argc > 3 ? std::max(0, std::atoi(argv[3])) : 50;
    const int cameras = argc > 4 ? std::max(1, std::atoi(argv[4])) : 100;
    GUI_SKIN::CSkinEntry *skin = loadSkin(0, 0);
    if (!skin || !skin->isLoad()) {
        std::fprintf(stderr, "bench_devices_page: no OrvaliteV2.so beside the program\n");
        return 1;
    }
    UI::setCurrentSkin(skin);
    UI::CSkinHolder holder(skin);
    BenchContainer container;
    container.setSkin(skin);
    QGlobalConfig config;
    SetupContext *context = SetupContext::instance();
    context->owner = &container;
    context->skin = skin;
    context->config = &config;
    TySpUserInfo admin(new USER_STRUCT);
    admin->id = QStringLiteral("admin");
    admin->permission_level = 0;
    admin->all_access = 1;
    config.addUser(admin, false);
    config.setLoginUser(admin->id, false);

    // Nothing listens here: the poller of the pages stays on loopback.
    const quint16 deadPort = quint16(benchproc::freePort());
    QList<TySpDeviceInfo> recorderList;
    qint64 index = 0;
    QByteArray sql = "CREATE TABLE tbl_devices (device_index INTEGER PRIMARY KEY, parent_device_index INTEGER, "
                     "device_type INTEGER, device_name TEXT, model_name TEXT, address TEXT, mac_address TEXT, "
                     "uuid TEXT);\nBEGIN;\n";
    auto addRow = [&](const TySpDeviceInfo &d) {
        sql += QStringLiteral("INSERT INTO tbl_devices VALUES (%1, %2, %3, %4, %5, %6, %7, %8);\n")
                   .arg(d->GetDeviceIndex())
                   .arg(d->GetParentDeviceIndex())
                   .arg(d->GetDeviceType())
                   .arg(sqlText(d->GetDeviceName()), sqlText(d->GetModelName()), sqlText(d->GetAddress()),
                        sqlText(d->GetMacAddress()), sqlText(d->GetUuid()))
                   .toUtf8();
    };
    for (int r = 0; r < recorders; ++r) {
        const TySpDeviceInfo nvr = makeRecord(4, QStringLiteral("NVR %1").arg(r + 1), ++index, deadPort);
        config.addDevice(nvr, false, false);
        addRow(nvr);
        for (int c = 0; c < channels; ++c) {
            const TySpDeviceInfo ch = makeRecord(5, QStringLiteral("Cam %1-%2").arg(r + 1).arg(c + 1), ++index, deadPort);
            ch->SetDeviceChannel(c);
            ch->SetParentDeviceIndex(nvr->GetDeviceIndex());
            ch->SetParentUuid(nvr->GetUuid());
            nvr->AddChild(ch);
            config.addDevice(ch, false, false);
            addRow(ch);
        }
        recorderList << nvr;
    }
    for (int g = 0; g < groups; ++g) {
        TySpDeviceGroupInfo group(new DEVICE_GROUP_INFO);
        group->group_key = QUuid::createUuid().toString();
        group->unique_key = QUuid::createUuid().toString();
        group->device_group_index = g + 1;
        group->device_group_name = QStringLiteral("Group %1").arg(g + 1);
        for (int k = 0; k < 2 && !recorderList.isEmpty(); ++k)
            group->devices << recorderList.at((2 * g + k) % recorderList.size());
        group->device_list = config.deviceIndexListText(group->devices, false);
        config.addDeviceGroup(group, false);
    }
    sql += "COMMIT;\n";
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("devices.db3"));
    if (runSqlite({QStringLiteral("-batch"), db}, sql) < 0)
        return 1;
    const int records = config.getDeviceList(true).size();

    auto newPage = [] {
        auto page = std::make_unique<QDeviceRegisterGroupDlg>();
        page->poller()->setStop(true);
        page->poller()->wait();
        return page;
    };
    std::unique_ptr<QDeviceRegisterGroupDlg> page;
    // setConfig alone, on a new page; then, as a user meets it, a new page
    // made and loaded after the old one is gone.
    double load = 1e300;
    for (int i = 0; i < 3; ++i) {
        page.reset();
        page = newPage();
        QElapsedTimer t;
        t.start();
        page->setConfig(&config);
        load = std::min(load, t.nsecsElapsed() / 1e6);
    }
    const double reload = bestOf3([&] {
        page.reset();
        page = newPage();
        page->setConfig(&config);
    });
    page->applyChanges(&config, 0);
    int written = 0;
    const double noChange = bestOf3([&] { written += page->applyChanges(&config, 0); });
    int round = 0;
    int renamed = 0;
    QList<TySpDeviceInfo> shown;
    page->deviceTree()->getDeviceList(shown);
    const double tenChanges = bestOf3([&] {
        ++round;
        for (int i = 0; i < 10 && i < shown.size(); ++i) {
            TySpDeviceInfo copy(new DEVICE_INFO);
            copy->CopyFrom(*shown.at(i * 17 % shown.size()));
            copy->SetDeviceName(QStringLiteral("Renamed %1-%2").arg(round).arg(i));
            page->slotDeviceModify(copy, 0);
        }
        renamed += page->applyChanges(&config, 0);
    });
    QLineEdit *edit = page->searchWidget() ? page->searchWidget()->lineEdit() : nullptr;
    if (!edit)
        return 1;
    const double keystroke = bestOf3([&] {
        edit->setText(QString());
        edit->setText(QStringLiteral("C"));
    });
    const qint64 peer = std::min({runSqlite({QStringLiteral("-batch"), db, QStringLiteral("SELECT * FROM tbl_devices;")}),
                                  runSqlite({QStringLiteral("-batch"), db, QStringLiteral("SELECT * FROM tbl_devices;")}),
                                  runSqlite({QStringLiteral("-batch"), db, QStringLiteral("SELECT * FROM tbl_devices;")})});
    if (peer <= 0)
        return 1;
    const double peerMs = peer / 1000.0;
    std::printf("records %d (%d recorders x %d channels), groups %d\n", records, recorders, channels, groups);
    std::printf("sqlite3 tool reading the rows (best of 3): %.2f ms\n", peerMs);
    std::printf("setConfig: %.2f ms, ratio %.2f (target < 1.0)\n", load, load / peerMs);
    std::printf("old page destroyed, new page made and loaded: %.2f ms, ratio %.2f\n", reload, reload / peerMs);
    std::printf("no-change apply: %.2f ms (%d written), ratio %.3f (target < 0.5)\n", noChange, written,
                noChange / peerMs);
    std::printf("ten-change apply: %.2f ms (%d written in 3 rounds), ratio %.2f\n", tenChanges, renamed,
                tenChanges / peerMs);
    std::printf("one search keystroke: %.2f ms, ratio %.3f (target < 0.5)\n", keystroke, keystroke / peerMs);
    page.reset();

    // The poller against one camera simulator answering for every camera.
    QProcess sim;
    sim.setProcessChannelMode(QProcess::MergedChannels);
    sim.start(QStringLiteral("/usr/bin/python3"),
              {QStringLiteral(ORV_SOURCE_DIR "/tests/sim/camera/camera_sim.py"), QStringLiteral("--port"),
               QStringLiteral("0")});
    QByteArray out;
    QElapsedTimer wait;
    wait.start();
    while (!out.contains("READY ") && wait.elapsed() < 20000 && sim.waitForReadyRead(1000))
        out += sim.readAll();
    const int at = out.indexOf("READY ");
    const quint16 simPort = at < 0 ? 0 : quint16(out.mid(at + 6).trimmed().split('\n').first().toInt());
    if (!simPort) {
        std::fprintf(stderr, "bench_devices_page: no camera simulator\n");
        return 1;
    }
    QSetupDeviceTreeView tree(nullptr, 0, &container);
    tree.addModel(QStringLiteral("all"), true);
    QList<TySpDeviceInfo> polled;
    for (int i = 0; i < cameras; ++i) {
        const TySpDeviceInfo cam = makeRecord(2, QStringLiteral("Camera %1").arg(i + 1), i + 1, simPort);
        cam->SetFirmware(QStringLiteral("old"));
        tree.addDevice(cam, 0);
        polled << cam;
    }
    qint64 longestGap = 0;
    QElapsedTimer gap;
    QTimer tick;
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        longestGap = std::max(longestGap, gap.nsecsElapsed() / 1000);
        gap.restart();
    });
    QPollingCameraStatus poller;
    poller.setTreeView(&tree);
    QElapsedTimer pass;
    pass.start();
    gap.start();
    tick.start();
    poller.start();
    auto allRead = [&] {
        return std::all_of(polled.begin(), polled.end(),
                           [](const TySpDeviceInfo &d) { return d->GetFirmware() != QLatin1String("old"); });
    };
    while (!allRead() && pass.elapsed() < 120000)
        app.processEvents(QEventLoop::WaitForMoreEvents, 100);
    const double passMs = pass.nsecsElapsed() / 1e6;
    tick.stop();
    poller.setStop(true);
    poller.wait();
    sim.kill();
    sim.waitForFinished(5000);
    std::printf("poller: %d cameras read in %.0f ms; longest GUI-thread gap %.2f ms%s\n", cameras, passMs,
                longestGap / 1000.0, allRead() ? "" : " (not all read)");
    return 0;
}
