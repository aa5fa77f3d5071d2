// The setup tables drawn with the real skin to a PNG for people: the device
// table with a registered row, an unregistered one and one with both
// addresses; upgrade rows at 0 %, 50 %, Completed and Failed; the rights
// table with two disabled rows; the user table; the common table with
// check boxes; the firmware-upgrade dialog with a running, a completed and
// a failed row.
#include "gallery.h"

#include <config/globalconfig.h>
#include <config/rights.h>
#include <devsearch/deviceinfot.h>
#include <setup/devices/qfwupgradedlg.h>
#include <setup/devices/qupgradetblview.h>
#include <setup/discovery/qdevicetblview.h>
#include <setup/framework/setupcontext.h>
#include <setup/tables/qcmnsetuptblview.h>
#include <setup/users/qauthtblview.h>
#include <setup/users/qusertblview.h>
#include <widgets/ovcontainer.h>

#include <QUuid>

namespace {

// Builds one widget that holds pictures of the setup tables filled with fixed sample records, and
// hands it to the gallery runner. The callback in main first publishes the skin and container
// through shared objects, then goes block by block: a table or dialog is created, filled, captured
// and destroyed when its block ends. The small builder functions turn literals into the records
// the tables take. GalleryContainer is the container passed to the tables and registered as the
// context's owner.
class GalleryContainer : public OvContainer
{
public:
    // The reply is 0 whatever the arguments, so a table that calls its container while being built
    // or drawn causes nothing here.
    quint16 containerCallback(int, int, void *, qintptr) override { return 0; }
};

// An empty string marks something the device did not report, as with the MAC and firmware of the
// Parking row below.
DEVICE_INFO_T found(const char *name, const char *model, const char *ip, const char *mac, const char *zeroConf,
                    const char *firmware, bool registered)
{
    DEVICE_INFO_T r = MakeEmptyDeviceInfoT();
    SetDeviceInfoText(r.deviceName, name);
    SetDeviceInfoText(r.modelName, model);
    SetDeviceInfoText(r.ipAddress, ip);
    SetDeviceInfoText(r.macAddress, mac);
    SetDeviceInfoText(r.zeroConfAddress, zeroConf);
    SetDeviceInfoText(r.firmware, firmware);
    r.valid = 1;
    r.registered = registered ? 1 : 0;
    return r;
}

TySpDeviceInfo device(const char *name, const char *address)
{
    TySpDeviceInfo d(new DEVICE_INFO);
    d->SetDeviceName(QString::fromLatin1(name));
    d->SetAddress(QString::fromLatin1(address));
    // A fresh identifier per call keeps the sample rows apart; the upgrade table, for one, merges
    // records with the same guid into one row.
    d->SetUuid(QUuid::createUuid().toString());
    return d;
}

// The outcome comes from both numbers: below 100 the cell shows a bar, at 100 a success of 1 reads
// Completed and 0 reads Failed.
UPGRADE_INFO_T upgrade(const TySpDeviceInfo &d, int progress, int success)
{
    UPGRADE_INFO_T info;
    info.name = d->GetDeviceName(true);
    info.address = d->GetAddress();
    info.guid = d->GetUuid();
    info.device = d;
    info.progress = progress;
    info.success = success;
    return info;
}

TySpUserInfo user(const char *id, const char *name)
{
    TySpUserInfo u(new USER_STRUCT);
    u->id = QString::fromLatin1(id);
    u->user_name = QString::fromLatin1(name);
    u->user_key = QUuid::createUuid().toString();
    return u;
}

} // namespace

int main(int argc, char **argv)
{
    return gallery::run(argc, argv, "gallery_setup_tables", [](GUI_SKIN::CSkinEntry *skin) {
        // The skin and the context are set before the blocks below, because the dialog is
        // constructed without arguments and is handed neither.
        QGlobalConfig::instance()->setSkin(skin);
        UI::setCurrentSkin(skin);
        // Static, because the context keeps this address after the callback has returned.
        static GalleryContainer container;
        container.setSkin(skin);
        SetupContext *context = SetupContext::instance();
        context->owner = &container;
        context->skin = skin;
        context->config = QGlobalConfig::instance();

        auto w = std::make_unique<QWidget>();
        QGridLayout *layout = gallery::grid(w.get(), QColor(8, 23, 35));

        {
            QDeviceTblView table(nullptr, 1, &container);
            // Row -1 appends, so the three devices become rows 0, 1 and 2 in this order.
            table.insertDiscoveredDevice(
                -1, found("Lobby", "IPC-A100", "10.0.0.5", "00:1A:2B:00:00:05", "169.254.3.7", "2.4.1", false));
            table.insertDiscoveredDevice(
                -1, found("Store NVR", "SDK-NVR8", "10.0.0.30", "00:1A:2B:00:00:30", "", "1.9.0", true));
            table.insertDiscoveredDevice(
                -1, found("Parking", "OnvifCam-2", "10.0.0.41", "", "", "", false));
            table.deviceModel()->setChecked(0, 0, true);
            // The 44 pixels are the header and a row is 34 high, so three rows leave one row's
            // height of ruled empty area: 44 + 136 = 180.
            table.resize(900, 44 + 34 * 4);
            gallery::add(layout, 0, 0,
                         QStringLiteral("Device table: both addresses (checked), registered, no MAC or firmware"),
                         gallery::shot(&table), 2);
        }
        {
            QUpgradeTblView table(nullptr, &container);
            table.addUpgradeInfo(-1, upgrade(device("Lobby", "10.0.0.5"), 0, 0));
            table.addUpgradeInfo(-1, upgrade(device("Gate", "10.0.0.6"), 50, 0));
            table.addUpgradeInfo(-1, upgrade(device("Store NVR", "10.0.0.30"), 100, 1));
            table.addUpgradeInfo(-1, upgrade(device("Parking", "10.0.0.41"), 100, 0));
            table.resize(600, 44 + 34 * 5);
            gallery::add(layout, 1, 0, QStringLiteral("Firmware upgrade: 0 %, 50 %, Completed, Failed"),
                         gallery::shot(&table));
        }
        {
            QAuthTblView table(nullptr, &container);
            for (quint64 bit : {Rights::kLive, Rights::kPtz, Rights::kAudio, Rights::kSnapshot, Rights::kPlayback,
                                Rights::kBackup, Rights::kStatus, Rights::kLog})
                table.addAuthority(-1, bit, false);
            // Enabling or disabling a right clears its check, so the enabled state is settled
            // before the checks are set.
            table.setAuthorityEnabled(Rights::kStatus, false);
            table.setAuthorityEnabled(Rights::kLog, false);
            for (quint64 bit : {Rights::kLive, Rights::kPtz, Rights::kPlayback})
                table.setAuthorityChecked(bit, true);
            table.resize(600, 44 + 34 * 8);
            gallery::add(layout, 1, 1, QStringLiteral("Rights: Status and Log disabled"), gallery::shot(&table));
        }
        {
            QUserTblView table(nullptr, &container);
            table.addUser(-1, user("admin", "Administrator"));
            table.addUser(-1, user("operator", "Night shift"));
            table.addUser(-1, user("guard", "Adam Night"));
            table.resize(600, 44 + 33 * 4);
            // Rows count from 0, so this selects operator.
            table.selectRow(1);
            gallery::add(layout, 2, 0, QStringLiteral("Users: the second selected"), gallery::shot(&table));
        }
        {
            QCmnSetupTblView table(nullptr, &container, true);
            table.addRecord(-1, device("Lobby", "10.0.0.5"));
            table.addRecord(-1, device("Gate", "10.0.0.6"));
            // The row of a device without a name has to show some other text.
            table.addRecord(-1, device("", "10.0.0.7"));
            table.setRecordChecked(table.deviceAt(1), true);
            table.resize(600, 34 * 4);
            gallery::add(layout, 2, 1, QStringLiteral("Common list: devices with check boxes, the second checked"),
                         gallery::shot(&table));
        }
        {
            // The dialog's own table, filled as its device signals would.
            QFwUpgradeDlg dialog;
            // The table belongs to the dialog, so the pointer is good until the block ends; the
            // picture is taken of the whole dialog.
            QUpgradeTblView *table = dialog.upgradeTable();
            // A success of 0 counts as a failure at 100, so 64 still draws a bar.
            table->addUpgradeInfo(-1, upgrade(device("Lobby", "10.0.0.5"), 64, 0));
            table->addUpgradeInfo(-1, upgrade(device("Gate", "10.0.0.6"), 100, 1));
            table->addUpgradeInfo(-1, upgrade(device("Parking", "10.0.0.41"), 100, 0));
            gallery::add(layout, 3, 0, QStringLiteral("F/W Upgrade: running, Completed, Failed"),
                         gallery::shot(&dialog), 2);
        }
        return w;
    });
}
