// The stand-in's decoder against FFmpeg: frames made by the ffmpeg program
// decode to pictures of the right size whose bytes match ffmpeg's own decode.

#include "dz_fixtures.h"

#include <dizezaruda/dizezaruda_codec.h>

#include <testsupport.h>

#include <QLibrary>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

using dztest::Ffmpeg;
using dztest::MaxDifference;
using dztest::ScratchFile;

namespace {

// Ties the handle to the scope, so it is released even when a failed ASSERT leaves the test early.
struct Decoder {
    int handle = DECODER_Create();
    ~Decoder() { DECODER_Release(&handle); }
};

// The frame only points at the bytes, so the array behind data must stay alive and unchanged until
// the decode call is done.
DZ_FRAME VideoFrame(int codec, const QByteArray &data)
{
    DZ_FRAME f;
    memset(&f, 0, sizeof f);
    f.media = DZ_MEDIA_VIDEO;
    f.codec = codec;
    f.frame = -1;
    f.data = reinterpret_cast<const uint8_t *>(data.constData());
    f.length = data.size();
    return f;
}

QByteArray PictureBytes(const DZ_PICTURE_DESC &d)
{
    // This constructor copies the bytes, so the result no longer depends on the memory that the
    // descriptor points to.
    return QByteArray(reinterpret_cast<const char *>(d.data), d.size.out.bufferSize);
}

const QStringList kSource{"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25", "-frames:v", "1"};

// One codec and output format to check. A wanted size of 0 keeps the source's 320 x 240. The
// tolerance is the largest difference allowed in a byte: 0 where the YUV 4:2:0 picture is taken as
// decoded, 1 where it is converted and rounding may differ.
struct VideoCase {
    const char *name;
    int codec;
    QStringList encode; // encoder and container options
    const char *ext;
    int output;         // DZ_OUT_ code
    const char *pixFmt; // ffmpeg's name of the same layout
    int wantW, wantH;
    int tolerance;
};

// GoogleTest finds this overload through the type's namespace and prints the case's name instead
// of a dump of its bytes.
void PrintTo(const VideoCase &c, std::ostream *os)
{
    *os << c.name;
}

class VideoDecode : public ::testing::TestWithParam<VideoCase> {};

} // namespace

// Has ffmpeg encode one frame, then decodes those same coded bytes twice, once with ffmpeg and
// once with the decoder under test. Both sides start from the coded frame, so what the encoder
// lost does not count as a difference.
TEST_P(VideoDecode, key_frame_matches_ffmpegs_own_decode)
{
    const VideoCase &c = GetParam();
    const QString src = QString("src_%1.%2").arg(c.name, c.ext);
    const QByteArray frame = Ffmpeg(kSource + c.encode, src);
    ASSERT_FALSE(frame.isEmpty()) << "ffmpeg could not make the " << c.name << " frame";
    // Turns a wanted size of 0 into the source's size for the reference and the checks; the
    // decoder itself is still given the 0.
    const int w = c.wantW ? c.wantW : 320, h = c.wantH ? c.wantH : 240;
    const QString scale = QString("scale=w=%1:h=%2:flags=bilinear,format=%3").arg(w).arg(h).arg(c.pixFmt);
    // The added ".in" keeps ffmpeg's input apart from the file of the encoding run, and ".raw"
    // does the same for the output.
    const QByteArray reference = Ffmpeg(
        {"-i", ScratchFile(src + ".in", frame), "-vf", scale, "-f", "rawvideo"}, src + ".raw");
    ASSERT_FALSE(reference.isEmpty());

    Decoder d;
    ASSERT_GT(d.handle, 0);
    ASSERT_EQ(DECODER_SetVideoOutput(d.handle, c.output), 1);
    DZ_FRAME f = VideoFrame(c.codec, frame);
    DZ_PICTURE_DESC desc;
    memset(&desc, 0, sizeof desc);
    desc.size.in.wantWidth = c.wantW;
    desc.size.in.wantHeight = c.wantH;
    DZ_DECODE_OPTIONS opt;
    memset(&opt, 0, sizeof opt);
    ASSERT_EQ(DECODER_Decode(d.handle, &f, &desc, &opt), 1);
    EXPECT_EQ(desc.width, w);
    EXPECT_EQ(desc.height, h);
    EXPECT_EQ(desc.format, c.output);
    // The decoder is new, so its first picture must carry the number 1.
    EXPECT_EQ(desc.serial, 1);
    EXPECT_EQ(DECODER_Width(d.handle), w);
    EXPECT_EQ(DECODER_Height(d.handle), h);
    const QByteArray got = PictureBytes(desc);
    // The sizes must agree first: MaxDifference returns -1 for unequal lengths, which would pass
    // the check against the tolerance.
    ASSERT_EQ(got.size(), reference.size());
    EXPECT_LE(MaxDifference(got, reference), c.tolerance);
}

// The output code and ffmpeg's format name must describe the same byte order. DZ_OUT_RGB32 pairs
// with bgra, for instance, because blue comes first in memory.
INSTANTIATE_TEST_SUITE_P(
    Codecs, VideoDecode,
    ::testing::Values(
        VideoCase{"h264", DZ_CODEC_H264, {"-c:v", "libx264", "-bf", "0", "-pix_fmt", "yuv420p", "-f", "h264"},
                  "h264", DZ_OUT_YUV420P, "yuv420p", 0, 0, 0},
        VideoCase{"h265", DZ_CODEC_H265,
                  {"-c:v", "libx265", "-x265-params", "log-level=error:bframes=0:pools=1:frame-threads=1", "-pix_fmt", "yuv420p", "-f", "hevc"},
                  "hevc", DZ_OUT_YUV420P, "yuv420p", 0, 0, 0},
        VideoCase{"mjpeg", DZ_CODEC_JPEG, {"-c:v", "mjpeg", "-pix_fmt", "yuvj420p", "-f", "mjpeg"},
                  "jpg", DZ_OUT_RGB32, "bgra", 0, 0, 1},
        VideoCase{"mpeg4", DZ_CODEC_MPEG4, {"-c:v", "mpeg4", "-f", "m4v"}, "m4v", DZ_OUT_YUV420P,
                  "yuv420p", 0, 0, 0},
        VideoCase{"h264_rgb24", DZ_CODEC_H264, {"-c:v", "libx264", "-bf", "0", "-pix_fmt", "yuv420p", "-f", "h264"},
                  "h264", DZ_OUT_RGB24, "rgb24", 0, 0, 1},
        VideoCase{"h264_rgba_scaled", DZ_CODEC_H264,
                  {"-c:v", "libx264", "-bf", "0", "-pix_fmt", "yuv420p", "-f", "h264"}, "h264", DZ_OUT_RGBA,
                  "rgba", 160, 120, 1},
        VideoCase{"h265_bgr24", DZ_CODEC_H265,
                  {"-c:v", "libx265", "-x265-params", "log-level=error:bframes=0:pools=1:frame-threads=1", "-pix_fmt", "yuv420p", "-f", "hevc"},
                  "hevc", DZ_OUT_BGR24, "bgr24", 0, 0, 1},
        VideoCase{"h264_yuyv", DZ_CODEC_H264, {"-c:v", "libx264", "-bf", "0", "-pix_fmt", "yuv420p", "-f", "h264"},
                  "h264", DZ_OUT_YUYV, "yuyv422", 0, 0, 1}),
    [](const ::testing::TestParamInfo<VideoCase> &i) { return std::string(i.param.name); });

namespace {

// The static makes ffmpeg run once per process and lets the tests share the bytes. A failed run is
// kept as an empty array too, so tests check for that before they rely on the frame.
QByteArray H264KeyFrame()
{
    static const QByteArray frame =
        Ffmpeg(kSource + QStringList{"-c:v", "libx264", "-bf", "0", "-pix_fmt", "yuv420p", "-f", "h264"},
               "key.h264");
    return frame;
}

} // namespace

TEST(DizezarUdaDecoder, stale_and_unknown_handles_are_refused)
{
    int h = DECODER_Create();
    ASSERT_GT(h, 0);
    // Release sets the variable to 0, so the old number is copied first to try it afterwards.
    const int stale = h;
    DECODER_Release(&h);
    EXPECT_EQ(h, 0);
    DECODER_Release(&h); // a second release of the cleared handle is harmless
    const QByteArray frame = H264KeyFrame();
    ASSERT_FALSE(frame.isEmpty());
    DZ_FRAME f = VideoFrame(DZ_CODEC_H264, frame);
    DZ_PICTURE_DESC desc{};
    // Covers a released handle, zero, a negative number and one that was not handed out here.
    // Decoding, setting the output and asking for the width must each return 0 for them.
    for (int bad : {stale, 0, -5, 999999}) {
        EXPECT_EQ(DECODER_Decode(bad, &f, &desc, nullptr), 0) << bad;
        EXPECT_EQ(DECODER_SetVideoOutput(bad, DZ_OUT_RGB32), 0);
        EXPECT_EQ(DECODER_Width(bad), 0);
    }
    // Created after the release, so a decoder that handed out freed numbers again could give the
    // stale one here.
    Decoder fresh;
    EXPECT_NE(fresh.handle, stale) << "handles are not reused";
}

TEST(DizezarUdaDecoder, bad_input_fails_without_a_picture)
{
    Decoder d;
    // The filler has no zero byte, so it cannot contain the 00 00 01 start code that H.264 units
    // begin with.
    const QByteArray junk(4096, '\x5a');
    DZ_FRAME f = VideoFrame(DZ_CODEC_H264, junk);
    DZ_PICTURE_DESC desc{};
    EXPECT_EQ(DECODER_Decode(d.handle, &f, &desc, nullptr), 0);
    // The pointer is still valid here; only the length makes this frame unusable.
    f.length = 0;
    EXPECT_EQ(DECODER_Decode(d.handle, &f, &desc, nullptr), 0);
    // The temporary array shares its data with the static one in H264KeyFrame, so the pointer in f
    // stays valid after this statement.
    f = VideoFrame(42, H264KeyFrame());
    EXPECT_EQ(DECODER_Decode(d.handle, &f, &desc, nullptr), 0) << "unknown codec";
    EXPECT_EQ(DECODER_SetVideoOutput(d.handle, 3), 0) << "unknown output code";
    EXPECT_EQ(DECODER_GetPicture(d.handle, nullptr, 0, 0), 0);
    DZ_PICTURE p;
    // None of the decodes above succeeded, so the decoder has no picture to give even for a valid
    // destination.
    EXPECT_EQ(DECODER_GetPicture(d.handle, &p, 0, 0), 0) << "no picture yet";
}

TEST(DizezarUdaDecoder, colour_space_and_image_copy)
{
    Decoder d;
    const QByteArray frame = H264KeyFrame();
    ASSERT_FALSE(frame.isEmpty());
    // Pairs each output code with the colour space value that the decode must report in its
    // options. DZ_OUT_RGB32 has to stay last, because the checks after the loop read the picture
    // that the final pass leaves behind.
    struct { int code; int csp; } table[] = {{DZ_OUT_YUV420P, 4}, {DZ_OUT_YUYV, 32},
                                             {DZ_OUT_RGB24, 64},  {DZ_OUT_RGBA, 256},
                                             {DZ_OUT_BGR24, 512}, {DZ_OUT_RGB32, 0}};
    for (const auto &row : table) {
        ASSERT_EQ(DECODER_SetVideoOutput(d.handle, row.code), 1);
        DZ_FRAME f = VideoFrame(DZ_CODEC_H264, frame);
        DZ_PICTURE_DESC desc{};
        DZ_DECODE_OPTIONS opt{};
        ASSERT_EQ(DECODER_Decode(d.handle, &f, &desc, &opt), 1);
        EXPECT_EQ(opt.colourSpace, row.csp) << row.code;
    }
    // RGB32 now: 320 x 240 x 4 bytes, alpha opaque.
    DZ_PICTURE p;
    ASSERT_EQ(DECODER_GetPicture(d.handle, &p, 0, 0), 1);
    EXPECT_EQ(p.width, 320);
    EXPECT_EQ(p.height, 240);
    EXPECT_EQ(p.format, DZ_OUT_RGB32);
    QByteArray image(320 * 240 * 4, 0);
    EXPECT_EQ(DECODER_GetImage(d.handle, nullptr, 0, 0, 0, 0), 0);
    // One byte less than the 307200 that the picture needs must be refused outright rather than
    // filled in part.
    EXPECT_EQ(DECODER_GetImage(d.handle, reinterpret_cast<uint8_t *>(image.data()), image.size() - 1,
                               0, 0, 0), 0) << "a short buffer gets nothing";
    ASSERT_EQ(DECODER_GetImage(d.handle, reinterpret_cast<uint8_t *>(image.data()), image.size(), 0,
                               0, 0), image.size());
    // Byte 3 is the alpha of the first pixel, as the order in memory is blue, green, red, alpha.
    EXPECT_EQ(uint8_t(image[3]), 0xff);
    // A line of exactly 1280 bytes means rows without padding, and only then can the plane be
    // compared with the packed image in one memcmp.
    EXPECT_EQ(p.lineSize[0], 320 * 4);
    EXPECT_EQ(memcmp(p.plane[0], image.constData(), image.size()), 0);
}

TEST(DizezarUdaDecoder, rotation_turns_the_picture_a_quarter)
{
    const QByteArray frame = H264KeyFrame();
    ASSERT_FALSE(frame.isEmpty());
    // In ffmpeg's transpose filter 1 turns clockwise and 2 counter-clockwise, which gives each
    // rotation flag its reference.
    struct { int filter; const char *transpose; } table[] = {
        {DZ_FILTER_ROTATE_CW90, "1"}, {DZ_FILTER_ROTATE_ACW90, "2"}};
    for (const auto &row : table) {
        // The reference is brought to full chroma resolution before the turn and to RGB after it.
        // These extra conversions round, so a difference of up to 2 is accepted below.
        const QByteArray reference = Ffmpeg(
            {"-i", ScratchFile("rot.h264", frame), "-vf",
             QString("scale=flags=bilinear,format=yuv444p,transpose=%1,scale=flags=bilinear,format=rgb24").arg(row.transpose),
             "-f", "rawvideo"}, QString("rot%1.raw").arg(row.filter));
        ASSERT_FALSE(reference.isEmpty());
        Decoder d;
        DECODER_SetVideoOutput(d.handle, DZ_OUT_RGB24);
        DZ_FRAME f = VideoFrame(DZ_CODEC_H264, frame);
        DZ_PICTURE_DESC desc{};
        DZ_DECODE_OPTIONS opt{};
        opt.filters = row.filter;
        ASSERT_EQ(DECODER_Decode(d.handle, &f, &desc, &opt), 1);
        // A quarter turn swaps the sides, so 320 x 240 becomes 240 x 320.
        EXPECT_EQ(desc.width, 240);
        EXPECT_EQ(desc.height, 320);
        EXPECT_LE(MaxDifference(PictureBytes(desc), reference), 2) << row.filter;
    }
}

// First checks registration and a single call on one thread, then has one thread decode while this
// one reads pictures and changes the callbacks, and last checks that a removed callback stays
// silent.
TEST(DizezarUdaDecoder, callbacks_get_each_picture_and_can_leave_while_decoding)
{
    const QByteArray frame = H264KeyFrame();
    ASSERT_FALSE(frame.isEmpty());
    Decoder d;
    // The callback has no captures, so that it can be passed as a plain function, and can
    // therefore reach only static counters. They are atomic because the decoding thread calls it
    // as well.
    static std::atomic<int> calls{0};
    static std::atomic<int> badSize{0};
    auto cb = [](void *, unsigned int, const DZ_PICTURE *p) {
        if (p->width != 320 || p->height != 240 || !p->plane[0])
            ++badSize;
        ++calls;
    };
    // Only the address is used: it is handed over with the callback and named again on removal.
    // The callback ignores it.
    int surface = 0;
    EXPECT_EQ(DECODER_AddCallbackFunction(d.handle, 1, cb, &surface), 1);
    EXPECT_EQ(DECODER_AddCallbackFunction(d.handle, 1, cb, &surface), 0) << "no duplicates";
    // Nothing is registered under 2, so there is nothing to update.
    EXPECT_EQ(DECODER_UpdateCallbackFunction(d.handle, 2, cb, &surface), 0);
    DZ_FRAME f = VideoFrame(DZ_CODEC_H264, frame);
    ASSERT_EQ(DECODER_Process(d.handle, &f, nullptr), 1);
    // The count is read straight after Process, so the callback must have run before that call
    // returned.
    EXPECT_EQ(calls.load(), 1);

    // One thread decodes, another locks and reads the picture and adds and
    // removes callbacks; a removal with wait leaves no call running after it.
    std::atomic<bool> stop{false};
    std::thread decoder([&] {
        // Decodes at most 30 frames and ends sooner once the other loop is done.
        for (int i = 0; i < 30 && !stop; ++i) {
            DZ_FRAME fr = VideoFrame(DZ_CODEC_H264, frame);
            DZ_PICTURE_DESC desc{};
            DECODER_Decode(d.handle, &fr, &desc, nullptr);
        }
    });
    for (int i = 0; i < 200; ++i) {
        // The plane pointer is read only between lock and unlock, because the other thread may be
        // decoding the next picture at the same time.
        DECODER_LockPicture(d.handle);
        DZ_PICTURE p;
        if (DECODER_GetPicture(d.handle, &p, 0, 0) == 1) {
            // The volatile makes the compiler keep the read, so the picture's memory is really
            // touched while decoding goes on.
            volatile uint8_t first = p.plane[0][0];
            (void)first;
        }
        DECODER_UnlockPicture(d.handle);
        // Adds and removes a second registration on each pass while callback 1 stays in place, so
        // the list of callbacks changes during decodes.
        DECODER_AddCallbackFunction(d.handle, 7, cb, &surface);
        DECODER_RemoveCallbackFunction(d.handle, 7, &surface, 0, 1);
    }
    stop = true;
    // After the join no other thread can raise the counters, so the count taken below stays
    // comparable.
    decoder.join();
    EXPECT_EQ(DECODER_RemoveCallbackFunction(d.handle, 1, &surface, 0, 1), 0u);
    const int before = calls.load();
    ASSERT_EQ(DECODER_Process(d.handle, &f, nullptr), 1);
    EXPECT_EQ(calls.load(), before) << "a removed callback is not called";
    EXPECT_EQ(badSize.load(), 0);
}

TEST(DizezarUdaDecoder, library_exports_every_name_the_plugins_resolve)
{
    // Loads the built library by its path and looks names up at run time, as a plugin would, so a
    // missing export shows here and not as a link error.
    QLibrary lib(orvtest::binDir() + "/libDizezarUda.so");
    ASSERT_TRUE(lib.load()) << qPrintable(lib.errorString());
    const char *names[] = {
        "DECODER_Create", "DECODER_Release", "DECODER_SetDecodeMode", "DECODER_SetDecodeAudio",
        "DECODER_SetVideoOutput", "DECODER_Decode", "DECODER_Process", "DECODER_LockPicture",
        "DECODER_UnlockPicture", "DECODER_GetPicture", "DECODER_Width", "DECODER_Height",
        "DECODER_EnableHW", "DECODER_IsEnabledHW", "DECODER_GetImage",
        "DECODER_AddCallbackFunction", "DECODER_UpdateCallbackFunction",
        "DECODER_RemoveCallbackFunction", "DECODER_RemoveCallbackFunctionAll",
        "DECODER_SetFisheyePosition", "DECODER_GetPosition",
        "DECODER_GetPositionFromInputVideoPoint", "DECODER_GetPositionFromOutputVideoPoint",
        "DECODER_GetInputVideoPointFromPosition", "DECODER_GetOutputVideoPointFromPosition",
        "ENCODER_Create", "ENCODER_Release", "ENCODER_OpenAudio", "ENCODER_GetAudioType",
        "ENCODER_EncodeAudio", "ENCODER_CloseAudio", "ENCODER_IsOpenedAudio",
        "ENCODER_GetAudioBitRate", "ENCODER_GetAudioSampleRate"};
    // EXPECT rather than ASSERT lets one run report every missing name.
    for (const char *n : names)
        EXPECT_NE(lib.resolve(n), nullptr) << n;
    // resolve() needs the symbol as the linker stores it, so a C++ method has to be given by its
    // mangled name.
    EXPECT_EQ(lib.resolve("_ZN10dizezaruda10CDzDecoder6DecodeERK8DZ_FRAMEP15DZ_PICTURE_DESCP17DZ_DECODE_OPTIONS"),
              nullptr) << "internal classes stay hidden";
}
