// The quick view popup with a live picture, to one PNG: FFmpeg makes an
// H.264 clip, the recording test plug-in replays it into the popup's private
// session, which decodes it through the rendering library into the view
// (under Xvfb: QT_QPA_PLATFORM=xcb).
#include "../../widgets/gallery.h"

#include <panelhost.h>
#include <pditestcontrol.h>
#include <testsupport.h>

#include <common/threadpool.h>
#include <config/globalconfig.h>
#include <database/records.h>
#include <dizezaruda/dizezaruda.h>
#include <panels/quickviewdlg.h>
#include <panels/quickviewpanel.h>
#include <session/livedecodepool.h>
#include <session/pdimanage.h>
#include <session/pdimanageregistry.h>
#include <widgets/ovcontainer.h>

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLibrary>
#include <QScreen>
#include <QPainter>
#include <QThread>
#include <QWindow>
#include <dizezaruda/dizezarudawindow.h>

#include <cstdio>

namespace {

// Minimal container for the popup: it answers callbacks with 0, since no main window runs here.
class GalleryContainer : public OvContainer
{
public:
    quint16 containerCallback(int, int, void *, qintptr) override { return 0; }
};

// The three function pointers below point into this library, so they are usable only after
// loadPlugin() has succeeded and while it stays loaded.
QLibrary g_plugin;
PFN_PDITEST_Replay g_replay = nullptr;
PFN_PDITEST_WaitIdle g_waitIdle = nullptr;
PFN_PDITEST_SetRealDecode g_setRealDecode = nullptr;
// Not owned: the first callback of main() sets it and the second reads it. It stays null when the
// setup failed, and the second callback then skips the replay.
QuickViewDlg *g_dialog = nullptr;
// The live streams decode on it, as in the program.
CThreadPool g_decodePool;

// The clip's access units, each with its key-frame mark.
QList<QPair<QByteArray, bool>> accessUnits(const QByteArray &stream)
{
    // A start code followed by the header of an access unit delimiter. The explicit length is
    // needed because the literal begins with zero bytes, at which a plain C string would end.
    static const QByteArray kDelimiter("\x00\x00\x00\x01\x09", 5);
    QList<QPair<QByteArray, bool>> units;
    // Bytes ahead of the first delimiter are dropped, and a stream without delimiters gives an
    // empty list.
    int at = stream.indexOf(kDelimiter);
    while (at >= 0) {
        // Searching from at + 1 steps past the current delimiter. With delimiters at 0 and 900 the
        // first unit is bytes 0 to 899; the last one finds no successor, and length -1 takes the
        // rest.
        const int next = stream.indexOf(kDelimiter, at + 1);
        const QByteArray unit = stream.mid(at, next < 0 ? -1 : next - at);
        bool idr = false;
        // The three-byte pattern also matches inside four-byte start codes, so both forms are
        // found. The byte after it is the NAL header, whose low five bits are the type: 0x65 gives
        // 5, an IDR slice, while 0x41 gives 1. The bound on i + 3 guards a start code at the very
        // end.
        for (int i = unit.indexOf(QByteArray("\x00\x00\x01", 3)); i >= 0 && i + 3 < unit.size();
             i = unit.indexOf(QByteArray("\x00\x00\x01", 3), i + 3))
            idr = idr || (unit[i + 3] & 0x1f) == 5;
        units.append({unit, idr});
        at = next;
    }
    return units;
}

// The hub catalogues the recording plug-in as model 1 and a user is logged in.
bool prepareHub(QGlobalConfig *hub)
{
    // An empty result means the plug-in could not be catalogued, so the setup stops before the
    // registry gets the hub.
    if (panelhost::catalogueTestPlugin(hub, QStringLiteral("quickview")).isEmpty())
        return false;
    CPDIManageRegistry::Instance()->SetConfig(hub);
    TySpUserInfo user(new USER_STRUCT);
    user->id = QStringLiteral("operator");
    user->authority = 8191;
    user->all_access = 1;
    return hub->addUser(user, false) && hub->setLoginUser(QStringLiteral("operator"), false);
}

bool loadPlugin()
{
    g_plugin.setFileName(orvtest::binDir() + "/pditest.pdi");
    if (!g_plugin.load())
        return false;
    g_replay = reinterpret_cast<PFN_PDITEST_Replay>(g_plugin.resolve("PDITEST_Replay"));
    g_waitIdle = reinterpret_cast<PFN_PDITEST_WaitIdle>(g_plugin.resolve("PDITEST_WaitIdle"));
    g_setRealDecode = reinterpret_cast<PFN_PDITEST_SetRealDecode>(g_plugin.resolve("PDITEST_SetRealDecode"));
    // resolve() gives null for a missing symbol; checking all three here lets the later calls go
    // unchecked.
    return g_replay && g_waitIdle && g_setRealDecode;
}

// Returns a label in place of the popup, so the gallery still has a widget to show and the reason
// appears in the picture as well as on stderr.
std::unique_ptr<QWidget> failure(const char *why)
{
    std::fprintf(stderr, "gallery_quickview: %s\n", why);
    return std::make_unique<QLabel>(QString::fromLatin1(why));
}

} // namespace

// The first callback builds the popup, whose session the second one feeds with the clip before it
// takes the picture. Plug-in, hub and decode pool must be ready before the popup is constructed.
int main(int argc, char **argv)
{
    static GalleryContainer container;
    return gallery::run(
        argc, argv, "gallery_quickview",
        [](GUI_SKIN::CSkinEntry *skin) -> std::unique_ptr<QWidget> {
            QGlobalConfig *hub = QGlobalConfig::instance();
            hub->setSkin(skin);
            UI::setCurrentSkin(skin);
            container.setSkin(skin);
            if (!loadPlugin() || !prepareHub(hub))
                return failure("no recording plug-in beside the program");
            g_setRealDecode(true);
            g_decodePool.Start(2, 0);
            SetLiveDecodePool(&g_decodePool);
            TySpDeviceInfo camera =
                panelhost::testPluginCamera(QStringLiteral("Lobby"), QStringLiteral("rtsp://127.0.0.1:554/low"));
            // Matches the channel that the replayed events carry below.
            camera->SetDeviceChannel(0);
            if (!hub->addDevice(camera, false, false))
                return failure("the hub refused the camera");
            auto dialog = std::make_unique<QuickViewDlg>(camera, &container, true, QDateTime::currentDateTime(),
                                                         CPDIManageRegistry::Instance());
            // The unique_ptr owns the dialog; if closing deleted it too, it would be destroyed
            // twice.
            dialog->setAttribute(Qt::WA_DeleteOnClose, false);
            g_dialog = dialog.get();
            return dialog;
        },
        [](QWidget *shown) {
            ORVALITEV2::QuickViewDisplyaWidget *panel = g_dialog ? g_dialog->panel() : nullptr;
            CPDIManage *session = panel ? panel->session() : nullptr;
            if (session) {
                const QString file = orvtest::makeTempDir(QStringLiteral("clip")) + "/clip.h264";
                // The encoder options serve the replay: aud=1 writes the delimiters that
                // accessUnits() splits on, -bf 0 avoids B-frames so decode order equals display
                // order, and 12 frames with a key-frame interval of 12 make a clip of about half a
                // second that starts with a key frame.
                const orvtest::ProcessResult made = orvtest::runProcess(
                    "/usr/bin/ffmpeg",
                    {"-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i", "testsrc2=size=640x360:rate=25",
                     "-frames:v", "12", "-c:v", "libx264", "-g", "12", "-bf", "0", "-x264-params", "aud=1",
                     "-pix_fmt", "yuv420p", "-f", "h264", file});
                QList<PDITestEvent> events;
                const qint64 now = QDateTime::currentSecsSinceEpoch();
                for (const auto &unit : accessUnits(orvtest::readFile(file))) {
                    PDITestEvent e;
                    e.kind = PDI_HANDLER_STREAM;
                    e.mediaType = 1;
                    e.channel = 0;
                    e.data = unit.first;
                    // Key frames go in as 1 and the others as 2; width and height repeat the size
                    // given to FFmpeg.
                    e.frameType = unit.second ? 1 : 2;
                    e.width = 640;
                    e.height = 360;
                    e.captureTime = now;
                    events << e;
                }
                // A failed run is reported without stopping: the replay still gets whatever units
                // were read, possibly none, and a picture is taken anyway.
                if (!made.finished || made.exitCode != 0 || events.isEmpty())
                    std::fprintf(stderr, "gallery_quickview: FFmpeg made no clip\n");
                g_replay(session->GetLiveAdapter().GetHandle(), events);
                g_waitIdle(10000);
            }
            // Bounded: the picture arrives from the decode workers.
            QElapsedTimer waited;
            waited.start();
            // Events are pumped while waiting because this thread runs the event loop, and a plain
            // sleep would hold up whatever the workers queue to it.
            while (panel && !panel->GetDisplay()->IsVideoOn(0) && waited.elapsed() < 10000) {
                QApplication::processEvents();
                QThread::msleep(10);
            }
            // Goes on for at least another second (100 turns of 10 ms) so that pending painting
            // can finish before the grab.
            for (int i = 0; i < 100; ++i) {
                QApplication::processEvents();
                QThread::msleep(10);
            }
            if (panel && !panel->GetDisplay()->IsVideoOn(0))
                std::fprintf(stderr, "gallery_quickview: no picture reached the view\n");
            // The surface is a window of its own inside the popup: the screen shows both.
            const QRect area = shown->frameGeometry();
            // Window 0 is the whole screen, so the rectangle is in screen coordinates and takes in
            // the window frame.
            QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
            // The surface is a window of its own that the screen grab of this
            // display server leaves out: its view is drawn in from the
            // picture the surface shows there.
            QImage view;
            QString caption;
            QWidget *container = panel ? panel->surfaceContainer() : nullptr;
            if (container && panel->GetDisplay()->GetImage(0, view, caption) && !view.isNull()) {
                QRect where;
                panel->GetDisplay()->GetRect(0, where);
                // The grab starts at the frame's corner, not the client area's, so the frame
                // offset is added. With the frame at (100, 100), the client area at (102, 124) and
                // the container at (0, 30) in the popup, the origin is (2, 54).
                const QPoint origin = container->mapTo(shown, QPoint(0, 0)) + shown->geometry().topLeft() - area.topLeft();
                // The painter must end before the pixmap is returned, which the close of this
                // block ensures.
                QPainter painter(&shot);
                painter.drawImage(origin + where.topLeft(), view);
            }
            return shot;
        });
}
