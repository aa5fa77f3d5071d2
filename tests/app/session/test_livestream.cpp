// The live road from the recording plug-in's handler thread through the
// decode pool into recording surfaces: which packets are copied, decoded
// and drawn, at what size, and what survives teardown.
#include "sessionfixture.h"
#include "testpanel.h"

#include <common/threadpool.h>
#include <media/streamdata.h>
#include <session/livedecodepool.h>
#include <session/livestream.h>

#include <QImage>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

constexpr qint64 kNow = 1700000000;

PDITestEvent Video(int id, int frameType, qint64 captureTime = kNow, int channel = 0,
                   int width = 1920, int height = 1080)
{
    PDITestEvent e;
    e.kind = PDI_HANDLER_STREAM;
    e.mediaType = 1;
    e.channel = channel;
    e.data = QByteArray(id, 'v');  // the length tells the packets apart
    e.frameType = frameType;
    e.width = width;
    e.height = height;
    e.captureTime = captureTime;
    return e;
}

PDITestEvent Audio(int id, int channel = 0)
{
    PDITestEvent e = Video(id, 0, kNow, channel);
    e.mediaType = 2;
    e.codec = 2;
    return e;
}

} // namespace

class LiveStreamTest : public SessionTest
{
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        CDizezarUda::SetRecording(true);
        pool.Start(workers, 0);
        SetLiveDecodePool(&pool);
        camera = AddCamera();
        session = MakeSession(camera);
        ASSERT_TRUE(session->OpenStream(camera->GetUuid(), 1, 0, &stream));
        live = dynamic_cast<CPDILiveStream *>(stream.get());
        ASSERT_NE(live, nullptr);
        live->SetClock([] { return kNow; });
    }
    void TearDown() override
    {
        live = nullptr;
        stream.reset();
        sessions.clear();
        panels.clear();
        SetLiveDecodePool(nullptr);
        pool.Stop();
        CDizezarUda::SetRecording(false);
        SessionTest::TearDown();
    }

    // Lengths of the packets the plug-in's decoder was given, for a channel;
    // the markers of Deliver (from kMarker on) only when asked.
    QList<qint64> Decoded(int channel = 0, bool markers = false) const
    {
        QList<qint64> ids;
        for (const PDITestCall &c : Calls("PDIDECODER_Decode")) {
            if (c.values.value(0) == channel && (markers || c.values.value(1) < kMarker))
                ids << c.values.value(1);
        }
        return ids;
    }
    // Delivers the events, then a key frame of a new marker length, and
    // waits until that is decoded: every packet before it has been dealt with.
    void Deliver(QList<PDITestEvent> events, int channel = 0)
    {
        const int marker = nextMarker++;
        events << Video(marker, 1, kNow, channel);
        replay(session->GetLiveAdapter().GetHandle(), events);
        ASSERT_TRUE(waitIdle(10000));
        ASSERT_TRUE(orvtest::waitUntil([&] { return Decoded(channel, true).contains(marker); }, 10000))
            << "marker " << marker << " not decoded";
    }
    // Delivers the events and waits until the plug-in has handed them over.
    void Replay(const QList<PDITestEvent> &events)
    {
        replay(session->GetLiveAdapter().GetHandle(), events);
        ASSERT_TRUE(waitIdle(10000));
    }

    static constexpr int kMarker = 900;
    int nextMarker = kMarker;

    // Panels live until the streams are gone, as a panel detaches before it goes.
    TestPanel &Panel(QSize size, int views = 1, int kind = 0)
    {
        panels.push_back(std::make_unique<TestPanel>(size, views, kind));
        EXPECT_TRUE(panels.back()->IsCreated());
        return *panels.back();
    }

    int workers = 4;
    CThreadPool pool;
    std::vector<std::unique_ptr<TestPanel>> panels;
    TySpDeviceInfo camera;
    CPDIManage *session = nullptr;
    TySpLiveStream stream;
    CPDILiveStream *live = nullptr;
};

// A view is bound once, however often it is added; removing answers the
// panel's views left, and the last one takes the panel out.
TEST_F(LiveStreamTest, ViewsAreBoundOnceAndCountedPerPanel)
{
    TestPanel &a = Panel(QSize(640, 360));
    TestPanel &b = Panel(QSize(640, 360), 16);
    ASSERT_TRUE(a.IsCreated() && b.IsCreated());
    EXPECT_TRUE(session->AttachView(camera->GetUuid(), &a, 0));
    EXPECT_TRUE(session->AttachView(camera->GetUuid(), &a, 0));
    EXPECT_FALSE(stream->CLiveStream::AddView(&a, 0));
    EXPECT_EQ(a.Recorder()->Count("SetDecoder"), 1);
    EXPECT_TRUE(session->AttachView(camera->GetUuid(), &b, 3));
    EXPECT_TRUE(session->AttachView(camera->GetUuid(), &b, 5));
    EXPECT_EQ(session->GetViewCount(camera->GetUuid()), 3);
    QList<IDisplayPanel *> panels;
    stream->GetPanels(&panels);
    EXPECT_EQ(panels.size(), 2);

    EXPECT_EQ(session->DetachView(camera->GetUuid(), &b, 9, false, 0), 2);  // not attached
    EXPECT_EQ(session->DetachView(camera->GetUuid(), &b, 3, true, 0), 1);
    EXPECT_EQ(b.Recorder()->Calls("ClearVideo"), QStringList{"ClearVideo(3)"});
    EXPECT_EQ(session->DetachView(camera->GetUuid(), &b, 5, false, 0), 0);
    EXPECT_EQ(session->DetachView(camera->GetUuid(), &b, 5, false, 0), 0);  // panel gone
    panels.clear();
    stream->GetPanels(&panels);
    EXPECT_EQ(panels, QList<IDisplayPanel *>{&a});
    EXPECT_FALSE(session->AttachView("{unknown}", &a, 1));
    EXPECT_EQ(session->GetViewCount("{unknown}"), 0);
}

// Nothing is copied for a packet no visible view wants: no view, a hidden
// panel, a view on another page, sound for a view whose sound is off.
TEST_F(LiveStreamTest, NothingIsCopiedWhileNoVisibleViewWantsThePacket)
{
    TestPanel &panel = Panel(QSize(1280, 720), 16);
    auto copiesFor = [&](const QList<PDITestEvent> &events) {
        const long before = StreamPools::RecordsTaken();
        replay(session->GetLiveAdapter().GetHandle(), events);
        EXPECT_TRUE(waitIdle(10000));
        return StreamPools::RecordsTaken() - before;
    };
    EXPECT_EQ(copiesFor({Video(100, 1), Audio(101)}), 0);

    ASSERT_TRUE(session->AttachView(camera->GetUuid(), &panel, 20));  // page 2
    EXPECT_EQ(copiesFor({Video(102, 1)}), 0);
    ASSERT_TRUE(session->AttachView(camera->GetUuid(), &panel, 2));
    panel.visible = false;
    EXPECT_EQ(copiesFor({Video(103, 1)}), 0);
    panel.visible = true;
    EXPECT_EQ(copiesFor({Audio(104)}), 0);
    EXPECT_TRUE(live->IsWaitingForKeyFrame());

    Deliver({Video(105, 1)});
    panel.GetDisplay()->SetEnableAudio(2, true);
    Deliver({Audio(106)});
    EXPECT_EQ(Decoded(), (QList<qint64>{105, 106}));
    EXPECT_TRUE(Log().filter("Packet timeout").isEmpty());
}

// Video starts from a key frame (type 1, 4 or 5) after a view is attached
// and after any drop; from then on every frame is decoded.
TEST_F(LiveStreamTest, VideoWaitsForAKeyFrameAfterAttachingAndAfterADrop)
{
    TestPanel &panel = Panel(QSize(640, 360));
    ASSERT_TRUE(session->AttachView(camera->GetUuid(), &panel, 0));
    Deliver({Video(201, 2), Video(202, 3), Video(203, 4), Video(204, 2), Video(205, 1), Video(206, 0)});
    EXPECT_EQ(Decoded(), (QList<qint64>{203, 204, 205, 206}));

    reset();
    panel.visible = false;
    Replay({Video(207, 2)});
    panel.visible = true;
    Deliver({Video(208, 2), Video(209, 5), Video(210, 2)});
    EXPECT_EQ(Decoded(), (QList<qint64>{209, 210}));

    // A refused decode drops the packet and does not make the stream wait.
    reset();
    setReturn("PDIDECODER_Decode", 0);
    Replay({Video(211, 2)});
    ASSERT_TRUE(orvtest::waitUntil([&] { return Decoded().contains(211); }));
    setReturn("PDIDECODER_Decode", 1);
    Deliver({Video(212, 2)});
    EXPECT_EQ(Decoded(), (QList<qint64>{211, 212}));
}

// A packet more than 2 s behind the stream's own clock is dropped with the
// debug line and the stream waits for a key frame; a camera whose clock
// runs behind is not late for that.
TEST_F(LiveStreamTest, LatePacketsAreMeasuredAgainstTheStreamsClock)
{
    TestPanel &panel = Panel(QSize(640, 360));
    ASSERT_TRUE(session->AttachView(camera->GetUuid(), &panel, 0));
    // The late packet empties the stream's queue: what follows comes after.
    Replay({Video(301, 1, kNow), Video(302, 2, kNow - 2), Video(303, 2, kNow - 3)});
    ASSERT_TRUE(orvtest::waitUntil([&] { return !Log().filter("Packet timeout").isEmpty(); }));
    Deliver({Video(304, 2, kNow), Video(305, 1, kNow)});
    EXPECT_EQ(Decoded(), (QList<qint64>{301, 302, 305}));
    const QStringList timeouts = Log().filter("Packet timeout");
    ASSERT_EQ(timeouts.size(), 1);
    EXPECT_TRUE(timeouts[0].startsWith("Packet timeout( Channel : 0 / DiffTime : -3 )")) << qPrintable(timeouts[0]);

    // A camera an hour behind, from its first key frame on: its frames show,
    // and lateness counts from its own clock.
    panel.visible = false;
    Replay({Video(306, 2)});
    panel.visible = true;
    reset();
    const qint64 behind = kNow - 3600;
    Replay({Video(307, 1, behind), Video(308, 2, behind - 2), Video(309, 2, behind - 3)});
    ASSERT_TRUE(orvtest::waitUntil([&] { return Log().filter("Packet timeout").size() == 2; }));
    Deliver({Video(310, 1, behind)});
    EXPECT_EQ(Decoded(), (QList<qint64>{307, 308, 310}));
    EXPECT_EQ(Log().filter("Packet timeout").size(), 2);
}

// The picture is asked for at the size the largest attached view draws it
// at, and at its own size when that is the same. The largest view follows
// views attaching, detaching and changing their size or shape.
TEST_F(LiveStreamTest, DecodeSizeFollowsTheLargestView)
{
    TestPanel &small = Panel(QSize(800, 600));
    TestPanel &wide = Panel(QSize(1024, 480));
    TestPanel &odd = Panel(QSize(1001, 563));
    QRect r1, r2, r3;
    ASSERT_TRUE(small.GetDisplay()->GetRect(0, r1));
    ASSERT_TRUE(wide.GetDisplay()->GetRect(0, r2));
    ASSERT_TRUE(odd.GetDisplay()->GetRect(0, r3));
    ASSERT_GT(r2.width(), r1.width());
    ASSERT_LT(r2.height(), r1.height());

    auto requested = [&](const PDITestEvent &packet) {
        reset();
        Deliver({packet});
        const QList<PDITestCall> calls = Calls("PDIDECODER_Decode");
        return calls.isEmpty() ? QList<qint64>() : calls.first().values.mid(2, 2);
    };
    auto sizeOf = [](const QRect &r) { return QList<qint64>{r.width(), r.height()}; };
    ASSERT_TRUE(session->AttachView(camera->GetUuid(), &small, 0));
    EXPECT_EQ(requested(Video(401, 1)), sizeOf(r1));
    ASSERT_TRUE(session->AttachView(camera->GetUuid(), &wide, 0));
    // The wider view replaces both values, although it is lower.
    EXPECT_EQ(requested(Video(402, 1)), sizeOf(r2));
    session->DetachView(camera->GetUuid(), &wide, 0, false, 0);
    EXPECT_EQ(requested(Video(403, 1)), sizeOf(r1));
    // A view that keeps the picture's shape asks for the part it fills.
    small.GetDisplay()->SetEnableAspectRatio(0, true, 0);
    EXPECT_EQ(requested(Video(404, 1)), (QList<qint64>{r1.width(), r1.width() * 9 / 16}));
    small.GetDisplay()->SetEnableAspectRatio(0, false, 0);
    // Another layout makes the view a quarter of the surface.
    small.GetDisplay()->SetViewLayout(CDizezarUda::kLayout4x4);
    QRect quarter;
    ASSERT_TRUE(small.GetDisplay()->GetRect(0, quarter));
    ASSERT_LT(quarter.width(), r1.width());
    EXPECT_EQ(requested(Video(405, 1)), sizeOf(quarter));
    session->DetachView(camera->GetUuid(), &small, 0, false, 0);
    ASSERT_TRUE(session->AttachView(camera->GetUuid(), &odd, 0));
    EXPECT_EQ(requested(Video(406, 1)), sizeOf(r3));
    EXPECT_EQ(requested(Video(407, 1, kNow, 0, r3.width(), r3.height())), (QList<qint64>{0, 0}));
    // A small picture is scaled up by the decoder too: the view only copies it.
    EXPECT_EQ(requested(Video(408, 1, kNow, 0, 640, 480)), sizeOf(r3));

    const struct {
        int w, h, vw, vh, ow, oh;
    } cases[] = {{1920, 1080, 1001, 563, 1001, 563}, {1920, 1080, 1024, 480, 1024, 480},
                 {640, 480, 1280, 720, 1280, 720},   {640, 480, 640, 480, 0, 0},
                 {640, 480, 639, 720, 639, 720},     {1920, 1080, 0, 0, 0, 0}};
    for (const auto &c : cases) {
        int ow = -1, oh = -1;
        CPDILiveStream::DecodeSize(c.w, c.h, c.vw, c.vh, &ow, &oh);
        EXPECT_EQ(QList<int>({ow, oh}), QList<int>({c.ow, c.oh})) << c.vw << "x" << c.vh;
    }
}

// A view that joins while the plug-in is still setting the stream up (the
// plug-in calls it not open until then) shares the stream: nothing is
// closed or opened again, and the stream choice asked last reaches the
// plug-in again once the stream is up. After that "not open" means the
// plug-in closed it, and the stream is replaced.
TEST_F(LiveStreamTest, AViewJoiningDuringTheSetUpSharesTheStream)
{
    TestPanel &panel = Panel(QSize(1280, 720), 16);
    ASSERT_TRUE(session->AttachView(camera->GetUuid(), &panel, 0));
    session->SetChannel(0, 1, 1, 1);
    reset();
    setReturn("PDILIVE_IsStreamOpened", 0);
    TySpLiveStream joined;
    ASSERT_TRUE(session->OpenStream(camera->GetUuid(), 1, 0, &joined));
    EXPECT_EQ(joined, stream);
    ASSERT_TRUE(session->AttachView(camera->GetUuid(), &panel, 1));
    session->SetViewLayout(1, 0);
    session->SetChannel(0, 1, 0, 1);
    EXPECT_TRUE(Calls("PDILIVE_OpenStream").isEmpty());
    EXPECT_TRUE(Calls("PDILIVE_CloseStream").isEmpty());
    EXPECT_TRUE(stream->IsStarted());
    EXPECT_EQ(stream->GetViewCount(), 2);

    reset();
    setReturn("PDILIVE_IsStreamOpened", 0);
    Deliver({});
    ASSERT_TRUE(orvtest::waitUntil([&] { return !Calls("PDILIVE_SetChannel").isEmpty(); }));
    EXPECT_EQ(Calls("PDILIVE_SetChannel").size(), 1);
    EXPECT_EQ(Calls("PDILIVE_SetChannel").last().values, (QList<qint64>{0, 1, 0, 1}));
    EXPECT_EQ(Calls("PDILIVE_SetViewLayout").size(), 1);
    EXPECT_EQ(stream->GetViewCount(), 2);
    Deliver({});
    EXPECT_EQ(Calls("PDILIVE_SetChannel").size(), 1) << "only once, when the stream came up";

    TySpLiveStream replaced;
    ASSERT_TRUE(session->OpenStream(camera->GetUuid(), 1, 0, &replaced));
    EXPECT_NE(replaced, stream);
    EXPECT_FALSE(stream->IsStarted());
    EXPECT_EQ(Calls("PDILIVE_OpenStream").size(), 1);
}

// Access units of an H.264 stream that starts each with an access unit
// delimiter; each with whether it holds an IDR picture.
QList<QPair<QByteArray, bool>> AccessUnits(const QByteArray &stream)
{
    static const QByteArray kDelimiter("\x00\x00\x00\x01\x09", 5);
    QList<QPair<QByteArray, bool>> units;
    int at = stream.indexOf(kDelimiter);
    while (at >= 0) {
        const int next = stream.indexOf(kDelimiter, at + 1);
        const QByteArray unit = stream.mid(at, next < 0 ? -1 : next - at);
        bool idr = false;
        for (int i = unit.indexOf(QByteArray("\x00\x00\x01", 3)); i >= 0 && i + 3 < unit.size();
             i = unit.indexOf(QByteArray("\x00\x00\x01", 3), i + 3))
            idr = idr || (unit[i + 3] & 0x1f) == 5;
        units.append({unit, idr});
        at = next;
    }
    return units;
}

// An H.264 file FFmpeg makes of its test pattern: frames pictures of size,
// each behind an access unit delimiter, a key frame every frames; the
// FFmpeg run's error text when it failed.
QString MakeH264(const QString &file, const QString &size, int frames)
{
    const QString count = QString::number(frames);
    const orvtest::ProcessResult made = orvtest::runProcess(
        "/usr/bin/ffmpeg", {"-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
                            QStringLiteral("testsrc2=size=%1:rate=25").arg(size), "-frames:v", count, "-c:v",
                            "libx264", "-g", count, "-bf", "0", "-x264-params", "aud=1", "-pix_fmt", "yuv420p", "-f",
                            "h264", file});
    return made.finished && made.exitCode == 0 ? QString() : QString::fromUtf8(made.err) + QStringLiteral(" ");
}

double Psnr(const QImage &a, const QImage &b)
{
    const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
    if (x.size() != y.size() || x.isNull())
        return 0;
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        for (int col = 0; col < x.width(); ++col) {
            const QRgb p = x.pixel(col, row), q = y.pixel(col, row);
            const int d[3] = {qRed(p) - qRed(q), qGreen(p) - qGreen(q), qBlue(p) - qBlue(q)};
            sum += d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
        }
    }
    const double mse = sum / (3.0 * x.width() * x.height());
    return mse <= 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

// An FFmpeg-made H.264 stream replayed by the plug-in is decoded once per
// packet, in the surface's format at the larger view's size, and drawn as
// FFmpeg decodes and scales it (the rendering library's decoder converts
// with the BT.601 matrix; FFmpeg is told so); the smaller view converts that
// picture once, as FFmpeg scales its own picture of the larger size.
TEST_F(LiveStreamTest, AReplayedH264StreamIsDrawnAsFfmpegDecodesIt)
{
    const QString dir = orvtest::makeTempDir("h264");
    const QString file = dir + "/clip.h264";
    const QString failed = MakeH264(file, QStringLiteral("1280x720"), 12);
    ASSERT_TRUE(failed.isEmpty()) << failed.toStdString();
    const QList<QPair<QByteArray, bool>> units = AccessUnits(orvtest::readFile(file));
    ASSERT_EQ(units.size(), 12);
    ASSERT_TRUE(units[0].second);
    EXPECT_EQ(Calls("PDIDECODER_SetCSPType").value(0).values, (QList<qint64>{CPDILiveStream::kSurfaceCspType}));

    setRealDecode(true);
    TestPanel &panel = Panel(QSize(640, 360));
    TestPanel &small = Panel(QSize(300, 170));
    QRect view, smallView;
    ASSERT_TRUE(panel.GetDisplay()->GetRect(0, view));
    ASSERT_TRUE(small.GetDisplay()->GetRect(0, smallView));
    ASSERT_TRUE(session->AttachView(camera->GetUuid(), &panel, 0));
    ASSERT_TRUE(session->AttachView(camera->GetUuid(), &small, 0));
    QList<PDITestEvent> events;
    for (int i = 0; i < units.size(); ++i) {
        PDITestEvent e = Video(0, units[i].second ? 1 : 2, kNow, 0, 1280, 720);
        e.data = units[i].first;
        events << e;
    }
    replay(session->GetLiveAdapter().GetHandle(), events);
    ASSERT_TRUE(waitIdle(10000));
    // Every picture is decoded; on a loaded machine a view may let a picture
    // go, so fewer than twelve may be kept.
    ASSERT_TRUE(orvtest::waitUntil(
        [&] {
            return Calls("PDIDECODER_Decode").size() == 12 && panel.Recorder()->FrameCount(0) > 0
                   && small.Recorder()->FrameCount(0) > 0;
        },
        20000))
        << panel.Recorder()->FrameCount(0) << " pictures drawn";
    const QList<PDITestCall> decodes = Calls("PDIDECODER_Decode");
    EXPECT_EQ(decodes.size(), 12) << "one decode per packet for both views";
    EXPECT_EQ(decodes[0].values.mid(2, 2), (QList<qint64>{view.width(), view.height()}));

    // The best match of a kept picture among FFmpeg's twelve of the filter
    // chain, to within the scalers' rounding.
    auto bestMatch = [&](const QImage &shown, const QString &filters) {
        const orvtest::ProcessResult decoded = orvtest::runProcess(
            "/usr/bin/ffmpeg",
            {"-hide_banner", "-loglevel", "error", "-f", "h264", "-i", file, "-vf", filters, "-f", "rawvideo", "-"});
        const int bytes = shown.width() * shown.height() * 4;
        double best = 0;
        if (!decoded.finished || decoded.out.size() != 12 * bytes)
            return best;
        for (int i = 0; i < 12; ++i) {
            const QImage reference =
                QImage(reinterpret_cast<const uchar *>(decoded.out.constData()) + i * bytes, shown.width(),
                       shown.height(), shown.width() * 4, QImage::Format_RGB32);
            best = std::max(best, Psnr(shown, reference));
        }
        return best;
    };
    const QImage shown = panel.Recorder()->Frames(0).last();
    ASSERT_EQ(shown.size(), view.size());
    EXPECT_GE(bestMatch(shown, QStringLiteral("scale=%1:%2:in_color_matrix=bt601:flags=bilinear,format=bgra")
                                   .arg(view.width())
                                   .arg(view.height())),
              35.0);
    const QImage smallShown = small.Recorder()->Frames(0).last();
    ASSERT_EQ(smallShown.size(), smallView.size());
    EXPECT_GE(bestMatch(smallShown, QStringLiteral("scale=%1:%2:in_color_matrix=bt601:flags=bilinear,format=bgra,"
                                                   "scale=%3:%4:flags=bilinear")
                                        .arg(view.width())
                                        .arg(view.height())
                                        .arg(smallView.width())
                                        .arg(smallView.height())),
              35.0);
}

// A view whose stream the device closes shows no picture any more, not its
// last one as if it were live.
TEST_F(LiveStreamTest, AViewWhoseStreamEndedShowsNoPicture)
{
    const QString file = orvtest::makeTempDir("ended") + "/clip.h264";
    const QString failed = MakeH264(file, QStringLiteral("320x180"), 2);
    ASSERT_TRUE(failed.isEmpty()) << failed.toStdString();
    const QList<QPair<QByteArray, bool>> units = AccessUnits(orvtest::readFile(file));
    ASSERT_FALSE(units.isEmpty());
    setRealDecode(true);
    TestPanel &panel = Panel(QSize(320, 180), 2);
    ASSERT_TRUE(session->AttachView(camera->GetUuid(), &panel, 0));
    ASSERT_TRUE(session->AttachView(camera->GetUuid(), &panel, 1));
    PDITestEvent key = Video(0, 1, kNow, 0, 320, 180);
    key.data = units[0].first;
    Replay({key});
    ASSERT_TRUE(orvtest::waitUntil([&] { return panel.GetDisplay()->IsVideoOn(0); }, 10000));
    ASSERT_TRUE(orvtest::waitUntil([&] { return panel.GetDisplay()->IsVideoOn(1); }, 10000));

    PDITestEvent closed;
    closed.code = 4;  // stream closed, of channel 0
    closed.payloadRecord = 1;
    Replay({closed});
    EXPECT_TRUE(orvtest::waitUntil(
        [&] {
            QCoreApplication::processEvents();
            return !panel.GetDisplay()->IsVideoOn(0) && !panel.GetDisplay()->IsVideoOn(1);
        },
        10000))
        << "the last picture stays";
}

// A live panel does not draw a view that an instant playback of this device
// owns; other panels draw every view.
TEST_F(LiveStreamTest, EveryAttachedViewIsDrawnButOnesAnInstantPlaybackOwns)
{
    TestPanel &livePanel = Panel(QSize(1280, 720), 16, 0);
    TestPanel &mapPanel = Panel(QSize(640, 360), 16, 9);
    livePanel.SetInstantPlayback(1, camera->GetUuid());
    mapPanel.SetInstantPlayback(1, camera->GetUuid());
    for (TestPanel *p : {&livePanel, &mapPanel}) {
        ASSERT_TRUE(session->AttachView(camera->GetUuid(), p, 0));
        ASSERT_TRUE(session->AttachView(camera->GetUuid(), p, 1));
    }
    livePanel.Recorder()->Clear();
    mapPanel.Recorder()->Clear();
    Deliver({});
    EXPECT_EQ(livePanel.Recorder()->Calls("MediaRender"), QStringList{"MediaRender(0)"});
    EXPECT_EQ(mapPanel.Recorder()->Calls("MediaRender"), (QStringList{"MediaRender(0)", "MediaRender(1)"}));
}

// A packet of another channel or another plug-in object is not taken and
// leaves the stream as it was.
TEST_F(LiveStreamTest, ForeignPacketsAreIgnored)
{
    TestPanel &panel = Panel(QSize(640, 360));
    ASSERT_TRUE(session->AttachView(camera->GetUuid(), &panel, 0));
    Deliver({});
    ASSERT_FALSE(live->IsWaitingForKeyFrame());
    QByteArray payload(50, 'f');
    _PDIDATAVIDEO video;
    video.frameType = 2;
    _PDISTREAMDATA record;
    record.mediaType = 1;
    record.data = reinterpret_cast<unsigned char *>(payload.data());
    record.dataLength = payload.size();
    record.mediaHeader = &video;
    const long before = StreamPools::RecordsTaken();
    record.channel = 0;
    session->OnLiveStreamData(session->GetLiveAdapter().GetHandle() + 1000, &record);
    record.channel = 7;
    session->OnLiveStreamData(session->GetLiveAdapter().GetHandle(), &record);
    live->OnStream(session->GetLiveAdapter().GetHandle(), &record);
    record.channel = 0;
    record.size = 40;  // too short to be a stream record
    session->OnLiveStreamData(session->GetLiveAdapter().GetHandle(), &record);
    EXPECT_EQ(StreamPools::RecordsTaken(), before);
    EXPECT_FALSE(live->IsWaitingForKeyFrame());
}

// Flushing one stream drops its own queued packets only, and does not wait
// for the decode in progress on its worker.
TEST_F(LiveStreamTest, FlushDropsOnlyThisStreamsPacketsWithoutWaiting)
{
    TySpDeviceInfo second = AddCamera(kModelTest, 1);
    TySpLiveStream other;
    ASSERT_TRUE(session->OpenStream(second->GetUuid(), 1, 0, &other));
    auto *otherLive = dynamic_cast<CPDILiveStream *>(other.get());
    ASSERT_NE(otherLive, nullptr);
    otherLive->SetClock([] { return kNow; });

    // Both on one worker: a pool of one.
    SetLiveDecodePool(nullptr);
    pool.Stop();
    workers = 1;
    pool.Start(1, 0);
    SetLiveDecodePool(&pool);

    TestPanel &panel = Panel(QSize(640, 360), 16);
    ASSERT_TRUE(session->AttachView(camera->GetUuid(), &panel, 0));
    ASSERT_TRUE(session->AttachView(second->GetUuid(), &panel, 1));
    // The first decode is held until the flush has returned; a flush that
    // waits for it is let go by the watchdog after 20 s.
    setDelay("PDIDECODER_Decode", 120000);
    replay(session->GetLiveAdapter().GetHandle(),
           {Video(501, 1, kNow, 0), Video(601, 1, kNow, 1), Video(502, 2, kNow, 0), Video(602, 2, kNow, 1),
            Video(503, 2, kNow, 0)});
    ASSERT_TRUE(waitIdle(10000));
    ASSERT_TRUE(orvtest::waitUntil([&] { return !Calls("PDIDECODER_Decode").isEmpty(); }, 10000));
    std::mutex mutex;
    std::condition_variable changed;
    bool flushed = false, letGo = false;
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> lock(mutex);
        if (!changed.wait_for(lock, std::chrono::seconds(20), [&] { return flushed; })) {
            letGo = true;
            setDelay("PDIDECODER_Decode", 0);
        }
    });
    live->DetachAll();
    const int decodes = Calls("PDIDECODER_Decode").size();
    {
        std::lock_guard<std::mutex> lock(mutex);
        flushed = true;
    }
    changed.notify_all();
    watchdog.join();
    EXPECT_FALSE(letGo) << "the flush waited for the decode in progress";
    EXPECT_EQ(decodes, 1);
    setDelay("PDIDECODER_Decode", 0);
    Deliver({}, 1);
    EXPECT_EQ(Decoded(0), (QList<qint64>{501}));
    EXPECT_EQ(Decoded(1), (QList<qint64>{601, 602}));
    EXPECT_EQ(pool.QueueLength(0), 0);
}

// A stream that a panel still holds when its session goes no longer
// reaches the session, and goes without harm later.
TEST_F(LiveStreamTest, AStreamOutlivingItsSessionNoLongerReachesIt)
{
    TestPanel &panel = Panel(QSize(640, 360));
    ASSERT_TRUE(session->AttachView(camera->GetUuid(), &panel, 0));
    sessions.clear();
    session = nullptr;
    EXPECT_EQ(stream->GetOwner(), nullptr);
    EXPECT_FALSE(stream->IsStarted());
    EXPECT_TRUE(stream->AddView(&panel, 1));
    stream->CloseSelf();
    int type = 0, parameter = 0, rate = 0;
    stream->GetAudioFormat(&type, &parameter, &rate);
    live = nullptr;
    stream.reset();
}

// Views come and go while packets are drawn, and the session is torn down
// under load: no race (ThreadSanitizer), no use after free (AddressSanitizer),
// and every copy comes back.
TEST_F(LiveStreamTest, ViewsChangeAndTheSessionGoesWhilePacketsFlow)
{
    const long recordsBefore = StreamPools::RecordsInUse();
    std::vector<TySpDeviceInfo> cameras{camera};
    for (int channel = 1; channel < 4; ++channel) {
        cameras.push_back(AddCamera(kModelTest, channel));
        ASSERT_TRUE(session->OpenStream(cameras.back()->GetUuid(), 1, 0));
    }
    TestPanel &a = Panel(QSize(1280, 720), 16);
    TestPanel &b = Panel(QSize(640, 360), 16, 9);
    // Some 3 s of packets on four channels, a key frame in every ten of each.
    QList<PDITestEvent> load;
    for (int i = 0; i < 1200; ++i) {
        PDITestEvent e = Video(700 + i % 50, (i / 4) % 10 == 0 ? 1 : 2, 0, i % 4);
        e.delayMs = 2;
        load << e;
    }
    replay(session->GetLiveAdapter().GetHandle(), load);

    std::atomic<bool> stop{false};
    std::thread changer([&] {
        for (int round = 0; !stop; ++round) {
            const TySpDeviceInfo &c = cameras[round % 4];
            TestPanel &p = round % 2 ? a : b;
            session->AttachView(c->GetUuid(), &p, round % 16);
            if (round % 3 == 0)
                session->DetachView(c->GetUuid(), &p, (round + 5) % 16, round % 6 == 0, 0);
            p.visible = round % 7 != 0;
            std::this_thread::yield();
        }
    });
    const bool flowed = orvtest::waitUntil([&] { return Calls("PDIDECODER_Decode").size() > 50; }, 20000);
    stop = true;
    changer.join();
    ASSERT_TRUE(flowed);
    live = nullptr;
    stream.reset();
    sessions.clear();  // while the plug-in may still be delivering
    session = nullptr;
    EXPECT_TRUE(waitIdle(10000));
    EXPECT_EQ(StreamPools::RecordsInUse(), recordsBefore);
}

// The device and the attached views are resolved once per change of the
// stream (a view attached or detached, the device changed in the hub, the
// stream started again), not for every packet; what may change between two
// packets (an instant playback taking a view) is still asked every time.
TEST_F(LiveStreamTest, TheDeviceIsLookedUpOncePerStreamChangeNotPerPacket)
{
    std::atomic<int> lookups{0};
    QGlobalConfig *config = hub.get();
    live->SetDeviceLookup([&](const QString &key) {
        ++lookups;
        return config->getDeviceInfo(key);
    });
    TestPanel &livePanel = Panel(QSize(640, 360), 4, 0);
    ASSERT_TRUE(session->AttachView(camera->GetUuid(), &livePanel, 0));
    constexpr int kPackets = 20;
    const auto frames = [] {
        QList<PDITestEvent> events;
        for (int i = 0; i < kPackets; ++i)
            events << Video(10 + i, 1);
        return events;
    };
    const auto drawn = [&](int view) {
        return int(livePanel.Recorder()->Calls("MediaRender").count(QStringLiteral("MediaRender(%1)").arg(view)));
    };
    const struct {
        const char *change;
        std::function<void()> apply;
    } steps[] = {
        {"the first packets", [] {}},
        {"a view attached", [&] { ASSERT_TRUE(session->AttachView(camera->GetUuid(), &livePanel, 1)); }},
        {"the device changed in the hub", [&] { ASSERT_TRUE(config->modifyDevice(camera, false)); }},
        {"a view detached", [&] { session->DetachView(camera->GetUuid(), &livePanel, 1, true, 0); }},
    };
    int before = 0;
    for (const auto &step : steps) {
        step.apply();
        livePanel.Recorder()->Clear();
        Deliver(frames());
        EXPECT_EQ(lookups.load() - before, 1) << step.change;
        before = lookups.load();
        EXPECT_EQ(drawn(0), kPackets + 1) << step.change;
    }
    // An instant playback that takes the view between packets is still obeyed.
    livePanel.SetInstantPlayback(0, camera->GetUuid());
    livePanel.Recorder()->Clear();
    Deliver(frames());
    EXPECT_EQ(drawn(0), 0);
    EXPECT_EQ(lookups.load(), before);
}
