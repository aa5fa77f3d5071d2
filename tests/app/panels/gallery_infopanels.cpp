// The event, map, status and log tabs drawn with the real skin and a few
// rows each, to one PNG.
#include "../widgets/gallery.h"

#include <panels/eventpanel.h>
#include <panels/logpanel.h>
#include <panels/mappanel.h>
#include <panels/statuspanel.h>
#include <panels/vkeventlistview.h>
#include <panels/vkeventtableitemmodel.h>
#include <widgets/ovcontainer.h>

#include <config/globalconfig.h>
#include <database/activelogdatabase.h>
#include <database/records.h>
#include <devices/devicestatus.h>
#include <devices/devicetype.h>
#include <session/deviceeventmanager.h>
#include <widgets/ivoracheckbox.h>
#include <trees/devicetreeview.h>
#include <widgets/ivorabutton.h>
#include <widgets/skinlook.h>

#include <QDir>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

namespace {

// Answers callbacks with 0 and does nothing else. What matters here is the event model it holds:
// main adds rows to that model, and the event panel is built on the same container.
class Container : public OvContainer
{
public:
    quint16 containerCallback(int, int, void *, qintptr) override { return 0; }
};

// Shows the window at a fixed size, so that the cells of the grid match, and runs the event loop
// for at least 10 * 10 = 100 ms before the grab, which gives layouts and late updates time to
// finish. The window is hidden and not destroyed; it stays with the caller.
QPixmap shot(QWidget *window)
{
    window->resize(960, 540);
    window->show();
    for (int i = 0; i < 10; ++i) {
        QApplication::processEvents();
        QThread::msleep(10);
    }
    const QPixmap picture = window->grab();
    window->hide();
    return picture;
}

using gallery::add;

// Builds a device whose identity follows from its index, so two devices need different indexes.
// Index 4 gives the uuid "{gallery-4}", a MAC address ending in 04 and firmware 2.1.4. The device
// is only made here; adding it to the hub or to a parent is up to the caller.
TySpDeviceInfo device(qint64 index, int type, const QString &name)
{
    TySpDeviceInfo d(new DEVICE_INFO);
    d->SetDeviceIndex(index);
    d->SetDeviceType(type);
    d->SetDeviceName(name);
    d->SetUuid(QStringLiteral("{gallery-%1}").arg(index));
    d->SetModelName(QStringLiteral("NR-16"));
    d->SetAddress(QStringLiteral("127.0.0.%1").arg(index));
    // Padded to two decimal digits: 4 becomes "04". An index above 99 would need three digits and
    // break the form of the address.
    d->SetMacAddress(QStringLiteral("00:11:22:33:44:%1").arg(index, 2, 10, QLatin1Char('0')));
    d->SetFirmware(QStringLiteral("2.1.%1").arg(index));
    return d;
}

} // namespace

int main(int argc, char **argv)
{
    // Holds the file of the log database. The folder is removed when main returns, so no run finds
    // the rows of an earlier one.
    QTemporaryDir work;
    // Outlives the gallery: the shared event model is the container's.
    auto owned = std::make_unique<Container>();
    Container *container = owned.get();
    // All the work is done while the widget is being built. The panels are locals of this function
    // and are gone when it returns; the returned widget carries only their pictures.
    return gallery::run(argc, argv, "gallery_infopanels", [&](GUI_SKIN::CSkinEntry *skin) {
        QGlobalConfig *hub = QGlobalConfig::instance();
        hub->setSkin(skin);
        UI::setCurrentSkin(skin);
        container->setSkin(skin);
        auto gallery = std::make_unique<QWidget>();
        // The local variable has the name of the namespace, but before "::" only namespaces and
        // types are looked up, so gallery::grid still finds the function.
        QGridLayout *layout = gallery::grid(gallery.get(), QColor(40, 40, 40));

        // Event: two events, the snap list checked and frozen before the second.
        auto *sideList = new UI::VkEventListView(gallery.get(), container, true, 1, {hub, hub, hub, hub});
        // The list is a child of the gallery widget, which deletes it. Without this call it would
        // appear with its parent and lie over the grid.
        sideList->hide();
        ORVALITEV2::EventPanel event(hub, nullptr, container, nullptr, 0);
        const TySpDeviceInfo door = device(1, ZELKOR_CAMERA, QStringLiteral("Door"));
        container->m_eventListModel->addEventRow(door, 1, QDateTime::currentDateTime(), {}, 1);
        // A real click on the inner button, so the panel reacts as it would to a user. It has to
        // stand between the two rows: moved after the Gate event, the picture would no longer show
        // what its caption says.
        QTest::mouseClick(event.snapCheck()->button(), Qt::LeftButton);
        const TySpDeviceInfo gate = device(2, ZELKOR_CAMERA, QStringLiteral("Gate"));
        container->m_eventListModel->addEventRow(gate, 1, QDateTime::currentDateTime(), {}, 1);
        add(layout, 0, 0, QStringLiteral("Event, Snap List checked before the Gate event"),
            shot(&event));

        // Map: the default grid.
        ORVALITEV2::MapPanel map(hub, nullptr, container, nullptr, 0);
        add(layout, 0, 1, QStringLiteral("Map"), shot(&map));

        // Status: an NVR with two channels, recording, and a camera offline.
        TySpUserInfo user(new USER_STRUCT);
        user->id = QStringLiteral("gallery");
        user->all_access = 1;
        hub->addUser(user, false);
        const TySpDeviceInfo nvr = device(3, ZELKOR_NVR, QStringLiteral("Lobby, east"));
        // The channels are attached before the recorder goes into the hub, so the hub receives the
        // whole tree in one call.
        nvr->AddChild(device(4, CHILD_CAMERA, QStringLiteral("Lobby CH1")));
        nvr->AddChild(device(5, CHILD_CAMERA, QStringLiteral("Lobby CH2")));
        const TySpDeviceInfo camera = device(6, ZELKOR_CAMERA, QStringLiteral("Yard"));
        hub->addDevice(nvr, false, false);
        hub->addDevice(camera, false, false);
        // The status object is handed back and filled in place. The camera further down gets one
        // as well, but nothing is set on it, which leaves it in its initial state.
        const TySpDevStatus s = QDeviceEventManager::instance()->AddDeviceStatus(nvr);
        s->SetOnline(true);
        s->SetRecordFlag1(true);
        s->SetBitrate(4096);
        s->SetFrameRate(30);
        s->SetResolution(QStringLiteral("1080P"));
        s->SetCodec(QStringLiteral("H264"));
        QDeviceEventManager::instance()->AddDeviceStatus(camera);
        // User, devices and their status are all in place before the panel is built.
        hub->setLoginUser(user->id, false);
        ORVALITEV2::StatusPanel status(hub, nullptr, container, nullptr, 0);
        // A tree view starts collapsed; without this the two channel rows under the recorder would
        // not be seen.
        status.table()->expandAll();
        add(layout, 1, 0, QStringLiteral("Status"), shot(&status));

        // Log: system rows of the last hour.
        Database::QActiveLogDatabase *log = Database::QActiveLogDatabase::instance();
        log->open(work.path() + QStringLiteral("/activeLogDatabase.db3"), QStringLiteral("QSQLITE"));
        // The tables have to exist before the first entry is queued.
        log->createTables();
        for (int code : {0, 4, 7, 8}) {
            Database::ACTIVE_LOG_ENTRY e;
            // The code also sets the age of the row, so no two rows share a time: code 0 lies 600
            // s or 10 minutes back, code 4 50 minutes, code 7 80 and code 8 90 minutes.
            e.time = QDateTime::currentDateTime().addSecs(-600 * (code + 1));
            e.category = 0;
            e.log_code = code;
            e.etc = QStringLiteral("from 127.0.0.1");
            log->enqueue(e);
        }
        // Entries are queued first and written later. The panel is built after this wait, which
        // lasts at most 20 seconds, so that it finds the rows stored.
        log->waitForFlush(20000);
        ORVALITEV2::LogPanel logPanel(hub, nullptr, container, nullptr, 0);
        add(layout, 1, 1, QStringLiteral("Log, system codes of the last day"), shot(&logPanel));
        return gallery;
    });
}
