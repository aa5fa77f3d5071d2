// The device tree while Smart Discovery runs, with the real skin, to one
// PNG: a registered camera, two found devices with the "found" icon and
// the animated placeholder row last.
#include "../widgets/gallery.h"

#include <config/globalconfig.h>
#include <trees/vkdevicetreeview.h>
#include <widgets/skinlook.h>

// The two kinds of device take different routes: the camera is registered in the config and
// appears through rebuildTree, while the found devices skip the config and go straight into the
// tree as rows.
int main(int argc, char **argv)
{
    return gallery::run(argc, argv, "gallery_smartdiscovery", [](GUI_SKIN::CSkinEntry *skin) {
        QGlobalConfig *hub = QGlobalConfig::instance();
        hub->setSkin(skin);
        UI::setCurrentSkin(skin);
        TySpUserInfo user(new USER_STRUCT);
        user->id = QStringLiteral("admin");
        user->permission_level = 0;
        user->all_access = 1;
        hub->addUser(user, false);
        hub->setLoginUser(user->id, false);

        TySpDeviceInfo gate(new DEVICE_INFO);
        gate->SetUuid(QGlobalConfig::createUniqueKey());
        gate->SetDeviceType(2);
        gate->SetDeviceName(QStringLiteral("Gate camera"));
        gate->SetAddress(QStringLiteral("127.0.0.1"));
        gate->SetConnectStatus(1);
        hub->addDevice(gate, false, false);

        auto gallery = std::make_unique<QWidget>();
        QGridLayout *layout = gallery::grid(gallery.get(), QColor(17, 33, 48));
        auto *tree = new UI::VkDeviceTreeView(gallery.get(), nullptr, true, QGlobalConfig::instance(),
                                              QGlobalConfig::instance(), QGlobalConfig::instance());
        tree->setFixedSize(240, 160);
        tree->rebuildTree();
        // Emitted after rebuildTree, so that the camera's row is already there when the update
        // goes out.
        emit gate->signalUpdate();
        // The placeholder is added before the found devices yet is shown last, so insertDeviceRow
        // has to put its rows above it.
        tree->addSmartDiscoveryRow();
        // The gallery's process keeps the found records; rows never follow them.
        static QList<TySpDeviceInfo> kept;
        // Found records carry type 0, unlike the camera's 2, and the model doubles as the name. No
        // uuid or address is set on them.
        for (const char *model : {"ZN-T8200", "ZR-1604"}) {
            TySpDeviceInfo found(new DEVICE_INFO);
            found->SetDeviceType(0);
            found->SetModelName(QString::fromLatin1(model));
            found->SetDeviceName(QString::fromLatin1(model));
            tree->insertDeviceRow(found);
            kept << found;
        }
        // Lets events queued by the inserts and the update be handled before the widget is
        // returned.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        layout->addWidget(new QLabel(QStringLiteral("<font color=white>Devices, Smart Discovery</font>")), 0, 0);
        layout->addWidget(tree, 1, 0);
        return gallery;
    });
}
