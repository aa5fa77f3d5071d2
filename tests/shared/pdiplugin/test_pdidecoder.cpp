// The decoder and encoder objects over the DizezarUda stand-in: the stream
// record becomes the library's frame description, the picture comes back in
// the decode record, and a missing library fails every operation cleanly.

#include <pdiplugin/pdidecoder.h>

#include <common/serialization.h>
#include <dz_fixtures.h>
#include <pdi/pdiparams.h>
#include <testsupport.h>

#include <gtest/gtest.h>

#include <cstring>

using dztest::Ffmpeg;
using dztest::MaxDifference;
using dztest::ScratchFile;

namespace {

// One generated 320x240 test picture, so the decoder tests depend on no media file. The codec and
// container options are appended to it.
const QStringList kSource{"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25", "-frames:v", "1"};

QByteArray H264KeyFrame()
{
    // The static runs ffmpeg on the first call only and later tests share the bytes. An empty
    // result would be kept as well, which is why callers that need a picture assert on it first.
    static const QByteArray f = Ffmpeg(
        kSource + QStringList{"-c:v", "libx264", "-bf", "0", "-pix_fmt", "yuv420p", "-f", "h264"},
        "core_key.h264");
    return f;
}

// A valid stream record by default, which tests then spoil one field at a time. It owns no frame
// bytes: data.data points into the caller's array, which has to outlive it, and mediaHeader points
// at its own video member, so a copy would still refer to the original's descriptor.
struct VideoPacket {
    _PDISTREAMDATA data;
    _PDIDATAVIDEO video;
    explicit VideoPacket(const QByteArray &frame, int codec = 3, int kind = 1)
    {
        video.codec = codec;
        video.width = 320;
        video.height = 240;
        video.frameType = kind;
        data.streamId = 1;
        data.mediaType = 1;
        data.channel = 0;
        data.data = reinterpret_cast<unsigned char *>(const_cast<char *>(frame.constData()));
        data.dataLength = frame.size();
        data.mediaHeader = &video;
    }
};

// Reads the library's picture description out of the decode record, where it starts 8 bytes in.
// The copy is shallow: its data member is still the pointer that the decode left there.
DZ_PICTURE_DESC Desc(const _PDIDECODEDATA &out)
{
    DZ_PICTURE_DESC d;
    memcpy(&d, reinterpret_cast<const char *>(&out) + 8, sizeof d);
    return d;
}

// Ties Initialize and Uninitialize to the scope, so a test that leaves early through an ASSERT
// still uninitializes its decoder.
struct Decoder : CPDIDecoder {
    Decoder() { Initialize(); }
    ~Decoder() override { Uninitialize(); }
};

} // namespace

TEST(CPDIDecoder, h264_key_frame_comes_back_as_ffmpeg_decodes_it)
{
    const QByteArray frame = H264KeyFrame();
    ASSERT_FALSE(frame.isEmpty());
    // The same bytes decoded by ffmpeg to planar 4:2:0, which for 320x240 is 320 * 240 * 3 / 2 =
    // 115200 bytes.
    const QByteArray reference = Ffmpeg({"-i", ScratchFile("core_key.in", frame), "-f", "rawvideo",
                                         "-pix_fmt", "yuv420p"},
                                        "core_key.yuv");
    Decoder d;
    d.SetCSPType(4);
    VideoPacket p(frame);
    _PDIDECODEDATA out;
    ASSERT_TRUE(d.Decode(&p.data, &out));
    const DZ_PICTURE_DESC desc = Desc(out);
    EXPECT_EQ(desc.width, 320);
    EXPECT_EQ(desc.height, 240);
    EXPECT_EQ(desc.format, DZ_OUT_YUV420P);
    EXPECT_EQ(out.cspType, 4);
    // H.264 decoding is defined to the bit, so the allowed difference is 0 and not a tolerance.
    EXPECT_EQ(MaxDifference(QByteArray(reinterpret_cast<const char *>(desc.data),
                                       desc.size.out.bufferSize),
                            reference),
              0);
    // The rendering interface sees the same picture.
    CDecoderInterface *ui = &d;
    EXPECT_EQ(ui->Width(), 320);
    EXPECT_EQ(ui->Height(), 240);
    DZ_PICTURE pic;
    // The checks up to UnlockPicture are EXPECTs, so a failure there cannot leave the test with
    // the picture still locked.
    ASSERT_EQ(ui->LockPicture(), 1);
    EXPECT_TRUE(ui->GetPicture(&pic, 0, 0));
    EXPECT_EQ(pic.plane[0], desc.data);
    ui->UnlockPicture();
}

TEST(CPDIDecoder, wanted_size_and_colour_space_reach_the_library)
{
    const QByteArray frame = H264KeyFrame();
    ASSERT_FALSE(frame.isEmpty());
    // Each row holds the requested type, the library format it must select and the type reported
    // back. Type 7 has no format of its own and falls to DZ_OUT_RGB32.
    struct { int csp; int code; int reported; } table[] = {
        {4, DZ_OUT_YUV420P, 4}, {32, DZ_OUT_YUYV, 32}, {64, DZ_OUT_RGB24, 64},
        {256, DZ_OUT_RGBA, 256}, {512, DZ_OUT_BGR24, 512}, {7, DZ_OUT_RGB32, 4}};
    Decoder d;
    for (const auto &row : table) {
        d.SetCSPType(row.csp);
        EXPECT_EQ(d.GetCSPType(), row.csp);
        VideoPacket p(frame);
        // The record has to be new for each row. With a shared one, the row for type 7 would still
        // hold the 512 of the row before instead of the initial 4.
        _PDIDECODEDATA out;
        out.outWidth = 160;
        out.outHeight = 120;
        ASSERT_TRUE(d.Decode(&p.data, &out)) << row.csp;
        const DZ_PICTURE_DESC desc = Desc(out);
        EXPECT_EQ(desc.format, row.code) << row.csp;
        EXPECT_EQ(desc.width, 160);
        EXPECT_EQ(desc.height, 120);
        // The default output reports no colour space: the record keeps its 4.
        EXPECT_EQ(out.cspType, row.reported) << row.csp;
    }
    VideoPacket p(frame);
    _PDIDECODEDATA out;
    out.outWidth = 160; // one of the two alone is not a size request
    ASSERT_TRUE(d.Decode(&p.data, &out));
    EXPECT_EQ(Desc(out).width, 320);
}

TEST(CPDIDecoder, codec_and_frame_codes_for_the_library)
{
    // Input codec and frame kind, then the expected library codec and frame code. The same kind
    // maps differently per codec: kind 4 is -1 for MPEG-4, 3 for H.264 and 54 for H.265. A kind
    // without a mapping keeps its codec and gives -1, while the unknown codec 9 gives 0 for both.
    struct { int codec, kind, code, frame; } table[] = {
        {1, 7, DZ_CODEC_JPEG, 0},   {2, 1, DZ_CODEC_MPEG4, 0}, {2, 2, DZ_CODEC_MPEG4, 1},
        {2, 3, DZ_CODEC_MPEG4, 2},  {2, 4, DZ_CODEC_MPEG4, -1}, {3, 1, DZ_CODEC_H264, 12},
        {3, 2, DZ_CODEC_H264, 10},  {3, 3, DZ_CODEC_H264, 11}, {3, 4, DZ_CODEC_H264, 3},
        {3, 5, DZ_CODEC_H264, 4},   {3, 7, DZ_CODEC_H264, 5},  {3, 6, DZ_CODEC_H264, -1},
        {4, 1, DZ_CODEC_H265, 52},  {4, 2, DZ_CODEC_H265, 51}, {4, 3, DZ_CODEC_H265, 50},
        {4, 4, DZ_CODEC_H265, 54},  {4, 5, DZ_CODEC_H265, 55}, {4, 7, DZ_CODEC_H265, 56},
        {4, 0, DZ_CODEC_H265, -1},  {9, 1, 0, 0}};
    for (const auto &row : table) {
        // No row expects -9, so the checks also prove that VideoCodes writes both results for
        // unknown input.
        int code = -9, frame = -9;
        CPDIDecoderBase::VideoCodes(row.codec, row.kind, &code, &frame);
        EXPECT_EQ(code, row.code) << row.codec << "/" << row.kind;
        EXPECT_EQ(frame, row.frame) << row.codec << "/" << row.kind;
    }
    // Code 0 is a real format, the one for type 4. Types without an entry, here 7 and 0, give 1.
    struct { int csp, code; } outputs[] = {{4, 0}, {32, 4}, {64, 2}, {256, 5}, {512, 6}, {7, 1}, {0, 1}};
    for (const auto &row : outputs)
        EXPECT_EQ(CPDIDecoderBase::OutputCode(row.csp), row.code) << row.csp;
}

TEST(CPDIDecoder, filter_table)
{
    Decoder d;
    // Filter types are single bits of one mask: 0x100000 and 4 together read as 0x100004, and
    // switching 4 off has to leave the other bit alone.
    d.SetFilter(true, 0x100000, 0);
    d.SetFilter(true, 4, 7);
    EXPECT_EQ(d.GetFilterFlags(), 0x100004);
    EXPECT_TRUE(d.IsFilterEnabled(4));
    d.SetFilter(false, 4, 0);
    EXPECT_EQ(d.GetFilterFlags(), 0x100000);
    EXPECT_FALSE(d.IsFilterEnabled(4));
    d.SetVideoFilterOption("dewarp=1");
    EXPECT_EQ(d.GetVideoFilterOption(), QByteArray("dewarp=1"));
}

TEST(CPDIDecoder, filter_documents_switch_only_the_known_types_they_name)
{
    Decoder d;
    d.SetFilter(true, 0x100000, 0);
    CPDIDecoderFilterParam doc;
    doc.SetFilter(2, true);
    doc.SetFilter(4, true);
    QString xml = CXmlSerializer::ToText(doc);
    // Without this check a change in the XML layout would turn the replace below into a no-op.
    // Filter 4 would then be switched on and the flags would read 0x100006.
    ASSERT_TRUE(xml.contains("<Type>4</Type>")) << qPrintable(xml);
    xml.replace("<Type>4</Type>", "<Type>8</Type>"); // a type no filter has
    d.EnableFilter(xml);
    EXPECT_EQ(d.GetFilterFlags(), 0x100002) << "the unnamed quad filter keeps its state";
    // A document can also switch off: removing 0x100000 from 0x100002 leaves 2, the filter it does
    // not name.
    CPDIDecoderFilterParam off;
    off.SetFilter(0x100000, false);
    d.EnableFilter(CXmlSerializer::ToText(off));
    EXPECT_EQ(d.GetFilterFlags(), 2);
    d.EnableFilter("<FilterItems><FilterItem>"); // not well-formed: nothing changes
    EXPECT_EQ(d.GetFilterFlags(), 2);
}

TEST(CPDIDecoder, rotation_filter_turns_the_picture)
{
    const QByteArray frame = H264KeyFrame();
    ASSERT_FALSE(frame.isEmpty());
    Decoder d;
    // Filter type 2 turns the picture by a quarter, so 320x240 has to come back as 240x320.
    d.SetFilter(true, 2, 0);
    VideoPacket p(frame);
    _PDIDECODEDATA out;
    ASSERT_TRUE(d.Decode(&p.data, &out));
    EXPECT_EQ(Desc(out).width, 240);
    EXPECT_EQ(Desc(out).height, 320);
}

TEST(CPDIDecoder, without_the_library_every_operation_fails_and_out_stays_untouched)
{
    // The empty folder is in force only while both objects initialize. The setting is put back
    // before any operation runs, so the failures below show that an object keeps what it found at
    // Initialize, and later tests find the library again.
    SetDizezarUdaFolder(orvtest::makeTempDir("nolib"));
    Decoder d;
    CPDIEncoder e;
    e.Initialize();
    SetDizezarUdaFolder(QString());
    const QByteArray frame = H264KeyFrame();
    VideoPacket p(frame);
    _PDIDECODEDATA out;
    // A pattern other than zero makes any write to the picture area visible, including one that
    // merely clears it.
    memset(out.picture, 0xab, sizeof out.picture);
    _PDIDECODEDATA before = out;
    EXPECT_FALSE(d.Decode(&p.data, &out));
    EXPECT_EQ(memcmp(&before, &out, sizeof out), 0);
    EXPECT_FALSE(d.Process(&p.data));
    EXPECT_EQ(d.LockPicture(), 0);
    EXPECT_EQ(d.Width(), 0);
    EXPECT_EQ(d.AddCallbackFunction(1, nullptr, nullptr), 0);
    EXPECT_FALSE(d.GetPosition(nullptr, nullptr, nullptr, nullptr, nullptr));
    d.SetCSPType(32); // nothing to tell; the type is still kept
    EXPECT_EQ(d.GetCSPType(), 32);
    // The same arguments succeed in the G.711 test below, so this refusal comes from the absent
    // library and not from the format.
    EXPECT_FALSE(e.OpenAudio(5, 8000, 16));
    EXPECT_EQ(e.GetAudioType(), -1);
    EXPECT_FALSE(e.IsOpenedAudio());
    e.Uninitialize();
}

// Each case breaks one thing in an otherwise good call, with the library present, so the refusal
// can only come from that one thing.
TEST(CPDIDecoder, bad_records_are_refused)
{
    Decoder d;
    const QByteArray frame = H264KeyFrame();
    _PDIDECODEDATA out;
    EXPECT_FALSE(d.Decode(nullptr, &out));
    VideoPacket p(frame);
    EXPECT_FALSE(d.Decode(&p.data, nullptr));
    p.data.mediaHeader = nullptr;
    EXPECT_FALSE(d.Decode(&p.data, &out)) << "video without its descriptor";
    VideoPacket q(frame);
    q.data.mediaType = 3;
    EXPECT_FALSE(d.Decode(&q.data, &out)) << "neither video nor audio";
    VideoPacket r(frame);
    r.data.size = 40; // an older, shorter record than the one we know
    EXPECT_FALSE(d.Decode(&r.data, &out));
}

TEST(CPDIDecoder, an_aac_configuration_longer_than_its_block_is_bounded)
{
    const QByteArray adts = Ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=8000:duration=0.3",
                                    "-ac", "1", "-c:a", "aac", "-b:a", "32k", "-f", "adts"},
                                   "core.aac");
    ASSERT_GT(adts.size(), 7);
    const auto *b = reinterpret_cast<const uint8_t *>(adts.constData());
    // The 13-bit ADTS frame length is spread over three bytes and counts the header too, hence len
    // - 7 for the raw AAC data. Seven bytes is the header without a CRC.
    const int len = ((b[3] & 3) << 11) | (b[4] << 3) | (b[5] >> 5);
    const QByteArray raw = adts.mid(7, len - 7);
    // ADTS stores the object type minus one. The rate index and channel count are cut out here to
    // build the configuration below.
    const int objectType = (b[2] >> 6) + 1, freq = (b[2] >> 2) & 0xf, ch = ((b[2] & 1) << 2) | (b[3] >> 6);

    // 2 is the true length of the configuration, 255 claims far more than the block holds. For 255
    // the result of Decode is left open; only the bounded read matters.
    for (int lengthByte : {2, 255}) {
        Decoder d;
        _PDIDATAAUDIO audio;
        audio.codec = 5;
        audio.clockRate = 8000;
        audio.rate = 32000;
        audio.config[0] = uint8_t(lengthByte);
        // Byte 0 is the length; the configuration follows as 5 bits of object type, 4 of rate
        // index and 4 of channels. AAC-LC (2) at 8 kHz (index 11) in mono gives 0x15 0x88.
        audio.config[1] = uint8_t((objectType << 3) | (freq >> 1));
        audio.config[2] = uint8_t(((freq & 1) << 7) | (ch << 3));
        _PDISTREAMDATA data;
        data.mediaType = 2;
        data.data = reinterpret_cast<unsigned char *>(const_cast<char *>(raw.constData()));
        data.dataLength = raw.size();
        data.mediaHeader = &audio;
        _PDIDECODEDATA out;
        // Under AddressSanitizer a read past the 64-byte block fails here.
        const bool ok = d.Decode(&data, &out);
        if (lengthByte == 2) {
            ASSERT_TRUE(ok);
            EXPECT_EQ(audio.channels, 1) << "the library's channel count comes back";
            EXPECT_EQ(audio.clockRate, 8000);
            EXPECT_GT(Desc(out).size.out.bufferSize, 0);
        }
    }
}

TEST(CPDIEncoder, g711_talk_audio_through_the_object)
{
    CPDIEncoder e;
    e.Initialize();
    ASSERT_TRUE(e.OpenAudio(5, 8000, 16));
    EXPECT_TRUE(e.IsOpenedAudio());
    EXPECT_EQ(e.GetAudioType(), 5);
    EXPECT_EQ(e.GetAudioSampleRate(), 8000);
    // 320 bytes are 160 samples of 16 bits. G.711 makes one byte of each, hence the 160 expected
    // below.
    QByteArray pcm(320, '\0');
    unsigned char *out = nullptr;
    int outLen = 0;
    ASSERT_TRUE(e.EncodeAudio(reinterpret_cast<const unsigned char *>(pcm.constData()), pcm.size(),
                              &out, &outLen));
    EXPECT_EQ(outLen, 160);
    EXPECT_EQ(out[0], 0xff) << "silence in mu-law";
    e.CloseAudio();
    EXPECT_FALSE(e.IsOpenedAudio());
    e.Uninitialize();
}
