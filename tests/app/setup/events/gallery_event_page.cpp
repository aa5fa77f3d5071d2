// The Event tab with three policies, the first selected and the schedule
// panel open on its week with Monday 08 to Friday 17 off, drawn with the
// real skin to a PNG for people.
#include "gallery.h"

#include <config/globalconfig.h>
#include <setup/events/qeventdlg.h>
#include <setup/events/qeventregisterdlg.h>
#include <setup/events/qeventscheduletableview.h>
#include <setup/events/qeventtblview.h>
#include <setup/framework/setupcontext.h>
#include <widgets/ivorabutton.h>
#include <widgets/ovcontainer.h>

namespace {

// Gives the skin and the setup context an owner that answers 0 to each callback, since no main
// window runs here.
class GalleryContainer : public OvContainer
{
public:
    quint16 containerCallback(int, int, void *, qintptr) override { return 0; }
};

// The caller picks the index, so the three devices below stay distinct in the configuration as 1,
// 2 and 3.
TySpDeviceInfo device(qint64 index, int type, const QString &name, const QString &address)
{
    TySpDeviceInfo d(new DEVICE_INFO);
    d->SetDeviceIndex(index);
    d->SetDeviceType(type);
    d->SetDeviceName(name);
    d->SetAddress(address);
    return d;
}

// The type codes are stored as given, and the values map holds the action's parameters by name,
// such as TRIGGER = 1. The schedule is left as the new struct has it.
TySpEventPolicy policy(int in, const QList<TySpDeviceInfo> &inDevices, int out,
                       const QList<TySpDeviceInfo> &outDevices, const QMap<QString, QString> &values)
{
    TySpEventPolicy p(new EVENTPOLICY_STRUCT);
    p->eventin_type = in;
    p->eventin_devices = inDevices;
    p->eventout_type = out;
    p->eventout_devices = outDevices;
    p->eventout_map = values;
    return p;
}

} // namespace

int main(int argc, char **argv)
{
    return gallery::run(argc, argv, "gallery_event_page", [](GUI_SKIN::CSkinEntry *skin) {
        QGlobalConfig::instance()->setSkin(skin);
        UI::setCurrentSkin(skin);
        static GalleryContainer container;
        container.setSkin(skin);
        // Static, like the container: the tab and the context keep its address after this lambda
        // has returned.
        static QGlobalConfig config;
        SetupContext *context = SetupContext::instance();
        context->owner = &container;
        context->skin = skin;
        context->config = &config;

        TySpUserInfo admin(new USER_STRUCT);
        admin->id = QStringLiteral("admin");
        admin->permission_level = 0;
        admin->authority = 8191;
        config.addUser(admin, false);
        // The login names the user by id, so it comes after addUser.
        config.setLoginUser(QStringLiteral("admin"), false);
        const TySpDeviceInfo lobby = device(1, ZELKOR_CAMERA, QStringLiteral("Lobby"), QStringLiteral("10.0.0.5"));
        const TySpDeviceInfo gate = device(2, ZELKOR_CAMERA, QStringLiteral("Gate"), QStringLiteral("10.0.0.6"));
        const TySpDeviceInfo store = device(3, NVR, QStringLiteral("Store NVR"), QStringLiteral("10.0.0.7"));
        for (const TySpDeviceInfo &d : {lobby, gate, store})
            config.addDevice(d, false, false);
        const TySpEventPolicy first = policy(2, {lobby}, 0, {gate}, {{"PTZ_PRESET", "2"}});
        first->event_policy_index = 1;
        const TySpEventPolicy second = policy(3, {lobby, gate}, 3, {gate}, {{"TRIGGER", "1"}});
        second->event_policy_index = 2;
        const TySpEventPolicy third = policy(20, {store}, 4, {}, {{"SOUND_PATH", "/srv/sounds/bell.wav"}});
        third->event_policy_index = 3;
        // Days 1 to 5 are Monday to Friday and both hour bounds are included, so 5 * 10 = 50 hours
        // go off.
        for (int day = 1; day <= 5; ++day)
            for (int hour = 8; hour <= 17; ++hour)
                first->schedule[day][hour] = 0;
        for (const TySpEventPolicy &p : {first, second, third})
            config.addEventPolicy(p, false);

        auto tab = std::make_unique<QEventDlg>(nullptr, Qt::WindowFlags());
        tab->setBackgroundColor(QColor(8, 23, 35));
        // The configuration is handed over once it holds the user, devices and policies, so the
        // table has rows to select below.
        tab->setConfig(&config);
        tab->resize(1260, 720);
        QEventRegisterDlg *page = tab->registerPage();
        if (page && page->table()) {
            // The row is selected before the panel opens, because the panel shows the schedule of
            // the current row.
            page->table()->selectRow(0);
            page->slotClickedScheduleBtn();
        }
        // The lambda's return type is deduced, so the tab is moved into a pointer to QWidget
        // first; returning it directly would yield a pointer to QEventDlg.
        std::unique_ptr<QWidget> shown = std::move(tab);
        return shown;
    });
}
