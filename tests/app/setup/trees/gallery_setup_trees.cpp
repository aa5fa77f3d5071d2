// The setup device tree in the Devices page's mode with a recorder open,
// the three status icons and a checked row; the device group tree with the
// All Group and nested groups; the user group tree. Drawn with the real
// skin to a PNG for people.
#include "gallery.h"

#include <config/globalconfig.h>
#include <setup/framework/setupcontext.h>
#include <setup/trees/qgrouptreeview.h>
#include <setup/trees/qsetupdevicetreelistmodel.h>
#include <setup/trees/qsetupdevicetreeview.h>
#include <setup/users/qusergrouptreeview.h>
#include <widgets/ovcontainer.h>

namespace {

class GalleryContainer : public OvContainer
{
public:
    // Answers 0 whatever is asked. The trees need a container to be built, but nothing here acts
    // on their requests.
    quint16 containerCallback(int, int, void *, qintptr) override { return 0; }
};

TySpDeviceInfo device(int type, const char *name, const char *model, const char *ip, const char *mac,
                      const char *firmware)
{
    TySpDeviceInfo d(new DEVICE_INFO);
    // A key of its own keeps records apart even when their texts are the same or empty, as with
    // Parking and the channels.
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
    TySpDeviceGroupInfo g(new DEVICE_GROUP_INFO);
    g->device_group_name = QString::fromUtf8(name);
    g->group_key = QGlobalConfig::createUniqueKey();
    return g;
}

TySpUserGroupInfo userGroup(const char *name)
{
    TySpUserGroupInfo g(new USERGROUP_STRUCT);
    g->user_group_name = QString::fromUtf8(name);
    g->user_group_key = QGlobalConfig::createUniqueKey();
    return g;
}

} // namespace

int main(int argc, char **argv)
{
    return gallery::run(argc, argv, "gallery_setup_trees", [](GUI_SKIN::CSkinEntry *skin) {
        // The skin is handed to the global configuration, the widgets, the container and the setup
        // context before the first tree is built, since the trees are drawn with it.
        QGlobalConfig::instance()->setSkin(skin);
        UI::setCurrentSkin(skin);
        // Static because the setup context keeps its address, and that must stay valid after this
        // function has returned.
        static GalleryContainer container;
        container.setSkin(skin);
        SetupContext *context = SetupContext::instance();
        context->owner = &container;
        context->skin = skin;
        // The global configuration itself serves as the working copy; nothing is edited here.
        context->config = QGlobalConfig::instance();

        auto w = std::make_unique<QWidget>();
        QGridLayout *layout = gallery::grid(w.get(), QColor(8, 23, 35));

        {
            auto *tree = new QSetupDeviceTreeView(nullptr, 0, &container);
            tree->resize(900, 44 + 33 * 10);
            tree->addModel(QStringLiteral("all"), true);
            const TySpDeviceInfo lobby = device(ZELKOR_CAMERA, "Lobby", "IPC-A100", "192.168.10.21",
                                                "00:1A:2B:00:00:01", "2.4.1");
            const TySpDeviceInfo gate = device(ZELKOR_CAMERA, "Gate", "IPC-A100", "192.168.10.22",
                                               "00:1A:2B:00:00:02", "2.4.1");
            // The empty texts are deliberate: this row shows the defaults that the tree fills in.
            const TySpDeviceInfo parking = device(ONVIF_CAMERA, "Parking", "", "", "", "");
            const TySpDeviceInfo nvr = device(NVR, "Store NVR", "SDK-NVR16", "192.168.10.30",
                                              "00:1A:2B:00:00:03", "1.9.0");
            // The second argument picks the status icon. Lobby and the recorder pass 0, Gate
            // passes 1 for the greyed icon and Parking 2 for the warning icon, which covers the
            // three.
            tree->addDevice(lobby, 0);
            tree->addDevice(gate, 1);
            tree->addDevice(parking, 2);
            tree->addDevice(nvr, 0);
            // Channels count from 0 but their names from 1: c = 0 becomes "Store ch1" and c = 15
            // "Store ch16".
            for (int c = 0; c < 16; ++c) {
                TySpDeviceInfo channel = device(CHILD_CAMERA, "", "", "", "", "");
                channel->SetDeviceName(QStringLiteral("Store ch%1").arg(c + 1));
                channel->SetDeviceChannel(c);
                // The channel joins the recorder's record first and then gets its row in the tree,
                // below a recorder that was added before.
                nvr->AddChild(channel);
                tree->addDeviceItem(nvr, channel);
            }
            tree->getModel()->setDeviceCheckState(lobby, true);
            tree->show();
            // findItem() gives an item of the source model, while the view works on the proxy.
            // Each index has to be mapped before it is used to expand or select.
            QStandardItem *recorder = tree->getModel()->findItem(nvr);
            tree->expand(tree->proxyModel()->mapFromSource(recorder->index()));
            tree->selectionModel()->select(tree->proxyModel()->mapFromSource(tree->getModel()->findItem(gate)->index()),
                                           QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            gallery::add(layout, 0, 0,
                         QStringLiteral("Setup device tree: Lobby checked, Gate selected (greyed icon), "
                                        "Parking with the warning icon and defaults, the recorder open"),
                         gallery::shot(tree), 2);
            // The picture has been taken by now, so the tree can go; the page does not hold on to
            // it.
            delete tree;
        }
        {
            QGroupTreeView tree(nullptr, &container, 33, false, false);
            tree.resize(304, 44 + 33 * 7);
            const TySpDeviceGroupInfo all = group("All Group");
            const TySpDeviceGroupInfo building = group("Building");
            const TySpDeviceGroupInfo floor = group("Floor 1");
            const TySpDeviceGroupInfo room = group("Room A");
            const TySpDeviceGroupInfo yard = group("Yard");
            // The first argument is the parent, and an empty one puts the group at the top level.
            // Parents go in before their children, here Building, then Floor 1, then Room A.
            tree.addGroup({}, all);
            tree.addGroup({}, building);
            tree.addGroup(building, floor);
            tree.addGroup(floor, room);
            tree.addGroup({}, yard);
            tree.show();
            // Comes after the last addGroup, because expandAll() opens only what is already in the
            // tree.
            tree.expandAll();
            tree.selectGroup(floor);
            gallery::add(layout, 1, 0, QStringLiteral("Device group tree: Floor 1 current"), gallery::shot(&tree));
        }
        {
            QUserGroupTreeView tree(nullptr, &container);
            tree.resize(304, 44 + 33 * 7);
            const TySpUserGroupInfo admins = userGroup("Administrators");
            const TySpUserGroupInfo operators = userGroup("Operators");
            const TySpUserGroupInfo night = userGroup("Night shift");
            const TySpUserGroupInfo guests = userGroup("Guests");
            tree.addGroup({}, admins);
            tree.addGroup({}, operators);
            tree.addGroup(operators, night);
            tree.addGroup({}, guests);
            tree.show();
            tree.expandAll();
            // Night shift lies below Operators, so its row can be seen in the picture only because
            // the tree was expanded first.
            tree.selectGroup(night);
            gallery::add(layout, 1, 1, QStringLiteral("User group tree: Night shift current"), gallery::shot(&tree));
        }
        // The page holds pictures and captions only; the three trees they were taken from are
        // already destroyed.
        return w;
    });
}
