// The manual registration form for each device family (add mode, and the
// two families only a modified record shows), and the firmware-upgrade
// dialog with a running, a completed and a failed row, drawn with the real
// skin to a PNG for people.
#include "gallery.h"

#include <config/globalconfig.h>
#include <setup/devices/qfwupgradedlg.h>
#include <setup/devices/qupgradetblview.h>
#include <setup/framework/setupcontext.h>
#include <setup/registration/qmanualregisterdlg.h>
#include <widgets/ivoracombobox.h>
#include <widgets/ivoralineedit.h>
#include <widgets/ovcontainer.h>

#include <QUuid>

namespace {

// Fills a four-column grid with manual registration forms, first in add mode and then in modify
// mode, and puts the upgrade dialog on the row beneath. The skin, the brand and the SetupContext
// are set before the first form is made. One running cell number places the forms of both loops,
// and each dialog is shot before its block ends.
class GalleryContainer : public OvContainer
{
public:
    quint16 containerCallback(int, int, void *, qintptr) override { return 0; }
};

// The name, address and id are read back from the record, so the row agrees with the device it
// points to. Each call makes a new random id, which keeps the rows distinct.
UPGRADE_INFO_T upgradeRow(const char *name, const char *address, int progress, int success)
{
    TySpDeviceInfo d(new DEVICE_INFO);
    d->SetDeviceName(QString::fromLatin1(name));
    d->SetAddress(QString::fromLatin1(address));
    d->SetUuid(QUuid::createUuid().toString());
    UPGRADE_INFO_T row;
    row.name = d->GetDeviceName(true);
    row.address = d->GetAddress();
    row.guid = d->GetUuid();
    row.device = d;
    row.progress = progress;
    row.success = success;
    return row;
}

} // namespace

int main(int argc, char **argv)
{
    return gallery::run(argc, argv, "gallery_setup_manual", [](GUI_SKIN::CSkinEntry *skin) {
        QGlobalConfig *config = QGlobalConfig::instance();
        config->setSkin(skin);
        // The brand that offers every family.
        CLIENT_INFO_STRUCT brand = *config->getClientInfo();
        // Puts 13 in the top byte, 0x0D000000, and clears the lower 24 bits. Only this field of
        // the copy changes; the other client values go back as they were.
        brand.brand_code = 13u << 24;
        config->setClientInfo(brand);
        UI::setCurrentSkin(skin);
        // Static because its address stays in the SetupContext singleton after this lambda
        // returns.
        static GalleryContainer container;
        container.setSkin(skin);
        SetupContext *context = SetupContext::instance();
        context->owner = &container;
        context->skin = skin;
        context->config = config;

        auto w = std::make_unique<QWidget>();
        QGridLayout *layout = gallery::grid(w.get(), QColor(8, 23, 35));
        struct Add {
            int family;
            const char *caption, *name, *address;
        } adds[] = {
            {0, "Recorder", "Store NVR", "192.168.10.30"},
            {1, "IP Camera", "Lobby", "192.168.10.21"},
            {2, "Onvif Camera", "Parking", "192.168.10.41"},
            {4, "Recorder Type A", "Warehouse", "192.168.10.60"},
            {6, "Recorder Type B", "Office SDK", "192.168.10.70"},
            {7, "Recorder Type C", "Annex", "192.168.10.80"},
        };
        // Counts on through both loops: cell 5 lands in row 1, column 1, and the two modify forms
        // take cells 6 and 7, which fill row 1.
        int cell = 0;
        for (const Add &a : adds) {
            QManualRegisterDlg dlg(nullptr, Qt::WindowFlags(), false);
            // An empty pointer, as there is no existing device to show in add mode.
            dlg.setDeviceInfo(TySpDeviceInfo());
            // Selects by the family's value, not by its place in the list; the values used here
            // skip 3 and 5.
            dlg.familyList()->setCurrentValue(a.family);
            dlg.nameEdit()->setText(a.name);
            dlg.addressEdit()->setText(a.address);
            dlg.loginIdEdit()->setText("admin");
            dlg.passwordEdit()->setText("secret");
            dlg.show();
            gallery::add(layout, cell / 4, cell % 4, QStringLiteral("Add device: %1").arg(a.caption),
                         gallery::shot(&dlg));
            ++cell;
        }
        struct Modify {
            int type;
            const char *caption;
        } modifies[] = {{5, "NVR Camera (a recorder's channel)"}, {4, "an NRS record: no family chosen"}};
        for (const Modify &m : modifies) {
            TySpDeviceInfo record(new DEVICE_INFO);
            record->SetDeviceType(m.type);
            record->SetDeviceName(m.type == 5 ? "Store NVR ch 3" : "Old NRS");
            record->SetAddress("192.168.10.90");
            // The channel record of type 5 counts as one channel, the recorder as 16.
            record->SetDeviceMaxChannel(m.type == 5 ? 1 : 16);
            // The last argument is true for modify mode, false in the loop above.
            QManualRegisterDlg dlg(nullptr, Qt::WindowFlags(), true);
            dlg.setDeviceInfo(record);
            dlg.show();
            gallery::add(layout, cell / 4, cell % 4, QStringLiteral("Modify device: %1").arg(m.caption),
                         gallery::shot(&dlg));
            ++cell;
        }
        {
            // The rows as the devices' progress and result signals leave them.
            QFwUpgradeDlg dialog;
            QUpgradeTblView *table = dialog.upgradeTable();
            // Success counts only once progress reaches 100: 64 with 0 is still running, 100 with
            // 1 is Completed, and 100 with 0 is Failed.
            table->addUpgradeInfo(-1, upgradeRow("Lobby", "192.168.10.21", 64, 0));
            table->addUpgradeInfo(-1, upgradeRow("Parking", "192.168.10.41", 100, 1));
            table->addUpgradeInfo(-1, upgradeRow("Gate", "192.168.10.22", 100, 0));
            dialog.show();
            // Rounds up to the first unused row: after 8 cells, (8 + 3) / 4 gives row 2. A ninth
            // form would move the dialog to row 3.
            gallery::add(layout, (cell + 3) / 4, 0, QStringLiteral("F/W Upgrade: running, Completed, Failed"),
                         gallery::shot(&dialog), 2);
        }
        return w;
    });
}
