// The side panel drawn with the real skin: all sections collapsed, then the
// devices and event sections open with three events listed; a full event
// list, a network-loss popup and a quick view, to one PNG.
#include "../widgets/gallery.h"

#include <config/globalconfig.h>
#include <panels/quickviewdlg.h>
#include <panels/vkeventlistview.h>
#include <panels/vkeventtableitemmodel.h>
#include <shell/sidepanel.h>
#include <widgets/colormessagebox.h>
#include <widgets/ovcontainer.h>
#include <widgets/skinlook.h>
#include <widgets/vktoolbox.h>

#include <QLabel>
#include <QMouseEvent>
#include <QThread>

namespace {
class GalleryContainer : public OvContainer
{
public:
    // Answers 0 to each request, whatever its arguments, so the panels have a container to call
    // without real work behind it.
    quint16 containerCallback(int, int, void *, qintptr) override { return 0; }
};

using gallery::shot;

using gallery::add;

// Presses the left button near the header's top-left corner. sendEvent delivers the press before
// it returns, so the event can live on the stack; no release is sent.
void open(UI::QVkToolBoxItem *item)
{
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(item->header(), &press);
}
} // namespace

int main(int argc, char **argv)
{
    // Static, so the captureless lambda can use it and it outlives the windows that are given its
    // address.
    static GalleryContainer container;
    return gallery::run(argc, argv, "gallery_sidepanel", [](GUI_SKIN::CSkinEntry *skin) {
        QGlobalConfig *hub = QGlobalConfig::instance();
        hub->setSkin(skin);
        UI::setCurrentSkin(skin);
        container.setSkin(skin);
        auto gallery = std::make_unique<QWidget>();
        QGridLayout *layout = gallery::grid(gallery.get(), QColor(40, 40, 40));

        TySpDeviceInfo recorder(new DEVICE_INFO);
        recorder->SetDeviceType(6);
        recorder->SetDeviceName(QStringLiteral("Lobby"));
        recorder->SetDeviceIndex(7);
        recorder->SetAddress(QStringLiteral("192.168.0.20"));
        hub->addDevice(recorder, false, false);
        TySpDeviceInfo camera(new DEVICE_INFO);
        camera->SetDeviceType(8);
        camera->SetDeviceName(QStringLiteral("Cam 1"));
        // Index 7 is the one given to the recorder above, so this names the recorder as parent;
        // the recorder is already in the hub when the camera is added.
        camera->SetParentDeviceIndex(7);
        camera->SetAddress(QStringLiteral("192.168.0.20"));
        hub->addDevice(camera, false, false);

        UI::QVkSidePanel collapsed(nullptr, &container, QStringLiteral("Sidepanel"), nullptr);
        collapsed.resize(300, 640);
        add(layout, 0, 0, QStringLiteral("side panel"), shot(&collapsed));

        UI::QVkSidePanel panel(nullptr, &container, QStringLiteral("Sidepanel"), nullptr);
        panel.resize(300, 640);
        panel.show();
        // The shown panel handles its pending events, layout among them, before the headers are
        // pressed.
        QApplication::processEvents();
        open(panel.getDeviceItem());
        open(panel.getEventItem());
        // A fixed time keeps the picture the same from run to run.
        const QDateTime at(QDate(2026, 12, 17), QTime(10, 11, 12));
        UI::VkEventTableItemModel *model = panel.getEventListView()->eventModel();
        model->addEventRow(camera, 2, at, {}, -1);
        // Five seconds after the first row, 10:11:12 becomes 10:11:17; the last row is at
        // 10:11:21. addSecs returns a new value, so the quick view below still gets 10:11:12.
        model->addEventRow(recorder, 6, at.addSecs(5), {}, 2);
        model->addEventRow(camera, 23, at.addSecs(9), {}, -1);
        add(layout, 0, 1, QStringLiteral("devices and events open"), shot(&panel));

        QGlobalConfig *eventHub = QGlobalConfig::instance();
        // No rows are added for this view itself; it is built on the same container as the side
        // panel.
        UI::VkEventListView full(nullptr, &container, true, 0, {eventHub, eventHub, eventHub, eventHub});
        full.resize(1000, 200);
        add(layout, 1, 0, QStringLiteral("event list, all columns"), shot(&full), 2);

        QColorEventNotiMessageBox popup(3, QString(), QStringLiteral("Networkloss - Device : Lobby(192.168.0.20)"),
                                        1, QColorMessageBox::Done, nullptr, skin);
        add(layout, 2, 0, QStringLiteral("network-loss popup"), shot(&popup));

        QuickViewDlg quick(camera, &container, true, at, nullptr);
        quick.setAttribute(Qt::WA_DeleteOnClose, false);
        add(layout, 2, 1, QStringLiteral("quick view"), shot(&quick));
        // The shared model goes before the process's static tables do.
        {
            QWriteLocker locker(&container.m_eventListLock);
            // Cleared under the write lock and before the model is released, so code that takes
            // the lock finds null and not a dangling pointer.
            container.m_eventListModel = nullptr;
        }
        // The locker's block has ended, so the model's destructor does not run with the lock held.
        container.m_eventListModelOwner.reset();
        return gallery;
    });
}
