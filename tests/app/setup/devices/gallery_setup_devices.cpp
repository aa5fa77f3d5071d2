// The Devices page with two groups beside the All Group, a camera, an
// ONVIF camera and an expanded recorder with its channels, drawn with the
// real skin to a PNG for people.
#include "gallery.h"

#include <config/globalconfig.h>
#include <setup/devices/qdeviceregistergroupdlg.h>
#include <setup/devices/qpollingcamerastatus.h>
#include <setup/framework/setupcontext.h>
#include <setup/trees/qgrouptreeview.h>
#include <setup/trees/qsetupdevicetreeview.h>
#include <widgets/ovcontainer.h>

namespace {

class GalleryContainer : public OvContainer
{
public:
    // Anything the page asks of its owner through this call gets 0 back and has no other effect,
    // so the picture depends on nothing but the page itself.
    quint16 containerCallback(int, int, void *, qintptr) override { return 0; }
};

// Each record gets a fresh key as its UUID, which the channels below need to point at their
// recorder. Texts are read as UTF-8, so names outside ASCII can be used.
TySpDeviceInfo device(int type, const char *name, const char *model, const char *ip, const char *mac,
                      const char *firmware)
{
    TySpDeviceInfo d(new DEVICE_INFO);
    d->SetUuid(QGlobalConfig::createUniqueKey());
    d->SetDeviceType(type);
    d->SetDeviceName(QString::fromUtf8(name));
    d->SetModelName(QString::fromUtf8(model));
    d->SetAddress(QString::fromUtf8(ip));
    d->SetMacAddress(QString::fromUtf8(mac));
    d->SetFirmware(QString::fromUtf8(firmware));
    return d;
}

TySpDeviceGroupInfo group(const char *name)
{
    // A group needs its own key, because the page tells groups apart by key and not by name.
    TySpDeviceGroupInfo g(new DEVICE_GROUP_INFO);
    g->device_group_name = QString::fromUtf8(name);
    g->group_key = QGlobalConfig::createUniqueKey();
    return g;
}

} // namespace

int main(int argc, char **argv)
{
    return gallery::run(argc, argv, "gallery_setup_devices", [](GUI_SKIN::CSkinEntry *skin) {
        QGlobalConfig::instance()->setSkin(skin);
        UI::setCurrentSkin(skin);
        // Static, because the context keeps a bare pointer to it and the returned widget outlives
        // this lambda.
        static GalleryContainer container;
        container.setSkin(skin);
        SetupContext *context = SetupContext::instance();
        // Filled in before the page is constructed, so whatever the page reads from the context is
        // already there.
        context->owner = &container;
        context->skin = skin;
        context->config = QGlobalConfig::instance();

        auto w = std::make_unique<QWidget>();
        QGridLayout *layout = gallery::grid(w.get(), QColor(8, 23, 35));
        auto *page = new QDeviceRegisterGroupDlg(w.get());
        // A picture needs no firmware reads: nothing goes out to the made-up addresses.
        page->poller()->setStop(true);
        // Setting the flag only asks the thread to end. Waiting for it means no read is under way
        // when the devices appear.
        page->poller()->wait();
        page->resize(1280, 560);

        const TySpDeviceInfo lobby =
            device(ZELKOR_CAMERA, "Lobby", "IPC-A100", "192.168.10.21", "00:1A:2B:00:00:01", "2.4.1");
        const TySpDeviceInfo parking = device(ONVIF_CAMERA, "Parking", "ONVIF", "192.168.10.40", "-", "");
        const TySpDeviceInfo nvr =
            device(NVR, "Store NVR", "NVR-16", "192.168.10.30", "00:1A:2B:00:00:03", "1.9.0");
        const char *channels[] = {"Entrance", "Cash desk", "Cam 03", "Cam 04"};
        for (int i = 0; i < 4; ++i) {
            const TySpDeviceInfo c = device(CHILD_CAMERA, channels[i], "NVR-16", "192.168.10.30", "", "");
            // Channels count from 0, so "Cam 03" has channel number 2.
            c->SetDeviceChannel(i);
            c->SetParentUuid(nvr->GetUuid());
            nvr->AddChild(c);
        }
        page->showDevice(lobby, 0);
        page->showDevice(parking, 103);
        page->showDevice(nvr, 0);
        const TySpDeviceGroupInfo building = group("Building");
        const TySpDeviceGroupInfo floor = group("Floor 1");
        // An empty parent puts Building at the top level, and Floor 1 then goes beneath it.
        page->addGroupItem({}, building);
        page->showDevice(lobby, 0);
        page->addGroupItem(building, floor);
        page->showDevice(nvr, 0);
        // Back to the All Group, since the picture has to show all the devices and not the members
        // of one group.
        page->selectGroup(page->allGroupKey());
        page->groupTree()->expandAll();
        page->show();
        page->deviceTree()->expandAll();
        gallery::add(layout, 0, 0, QStringLiteral("Devices page: All Group, recorder open"), gallery::shot(page));
        return w;
    });
}
