// Thumbnails: key frames made by FFmpeg's own encoders at test time,
// decoded by the thumbnail decoder and compared with FFmpeg's own scale of
// the same frame; through the real session to the manager's signal on the
// GUI thread; and the timeline's thumbnail item.
#include "managerfixture.h"

#include <playback/thumbnaildecoder.h>
#include <playback/thumbnailitem.h>

#include <QFile>
#include <QGraphicsScene>
#include <QSignalSpy>
#include <QThread>
#include <QTimeLine>
#include <QGraphicsSceneHoverEvent>

#include <cmath>

using recordedtest::Clock;

namespace {

// Ties together the two numbers one codec goes by: kind opens the decoder directly, while
// plugInKind travels in the plug-in's event. H.264, for instance, is 28 in one and 3 in the other.
struct Codec {
    const char *name;
    int kind;          // the search callback's thumbnail kind
    int plugInKind;    // the plug-in's video codec kind
    // Must contain "-pix_fmt" followed by its value, because KeyFrame finds the option by name and
    // replaces the entry after it.
    QStringList encode;  // ffmpeg output options
    // Used for writing the stream as well as reading it back, and as the start of the key frame's
    // file name.
    const char *format;  // the elementary stream's demuxer
};

// The order matters: tests take H.264 as the first entry, and the session test matches reports to
// entries by position.
const Codec kCodecs[] = {
    {"H.264", 28, 3, {"-c:v", "libx264", "-pix_fmt", "yuv420p"}, "h264"},
    {"HEVC", 174, 4, {"-c:v", "libx265", "-pix_fmt", "yuv420p", "-x265-params", "log-level=error"}, "hevc"},
    {"MJPEG", 8, 1, {"-c:v", "mjpeg", "-pix_fmt", "yuvj420p"}, "mjpeg"},
    {"MPEG-4", 13, 2, {"-c:v", "mpeg4", "-pix_fmt", "yuv420p", "-q:v", "2"}, "m4v"},
};

QByteArray Ffmpeg(const QStringList &args)
{
    // The -y option lets a run overwrite an earlier output, which Reference relies on since it
    // reuses its file names. A failed run is recorded by the EXPECT but does not stop the caller,
    // which may then get an empty file back.
    const orvtest::ProcessResult r =
        orvtest::runProcess(QStringLiteral("ffmpeg"), QStringList{"-hide_banner", "-loglevel", "error", "-y"} + args);
    EXPECT_TRUE(r.finished && r.exitCode == 0) << r.err.constData();
    return r.out;
}

// One key frame of a test picture, as the encoder wrote it.
QByteArray KeyFrame(const QString &dir, const Codec &codec, const QString &pixFmt = QString(), int width = 352,
                    int height = 288)
{
    // A copy, so that changing the pixel format leaves the shared table as it was. If the option
    // were absent, indexOf would give -1 and the first entry would be overwritten instead.
    QStringList encode = codec.encode;
    if (!pixFmt.isEmpty())
        encode[encode.indexOf("-pix_fmt") + 1] = pixFmt;
    const QString file = dir + "/" + QString::fromLatin1(codec.format) + pixFmt + QString::number(width);
    // Asking for a single frame ensures that the stream starts with, and holds only, a picture
    // that can be decoded alone.
    Ffmpeg(QStringList{"-f", "lavfi", "-i", QStringLiteral("testsrc2=size=%1x%2:rate=25").arg(width).arg(height),
                       "-frames:v", "1"}
           + encode + QStringList{"-f", codec.format, file});
    return orvtest::readFile(file);
}

// FFmpeg's own picture of the frame at the thumbnail size.
QByteArray Reference(const QString &dir, const Codec &codec, const QByteArray &frame)
{
    const QString in = dir + "/ref-in";
    EXPECT_TRUE(orvtest::writeFile(in, frame));
    const QString out = dir + "/ref.bgra";
    // Raw BGRA output has no header, so the file's bytes can be compared one for one with the
    // decoder's buffer.
    Ffmpeg({"-f", codec.format, "-i", in, "-vf",
            QStringLiteral("scale=%1:%2:flags=fast_bilinear").arg(ThumbnailDecoder::kWidth).arg(ThumbnailDecoder::kHeight),
            "-pix_fmt", "bgra", "-f", "rawvideo", out});
    return orvtest::readFile(out);
}

// Over the colour bytes of two BGRA pictures.
double Psnr(const QByteArray &a, const QByteArray &b)
{
    // Pictures of different sizes, or empty ones, score 0 and so fail any quality threshold. The
    // check also keeps the count below from staying zero before the division.
    if (a.size() != b.size() || a.isEmpty())
        return 0;
    double sum = 0;
    int n = 0;
    for (int i = 0; i < a.size(); ++i) {
        // Byte 3 of each pixel is alpha. Counting it would add matching bytes to the average and
        // make a poor picture score better.
        if (i % 4 == 3)
            continue;
        // Plain char may be signed, in which case a colour of 200 would read as -56 without the
        // cast.
        const double d = double(uchar(a[i])) - double(uchar(b[i]));
        sum += d * d;
        ++n;
    }
    const double mse = sum / n;
    // Equal pictures would divide by zero, so they get a fixed 99. The tests' limit of 30
    // corresponds to a mean squared error of about 65, since 65025 / 65 is about 1000 and ten
    // times its logarithm is 30.
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

// Wraps the decoder's buffer interface: size goes in as the capacity and comes back as the bytes
// written. A refused frame becomes an empty array, which is what the tests look for.
QByteArray Decode(ThumbnailDecoder &decoder, const QByteArray &frame, int width = ThumbnailDecoder::kWidth,
                  int height = ThumbnailDecoder::kHeight, int capacity = ThumbnailDecoder::kPictureBytes)
{
    QByteArray out(capacity, '\0');
    int size = capacity;
    if (!decoder.decode(reinterpret_cast<const std::uint8_t *>(frame.constData()), frame.size(), width, height,
                        reinterpret_cast<std::uint8_t *>(out.data()), &size))
        return QByteArray();
    out.resize(size);
    return out;
}

// Encoding starts a process for each codec, so the key frames are made once for the whole suite
// and kept by decoder kind. Tests share them and must not change them.
class Frames : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_dir = new QString(orvtest::makeTempDir(QStringLiteral("thumbs")));
        for (const Codec &c : kCodecs)
            s_frames[c.kind] = KeyFrame(*s_dir, c);
    }
    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }
    static inline QString *s_dir = nullptr;
    static inline QMap<int, QByteArray> s_frames;
};

} // namespace

// ---------------------------------------------------------------- the decoder

TEST_F(Frames, each_codecs_key_frame_gives_ffmpegs_picture)
{
    for (const Codec &c : kCodecs) {
        // Stops here if the encoder produced nothing, so that a failed encode is not mistaken for
        // a decoder error.
        ASSERT_FALSE(s_frames[c.kind].isEmpty()) << c.name;
        ThumbnailDecoder decoder;
        ASSERT_TRUE(decoder.open(c.kind)) << c.name;
        const QByteArray picture = Decode(decoder, s_frames[c.kind]);
        ASSERT_EQ(picture.size(), ThumbnailDecoder::kPictureBytes) << c.name;
        EXPECT_GE(Psnr(picture, Reference(*s_dir, c, s_frames[c.kind])), 30.0) << c.name;
        // The same decoder takes the next frame as well.
        EXPECT_EQ(Decode(decoder, s_frames[c.kind]), picture) << c.name;
    }
}

TEST_F(Frames, the_kinds_keep_their_numbers_and_others_are_refused)
{
    // The refused 7, 12, 27 and 173 are each one below an accepted kind, so a table shifted by one
    // would fail here.
    const struct {
        int kind;
        bool opens;
    } cases[] = {{8, true}, {13, true}, {28, true}, {174, true}, {7, false}, {12, false}, {27, false},
                 {173, false}, {0, false}, {-1, false}};
    for (const auto &c : cases) {
        ThumbnailDecoder decoder;
        EXPECT_EQ(decoder.open(c.kind), c.opens) << c.kind;
        EXPECT_EQ(decoder.isReady(), c.opens) << c.kind;
    }
}

TEST_F(Frames, a_damaged_or_empty_frame_gives_no_picture)
{
    for (const Codec &c : kCodecs) {
        // One decoder takes all three bad inputs in a row, so anything a failure left behind would
        // spoil the whole frame decoded last.
        ThumbnailDecoder decoder;
        ASSERT_TRUE(decoder.open(c.kind));
        const QByteArray frame = s_frames[c.kind];
        EXPECT_TRUE(Decode(decoder, frame.left(16)).isEmpty()) << c.name << " cut in its headers";
        EXPECT_TRUE(Decode(decoder, QByteArray(4096, '\0')).isEmpty()) << c.name << " zeros";
        EXPECT_TRUE(Decode(decoder, QByteArray()).isEmpty()) << c.name << " empty";
        // And the decoder is still good for a whole frame afterwards.
        EXPECT_EQ(Decode(decoder, frame).size(), ThumbnailDecoder::kPictureBytes) << c.name;
    }
}

TEST_F(Frames, the_output_size_and_capacity_are_kept_to)
{
    ThumbnailDecoder decoder;
    ASSERT_TRUE(decoder.open(28));
    const QByteArray frame = s_frames[28];
    // The capacity is exactly 352 * 288 * 4 = 405504 bytes, so this also shows that a picture
    // filling the buffer to its last byte is accepted.
    EXPECT_EQ(Decode(decoder, frame, 0, 0, 352 * 288 * 4).size(), 352 * 288 * 4) << "0: the decoded size";

    // The buffer is filled with a visible byte so that even a partial write would show. On refusal
    // the size must also keep the capacity it was given.
    QByteArray out(100, 'x');
    int size = out.size();
    EXPECT_FALSE(decoder.decode(reinterpret_cast<const std::uint8_t *>(frame.constData()), frame.size(),
                                ThumbnailDecoder::kWidth, ThumbnailDecoder::kHeight,
                                reinterpret_cast<std::uint8_t *>(out.data()), &size));
    EXPECT_EQ(out, QByteArray(100, 'x')) << "nothing written when it does not fit";
    EXPECT_EQ(size, 100);
}

TEST_F(Frames, a_frame_of_another_pixel_format_at_the_same_size_is_read_in_its_own_layout)
{
    const Codec &h264 = kCodecs[0];
    // The decoder is kept across the loop on purpose. All three frames are 352 by 288, but their
    // colour planes are 176 by 144, 352 by 288 and 176 by 288 in turn, so a conversion set up for
    // the first and kept because the size matches would misread the others.
    ThumbnailDecoder decoder;
    ASSERT_TRUE(decoder.open(h264.kind));
    for (const QString &format : {QStringLiteral("yuv420p"), QStringLiteral("yuv444p"), QStringLiteral("yuv422p")}) {
        const QByteArray frame = KeyFrame(*s_dir, h264, format);
        const QByteArray picture = Decode(decoder, frame);
        ASSERT_EQ(picture.size(), ThumbnailDecoder::kPictureBytes) << qPrintable(format);
        EXPECT_GE(Psnr(picture, Reference(*s_dir, h264, frame)), 30.0) << qPrintable(format);
    }
}

// ---------------------------------------------------------------- through the session

class ThumbnailReports : public ManagerTest
{
};

TEST_F(ThumbnailReports, each_codecs_frame_reaches_the_timeline_on_the_gui_thread)
{
    OpenWithRange(Clock(0, 0, 0), Clock(11, 0, 0));
    const QString dir = orvtest::makeTempDir(QStringLiteral("thumbs"));
    struct Got {
        qulonglong time;
        QByteArray picture;
        bool guiThread;
    };
    QList<Got> got;
    QObject::connect(manager.get(), &VKTPlayBackCtrlManager::receviceThumbnailData, manager.get(),
            [&](qulonglong time, uchar *data, int size) {
                // The signal hands over only a pointer and a length, so the bytes are copied at
                // once for the checks made after the replay.
                got.append({time, QByteArray(reinterpret_cast<const char *>(data), size),
                            QThread::currentThread() == qApp->thread()});
            });

    QList<PDITestEvent> events;
    QList<QByteArray> references;
    // Each event takes the next second from 10:00:00, so a reported time tells which event it came
    // from: the good frames have seconds 0 to 3 and the bad ones 4 to 6.
    int second = 0;
    auto thumbnail = [&](const QByteArray &data, int plugInKind) {
        PDITestEvent e = recordedtest::Frame(1, 0, Clock(10, 0, second++));
        e.streamId = 32;
        e.codec = plugInKind;
        e.data = data;
        return e;
    };
    for (const Codec &c : kCodecs) {
        // The reference is made from the very bytes that are sent, and in the same order, so index
        // i means the same codec in both lists and in the table.
        const QByteArray frame = KeyFrame(dir, c);
        references << Reference(dir, c, frame);
        events << thumbnail(frame, c.plugInKind);
    }
    // A good frame is sent under the unknown kind, so only the kind can be the reason it is
    // dropped.
    const QByteArray h264 = KeyFrame(dir, kCodecs[0]);
    events << thumbnail(h264, 9)            // a kind the session does not pass on
           << thumbnail(h264.left(16), 3)   // damaged
           << thumbnail(QByteArray(), 3);   // empty
    Replay(events);

    // Seven events go in and four reports come out. The assertion also guards the indexing in the
    // loop below.
    ASSERT_EQ(got.size(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(got[i].time, Secs(Clock(10, 0, i))) << kCodecs[i].name;
        EXPECT_EQ(got[i].picture.size(), ThumbnailDecoder::kPictureBytes) << kCodecs[i].name;
        EXPECT_TRUE(got[i].guiThread) << kCodecs[i].name;
        EXPECT_GE(Psnr(got[i].picture, references[i]), 30.0) << kCodecs[i].name;
    }
}

// ---------------------------------------------------------------- the item

TEST_F(ThumbnailReports, the_item_shows_a_whole_picture_grows_from_its_frame_and_seeks_only_with_one)
{
    OpenWithRange(Clock(0, 0, 0), Clock(11, 0, 0));
    QGraphicsScene scene;
    // The scene owns the item once it is added, so the test never deletes it.
    auto *item = new ThumbnailItem(manager.get());
    scene.addItem(item);
    EXPECT_EQ(item->boundingRect(), QRectF(0, 0, 125, 78));

    // In BGRA order byte 0 is blue and byte 3 alpha, so setting those two on each pixel gives an
    // opaque QColor(0, 0, 200).
    QByteArray blue(ThumbnailDecoder::kPictureBytes, '\0');
    for (int i = 0; i < blue.size(); i += 4) {
        blue[i] = char(200);
        blue[i + 3] = char(255);
    }
    // One byte short of a picture, the closest wrong size from below.
    item->setThumbnailData(reinterpret_cast<const uchar *>(blue.constData()), blue.size() - 1);
    const QImage before = item->pixmap().toImage();
    EXPECT_NE(before.pixelColor(10, 10), QColor(0, 0, 200)) << "a picture of the wrong size is ignored";
    item->setThumbnailData(reinterpret_cast<const uchar *>(blue.constData()), blue.size());
    ASSERT_EQ(item->pixmap().size(), QSize(125, 78));
    EXPECT_EQ(item->pixmap().toImage().pixelColor(10, 10), QColor(0, 0, 200));

    // The grow step is set from the frame, never built on the last one.
    for (int i = 0; i < 3; ++i) {
        // Frame 100 gives 100 / 330 + 1, about 1.303. Were each step multiplied onto the last, the
        // third pass would reach about 2.21. The centre must stay at 125 / 2 = 62.5, so the item
        // grows evenly to both sides.
        item->setFrame(100);
        EXPECT_NEAR(item->transform().m11(), 100 / 330.0 + 1, 1e-9);
        EXPECT_NEAR(item->mapToScene(item->boundingRect().center()).x(), 62.5, 1e-9) << "about its centre";
    }
    item->setFrame(0);
    EXPECT_TRUE(item->transform().isIdentity());

    // A click seeks to the picture's moment, not before it has one.
    QGraphicsSceneMouseEvent press(QEvent::GraphicsSceneMousePress);
    press.setButton(Qt::LeftButton);
    QGraphicsSceneMouseEvent release(QEvent::GraphicsSceneMouseRelease);
    release.setButton(Qt::LeftButton);
    const quint64 before_play = manager->playTime();
    // After clearing, the item has no moment to seek to, and a full click must leave play time
    // alone. Press and release are both sent, so the test does not depend on which of them seeks.
    item->clearItem();
    scene.sendEvent(item, &press);
    scene.sendEvent(item, &release);
    EXPECT_EQ(manager->playTime(), before_play);
    item->setDataTime(Secs(Clock(10, 15, 0)));
    scene.sendEvent(item, &press);
    scene.sendEvent(item, &release);
    EXPECT_EQ(manager->playTime(), Secs(Clock(10, 15, 0)));

    // Both ends belong to the range: 200 is still inside and 201 is not.
    item->setRange(100, 200);
    EXPECT_TRUE(item->containsTime(100) && item->containsTime(200) && !item->containsTime(201));
    item->resetItem();
    EXPECT_EQ(item->rangeEnd(), 0u);
    EXPECT_EQ(item->dataTime(), 0u);
}

TEST_F(ThumbnailReports, leaving_while_it_grows_turns_the_growth_back_and_lowers_it_at_the_end)
{
    QGraphicsScene scene;
    auto *item = new ThumbnailItem(manager.get());
    scene.addItem(item);
    QGraphicsSceneHoverEvent enter(QEvent::GraphicsSceneHoverEnter);
    QGraphicsSceneHoverEvent leave(QEvent::GraphicsSceneHoverLeave);
    QTimeLine *growth = item->hoverTimeLine();
    // The spy is set up before any hover event, so it sees the end of both the shrinking and the
    // later full growth.
    QSignalSpy finished(growth, &QTimeLine::finished);

    scene.sendEvent(item, &enter);
    EXPECT_TRUE(item->isHovered());
    EXPECT_EQ(item->zValue(), 1.0) << "raised at once";
    EXPECT_EQ(growth->state(), QTimeLine::Running);
    // Sent while the growth is still running, so the same time line must turn round from the frame
    // it is at instead of starting a second run.
    scene.sendEvent(item, &leave);
    EXPECT_FALSE(item->isHovered());
    EXPECT_EQ(growth->direction(), QTimeLine::Backward);
    EXPECT_EQ(item->zValue(), 1.0) << "still raised while it shrinks";
    // Waiting runs the event loop, which the time line needs in order to advance. Only when it
    // finishes backward may the item drop to its normal level.
    ASSERT_TRUE(finished.wait(5000));
    EXPECT_EQ(item->zValue(), 0.0);
    EXPECT_TRUE(item->transform().isIdentity()) << "back from the frame it had reached";

    // Entering again after a backward run shows that the direction is turned forward once more.
    // This time the growth runs to its last frame, 100, and the item stays raised because the
    // pointer has not left.
    scene.sendEvent(item, &enter);
    ASSERT_TRUE(finished.wait(5000));
    EXPECT_EQ(item->zValue(), 1.0);
    EXPECT_NEAR(item->transform().m11(), 100 / 330.0 + 1, 1e-9);
}
