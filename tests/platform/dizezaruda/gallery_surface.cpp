// Draws a 16-view surface in a real window and saves a screenshot, for a
// person to look at: captions, pictures decoded from H.264 through the
// decoder, one disconnected view, alarm and motion states, video loss, the
// selected view, the control row of a hovered view, PTZ and instant
// playback overlays and a turned picture.
//
// Run under Xvfb:  xvfb-run -a -s "-screen 0 1400x900x24" gallery_surface out.png
#include <leakcheck.h>
#include <dizezaruda/dizezaruda.h>
#include <dizezaruda/dizezarudawindow.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>
#include <cstring>

namespace {

// One H.264 key frame of an FFmpeg test source.
QByteArray Frame(const QString &dir, const QString &source, const QString &name)
{
    const QString out = dir + "/" + name + ".h264";
    QProcess p;
    p.start("ffmpeg", {"-hide_banner", "-v", "error", "-y", "-f", "lavfi", "-i", source, "-frames:v", "1",
                       "-c:v", "libx264", "-bf", "0", "-pix_fmt", "yuv420p", "-f", "h264", out});
    // A start failure, a run over 30 seconds and a non-zero exit all give an empty array, which
    // Show later turns down.
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return {};
    QFile f(out);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Decodes the frame at the size of the view and hands the resulting descriptor to the surface.
// Returns false without drawing when the frame is empty, the view has no rectangle or the decode
// fails.
bool Show(CDizezarUda *s, int decoder, int view, const QByteArray &frame, qint64 when)
{
    QRect r;
    if (frame.isEmpty() || !s->GetRect(view, r))
        return false;
    DZ_FRAME f;
    std::memset(&f, 0, sizeof f);
    f.media = DZ_MEDIA_VIDEO;
    f.codec = DZ_CODEC_H264;
    f.frame = -1;
    f.data = reinterpret_cast<const uint8_t *>(frame.constData());
    f.length = frame.size();
    DZ_PICTURE_DESC desc;
    std::memset(&desc, 0, sizeof desc);
    // Rounds the wanted size down to a multiple of four, so a view 318 pixels wide asks for 316.
    desc.size.in.wantWidth = r.width() - r.width() % 4;
    desc.size.in.wantHeight = r.height() - r.height() % 4;
    DZ_DECODE_OPTIONS options;
    std::memset(&options, 0, sizeof options);
    if (DECODER_Decode(decoder, &f, &desc, &options) != 1)
        return false;
    _MEDIA_INFO_T m;
    m.view = view;
    m.format = DZ_CODEC_H264;
    m.mediaType = 1;
    // The descriptor now holds the decoded picture at the view's size; width and height below give
    // the size of the source instead.
    m.picture = desc;
    m.width = 704;
    m.height = 480;
    m.timeSeconds = when;
    return s->MediaRender(&m, false);
}

// Keeps handling events for the given time. A plain sleep would hold up the show, resize and paint
// events that the surface needs on this thread.
void Settle(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

} // namespace

int main(int argc, char **argv)
{
    orvtest::beginUnreportedAllocations();
    QApplication app(argc, argv);
    orvtest::endUnreportedAllocations();
    const QString output = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("gallery_surface.png");

    QWidget top;
    top.setWindowTitle("DizezarUda surface");
    top.setStyleSheet("background: #1b1d21;");
    top.resize(1280, 720);
    auto *area = new QWidget(&top);
    auto *layout = new QVBoxLayout(&top);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(area);

    CDizezarUda *s = CDizezarUda::CreateDizezarUda();
    if (!s->Create(64, QRect(0, 0, 1280, 720), true, area)) {
        std::fprintf(stderr, "Create failed\n");
        return 1;
    }
    // The surface is a QWindow and not a widget, so it needs a container before a layout can hold
    // it.
    QWidget *container = QWidget::createWindowContainer(s->GetSurface(), area);
    container->setObjectName("DisplayWindowContainer");
    auto *inner = new QVBoxLayout(area);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->addWidget(container);
    s->SetViewLayout(CDizezarUda::kLayout4x4);
    s->SetDisconnectMsg("Disconnect");
    s->SetDateTimeFormat("yyyy-MM-dd hh:mm:ss");
    s->ShowDateTime(true);
    s->ShowChannelName(true);
    s->ShowRecordStatus(true);
    top.show();
    // Show takes its decode size from the view rectangles, so the window's show and resize events
    // are handled first.
    Settle(500);

    QTemporaryDir dir;
    const QStringList sources = {"testsrc2=size=704x480", "smptehdbars=size=704x480",
                                 "mandelbrot=size=704x480", "rgbtestsrc=size=704x480",
                                 "testsrc=size=704x480", "cellauto=size=704x480:rule=110:seed=7"};
    QList<QByteArray> frames;
    // A source that fails still adds an empty entry, which keeps the list as long as sources and
    // the modulo below valid.
    for (int i = 0; i < sources.size(); ++i)
        frames << Frame(dir.path(), sources[i], QString::number(i));

    const char *names[16] = {"Lobby", "Gate 1", "Gate 2", "Parking A", "Parking B", "Warehouse",
                             "Loading dock", "Server room", "Corridor 2F", "Cash desk", "Back door",
                             "Roof", "Entrance PTZ", "Garden", "Playback", "Stairs"};
    int decoder = DECODER_Create();
    DECODER_SetVideoOutput(decoder, DZ_OUT_YUV420P);
    // A fixed time instead of the clock gives the views the same times on each run.
    const qint64 now = QDateTime(QDate(2024, 1, 31), QTime(10, 7, 42), Qt::UTC).toSecsSinceEpoch();
    for (int v = 0; v < 16; ++v) {
        // The number is padded to two digits, so view 0 becomes "CH01  Lobby".
        s->SetCaption(v, QString("CH%1  %2").arg(v + 1, 2, 10, QChar('0')).arg(names[v]));
        s->EnableControl(v, true);
        if (v == 5)
            continue; // disconnected: no picture
        // The six sources repeat over the views: view 6 gets source 0 again and view 15 gets
        // source 3. One decoder can serve them all because each frame is a key frame and needs no
        // earlier one.
        Show(s, decoder, v, frames[v % frames.size()], now + v);
    }
    s->SetDrawDisconnect(5, true);
    s->SetEventState(9, 2);       // alarm
    s->SetEventState(10, 3);      // motion
    s->SetStatusSignal(2, 1);     // recording
    s->SetEventChannel(11, true); // event spot
    s->SetDrawVideoLoss(15, true);
    // The loop has already given view 15 a picture, so it is cleared here for the video loss
    // state.
    s->ClearVideo(15);
    s->SetEnableERecord(4, true);
    s->SetEnableAudio(6, true);
    s->SetEnablePTZ(12, true);
    s->SetEnableRotation(7, false, 90);
    // Sends view 7 the picture it had in the loop (7 % 6 = 1) once more, now that its rotation is
    // set.
    Show(s, decoder, 7, frames[1], now);
    s->SetEnableInstPlay(14, true);
    // The bar starts an hour before the pictures' time, at 09:07:42, and its current time is set
    // to the middle of that hour, 09:37:42.
    const QDateTime barStart = QDateTime::fromSecsSinceEpoch(now - 3600, Qt::UTC);
    s->SetStartTimeBarTime(14, barStart);
    s->SetCurTimeBar(14, barStart.addSecs(1800));
    QMap<qint64, bool> marks;
    // One mark a minute for the hour: minutes 0 to 13, 20 to 33 and 40 to 53 are true, the six
    // minutes after each run are false.
    for (int minute = 0; minute < 60; ++minute)
        marks.insert(barStart.toSecsSinceEpoch() + 60 * minute, minute % 20 < 14);
    s->SetRecInfo(14, marks);
    s->SetForwardSpeed(14, 2);
    s->SetSelect(3);
    Settle(300);

    // Hover view 6 so that its control row shows.
    QRect hover;
    s->GetRect(6, hover);
    const qreal dpr = s->GetDevicePixelRatio();
    // GetRect answers in device pixels while mouse events use logical ones. At a ratio of 2, a
    // centre at x = 300 becomes 150.
    const QPointF at(hover.center().x() / dpr, hover.center().y() / dpr);
    QMouseEvent move(QEvent::MouseMove, at, s->GetSurface()->mapToGlobal(at.toPoint()), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    // sendEvent delivers at once and does not take ownership, so the event can live on the stack
    // and no real pointer is needed.
    QCoreApplication::sendEvent(s->GetSurface(), &move);
    Settle(500);

    const QPoint origin = top.mapToGlobal(QPoint(0, 0));
    // Grabs the screen area under the window, because rendering the widget would leave out the
    // native window inside the container. The window must therefore be on screen and uncovered at
    // this moment.
    const QImage shot = top.screen()->grabWindow(0, origin.x(), origin.y(), top.width(), top.height()).toImage();
    const bool saved = shot.save(output);
    std::printf("%s %dx%d -> %s\n", saved ? "saved" : "could not save", shot.width(), shot.height(),
                qPrintable(QDir::current().absoluteFilePath(output)));
    DECODER_Release(&decoder);
    CDizezarUda::DestroyDizezarUda(s);
    return saved ? 0 : 1;
}
