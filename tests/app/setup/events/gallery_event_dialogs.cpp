// The eleven parameter dialogs of the event policy page and the policy
// table's header (select-all ticked, the sort arrow shown), drawn with the
// real skin to a PNG for people.
#include "gallery.h"

#include <config/globalconfig.h>
#include <setup/events/qeventparamdialogs.h>
#include <setup/events/qeventtblheaderview.h>
#include <setup/framework/setupcontext.h>
#include <setup/trees/qsetupdevicetreelistmodel.h>
#include <setup/trees/qsetupdevicetreeview.h>
#include <widgets/ovcontainer.h>

#include <QStandardItemModel>
#include <QTableView>
#include <QTest>

#include <functional>

namespace {

// Answers each callback with 0, whatever its arguments, so the dialogs' context and the table
// header have a container to point at without an application behind it.
class GalleryContainer : public OvContainer
{
public:
    quint16 containerCallback(int, int, void *, qintptr) override { return 0; }
};

// Builds a bare device with a fresh unique key as its UUID. Two calls with the same name therefore
// give two distinct devices, as with the "Gate" made again for each tree.
TySpDeviceInfo device(int type, const QString &name)
{
    TySpDeviceInfo d(new DEVICE_INFO);
    d->SetUuid(QGlobalConfig::createUniqueKey());
    d->SetDeviceType(type);
    d->SetDeviceName(name);
    return d;
}

// A recorder with three channels and two cameras, as the trees list them.
void fill(QSetupDeviceTreeView *tree, bool tickRecorder)
{
    const TySpDeviceInfo nvr = device(NVR, QStringLiteral("Store NVR"));
    tree->addDevice(nvr, 0);
    // The channel number counts from 0 and the name from 1: c = 0 gives channel 0, named "Store
    // ch1".
    for (int c = 0; c < 3; ++c) {
        TySpDeviceInfo channel = device(CHILD_CAMERA, QStringLiteral("Store ch%1").arg(c + 1));
        channel->SetDeviceChannel(c);
        // The channel is registered twice: as a child of the recorder, which is what GetChildren()
        // walks below, and as an item of the tree.
        nvr->AddChild(channel);
        tree->addDeviceItem(nvr, channel);
    }
    tree->addDevice(device(ZELKOR_CAMERA, QStringLiteral("Gate")), 0);
    tree->addDevice(device(ZELKOR_CAMERA, QStringLiteral("Lobby")), 0);
    tree->expandAll();
    // The recorder and its three channels are ticked one by one, so the picture does not depend on
    // the model passing a parent's tick down. The two cameras stay clear.
    if (tickRecorder) {
        tree->getModel()->setDeviceCheckState(nvr, true);
        for (const TySpDeviceInfo &channel : nvr->GetChildren())
            tree->getModel()->setDeviceCheckState(channel, true);
    }
}

// Takes the dialog over: it is deleted once its picture is taken, so callers must set it up
// beforehand and not touch it afterwards. The default QSize() is invalid and leaves the dialog at
// its own size.
QPixmap shotOf(UI::QEventParamDialog *dialog, const QSize &size = QSize())
{
    // With the attribute on, a close during the shot would delete the dialog, and the delete below
    // would then hit it a second time.
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    if (size.isValid())
        dialog->resize(size);
    const QPixmap picture = gallery::shot(dialog);
    delete dialog;
    return picture;
}

} // namespace

int main(int argc, char **argv)
{
    return gallery::run(argc, argv, "gallery_event_dialogs", [](GUI_SKIN::CSkinEntry *skin) {
        // The skin and the context are in place before the first dialog is built, so that widgets
        // find them in their constructors.
        QGlobalConfig::instance()->setSkin(skin);
        UI::setCurrentSkin(skin);
        // Static because SetupContext keeps its address and the widget returned from this lambda
        // lives on after it.
        static GalleryContainer container;
        container.setSkin(skin);
        SetupContext *context = SetupContext::instance();
        context->owner = &container;
        context->skin = skin;
        context->config = QGlobalConfig::instance();
        // A fixed list of three screens replaces the machine's own, so the picture is the same
        // everywhere. The true in the middle is index 1, the one captioned "2 Monitor(P)" below.
        UI::QEventPopupWindowSettingDialog::screenSource() = [] { return QList<bool>{false, true, false}; };

        auto w = std::make_unique<QWidget>();
        QGridLayout *layout = gallery::grid(w.get(), QColor(8, 23, 35));
        // One size for the tree dialogs that are given it, so they line up in the grid.
        const QSize treeSize(330, 460);

        {
            auto *d = new UI::QEventPTZPresetDialog;
            fill(d->deviceTree(), false);
            // The index counts from 0, so 4 is Preset 5.
            d->setPresetIndex(4);
            gallery::add(layout, 0, 0, QStringLiteral("PTZ Preset (Preset 5)"), shotOf(d, treeSize));
        }
        {
            auto *d = new UI::QEventPopupWindowSettingDialog;
            fill(d->deviceTree(), false);
            // Both indexes count from 0: 9 is 10 seconds and 1 is the second monitor.
            d->setDwellTimeIndex(9);
            d->setMonitorIndex(1);
            gallery::add(layout, 0, 1, QStringLiteral("Popup Window (10 sec, 2 Monitor(P))"), shotOf(d, treeSize));
        }
        {
            auto *d = new UI::QEventEventSpotDialog;
            fill(d->deviceTree(), false);
            // Index 4 is 5 seconds and window index 2 is Live 3.
            d->setDwellTimeIndex(4);
            d->setWindowIndex(2);
            gallery::add(layout, 0, 2, QStringLiteral("Event Spot (5 sec, Live 3)"), shotOf(d, treeSize));
        }
        {
            auto *d = new UI::QEventTriggerTargetDialog;
            // This tree gets two plain cameras and no recorder. No output is set, so the picture
            // shows the one the dialog starts with.
            d->deviceTree()->addDevice(device(ZELKOR_CAMERA, QStringLiteral("Gate")), 0);
            d->deviceTree()->addDevice(device(ZELKOR_CAMERA, QStringLiteral("Door")), 0);
            gallery::add(layout, 0, 3, QStringLiteral("Trigger target (output 1)"), shotOf(d, treeSize));
        }
        {
            auto *d = new UI::QEventERecordDialog;
            fill(d->deviceTree(), false);
            // No size is passed here, so the dialog is drawn as large as it makes itself.
            gallery::add(layout, 1, 0, QStringLiteral("Emergency Record"), shotOf(d));
        }
        {
            auto *d = new UI::QEventDeviceListDialog(2, -1);
            fill(d->deviceTree(), true);
            gallery::add(layout, 1, 1, QStringLiteral("Device List (motion; the recorder ticked)"),
                         shotOf(d, treeSize));
        }
        {
            auto *d = new UI::QEventSoundDialog;
            gallery::add(layout, 1, 2, QStringLiteral("Sound (the built-in sound)"), shotOf(d));
        }
        {
            auto *trigger = new UI::QEventTriggerDialog;
            // Index 1 is the second box, the one labelled "2".
            trigger->setSelectedIndex(1);
            gallery::add(layout, 2, 0, QStringLiteral("Trigger (2)"), shotOf(trigger));
            auto *line = new UI::QEventVALineDialog;
            line->setSelectedIndex(0);
            gallery::add(layout, 2, 1, QStringLiteral("VA Line (Any)"), shotOf(line));
            auto *field = new UI::QEventVAFieldDialog;
            // The boxes run Any, Enter, Exit, so index 2 is Exit; by the same count index 3 of the
            // intrusion dialog below is Appear.
            field->setSelectedIndex(2);
            gallery::add(layout, 2, 2, QStringLiteral("VA Field (Exit)"), shotOf(field));
            auto *intrusion = new UI::QEventVAIntrusionDialog;
            intrusion->setSelectedIndex(3);
            gallery::add(layout, 2, 3, QStringLiteral("VA Intrusion (Appear)"), shotOf(intrusion));
        }
        {
            // The empty label belongs to the narrow first column. With the widths set below the
            // columns take 44 + 4 * 170 = 724 of the view's 760 pixels, so no section is cut off.
            const QStringList labels{"", "EVENT IN", "DEVICE", "EVENT OUT", "TARGET"};
            // Declared before the view, so the view is destroyed first and never outlives its
            // model.
            QStandardItemModel model(2, labels.size());
            QTableView view;
            auto *header = new QEventTblHeaderView(&view, &container);
            header->setLabels(labels);
            view.setHorizontalHeader(header);
            view.setModel(&model);
            view.resize(760, 140);
            // Widths can be set only now: before the model is attached the header has no sections
            // to resize.
            view.setColumnWidth(0, 44);
            for (int c = 1; c < labels.size(); ++c)
                view.setColumnWidth(c, 170);
            view.show();
            QApplication::processEvents();
            // The grabbed picture is thrown away; the grab makes the header paint once before
            // checkBoxRect() is read for the click.
            header->viewport()->grab();
            QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, header->checkBoxRect().center());
            // Emitting the signal by hand reports section 2, DEVICE, as sorted ascending without a
            // click on it.
            header->sortIndicatorChanged(2, Qt::AscendingOrder);
            // The arrow shows while the pointer is over the sorted section.
            QCursor::setPos(header->viewport()->mapToGlobal(
                QPoint(header->sectionPosition(2) + header->sectionSize(2) / 2, header->height() / 2)));
            gallery::add(layout, 3, 0,
                         QStringLiteral("Policy table header: select-all ticked, DEVICE sorted (pointer over it)"),
                         gallery::shot(&view), 4);
            // The pointer leaves only after the shot, since the arrow needs it over the section.
            QCursor::setPos(0, 0);
        }
        return w;
    });
}
