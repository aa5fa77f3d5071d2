// A playback tab with the real skin, to one PNG: four bound views of an
// eight-channel recorder on a 2x2 page with captions, the control strip, and
// the control area with its channel rows unfolded and the thumbnail strip
// shown (under Xvfb: QT_QPA_PLATFORM=xcb).
#include "../../widgets/gallery.h"

#include <config/globalconfig.h>
#include <dizezaruda/dizezaruda.h>
#include <panels/playbackpanel.h>
#include <playback/playbackctrlwidget.h>
#include <playback/vktplaybackctrlmanager.h>
#include <playback/vktplaybackfuncwidget.h>
#include <session/pdimanage.h>
#include <shell/tabwidget.h>
#include <widgets/ovcontainer.h>
#include <widgets/psbutton.h>

#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QThread>

namespace {
// Answers each callback with 0 and ignores its arguments, so the tab runs with a container but
// without the application behind it.
class GalleryContainer : public OvContainer
{
public:
    quint16 containerCallback(int, int, void *, qintptr) override { return 0; }
};

// Registers a recorder and its channels in the hub and links them both ways: each child stores the
// recorder's uuid and device index, and the recorder's child list gets the child. The panel setup
// below reads its channels from that list.
TySpDeviceInfo galleryRecorder(QGlobalConfig *hub, int channels)
{
    TySpDeviceInfo recorder(new DEVICE_INFO);
    recorder->SetDeviceType(6);
    recorder->SetDeviceName(QStringLiteral("Warehouse NVR"));
    recorder->SetAddress(QStringLiteral("127.0.0.1"));
    recorder->SetDeviceMaxChannel(channels);
    recorder->SetDeviceIndex(41);
    hub->addDevice(recorder, false, false);
    const char *names[] = {"Dock 1", "Dock 2", "Aisle A", "Aisle B", "Office", "Gate", "Yard", "Roof"};
    for (int i = 0; i < channels; ++i) {
        TySpDeviceInfo child(new DEVICE_INFO);
        child->SetDeviceType(8);
        child->SetDeviceChannel(i);
        // The modulo keeps the index inside the eight names, so a ninth channel (i = 8) would be
        // called "Dock 1" again.
        child->SetDeviceName(QString::fromLatin1(names[i % 8]));
        hub->addDevice(child, false, false);
        child->SetParentUuid(recorder->GetUuid());
        child->SetParentDeviceIndex(recorder->GetDeviceIndex());
        recorder->AddChild(child);
    }
    return recorder;
}
} // namespace

int main(int argc, char **argv)
{
    // Both objects are static so that the captureless lambdas can use them and so that they
    // outlive the tab returned to the gallery runner.
    static GalleryContainer container;
    static std::shared_ptr<CPDIManage> session;
    return gallery::run(
        argc, argv, "gallery_playback_panel",
        [](GUI_SKIN::CSkinEntry *skin) {
            QGlobalConfig *hub = QGlobalConfig::instance();
            hub->setSkin(skin);
            UI::setCurrentSkin(skin);
            container.setSkin(skin);
            auto tabs = std::make_unique<TabWidget>(nullptr, &container, nullptr, true);
            auto *panel = qobject_cast<ORVALITEV2::PlaybackPanel *>(tabs->addDispPanel(4));
            tabs->resize(1280, 900);
            // Without a playback panel the bare tab is still returned, so the runner has a widget
            // to show.
            if (!panel)
                return std::unique_ptr<QWidget>(std::move(tabs));
            const TySpDeviceInfo recorder = galleryRecorder(hub, 8);
            // A session of a model no catalogue names: bound, silent.
            session = std::make_shared<CPDIManage>(0, recorder->GetDeviceType(), recorder->GetUuid(), 999, hub, false);
            VKTPlayBackCtrlManager *manager = panel->controlManager();
            QList<QPair<int, QString>> pairs;
            // Binds views 0 to 3 to channels 0 to 3 by hand instead of through a connect request.
            // The surface gets the caption, while the pairs collect the same view and uuid for the
            // manager.
            for (int view = 0; view < 4; ++view) {
                const TySpDeviceInfo channel = recorder->GetChildren().at(view);
                panel->setViewDeviceKey(view, channel->GetUuid());
                panel->GetDisplay()->EnableControl(view, true);
                panel->GetDisplay()->SetCaption(view, channel->GetDeviceName(true));
                pairs << qMakePair(view, channel->GetUuid());
            }
            // All four pairs go over in one call, after the views have their keys.
            manager->openChannels(session, pairs);
            panel->setLayoutById(10001);
            panel->GetDisplay()->SetSelect(1);
            panel->controlWidget()->funcWidget()->slotShowThumbanil(true);
            // A real click takes the same path as the user's and so unfolds the channel rows.
            QTest::mouseClick(panel->controlWidget()->rootInfoWidget()->foldButton(), Qt::LeftButton);
            return std::unique_ptr<QWidget>(std::move(tabs));
        },
        [](QWidget *shown) {
            // Thirty rounds with a 10 ms sleep give timers and repaints at least 300 ms before the
            // picture is taken.
            for (int i = 0; i < 30; ++i) {
                QApplication::processEvents();
                QThread::msleep(10);
            }
            // The surface is a window of its own inside the tab: the screen shows both.
            return QGuiApplication::primaryScreen()->grabWindow(shown->winId());
        });
}
