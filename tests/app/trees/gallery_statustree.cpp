// The status tab with the grown status tree, drawn with the real skin: a
// recorder with four channels (two recording) and a disconnected camera,
// after a refresh, to one PNG.
#include "../widgets/gallery.h"

#include <panels/statuspanel.h>
#include <widgets/ovcontainer.h>

#include <config/globalconfig.h>
#include <database/records.h>
#include <devices/devicestatus.h>
#include <devices/devicetype.h>
#include <session/deviceeventmanager.h>
#include <trees/devicetreeview.h>

#include <QThread>

namespace {

// Fills the global config and the device event manager with fixed devices, then hands gallery::run
// a callback that returns the widget to draw. The callback links the channels to the recorder,
// adds the devices to the hub, logs the user in and builds the panel last, so the panel finds all
// of this in place. Container is a stub that answers 0 to its callback.
class Container : public OvContainer
{
public:
    quint16 containerCallback(int, int, void *, qintptr) override { return 0; }
};

TySpDeviceInfo device(qint64 index, int type, const QString &name, int connectStatus)
{
    TySpDeviceInfo d(new DEVICE_INFO);
    d->SetDeviceIndex(index);
    d->SetDeviceType(type);
    d->SetDeviceName(name);
    d->SetUuid(QStringLiteral("{gallery-status-%1}").arg(index));
    d->SetModelName(type == ZELKOR_NVR ? QStringLiteral("NR-16") : QStringLiteral("IPC-2M"));
    d->SetAddress(QStringLiteral("127.0.0.%1").arg(index));
    d->SetMacAddress(QStringLiteral("00:11:22:33:44:%1").arg(index, 2, 10, QLatin1Char('0')));
    d->SetFirmware(QStringLiteral("2.1.%1").arg(index));
    d->SetConnectStatus(connectStatus);
    return d;
}

// Writes the figures straight into the record AddDeviceStatus returns, so no separate update call
// follows.
void status(const TySpDeviceInfo &d, bool online, bool recording, int bitrate, int fps,
            const QString &resolution, const QString &codec)
{
    const TySpDevStatus s = QDeviceEventManager::instance()->AddDeviceStatus(d);
    s->SetOnline(online);
    s->SetRecordFlag1(recording);
    s->SetBitrate(bitrate);
    s->SetFrameRate(fps);
    s->SetResolution(resolution);
    s->SetCodec(codec);
}

} // namespace

int main(int argc, char **argv)
{
    // main keeps ownership, so the container outlives gallery::run, whose callback passes the
    // panel a raw pointer.
    auto owned = std::make_unique<Container>();
    Container *container = owned.get();
    return gallery::run(argc, argv, "gallery_statustree", [&](GUI_SKIN::CSkinEntry *skin) {
        QGlobalConfig *hub = QGlobalConfig::instance();
        hub->setSkin(skin);
        UI::setCurrentSkin(skin);
        container->setSkin(skin);

        TySpUserInfo user(new USER_STRUCT);
        user->id = QStringLiteral("gallery");
        user->all_access = 1;
        hub->addUser(user, false);
        const TySpDeviceInfo nvr = device(1, ZELKOR_NVR, QStringLiteral("Lobby, east"), 1);
        status(nvr, true, true, 8192, 30, QStringLiteral("1080P"), QStringLiteral("H264"));
        const char *names[] = {"Entrance", "Stairs", "Lift", "Back door"};
        for (int ch = 0; ch < 4; ++ch) {
            // Indexes 2 to 5 leave 1 to the recorder and 6 to the yard camera; uuid and addresses
            // derive from the index, so a repeat would clash.
            const TySpDeviceInfo c = device(2 + ch, CHILD_CAMERA, QString::fromLatin1(names[ch]), 1);
            c->SetDeviceChannel(ch);
            c->SetParentUuid(nvr->GetUuid());
            nvr->AddChild(c);
            // Channels 0 and 1 record. The bitrates are 2048, 2560, 3072 and 3584, and channel 3
            // alone has 15 fps and 720P.
            status(c, true, ch < 2, 2048 + 512 * ch, ch == 3 ? 15 : 30,
                   ch == 3 ? QStringLiteral("720P") : QStringLiteral("1080P"),
                   QStringLiteral("H265"));
        }
        const TySpDeviceInfo yard = device(6, ZELKOR_CAMERA, QStringLiteral("Yard"), 0);
        status(yard, false, false, 0, 0, QString(), QString());
        // The channels are not added here themselves; they hang on the recorder as its children.
        hub->addDevice(nvr, false, false);
        hub->addDevice(yard, false, false);
        hub->setLoginUser(user->id, false);

        auto panel = std::make_unique<ORVALITEV2::StatusPanel>(hub, nullptr, container, nullptr, 0);
        // The poller's refresh: rows take their recording state.
        panel->ChangeDeviceInfo(false);
        panel->table()->expandAll();
        panel->resize(1180, 460);
        // Ownership moves to the caller under the base type.
        return std::unique_ptr<QWidget>(panel.release());
    });
}
