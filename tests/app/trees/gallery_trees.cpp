// The device and decoder trees with the real skin, to one PNG: a recorder
// whose channel records, a camera in warning, a connected PTZ camera, and
// a decoder's channels with the badges "01", "16" and "SUB".
#include "../widgets/gallery.h"

#include <config/globalconfig.h>
#include <devices/devicestatus.h>
#include <session/deviceeventmanager.h>
#include <trees/vkdectreeview.h>
#include <trees/vkdevicetreeview.h>
#include <widgets/skinlook.h>

namespace {

// Builds a small set of linked devices in the global config, gives some of them a status and shows
// them in two tree views side by side. record() makes a device and adds it to the hub at once, and
// addChild() ties a channel to its parent. The order in main matters: skin and user first, then
// devices and statuses, then the trees, which are rebuilt from that data and afterwards sent the
// update signals.
TySpDeviceInfo record(const QString &name, int type, int channel = 0, int maxChannel = 0)
{
    TySpDeviceInfo d(new DEVICE_INFO);
    d->SetUuid(QGlobalConfig::createUniqueKey());
    d->SetDeviceType(type);
    d->SetDeviceName(name);
    d->SetDeviceChannel(channel);
    d->SetDeviceMaxChannel(maxChannel);
    d->SetAddress(QStringLiteral("127.0.0.1"));
    QGlobalConfig::instance()->addDevice(d, false, false);
    return d;
}

// Links both ways: the child keeps the parent's uuid, and the parent keeps the child in its list.
void addChild(const TySpDeviceInfo &parent, const TySpDeviceInfo &child)
{
    child->SetParentUuid(parent->GetUuid());
    parent->AddChild(child);
}

} // namespace

int main(int argc, char **argv)
{
    return gallery::run(argc, argv, "gallery_trees", [](GUI_SKIN::CSkinEntry *skin) {
        QGlobalConfig *hub = QGlobalConfig::instance();
        hub->setSkin(skin);
        UI::setCurrentSkin(skin);
        TySpUserInfo user(new USER_STRUCT);
        user->id = QStringLiteral("admin");
        user->permission_level = 0;
        user->all_access = 1;
        hub->addUser(user, false);
        hub->setLoginUser(user->id, false);

        const TySpDeviceInfo nvr = record(QStringLiteral("Lobby NVR"), 6, 0, 2);
        const TySpDeviceInfo door = record(QStringLiteral("Door"), 8, 0, 2);
        const TySpDeviceInfo hall = record(QStringLiteral("Hall"), 8, 1, 2);
        addChild(nvr, door);
        addChild(nvr, hall);
        const TySpDeviceInfo gate = record(QStringLiteral("Gate camera"), 2);
        gate->SetConnectStatus(3);
        const TySpDeviceInfo dome = record(QStringLiteral("Parking dome"), 2);
        dome->SetPtz(true);
        dome->SetConnectStatus(1);
        const TySpDeviceInfo decoder = record(QStringLiteral("Wall decoder"), 22, 0, 17);
        // Channels 0, 15 and 16 become Output 1, Output 16 and Output 17. With 17 channels in all,
        // 16 is the last one.
        for (int channel : {0, 15, 16})
            addChild(decoder, record(QStringLiteral("Output %1").arg(channel + 1), 16, channel, 17));
        for (const TySpDeviceInfo &child : decoder->GetChildren())
            child->SetConnectStatus(1);
        decoder->SetConnectStatus(1);

        QDeviceEventManager *events = QDeviceEventManager::instance();
        events->AddDeviceStatus(nvr)->SetOnline(true);
        events->AddDeviceStatus(hall)->SetOnline(true);
        // Door is the one status with a record flag. The recorder's own status is just online, so
        // a recording mark on its row has to come from this channel.
        const TySpDevStatus recording = events->AddDeviceStatus(door);
        recording->SetOnline(true);
        recording->SetRecordFlag1(true);

        auto gallery = std::make_unique<QWidget>();
        QGridLayout *layout = gallery::grid(gallery.get(), QColor(17, 33, 48));
        // The gallery is the parent and deletes both trees, hence the raw pointers.
        auto *devices = new UI::VkDeviceTreeView(gallery.get(), nullptr, true, QGlobalConfig::instance(),
                                                 QGlobalConfig::instance(), QGlobalConfig::instance());
        auto *decoders = new UI::VkDECTreeView(gallery.get(), nullptr, QGlobalConfig::instance(),
                                               QGlobalConfig::instance(), QGlobalConfig::instance());
        // The casts give the list one element type, so both trees run through the same loop.
        for (UI::VkDeviceRowTreeView *tree : {static_cast<UI::VkDeviceRowTreeView *>(devices),
                                             static_cast<UI::VkDeviceRowTreeView *>(decoders)}) {
            tree->setFixedSize(240, 160);
            tree->rebuildTree();
        }
        // The first updates, as the status manager's pass sends them; the
        // recording channel lights its recorder after the recorder's own.
        for (const TySpDeviceInfo &d : {nvr, hall, door, gate, dome, decoder})
            emit d->signalUpdate();
        for (const TySpDeviceInfo &d : decoder->GetChildren())
            emit d->signalUpdate();
        // Work posted during one pass may be handled in a later one, so several passes run before
        // the trees are expanded.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        // Expanding comes last because it acts on the rows present at that moment.
        devices->expandAll();
        decoders->expandAll();
        layout->addWidget(new QLabel(QStringLiteral("<font color=white>Devices</font>")), 0, 0);
        layout->addWidget(new QLabel(QStringLiteral("<font color=white>Decoder</font>")), 0, 1);
        layout->addWidget(devices, 1, 0);
        layout->addWidget(decoders, 1, 1);
        return gallery;
    });
}
