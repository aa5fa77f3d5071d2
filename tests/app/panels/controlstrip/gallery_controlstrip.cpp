// The live tab's control strip with each volume popup open above it, to one
// PNG: the microphone popup at volume 70, then the speaker popup while the
// speaker is muted (the strip's speaker button shows the muted picture).
// The popups are windows of their own, so the screen is grabbed (under
// Xvfb: QT_QPA_PLATFORM=xcb).
#include "../../widgets/gallery.h"

#include <config/globalconfig.h>
#include <dizezaruda/dizezaruda.h>
#include <panels/livepanel.h>
#include <panels/volumepopups.h>
#include <shell/tabwidget.h>
#include <widgets/ovcontainer.h>
#include <widgets/ivorabutton.h>

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QThread>

namespace {
class GalleryContainer : public OvContainer
{
public:
    quint16 containerCallback(int, int, void *, qintptr) override { return 0; }
};

ORVALITEV2::LivePanel *g_panel = nullptr;

void settle()
{
    for (int i = 0; i < 20; ++i) {
        QApplication::processEvents();
        QThread::msleep(10);
    }
}

// The lower part of the tab (the bottom of the grid, the strip and the popup).
QPixmap stripShot(QWidget *shown)
{
    settle();
    const QRect window(shown->mapToGlobal(QPoint(0, 0)), shown->size());
    const QRect lower(window.left(), window.bottom() - 300, window.width(), 300);
    return QGuiApplication::primaryScreen()->grabWindow(0, lower.x(), lower.y(), lower.width(),
                                                         lower.height());
}
} // namespace

int main(int argc, char **argv)
{
    static GalleryContainer container;
    return gallery::run(
        argc, argv, "gallery_controlstrip",
        [](GUI_SKIN::CSkinEntry *skin) {
            QGlobalConfig::instance()->setSkin(skin);
            UI::setCurrentSkin(skin);
            container.setSkin(skin);
            auto tabs = std::make_unique<TabWidget>(nullptr, &container, nullptr, true);
            g_panel = qobject_cast<ORVALITEV2::LivePanel *>(tabs->addDispPanel(-2));
            if (g_panel) {
                g_panel->setLayoutById(10001);
                // The gallery has no logged-in user: show the audio buttons.
                g_panel->strip()->button(ORVALITEV2::LivePanel::kControlMicVolume)->show();
                g_panel->strip()->button(ORVALITEV2::LivePanel::kControlSpeakerVolume)->show();
            }
            tabs->resize(960, 640);
            return std::unique_ptr<QWidget>(std::move(tabs));
        },
        [](QWidget *shown) {
            if (!g_panel)
                return QPixmap();
            using ORVALITEV2::AudioSettings;
            using ORVALITEV2::LivePanel;
            g_panel->strip()->slotChangeMicValue(70);
            g_panel->strip()->slotClickMenuButtons(LivePanel::kControlMicVolume);
            const QPixmap mic = stripShot(shown);
            g_panel->strip()->slotClickMenuButtons(LivePanel::kControlMicVolume);

            g_panel->strip()->slotSpeakerClickedMute();
            g_panel->strip()->slotClickMenuButtons(LivePanel::kControlSpeakerVolume);
            const QPixmap speaker = stripShot(shown);
            g_panel->strip()->slotClickMenuButtons(LivePanel::kControlSpeakerVolume);

            QPixmap both(mic.width(), mic.height() * 2 + 8);
            both.fill(Qt::black);
            QPainter painter(&both);
            painter.drawPixmap(0, 0, mic);
            painter.drawPixmap(0, mic.height() + 8, speaker);
            painter.setPen(Qt::yellow);
            painter.drawText(QRect(700, 8, 250, 20), Qt::AlignRight, QStringLiteral("Mic Volume open"));
            painter.drawText(QRect(700, mic.height() + 16, 250, 20), Qt::AlignRight,
                             QStringLiteral("Audio Volume open, speaker muted"));
            return both;
        });
}
