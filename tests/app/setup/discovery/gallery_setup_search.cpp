// The device search dialog with five devices listed (two of them already
// registered), the IP assignment dialog for one device and for several, and
// the login question, drawn with the real skin to a PNG for people.
#include "gallery.h"

#include <config/globalconfig.h>
#include <devsearch/devsearch.h>
#include <setup/discovery/qassignipdlg.h>
#include <setup/discovery/qdevicetblview.h>
#include <setup/discovery/qdiscoverydlg.h>
#include <setup/discovery/qloginquestiondlg.h>
#include <setup/framework/setupcontext.h>
#include <widgets/colorcheckbox.h>
#include <widgets/colorlineedit.h>
#include <widgets/ovcontainer.h>
#include <widgets/textcolorbutton.h>

namespace {

// Answers each callback with 0 and does nothing else, which gives the dialogs a container to
// belong to without an application behind it.
class GalleryContainer : public OvContainer
{
public:
    quint16 containerCallback(int, int, void *, qintptr) override { return 0; }
};

// Fills an empty record field by field; an empty argument leaves that text blank, as with the
// firmware of "Parking". The mask and gateway are the same for all five devices. The record is
// marked valid and given report kind 1, the kind a first answer carries.
DEVICE_INFO_T found(const char *name, const char *model, const char *ip, const char *mac, const char *zeroConf,
                    const char *firmware)
{
    DEVICE_INFO_T r = MakeEmptyDeviceInfoT();
    SetDeviceInfoText(r.deviceName, name);
    SetDeviceInfoText(r.modelName, model);
    SetDeviceInfoText(r.ipAddress, ip);
    SetDeviceInfoText(r.macAddress, mac);
    SetDeviceInfoText(r.zeroConfAddress, zeroConf);
    SetDeviceInfoText(r.firmware, firmware);
    SetDeviceInfoText(r.subnetMask, "255.255.255.0");
    SetDeviceInfoText(r.gateway, "192.168.10.1");
    r.valid = 1;
    r.reportKind = 1;
    return r;
}

} // namespace

int main(int argc, char **argv)
{
    return gallery::run(argc, argv, "gallery_setup_search", [](GUI_SKIN::CSkinEntry *skin) {
        // Done before any dialog is built: Qt can carry a custom type through a queued signal only
        // once the type is registered.
        DevSearch::RegisterMetaTypes();
        QGlobalConfig::instance()->setSkin(skin);
        UI::setCurrentSkin(skin);
        // Static because the shared SetupContext keeps its address in owner, and that pointer
        // stays set after this function returns.
        static GalleryContainer container;
        container.setSkin(skin);
        SetupContext *context = SetupContext::instance();
        context->owner = &container;
        context->skin = skin;
        context->config = QGlobalConfig::instance();

        auto w = std::make_unique<QWidget>();
        QGridLayout *layout = gallery::grid(w.get(), QColor(8, 23, 35));

        // The rows differ on purpose: "Lobby" and "Office" have a second address, "Office" has no
        // MAC and "Parking" no firmware, so the picture shows how the table fills the gaps.
        const DEVICE_INFO_T devices[] = {
            found("Lobby", "IPC-A100", "192.168.10.21", "00:1A:2B:00:00:01", "169.254.1.21", "2.4.1"),
            found("Gate", "IPC-A100", "192.168.10.22", "00:1A:2B:00:00:02", "", "2.4.1"),
            found("Store NVR", "SDK-NVR8", "192.168.10.30", "00:1A:2B:00:00:03", "", "1.9.0"),
            found("Parking", "OnvifCam-2", "192.168.10.41", "00:1A:2B:00:00:04", "", ""),
            found("Office", "IPC-B200", "192.168.10.52", "", "169.254.1.52", "3.0.2"),
        };
        {
            // Each dialog lives in its own block and is photographed inside it, so it is gone
            // before the next one is built.
            QDiscoveryDlg search(nullptr);
            // These are the MACs of "Gate" and "Store NVR", the second and third records; they
            // must match the texts in the array for the two rows to be marked.
            search.setRegisteredMacs({"00:1A:2B:00:00:02", "00:1A:2B:00:00:03"});
            // Showing starts a search, which clears the table first.
            search.show();
            for (const DEVICE_INFO_T &d : devices)
                search.addSearchResult(d, true);
            // Row 0 is "Lobby", which is not registered. A registered row would not take the
            // check.
            search.deviceTable()->deviceModel()->setChecked(0, 0, true);
            search.rangeCheckBox()->setChecked(true);
            // The upper bound goes in first, because typing "from" can raise "to". With .254
            // already there, .1 is below it and both bounds stay as typed.
            search.toEdit()->setText("192.168.10.254");
            search.fromEdit()->setText("192.168.10.1");
            gallery::add(layout, 0, 0, QStringLiteral("Device Search: five devices, two registered"),
                         gallery::shot(&search), 3);
        }
        {
            // The dialog gets the "Lobby" record by address, so the array has to outlive it.
            QAssignIpDlg one(nullptr, Qt::WindowFlags(), &devices[0], false);
            one.setMultipleDevices(false);
            gallery::add(layout, 1, 0, QStringLiteral("Assign IP Address: one device"), gallery::shot(&one));
        }
        {
            QAssignIpDlg several(nullptr, Qt::WindowFlags(), &devices[0], false);
            several.setMultipleDevices(true);
            several.show();
            // Typed after show(), so anything done to the fields on showing comes before these
            // texts and not after them.
            several.ipEdit()->setText("192.168.10.60");
            several.subnetEdit()->setText("255.255.255.0");
            several.gatewayEdit()->setText("192.168.10.1");
            gallery::add(layout, 1, 1, QStringLiteral("Assign IP Address: several devices"),
                         gallery::shot(&several));
        }
        {
            QLoginQuestionDlg login;
            login.show();
            login.okButton()->click();  // an empty ID: the red message
            gallery::add(layout, 1, 2, QStringLiteral("Onvif Discovery: OK with an empty Login ID"),
                         gallery::shot(&login));
        }
        // Hands the finished sheet, with its layout, over to gallery::run.
        return w;
    });
}
