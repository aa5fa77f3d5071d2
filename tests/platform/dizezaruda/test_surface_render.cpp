// Pictures and sound through the surface: an H.264 picture lands in its view
// at the view's size as FFmpeg would scale it, a picture of the view's size
// is kept as it is and scaled once for a view of another size, views not
// shown cost nothing and are not drawn, the video state follows pictures and
// ClearVideo, two pictures before a paint are both shown and a third drops
// the oldest, the shape and turn of a view apply, malformed records are
// refused, and sound is mixed at the volume.

#include "dz_fixtures.h"
#include "surface_fixtures.h"

#include "testsupport.h"

#include <dizezaruda/dizezaruda_codec.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>

using dztest::Ffmpeg;
using dztest::ScratchFile;
using dztest::ShownSurface;
using dztest::SolidPicture;
using dztest::SteadySound;

namespace {

QByteArray H264KeyFrame(const QString &name)
{
    return Ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=704x480:rate=25", "-frames:v", "1", "-c:v",
                   "libx264", "-bf", "0", "-pix_fmt", "yuv420p", "-f", "h264"},
                  name);
}

// FFmpeg's own decode of the frame scaled the way the picture travels:
// straight to the view's size as BGRA.
QImage FfmpegScaled(const QByteArray &frame, const QSize &size, const QString &name)
{
    const QString scale =
        QString("scale=w=%1:h=%2:flags=bilinear,format=bgra").arg(size.width()).arg(size.height());
    const QByteArray raw = Ffmpeg({"-i", ScratchFile(name + ".in", frame), "-vf", scale, "-f", "rawvideo"}, name + ".raw");
    if (raw.size() != size.width() * size.height() * 4)
        return {};
    return QImage(reinterpret_cast<const uchar *>(raw.constData()), size.width(), size.height(),
                  size.width() * 4, QImage::Format_RGB32)
        .copy();
}

DZ_FRAME H264Frame(const QByteArray &frame)
{
    DZ_FRAME f;
    std::memset(&f, 0, sizeof f);
    f.media = DZ_MEDIA_VIDEO;
    f.codec = DZ_CODEC_H264;
    f.frame = -1;
    f.data = reinterpret_cast<const uint8_t *>(frame.constData());
    f.length = frame.size();
    return f;
}

// The stand-in's decoder, as a stream drives it: the picture in the
// surface's format at the size the view draws it at.
struct Decoder {
    int handle = DECODER_Create();
    DZ_PICTURE_DESC desc{};
    ~Decoder() { DECODER_Release(&handle); }

    bool Decode(const QByteArray &frame, const QSize &want)
    {
        DECODER_SetVideoOutput(handle, DZ_OUT_RGB32);
        const DZ_FRAME f = H264Frame(frame);
        std::memset(&desc, 0, sizeof desc);
        desc.size.in.wantWidth = want.width();
        desc.size.in.wantHeight = want.height();
        DZ_DECODE_OPTIONS options;
        std::memset(&options, 0, sizeof options);
        return DECODER_Decode(handle, &f, &desc, &options) == 1;
    }

    _MEDIA_INFO_T Info(int view) const
    {
        _MEDIA_INFO_T m;
        m.view = view;
        m.format = DZ_CODEC_H264;
        m.mediaType = 1;
        m.picture = desc;
        m.width = 704;
        m.height = 480;
        return m;
    }
};

QRgb Probe(const QImage &grab, const QPoint &p)
{
    return grab.pixel(p) & 0xffffff;
}

// A picture whose left half is one colour and right half another.
struct HalvesPicture : SolidPicture {
    HalvesPicture(int w, int h, QRgb left, QRgb right) : SolidPicture(w, h, left)
    {
        const uint32_t px = 0xff000000u | right;
        for (int y = 0; y < h; ++y)
            for (int x = w / 2; x < w; ++x)
                std::memcpy(&bytes[size_t(y * w + x) * 4], &px, 4);
    }
};

} // namespace

class SurfaceH264 : public ::testing::TestWithParam<std::pair<int, int>> {};

TEST_P(SurfaceH264, picture_appears_in_its_view_at_the_views_size_like_ffmpegs_scaled_decode)
{
    const int layout = GetParam().first;
    const int view = GetParam().second;
    const QByteArray frame = H264KeyFrame("key.h264");
    ASSERT_FALSE(frame.isEmpty()) << "ffmpeg could not make the frame";

    ShownSurface s(64, QSize(640, 480));
    ASSERT_TRUE(s->SetViewLayout(layout));
    s->SetSelect(63); // no selection frame over the view
    QRect device;
    ASSERT_TRUE(s->GetRect(view, device));
    const QRect rect = s.viewRect(view);
    ASSERT_EQ(device.size(), rect.size()) << "the test runs at one device pixel per pixel";

    Decoder d;
    ASSERT_EQ(s->GetPictureSize(view, QSize(704, 480)), rect.size());
    ASSERT_TRUE(d.Decode(frame, rect.size()));
    const _MEDIA_INFO_T info = d.Info(view);
    ASSERT_TRUE(s->MediaRender(&info, false));
    ASSERT_TRUE(s.waitPainted());

    QImage shown;
    QString caption;
    ASSERT_TRUE(s->GetImage(view, shown, caption));
    EXPECT_EQ(shown.size(), rect.size());
    // Of the view's size and format, the decoder's picture is the view's as it is.
    const QImage decoded(d.desc.data, d.desc.width, d.desc.height, d.desc.size.out.lineSize, QImage::Format_RGB32);
    EXPECT_EQ(shown, decoded);
    const QImage drawn = s.grab().copy(rect);
    const QImage reference = FfmpegScaled(frame, rect.size(), QString("ref_%1_%2").arg(layout).arg(view));
    ASSERT_FALSE(reference.isNull());
    EXPECT_GE(dztest::Psnr(drawn, reference), 35.0);
    EXPECT_GE(dztest::Psnr(shown, reference), 35.0);
}

// A large view, a small one of a 4 x 4 grid, and the big cell of a custom
// layout whose size is not a multiple of 4.
INSTANTIATE_TEST_SUITE_P(Views, SurfaceH264,
                         ::testing::Values(std::make_pair(10001, 1), std::make_pair(10003, 5),
                                           std::make_pair(10008, 0)));

TEST(SurfaceRender, a_view_not_shown_costs_nothing_and_is_not_drawn)
{
    ShownSurface s(64, QSize(400, 300));
    ASSERT_TRUE(s->SetViewLayout(10001));
    ASSERT_TRUE(s.waitRepaint());
    const QRect place = s.viewRect(2); // view 6 takes this place on page 2
    const QRgb ground = Probe(s.grab(), place.center());

    SolidPicture red(64, 48, 0xff0000);
    const _MEDIA_INFO_T hidden = red.info(6);
    EXPECT_FALSE(s->MediaRender(&hidden, false));
    EXPECT_EQ(s->GetFrameStats().rendered, 0u);
    EXPECT_FALSE(s->IsVideoOn(6));

    ASSERT_TRUE(s->SetCurPage(2));
    ASSERT_TRUE(s.waitRepaint());
    EXPECT_EQ(Probe(s.grab(), place.center()), ground);
    EXPECT_TRUE(s->MediaRender(&hidden, false));
    ASSERT_TRUE(s.waitPainted());
    EXPECT_EQ(Probe(s.grab(), place.center()), 0xff0000u);
}

TEST(SurfaceRender, video_state_follows_pictures_and_clear_video)
{
    ShownSurface s(16, QSize(320, 240));
    ASSERT_TRUE(s->SetViewLayout(10000));
    const QPoint centre = s.viewRect(0).center();
    ASSERT_TRUE(s.waitRepaint());
    const QRgb ground = Probe(s.grab(), centre);
    EXPECT_FALSE(s->IsVideoOn(0));

    SolidPicture green(32, 24, 0x00ff00);
    const _MEDIA_INFO_T info = green.info(0);
    ASSERT_TRUE(s->MediaRender(&info, false));
    EXPECT_TRUE(s->IsVideoOn(0));
    ASSERT_TRUE(s.waitPainted());
    EXPECT_EQ(Probe(s.grab(), centre), 0x00ff00u);

    s->SetCaption(0, "Gate 3");
    QImage image;
    QString caption;
    ASSERT_TRUE(s->GetImage(0, image, caption));
    EXPECT_EQ(caption, "Gate 3");
    EXPECT_EQ(image.pixel(image.rect().center()) & 0xffffff, 0x00ff00u);

    s->ClearVideo(0);
    EXPECT_FALSE(s->IsVideoOn(0));
    EXPECT_FALSE(s->GetImage(0, image, caption));
    ASSERT_TRUE(orvtest::waitUntil([&] { return Probe(s.grab(), centre) == ground; }));
}

// Two pictures that come before a paint are both shown, one pass after the
// other, in order; only a third one before the first is shown lets the
// oldest go, counted as dropped.
TEST(SurfaceRender, a_picture_is_dropped_only_when_two_newer_ones_come_before_its_paint)
{
    ShownSurface s(4, QSize(320, 240));
    ASSERT_TRUE(s->SetViewLayout(10000));
    ASSERT_TRUE(s.waitRepaint());
    const QPoint centre = s.viewRect(0).center();
    const CDizezarUda::FrameStats before = s->GetFrameStats();
    const SolidPicture a(32, 24, 0x102030), b(32, 24, 0x405060), c(32, 24, 0x708090);
    // No event loop between them.
    for (const SolidPicture *p : {&a, &b}) {
        const _MEDIA_INFO_T info = p->info(0);
        ASSERT_TRUE(s->MediaRender(&info, false));
    }
    EXPECT_EQ(s->GetFrameStats().dropped - before.dropped, 0u);
    ASSERT_TRUE(s.waitPainted());
    EXPECT_EQ(Probe(s.grab(), centre), 0x102030u) << "the older one first";
    ASSERT_TRUE(s.waitPainted());
    EXPECT_EQ(Probe(s.grab(), centre), 0x405060u);
    EXPECT_EQ(s->GetFrameStats().shown - before.shown, 2u);

    for (const SolidPicture *p : {&a, &b, &c}) {
        const _MEDIA_INFO_T info = p->info(0);
        ASSERT_TRUE(s->MediaRender(&info, false));
    }
    const CDizezarUda::FrameStats after = s->GetFrameStats();
    EXPECT_EQ(after.rendered - before.rendered, 5u);
    EXPECT_EQ(after.dropped - before.dropped, 1u);
    ASSERT_TRUE(s.waitPainted());
    EXPECT_EQ(Probe(s.grab(), centre), 0x405060u) << "the oldest went";
    ASSERT_TRUE(s.waitPainted());
    EXPECT_EQ(Probe(s.grab(), centre), 0x708090u);
    EXPECT_EQ(s->GetFrameStats().shown - before.shown, 4u);
}

// A picture of the view's size in the surface's format goes in as it is; a
// view of another size converts the same picture once, as FFmpeg scales it;
// a view that keeps the picture's shape wants the part it fills.
TEST(SurfaceRender, a_picture_of_the_views_size_is_kept_as_it_is_and_scaled_once_for_another)
{
    ShownSurface s(16, QSize(640, 480));
    ASSERT_TRUE(s->SetViewLayout(10008)); // view 0 large, the others small
    QRect large, small;
    ASSERT_TRUE(s->GetRect(0, large));
    ASSERT_TRUE(s->GetRect(1, small));
    ASSERT_NE(large.size(), small.size());
    EXPECT_EQ(s->GetPictureSize(0, QSize(1920, 1080)), large.size());
    EXPECT_EQ(s->GetPictureSize(9, QSize(1920, 1080)), QSize()) << "not on the page shown";
    const quint64 epoch = CDizezarUda::GetPictureSizeEpoch();
    s->SetEnableAspectRatio(0, true, 0);
    EXPECT_NE(CDizezarUda::GetPictureSizeEpoch(), epoch);
    EXPECT_EQ(s->GetPictureSize(0, QSize(1600, 900)), QSize(large.width(), large.width() * 9 / 16));
    s->SetEnableAspectRatio(0, false, 0);

    // A picture with detail in every row and column.
    SolidPicture picture(large.width(), large.height(), 0);
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            const uint32_t px = 0xff000000u | uint32_t((x * 7) & 0xff) << 16 | uint32_t((y * 5) & 0xff) << 8
                                | uint32_t((x ^ y) & 0xff);
            std::memcpy(&picture.bytes[size_t(y * picture.width + x) * 4], &px, 4);
        }
    }
    for (int v : {0, 1}) {
        const _MEDIA_INFO_T info = picture.info(v);
        ASSERT_TRUE(s->MediaRender(&info, false));
    }
    ASSERT_TRUE(s.waitPainted(2));
    const QImage source(picture.bytes.data(), picture.width, picture.height, picture.width * 4,
                        QImage::Format_RGB32);
    QImage kept, scaled;
    QString caption;
    ASSERT_TRUE(s->GetImage(0, kept, caption));
    EXPECT_EQ(kept, source);
    ASSERT_TRUE(s->GetImage(1, scaled, caption));
    ASSERT_EQ(scaled.size(), small.size());
    const QByteArray raw = Ffmpeg({"-f", "rawvideo", "-pixel_format", "bgra", "-video_size",
                                   QString("%1x%2").arg(picture.width).arg(picture.height), "-i",
                                   ScratchFile("detail.bgra", QByteArray(reinterpret_cast<const char *>(picture.bytes.data()),
                                                                         int(picture.bytes.size()))),
                                   "-vf", QString("scale=w=%1:h=%2:flags=bilinear").arg(small.width()).arg(small.height()),
                                   "-f", "rawvideo", "-pix_fmt", "bgra"},
                                  "detail.raw");
    ASSERT_EQ(raw.size(), small.width() * small.height() * 4);
    const QImage reference(reinterpret_cast<const uchar *>(raw.constData()), small.width(), small.height(),
                           small.width() * 4, QImage::Format_RGB32);
    EXPECT_GE(dztest::Psnr(scaled, reference), 40.0);

    // Cells of one grid differ by a pixel or two: a picture made for one
    // fills another edge to edge with its own pixels, the nearest ones.
    QRect other;
    ASSERT_TRUE(s->GetRect(3, other));
    ASSERT_NE(other.size(), small.size());
    ASSERT_LE(std::abs(other.width() - small.width()), 2);
    ASSERT_LE(std::abs(other.height() - small.height()), 2);
    const QImage made = reference.copy();
    SolidPicture near(made.width(), made.height(), 0);
    for (int y = 0; y < made.height(); ++y)
        std::memcpy(&near.bytes[size_t(y * made.width()) * 4], made.constScanLine(y), size_t(made.width()) * 4);
    const _MEDIA_INFO_T info = near.info(3);
    ASSERT_TRUE(s->MediaRender(&info, false));
    ASSERT_TRUE(s.waitPainted());
    QImage filled;
    ASSERT_TRUE(s->GetImage(3, filled, caption));
    ASSERT_EQ(filled.size(), other.size());
    const int w = filled.width() - 1, h = filled.height() - 1, mw = made.width() - 1, mh = made.height() - 1;
    EXPECT_EQ(filled.pixel(0, 0), made.pixel(0, 0));
    EXPECT_EQ(filled.pixel(w, 0), made.pixel(mw, 0));
    EXPECT_EQ(filled.pixel(0, h), made.pixel(0, mh));
    EXPECT_EQ(filled.pixel(w, h), made.pixel(mw, mh));
}

TEST(SurfaceRender, only_the_views_that_changed_are_drawn_again)
{
    ShownSurface s(16, QSize(320, 240));
    ASSERT_TRUE(s->SetViewLayout(10003));
    ASSERT_TRUE(s.waitRepaint());
    const SolidPicture a(16, 12, 0x112233), b(16, 12, 0x445566);
    for (int v : {0, 9}) {
        const _MEDIA_INFO_T info = (v ? b : a).info(v);
        ASSERT_TRUE(s->MediaRender(&info, false));
    }
    ASSERT_TRUE(s.waitPainted(2));
    const quint64 before = s->GetFrameStats().painted;
    const _MEDIA_INFO_T again = a.info(0);
    ASSERT_TRUE(s->MediaRender(&again, false));
    ASSERT_TRUE(s.waitRepaint());
    EXPECT_EQ(s->GetFrameStats().painted - before, 1u) << "view 9 kept what it showed";
    const QImage g = s.grab();
    EXPECT_EQ(g.pixel(s.viewRect(9).center()) & 0xffffff, 0x445566u);
    EXPECT_EQ(g.pixel(s.viewRect(0).center()) & 0xffffff, 0x112233u);
}

TEST(SurfaceRender, aspect_ratio_keeps_the_shape_and_a_quarter_turn_turns_the_picture)
{
    ShownSurface s(4, QSize(400, 300));
    ASSERT_TRUE(s->SetViewLayout(10000));
    const QRect r = s.viewRect(0);

    // A 16:9 picture in a 4:3 view: bars above and below with aspect on.
    SolidPicture wide(64, 36, 0x0000ff);
    _MEDIA_INFO_T info = wide.info(0);
    info.width = 1600;
    info.height = 900;
    s->SetEnableAspectRatio(0, true, 0);
    EXPECT_TRUE(s->IsEnableAspectRatio(0));
    ASSERT_TRUE(s->MediaRender(&info, false));
    ASSERT_TRUE(s.waitPainted());
    QImage g = s.grab();
    EXPECT_EQ(Probe(g, QPoint(r.center().x(), r.top() + 10)), 0x000000u);
    EXPECT_EQ(Probe(g, r.center()), 0x0000ffu);
    s->SetEnableAspectRatio(0, false, 0);
    ASSERT_TRUE(s->MediaRender(&info, false));
    ASSERT_TRUE(s.waitPainted());
    EXPECT_EQ(Probe(s.grab(), QPoint(r.center().x(), r.top() + 10)), 0x0000ffu);

    // Left red, right blue; turned clockwise the red half is on top.
    HalvesPicture halves(64, 48, 0xff0000, 0x0000ff);
    const _MEDIA_INFO_T turned = halves.info(0);
    s->SetEnableRotation(0, false, 90);
    EXPECT_EQ(s->GetRotationAngle(0), 90.0f);
    ASSERT_TRUE(s->MediaRender(&turned, false) || s->MediaRender(&turned, false));
    ASSERT_TRUE(orvtest::waitUntil([&] { return Probe(s.grab(), QPoint(r.center().x(), r.top() + 20)) == 0xff0000u; }));
    g = s.grab();
    EXPECT_EQ(Probe(g, QPoint(r.center().x(), r.bottom() - 20)), 0x0000ffu);
    // A snapshot is turned as the view shows it.
    QImage image;
    QString caption;
    ASSERT_TRUE(s->GetImage(0, image, caption));
    EXPECT_EQ(image.size(), r.size());
    EXPECT_EQ(image.pixel(image.width() / 2, 10) & 0xffffff, 0xff0000u);
}

TEST(SurfaceRender, malformed_records_are_refused)
{
    ShownSurface s(4, QSize(320, 240));
    SolidPicture pic(32, 24, 0xffffff);
    const _MEDIA_INFO_T good = pic.info(0);
    const struct { const char *name; std::function<void(_MEDIA_INFO_T &)> spoil; } cases[] = {
        {"buffer shorter than the planes", [](_MEDIA_INFO_T &m) { m.picture.size.out.bufferSize -= 1; }},
        {"no data", [](_MEDIA_INFO_T &m) { m.picture.data = nullptr; }},
        {"unknown output format", [](_MEDIA_INFO_T &m) { m.picture.format = 3; }},
        {"view out of range", [](_MEDIA_INFO_T &m) { m.view = 4; }},
        {"negative view", [](_MEDIA_INFO_T &m) { m.view = -1; }},
        {"record too short", [](_MEDIA_INFO_T &m) { m.size = 12; }},
        {"absurd width", [](_MEDIA_INFO_T &m) { m.picture.width = 1 << 20; }},
        {"sound that is not 16-bit", [](_MEDIA_INFO_T &m) { m.mediaType = 2; m.picture.format = 8; }},
    };
    s->SetEnableAudio(0, true);
    for (const auto &c : cases) {
        _MEDIA_INFO_T bad = good;
        c.spoil(bad);
        EXPECT_FALSE(s->MediaRender(&bad, false)) << c.name;
    }
    EXPECT_EQ(s->GetFrameStats().rendered, 0u);
    EXPECT_TRUE(s->MediaRender(&good, false));
}

TEST(SurfaceRender, a_decoders_picture_callback_draws_into_the_view)
{
    const QByteArray frame = H264KeyFrame("cb.h264");
    ASSERT_FALSE(frame.isEmpty());
    ShownSurface s(16, QSize(320, 240));
    ASSERT_TRUE(s->SetViewLayout(10001));
    Decoder d;
    ASSERT_EQ(DECODER_AddCallbackFunction(d.handle, 3, &CDizezarUda::RenderPicture, s.get()), 1);
    const DZ_FRAME f = H264Frame(frame);
    DZ_DECODE_OPTIONS options;
    std::memset(&options, 0, sizeof options);
    ASSERT_EQ(DECODER_Process(d.handle, &f, &options), 1);
    EXPECT_TRUE(s->IsVideoOn(3));
    QImage image;
    QString caption;
    ASSERT_TRUE(s->GetImage(3, image, caption));
    EXPECT_EQ(image.size(), s.viewRect(3).size());
    DECODER_RemoveCallbackFunctionAll(d.handle, 1);
}

TEST(SurfaceSound, sound_plays_while_a_views_audio_is_on_at_the_volume_and_not_while_muted)
{
    ShownSurface s(4, QSize(320, 240));
    std::vector<qint16> out(480 * 2);
    auto level = [&] {
        std::fill(out.begin(), out.end(), qint16(-1));
        EXPECT_EQ(s->PullAudio(out.data(), 480), 480);
        return out[100];
    };
    const SteadySound sound(4800, 2, 48000, 1000);
    const _MEDIA_INFO_T info = sound.info(1);

    EXPECT_FALSE(s->MediaRender(&info, false)) << "audio is off";
    EXPECT_EQ(level(), 0);

    s->SetEnableAudio(1, true);
    s->SetAudioVolume(50);
    ASSERT_TRUE(s->MediaRender(&info, false));
    EXPECT_EQ(level(), 500);
    s->SetAudioVolume(100);
    EXPECT_EQ(level(), 1000);

    // Muted: silent, and the sound is taken so that it does not pile up.
    s->SetAudioMute(true);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(level(), 0);
    s->SetAudioMute(false);
    EXPECT_EQ(level(), 0) << "the muted sound was dropped, not kept";

    // Two views add up; clearing one drops its queued sound.
    s->SetEnableAudio(2, true);
    ASSERT_TRUE(s->MediaRender(&info, false));
    const _MEDIA_INFO_T other = sound.info(2);
    ASSERT_TRUE(s->MediaRender(&other, false));
    EXPECT_EQ(level(), 2000);
    s->SetAudioClear(2);
    EXPECT_EQ(level(), 1000);
    s->SetEnableAudio(1, false);
    EXPECT_EQ(level(), 0);
    EXPECT_FALSE(s->IsEnableAudio(1));
    EXPECT_TRUE(s->IsEnableAudio(2));
}

TEST(SurfaceSound, narrowband_mono_sound_is_resampled_to_the_output)
{
    ShownSurface s(1, QSize(160, 120));
    s->SetEnableAudio(0, true);
    s->SetAudioVolume(100);
    const SteadySound g711(800, 1, 8000, 2000); // 100 ms
    const _MEDIA_INFO_T info = g711.info(0);
    ASSERT_TRUE(s->MediaRender(&info, false));
    std::vector<qint16> out(4800 * 2);
    ASSERT_EQ(s->PullAudio(out.data(), 4800), 4800);
    // Past the filter's start, both channels carry the steady level.
    int steady = 0;
    for (size_t i = 1000; i < 8000; ++i)
        steady += std::abs(out[i] - 2000) <= 40;
    EXPECT_GT(steady, 6500);
    std::vector<qint16> after(480 * 2);
    ASSERT_EQ(s->PullAudio(after.data(), 480), 480);
    EXPECT_LE(std::abs(after[900]), 40) << "100 ms of sound gave about 100 ms of output";
}
