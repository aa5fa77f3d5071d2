// The Smart Discovery dialog in both modes with the real skin, to one PNG:
// the start dialog, and the failed-device wizard on its second device.
#include "../../widgets/gallery.h"

#include <config/globalconfig.h>
#include <setup/discovery/easyinstalllogin.h>
#include <widgets/skinlook.h>

namespace {

// Builds a device entry and gives it to TySpDeviceInfo at once, so no caller has to free it. The
// failure number is passed through unchanged, and an empty zeroConf means the device has no second
// address.
TySpDeviceInfo Found(const QString &name, const QString &address, const QString &zeroConf, int failure)
{
    TySpDeviceInfo d(new DEVICE_INFO);
    d->SetDeviceType(0);
    d->SetDeviceName(name);
    d->SetAddress(address);
    d->SetZeroConfAddress(zeroConf);
    d->SetDiscoveryFailure(failure);
    return d;
}

} // namespace

int main(int argc, char **argv)
{
    return gallery::run(argc, argv, "gallery_setup_smartdiscovery", [](GUI_SKIN::CSkinEntry *skin) {
        QGlobalConfig::instance()->setSkin(skin);
        UI::setCurrentSkin(skin);
        // The variable hides the namespace of the same name for plain use only. Before "::" C++
        // looks up just namespaces, types and templates, so gallery::grid and gallery::add still
        // resolve.
        auto gallery = std::make_unique<QWidget>();
        QGridLayout *layout = gallery::grid(gallery.get(), QColor(40, 40, 40));

        UI::QEasyInstallLogin start(nullptr, 0);
        // The dialogs here live on the stack. With this attribute on, closing one would make Qt
        // delete an object it does not own on the heap, so it is switched off before anything can
        // close them.
        start.setAttribute(Qt::WA_DeleteOnClose, false);
        start.setLoginID(QStringLiteral("admin"));
        start.setLoginPassword(QStringLiteral("4321a"));
        gallery::add(layout, 0, 0, QStringLiteral("mode 0: start"), gallery::shot(&start));

        UI::QEasyInstallLogin empty(nullptr, 0);
        empty.setAttribute(Qt::WA_DeleteOnClose, false);
        empty.setLoginID(QStringLiteral("admin"));
        // The slot is called directly, with an ID but no password set, to picture the dialog's
        // reaction to OK.
        empty.slotClickedBtnOk();
        gallery::add(layout, 0, 1, QStringLiteral("mode 0: no password"), gallery::shot(&empty));

        UI::QEasyInstallLogin wizard(nullptr, 1);
        wizard.setAttribute(Qt::WA_DeleteOnClose, false);
        // Three failed devices, each with a different failure number; only the second has a
        // zero-configuration address, so the page reached below shows both addresses.
        wizard.setDeviceList({Found(QStringLiteral("Gate camera"), QStringLiteral("127.0.1.3"), QString(), 102),
                              Found(QStringLiteral("Hall recorder"), QStringLiteral("127.0.1.5"),
                                    QStringLiteral("127.0.2.5"), 103),
                              Found(QStringLiteral("Yard"), QStringLiteral("127.0.1.6"), QString(), 104)});
        // Moves from "Gate camera" to "Hall recorder". The list must be set first, and the login
        // is typed afterwards so that it is entered on the second device's page.
        wizard.slotClickedBtnNext();
        wizard.setLoginID(QStringLiteral("admin"));
        wizard.setLoginPassword(QStringLiteral("secret"));
        gallery::add(layout, 1, 0, QStringLiteral("mode 1: second of three"), gallery::shot(&wizard));

        UI::QEasyInstallLogin single(nullptr, 1);
        single.setAttribute(Qt::WA_DeleteOnClose, false);
        // With a single entry the first device is also the last, which is the case this picture is
        // for.
        single.setDeviceList({Found(QStringLiteral("Gate camera"), QStringLiteral("127.0.1.3"), QString(), 104)});
        single.setLoginID(QStringLiteral("admin"));
        gallery::add(layout, 1, 1, QStringLiteral("mode 1: one device"), gallery::shot(&single));
        return gallery;
    });
}
