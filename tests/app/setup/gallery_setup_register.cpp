// "Add device" for the second of two devices with its red message, the
// group dialog modifying a group of two members, and the Backup tab, drawn
// with the real skin to a PNG for people.
#include "gallery.h"

#include <config/globalconfig.h>
#include <devsearch/devsearch.h>
#include <setup/backup/qbackupdlg.h>
#include <setup/devices/qaddgroupdlg.h>
#include <setup/framework/setupcontext.h>
#include <setup/registration/qadddevicedlg.h>
#include <widgets/colorlineedit.h>
#include <widgets/ovcontainer.h>

#include <QLabel>

namespace {

// Builds one widget of three captioned dialog shots and returns it to gallery::run, which hands in
// the skin. The global config, the current skin and the SetupContext singleton are filled first,
// so the shared state is in place before a dialog is made. Each dialog then lives in its own
// block, where it is set up, shot into a grid cell and destroyed before the next begins. The
// helpers ahead of main supply the made-up devices and groups.
class GalleryContainer : public OvContainer
{
public:
    quint16 containerCallback(int, int, void *, qintptr) override { return 0; }
};

// Starts from the empty record, so the fields not set here hold defined values, and marks the
// result valid last.
DEVICE_INFO_T found(const char *name, const char *ip, const char *zeroConf)
{
    DEVICE_INFO_T r = MakeEmptyDeviceInfoT();
    SetDeviceInfoText(r.deviceName, name);
    SetDeviceInfoText(r.ipAddress, ip);
    SetDeviceInfoText(r.zeroConfAddress, zeroConf);
    r.valid = 1;
    return r;
}

// The channels become child records that carry only the parent's index; with 0 channels the device
// has no children. Index 2 with 16 channels gives "{gallery-2}" and 16 children.
TySpDeviceInfo device(int index, const char *name, int channels)
{
    TySpDeviceInfo d(new DEVICE_INFO);
    d->SetDeviceIndex(index);
    d->SetUuid(QStringLiteral("{gallery-%1}").arg(index));
    d->SetDeviceName(name);
    for (int c = 0; c < channels; ++c) {
        TySpDeviceInfo channel(new DEVICE_INFO);
        channel->SetParentDeviceIndex(index);
        d->AddChild(channel);
    }
    return d;
}

class Members : public QAddGroupCallback
{
public:
    // The map is keyed by position in the answer, not by device index: "yard" yields 0 for Store
    // NVR and 1 for Parking camera. Another key yields all five. Entries are inserted without
    // clearing the map first.
    void getGroupDeviceList(QString groupKey, QMap<int, TySpDeviceInfo> *out) override
    {
        const QList<TySpDeviceInfo> list = groupKey == QLatin1String("yard") ? QList<TySpDeviceInfo>{all.at(1), all.at(3)} : all;
        for (int i = 0; i < list.size(); ++i)
            out->insert(i, list.at(i));
    }
    // Positions run one behind the device indexes, so at(1) is device 2. The "yard" pick needs at
    // least four entries here.
    QList<TySpDeviceInfo> all = {device(1, "Lobby camera", 0), device(2, "Store NVR", 16), device(3, "Gate camera", 0),
                                 device(4, "Parking camera", 0), device(5, "Office camera", 0)};
};

TySpDeviceGroupInfo group(const char *key, const char *name)
{
    TySpDeviceGroupInfo g(new DEVICE_GROUP_INFO);
    g->group_key = key;
    g->device_group_name = name;
    return g;
}

} // namespace

int main(int argc, char **argv)
{
    return gallery::run(argc, argv, "gallery_setup_register", [](GUI_SKIN::CSkinEntry *skin) {
        DevSearch::RegisterMetaTypes();
        QGlobalConfig::instance()->setSkin(skin);
        UI::setCurrentSkin(skin);
        // Static because SetupContext keeps its address, and the singleton outlives this lambda.
        static GalleryContainer container;
        container.setSkin(skin);
        SetupContext *context = SetupContext::instance();
        context->owner = &container;
        context->skin = skin;
        context->config = QGlobalConfig::instance();

        auto w = std::make_unique<QWidget>();
        QGridLayout *layout = gallery::grid(w.get(), QColor(8, 23, 35));
        {
            QAddDeviceDlg add;
            add.setDevices({found("Lobby", "192.168.10.21", ""), found("Store NVR", "192.168.10.30", "169.254.1.30")});
            add.show();
            // Next comes before the login is typed, so that the shot shows the second device.
            add.slotClickedMenuButton(QAddDeviceDlg::ButtonNext);
            add.loginEdit()->setText("admin");
            add.slotClickedMenuButton(QAddDeviceDlg::ButtonOk);  // no password: the red message
            gallery::add(layout, 0, 0, QStringLiteral("Add device: the second of two, OK without a password"),
                         gallery::shot(&add));
        }
        {
            static Members members;
            QAddGroupDlg modify(nullptr, &members, true);
            // The last key must be "yard", the one key for which Members answers with two devices
            // instead of all.
            modify.setGroups({group("all", "All Group"), group("hall", "Hall"), group("yard", "Yard")}, "hall", "yard");
            gallery::add(layout, 0, 1, QStringLiteral("Modify Group: Yard under Hall, two members"),
                         gallery::shot(&modify));
        }
        {
            QBackupDlg backup(nullptr, Qt::WindowFlags());
            // A null colour or line entry leaves the dialog's own background or border as it was.
            if (const QColor *c = skin->get_define_color(9))
                backup.setBackgroundColor(*c);
            if (const GUI_SKIN::LINEINFO *line = skin->get_skin_line_info(3))
                backup.setBorderPen(line->width, line->color);
            backup.resize(skin->get_coordinate_size(31), skin->get_coordinate_size(32) - 160);
            gallery::add(layout, 1, 0, QStringLiteral("Backup tab: export and import"), gallery::shot(&backup), 2);
        }
        return w;
    });
}
