// Audio through the stand-in: decoding of G.711, G.726, AAC and linear PCM
// against ffmpeg's own decode, and the talk-audio encoder against ffmpeg's
// encoders.

#include "dz_fixtures.h"

#include <dizezaruda/dizezaruda_codec.h>

#include <gtest/gtest.h>

#include <cstring>

using dztest::Ffmpeg;
using dztest::MaxDifference;
using dztest::ScratchFile;

namespace {

// Half a second at 8000 Hz in mono is 4000 samples, or 8000 bytes as 16-bit PCM.
const QStringList kTone{"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=8000:duration=0.5",
                        "-ac", "1"};

// Switches audio on at construction, because a decoder refuses audio frames until then, and
// releases the handle at the end of the scope.
struct AudioDecoder {
    int handle = DECODER_Create();
    AudioDecoder() { DECODER_SetDecodeAudio(handle, 1); }
    ~AudioDecoder() { DECODER_Release(&handle); }

    // Decodes one block; appends the PCM to out. Returns the call's result.
    int Decode(int codec, int clock, int rate, const QByteArray &data, QByteArray *out,
               const QByteArray &config = {}, DZ_DECODE_OPTIONS *opt = nullptr)
    {
        DZ_FRAME f;
        memset(&f, 0, sizeof f);
        f.media = DZ_MEDIA_AUDIO;
        f.codec = codec;
        // For audio the size fields carry other values: width the clock, and height a rate whose
        // meaning depends on the codec, such as 32000 bits per second for G.726 or 16 bits per
        // sample for PCM.
        f.width = clock;
        f.height = rate;
        f.data = reinterpret_cast<const uint8_t *>(data.constData());
        f.length = data.size();
        // Without a configuration the length below is 0, which marks that there is none.
        f.config = reinterpret_cast<const uint8_t *>(config.constData());
        f.configLength = config.size();
        DZ_PICTURE_DESC desc{};
        DZ_DECODE_OPTIONS local{};
        // A caller that passes no options still gets a zeroed set, so the decoder is given a valid
        // pointer either way.
        const int r = DECODER_Decode(handle, &f, &desc, opt ? opt : &local);
        // On failure out stays as it was, so PCM gathered from earlier blocks is kept.
        if (r == 1)
            out->append(reinterpret_cast<const char *>(desc.data), desc.size.out.bufferSize);
        return r;
    }
};

// One audio codec to check. The raw streams have no header, so demux must tell ffmpeg the format,
// and where needed the rate and channels, to read them back.
struct AudioCase {
    const char *name;
    int codec;
    int rate;
    QStringList encode; // ffmpeg encoder and container
    QStringList demux;  // ffmpeg input options to read the raw stream back
};

void PrintTo(const AudioCase &c, std::ostream *os)
{
    *os << c.name;
}

class AudioDecode : public ::testing::TestWithParam<AudioCase> {};

} // namespace

TEST_P(AudioDecode, blocks_match_ffmpegs_own_decode)
{
    const AudioCase &c = GetParam();
    const QByteArray coded = Ffmpeg(kTone + c.encode, QString("tone.%1").arg(c.name));
    ASSERT_FALSE(coded.isEmpty());
    const QByteArray reference =
        Ffmpeg(c.demux + QStringList{"-i", ScratchFile(QString("in.%1").arg(c.name), coded), "-f", "s16le"},
               QString("ref.%1.pcm").arg(c.name));
    ASSERT_FALSE(reference.isEmpty());

    // One decoder takes all the blocks in order. G.726 adapts its state from sample to sample, so
    // a new decoder for each block would drift from the reference.
    AudioDecoder d;
    QByteArray pcm;
    DZ_DECODE_OPTIONS opt{};
    // 320 bytes of 16-bit PCM and 160 bytes of G.711 both hold 160 samples, or 20 ms. G.726 at 4
    // bits packs 320 samples into its 160 bytes.
    const int block = c.codec == DZ_CODEC_PCM ? 320 : 160;
    for (int at = 0; at < coded.size(); at += block)
        ASSERT_EQ(d.Decode(c.codec, 8000, c.rate, coded.mid(at, block), &pcm, {}, &opt), 1) << at;
    EXPECT_EQ(opt.channels, 1);
    EXPECT_EQ(opt.sampleRate, 8000);
    ASSERT_EQ(pcm.size(), reference.size());
    // These decodes have one exact result, so no byte may differ.
    EXPECT_EQ(MaxDifference(pcm, reference), 0);
}

// For G.726 the code size given to ffmpeg follows from the rate: 32000 bits over 8000 samples are
// 4 bits each.
INSTANTIATE_TEST_SUITE_P(
    Codecs, AudioDecode,
    ::testing::Values(
        AudioCase{"mulaw", DZ_CODEC_G711U, 8000, {"-c:a", "pcm_mulaw", "-f", "mulaw"},
                  {"-f", "mulaw", "-ar", "8000", "-ac", "1"}},
        AudioCase{"alaw", DZ_CODEC_G711A, 8000, {"-c:a", "pcm_alaw", "-f", "alaw"},
                  {"-f", "alaw", "-ar", "8000", "-ac", "1"}},
        AudioCase{"g726", DZ_CODEC_G726, 32000, {"-c:a", "g726", "-b:a", "32k", "-f", "g726"},
                  {"-f", "g726", "-code_size", "4", "-sample_rate", "8000"}},
        AudioCase{"pcm", DZ_CODEC_PCM, 16, {"-c:a", "pcm_s16le", "-f", "s16le"},
                  {"-f", "s16le", "-ar", "8000", "-ac", "1"}}),
    [](const ::testing::TestParamInfo<AudioCase> &i) { return std::string(i.param.name); });

TEST(DizezarUdaAudio, aac_frames_with_their_configuration_decode)
{
    const QByteArray adts =
        Ffmpeg(kTone + QStringList{"-c:a", "aac", "-b:a", "32k", "-f", "adts"}, "tone.aac");
    // An ADTS header takes at least 7 bytes, and the fields below are read from it without further
    // checks.
    ASSERT_GT(adts.size(), 7);
    const QByteArray reference =
        Ffmpeg({"-i", ScratchFile("in.aac", adts), "-f", "s16le"}, "ref.aac.pcm");
    ASSERT_FALSE(reference.isEmpty());

    // Split the ADTS stream into raw frames and build the AudioSpecificConfig
    // a device would send in its SDP.
    const auto *b = reinterpret_cast<const uint8_t *>(adts.constData());
    // The header stores the object type less one in two bits, the frequency index in four, and the
    // channels split over two bytes. Bytes 2 and 3 of 0x6c and 0x40 give object type 2, index 11
    // and one channel.
    const int objectType = (b[2] >> 6) + 1, freqIndex = (b[2] >> 2) & 0xf,
              channels = ((b[2] & 1) << 2) | (b[3] >> 6);
    QByteArray config;
    // Packs five bits of object type, four of frequency index and four of channels into two bytes.
    // Type 2, index 11 and one channel give 0x15 and 0x88.
    config.append(char((objectType << 3) | (freqIndex >> 1)));
    config.append(char(((freqIndex & 1) << 7) | (channels << 3)));

    AudioDecoder d;
    QByteArray pcm;
    int frames = 0, produced = 0;
    // Goes on only while a whole 7-byte header is left, so the reads of bytes at + 1 to at + 5
    // stay inside the stream.
    for (int at = 0; at + 7 <= adts.size();) {
        // The frame length is 13 bits spread over three bytes and includes the header, so adding
        // it to at leads to the next frame.
        const int len = ((b[at + 3] & 3) << 11) | (b[at + 4] << 3) | (b[at + 5] >> 5);
        // The lowest bit of byte 1 is set when there is no checksum; otherwise two more bytes
        // follow the 7-byte header.
        const int header = (b[at + 1] & 1) ? 7 : 9;
        // Besides ensuring a payload, this keeps the loop moving, as a length of 0 would leave at
        // where it is.
        ASSERT_GT(len, header);
        ASSERT_LE(at + len, adts.size());
        ++frames;
        // The header is cut off, so the decoder learns the format from config alone. Each success
        // returns 1, which makes the sum a count of frames that gave sound.
        produced += d.Decode(DZ_CODEC_AAC, 8000, 32000, adts.mid(at + header, len - header), &pcm,
                             config);
        at += len;
    }
    ASSERT_GT(frames, 3);
    // One frame may go without output, because an AAC decoder can need a further frame before it
    // delivers sound.
    EXPECT_GE(produced, frames - 1);
    // The command line may trim the decoder's priming samples; compare the
    // common tail.
    ASSERT_GT(pcm.size(), 0);
    const int common = std::min(pcm.size(), reference.size());
    // At most 4096 bytes may be missing, which is 2048 mono samples or two AAC frames of 1024.
    EXPECT_GE(common, reference.size() - 2048 * 2);
    // right() lines both streams up at their ends, so extra samples at the start of either one do
    // not shift the comparison.
    EXPECT_LE(MaxDifference(pcm.right(common), reference.right(common)), 1);
}

TEST(DizezarUdaAudio, audio_is_left_alone_until_switched_on)
{
    int h = DECODER_Create();
    QByteArray block(160, '\x7f');
    DZ_FRAME f{};
    f.media = DZ_MEDIA_AUDIO;
    f.codec = DZ_CODEC_G711U;
    f.width = f.height = 8000;
    f.data = reinterpret_cast<const uint8_t *>(block.constData());
    f.length = block.size();
    DZ_PICTURE_DESC desc{};
    // The same frame is refused before the switch and accepted after it, so the setting alone
    // makes the difference.
    EXPECT_EQ(DECODER_Decode(h, &f, &desc, nullptr), 0);
    DECODER_SetDecodeAudio(h, 1);
    EXPECT_EQ(DECODER_Decode(h, &f, &desc, nullptr), 1);
    // Each of the 160 one-byte codes becomes a 16-bit sample.
    EXPECT_EQ(desc.size.out.bufferSize, 320);
    DECODER_Release(&h);
}

namespace {

struct Encoder {
    int handle = ENCODER_Create();
    ~Encoder() { ENCODER_Release(&handle); }
};

} // namespace

TEST(DizezarUdaEncoder, talk_audio_matches_ffmpegs_encoders)
{
    const QByteArray pcm = Ffmpeg(kTone + QStringList{"-f", "s16le"}, "talk.pcm");
    ASSERT_FALSE(pcm.isEmpty());
    const QString in = ScratchFile("talk.in.pcm", pcm);
    // Raw PCM has no header, so format, rate and channels must stand before the input they
    // describe.
    const QStringList raw{"-f", "s16le", "-ar", "8000", "-ac", "1", "-i", in};
    // bitRate is what the encoder is opened with, bits what it must report afterwards. The second
    // is the sample rate times the bits per coded sample: 8000 x 8 = 64000 for G.711, x 4 = 32000
    // for G.726, x 16 = 128000 for PCM.
    struct { int type; int bitRate; QStringList encode; int bits; } table[] = {
        {DZ_CODEC_G711U, 16, {"-c:a", "pcm_mulaw", "-f", "mulaw"}, 64000},
        {DZ_CODEC_G711A, 16, {"-c:a", "pcm_alaw", "-f", "alaw"}, 64000},
        {DZ_CODEC_G726, 32, {"-c:a", "g726", "-b:a", "32k", "-f", "g726"}, 32000},
        {DZ_CODEC_PCM, 0, {"-f", "s16le"}, 128000}};
    for (const auto &row : table) {
        const QByteArray reference = Ffmpeg(raw + row.encode, QString("talk.%1").arg(row.type));
        ASSERT_FALSE(reference.isEmpty());
        Encoder e;
        ASSERT_EQ(ENCODER_OpenAudio(e.handle, row.type, 8000, row.bitRate), 1) << row.type;
        EXPECT_EQ(ENCODER_IsOpenedAudio(e.handle), 1);
        EXPECT_EQ(ENCODER_GetAudioType(e.handle), row.type);
        EXPECT_EQ(ENCODER_GetAudioSampleRate(e.handle), 8000);
        EXPECT_EQ(ENCODER_GetAudioBitRate(e.handle), row.bits);
        QByteArray coded;
        // 320 bytes are 160 samples, or 20 ms of talk. The encoder stays open over all blocks, so
        // the joined output can be compared with one continuous ffmpeg run.
        for (int at = 0; at < pcm.size(); at += 320) {
            uint8_t *out = nullptr;
            int outLen = 0;
            const QByteArray block = pcm.mid(at, 320);
            // A block that returns no data is passed over and not counted as a failure. What does
            // come out is copied before the next call, and the test does not free it.
            if (ENCODER_EncodeAudio(e.handle, reinterpret_cast<const uint8_t *>(block.constData()),
                                    block.size(), &out, &outLen) == 1)
                coded.append(reinterpret_cast<const char *>(out), outLen);
        }
        ASSERT_GT(coded.size(), 0);
        ASSERT_LE(coded.size(), reference.size());
        // Compares only as much as was produced, while the next check limits what may be missing
        // at the end to 1024 bytes.
        EXPECT_EQ(coded, reference.left(coded.size())) << row.type;
        EXPECT_GE(coded.size(), reference.size() - 1024) << row.type;
        ENCODER_CloseAudio(e.handle);
        EXPECT_EQ(ENCODER_IsOpenedAudio(e.handle), 0);
    }
}

TEST(DizezarUdaEncoder, refuses_unknown_types_and_handles)
{
    Encoder e;
    // AAC has a code and can be decoded, yet the encoder must refuse to open it.
    EXPECT_EQ(ENCODER_OpenAudio(e.handle, DZ_CODEC_AAC, 8000, 16), 0);
    EXPECT_EQ(ENCODER_OpenAudio(e.handle, -1, 8000, 16), 0);
    // Neither failed attempt may leave a type behind, so the answer is still -1.
    EXPECT_EQ(ENCODER_GetAudioType(e.handle), -1);
    uint8_t *out = nullptr;
    int len = 0;
    const uint8_t pcm[4] = {};
    // The handle is valid here and the PCM pointer too; the call must fail because no audio was
    // opened.
    EXPECT_EQ(ENCODER_EncodeAudio(e.handle, pcm, 4, &out, &len), 0) << "not opened";
    EXPECT_EQ(ENCODER_GetAudioType(123456), -1);
    EXPECT_EQ(ENCODER_OpenAudio(0, DZ_CODEC_G711U, 8000, 16), 0);
    int h = ENCODER_Create();
    // Release clears h, so the old number is kept to show that it cannot open audio any more.
    const int stale = h;
    ENCODER_Release(&h);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(ENCODER_OpenAudio(stale, DZ_CODEC_G711U, 8000, 16), 0);
}

// A stream that changes its channels between frames of one codec session
// (ADTS frames carry their own configuration): each frame decodes with the
// channels it has, and the converter made for two never reads a second
// plane that a mono frame lacks.
TEST(DizezarUdaAudio, aac_frames_that_change_their_channels_decode)
{
    const QStringList tone{"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=8000:duration=0.3"};
    QList<QByteArray> streams;
    // The third run writes over the file of the first, as both are named tone2.aac. That does no
    // harm, because the bytes are read into streams before the next run.
    for (const char *channels : {"2", "1", "2"}) {
        streams.append(Ffmpeg(tone + QStringList{"-ac", channels, "-c:a", "aac", "-b:a", "32k", "-f", "adts"},
                              QString("tone%1.aac").arg(channels)));
        ASSERT_GT(streams.last().size(), 7);
    }
    // One decoder for all three streams is the point of the test: the change from two channels to
    // one and back happens within its session.
    AudioDecoder d;
    for (int s = 0; s < streams.size(); ++s) {
        const QByteArray &adts = streams[s];
        const auto *b = reinterpret_cast<const uint8_t *>(adts.constData());
        int decoded = 0;
        for (int at = 0; at + 7 <= adts.size();) {
            const int len = ((b[at + 3] & 3) << 11) | (b[at + 4] << 3) | (b[at + 5] >> 5);
            // Frames are passed on with their header here, so the shortest one, 7 bytes, is the
            // limit.
            ASSERT_GT(len, 7);
            ASSERT_LE(at + len, adts.size());
            QByteArray pcm;
            DZ_DECODE_OPTIONS opt{};
            // No configuration is given, so the channels have to come from each frame's own
            // header. A frame that yields no sound is skipped.
            if (d.Decode(DZ_CODEC_AAC, 8000, 32000, adts.mid(at, len), &pcm, {}, &opt) == 1) {
                ++decoded;
                // Only the middle stream is mono; the ones before and after it must report two
                // channels.
                EXPECT_EQ(opt.channels, s == 1 ? 1 : 2) << "stream " << s << " at " << at;
            }
            at += len;
        }
        // Guards against a pass in which no frame decodes and the channel check above never runs.
        EXPECT_GT(decoded, 2) << "stream " << s;
    }
}
