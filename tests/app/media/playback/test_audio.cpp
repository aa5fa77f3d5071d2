/*
 * Checks the audio path piece by piece: reading WAV headers, the buffer that feeds the output, the
 * sink that plays from it, and the capture that cuts input into blocks. Header and buffer tests
 * work on files and memory alone, while most sink and capture tests need the simulated sound
 * server registered below. Capture is mainly driven by hand: known bytes go in through a QBuffer,
 * and a recorder keeps the blocks that come out. Capture volume and mute are shared between
 * capture objects, so a test can affect those after it.
 */
#include <media/audiocapture.h>
#include <media/waveaudiosink.h>
#include <media/waveheader.h>

#include <pulse_sim.h>
#include <testsupport.h>

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>

#include <cstring>

namespace {

// Registered during static initialisation, before the tests run. GoogleTest takes ownership of the
// environment, so nothing here deletes it.
[[maybe_unused]] const ::testing::Environment *const g_pulse = ::testing::AddGlobalTestEnvironment(new audiotest::PulseEnvironment);

QString fixture(const char *name) { return orvtest::fixturesDir() + QStringLiteral("/audio/") + QLatin1String(name); }

} // namespace

// ---------------------------------------------------------------- WAV headers

struct HeaderCase {
    const char *file;
    int channels;
    int rate;
    int bits;
};

// GoogleTest finds this by argument-dependent lookup and names the file in failures instead of
// dumping the struct's bytes.
void PrintTo(const HeaderCase &c, std::ostream *os) { *os << c.file; }

class WaveHeader : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(WaveHeader, BothReadersGiveTheFormatFields)
{
    const HeaderCase c = GetParam();
    // Both readers have the same signature, so one loop holds them to the same results.
    for (auto read : {ReadWaveHeader, ReadWaveHeaderFromPath}) {
        WAVE_FILE_INFO info;
        const unsigned char *header = read(&info, fixture(c.file));
        // Stops the test here on a null header, because the next line reads through the pointer.
        ASSERT_NE(header, nullptr);
        EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(header), 4), QByteArray("RIFF"));
        EXPECT_EQ(info.GetChannels(), c.channels);
        EXPECT_EQ(info.GetSampleRate(), c.rate);
        EXPECT_EQ(info.GetBitsPerSample(), c.bits);
    }
}

INSTANTIATE_TEST_SUITE_P(SoxFiles, WaveHeader,
                         ::testing::Values(HeaderCase{"beep_u8_8000.wav", 1, 8000, 8},
                                           HeaderCase{"tone_s16_44100.wav", 1, 44100, 16},
                                           HeaderCase{"tone_s16_8000_stereo.wav", 2, 8000, 16}),
                         [](const ::testing::TestParamInfo<HeaderCase> &info) {
                             // Test names may not contain a dot, so the part before it is used:
                             // "beep_u8_8000.wav" becomes "beep_u8_8000".
                             return QString::fromLatin1(info.param.file).section(QLatin1Char('.'), 0, 0).toStdString();
                         });

TEST(WaveHeader, ShortEmptyAndMissingFiles)
{
    const QString dir = orvtest::makeTempDir();
    // The length is given because the data contains zero bytes; without it the array would end
    // after the fifth byte.
    ASSERT_TRUE(orvtest::writeFile(dir + "/short.wav", QByteArray("RIFF\x24\0\0\0WA", 10)));
    ASSERT_TRUE(orvtest::writeFile(dir + "/empty.wav", QByteArray()));
    for (auto read : {ReadWaveHeader, ReadWaveHeaderFromPath}) {
        WAVE_FILE_INFO info;
        const unsigned char *header = read(&info, dir + "/short.wav");
        ASSERT_NE(header, nullptr);
        EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(header), 10), QByteArray("RIFF\x24\0\0\0WA", 10));
        // Past the file's end the block reads as zero, not as stale memory.
        EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(header) + 10, 34), QByteArray(34, '\0'));
        // A WAV header keeps the sample rate at bytes 24 to 27, beyond the 10 bytes in the file,
        // so it comes from the zeroed part.
        EXPECT_EQ(info.GetSampleRate(), 0);

        // A later empty read frees the block; an empty name rereads the stored path.
        EXPECT_EQ(read(&info, dir + "/empty.wav"), nullptr);
        EXPECT_EQ(info.header, nullptr);
        EXPECT_EQ(read(&info, QString()), nullptr);
        EXPECT_EQ(info.path, dir + "/empty.wav");
        EXPECT_EQ(read(&info, dir + "/missing.wav"), nullptr);
    }
}

// ---------------------------------------------------------------- output buffer

TEST(QAudioOutBuffer, HandsOutPendingBytesThenSilence)
{
    QAudioOutBuffer buffer;
    // Unbuffered, so that QIODevice does not read ahead and each read reaches the buffer's own
    // data directly.
    ASSERT_TRUE(buffer.open(QIODevice::ReadWrite | QIODevice::Unbuffered));
    char out[16];
    // A nonzero fill proves that the silence is actually written, not just left over in the array.
    std::memset(out, 0x55, sizeof out);
    EXPECT_EQ(buffer.read(out, 12), 12);
    EXPECT_EQ(QByteArray(out, 12), QByteArray(12, '\0'));

    buffer.Append("abcd", 4);
    EXPECT_EQ(buffer.bytesAvailable(), 4);
    // Silence is given only when nothing is pending. Here 10 bytes are asked for with 4 waiting,
    // and just those 4 come back, without padding.
    EXPECT_EQ(buffer.read(out, 10), 4);
    EXPECT_EQ(QByteArray(out, 4), QByteArray("abcd"));
    EXPECT_EQ(buffer.PendingBytes(), 0);

    EXPECT_EQ(buffer.write("xyz", 3), 3);
    buffer.Clear();
    EXPECT_EQ(buffer.PendingBytes(), 0);
}

TEST(QAudioOutBuffer, AWriterThatOutrunsTheDeviceLosesTheOldestWholeFrames)
{
    QAudioOutBuffer buffer;
    const QByteArray first(1 << 20, 'a');
    buffer.Append(first.constData(), first.size());
    // 1048576 + 6 - 8 leaves 1048574 bytes. Dropping exactly 6 would cut a stereo frame of two
    // 16-bit samples in half and shift the channels.
    buffer.Append("bcdefg", 6);
    // The ring holds at most 1 MiB; 6 bytes too many drop 8, two stereo frames.
    EXPECT_EQ(buffer.PendingBytes(), (1 << 20) - 2);
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
    QByteArray all = buffer.read((1 << 20) - 2);
    // The newest bytes survive in order; the loss is taken from the run of 'a' at the front.
    EXPECT_TRUE(all.endsWith("aabcdefg"));
}

// ---------------------------------------------------------------- sink

TEST(CWaveAudioSink, PlaysSigned16BitPcmOnTheDefaultDevice)
{
    ORV_REQUIRE_AUDIO();
    CWaveAudioSink sink;
    // Unsigned 16-bit samples are refused by the sound server, which left
    // the sink without an output.
    ASSERT_NE(sink.GetOutput(), nullptr);
    EXPECT_EQ(sink.GetFormat().sampleType(), QAudioFormat::SignedInt);
    const QByteArray pcm(8000, '\0');  // half a second at 8 kHz mono
    sink.Write(pcm.constData(), pcm.size());
    EXPECT_TRUE(orvtest::waitUntil([&] { return sink.GetBuffer().PendingBytes() == 0; }, 10000));
    // An empty buffer shows only that the bytes were taken out; processed time shows that the
    // output device consumed audio.
    EXPECT_TRUE(orvtest::waitUntil([&] { return sink.GetOutput()->processedUSecs() > 0; }, 10000));
}

TEST(CWaveAudioSink, FormatChangeRecreatesTheOutputOnlyWhenTheFormatDiffers)
{
    ORV_REQUIRE_AUDIO();
    CWaveAudioSink sink;
    QAudioOutput *first = sink.GetOutput();
    ASSERT_NE(first, nullptr);
    // The same format as the sink starts with, so the output object must stay the same one.
    sink.slotCreateOutDevice(8000, 1, 16);
    EXPECT_EQ(sink.GetOutput(), first);

    // Same rate, other channel count: stereo played as mono would be garbage.
    sink.RequestOutDevice(8000, 2, 16);
    // Waits for the new format instead of expecting it as soon as the request returns.
    ASSERT_TRUE(orvtest::waitUntil([&] { return sink.GetFormat().channelCount() == 2; }));
    ASSERT_NE(sink.GetOutput(), nullptr);
    EXPECT_EQ(sink.GetOutput()->format().channelCount(), 2);

    // 8-bit PCM is unsigned by convention, so the sample type has to change along with the size.
    sink.slotCreateOutDevice(8000, 1, 8);
    ASSERT_NE(sink.GetOutput(), nullptr);
    EXPECT_EQ(sink.GetOutput()->format().sampleType(), QAudioFormat::UnSignedInt);
}

TEST(CWaveAudioSink, VolumeWhileMutedStaysSilentUntilUnmuted)
{
    ORV_REQUIRE_AUDIO();
    CWaveAudioSink sink;
    ASSERT_NE(sink.GetOutput(), nullptr);
    EXPECT_NEAR(sink.GetOutput()->volume(), 0.5, 0.01);
    sink.SetMute(true);
    sink.SetVolume(80);
    EXPECT_TRUE(sink.IsMuted());
    // The volume set while muted is remembered as 80 although the output stays at 0; unmuting then
    // applies it as 0.8.
    EXPECT_EQ(sink.GetVolume(), 80);
    EXPECT_NEAR(sink.GetOutput()->volume(), 0.0, 0.01);
    sink.SetMute(false);
    EXPECT_NEAR(sink.GetOutput()->volume(), 0.8, 0.01);
}

TEST(CWaveAudioSink, SwapSampleBytesTurnsEachSampleAround)
{
    char samples[] = {1, 2, 3, 4, 5};
    // Works in place on pairs: (1,2) and (3,4) are swapped, and the odd fifth byte stays where it
    // is.
    CWaveAudioSink::SwapSampleBytes(samples, 5);
    EXPECT_EQ(QByteArray(samples, 5), QByteArray("\x02\x01\x04\x03\x05", 5));
}

// ---------------------------------------------------------------- capture

namespace {

// Copies each block during the callback, so the checks do not depend on the capture's buffer
// keeping its contents.
class BlockRecorder : public _IAudioCapture {
public:
    void OnAudioCaptured(const unsigned char *block, int blockSize, void *user) override
    {
        blocks.append(QByteArray(reinterpret_cast<const char *>(block), blockSize));
        users.append(user);
    }
    QByteArray joined() const
    {
        QByteArray all;
        for (const QByteArray &b : blocks)
            all += b;
        return all;
    }
    QList<QByteArray> blocks;
    QList<void *> users;
};

// The pattern repeats every 251 bytes, which divides none of the block sizes used here, so a lost,
// repeated or shifted block changes the joined bytes. With from set to 1000, it continues exactly
// where counting(1000) stopped.
QByteArray counting(int size, int from = 0)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char((from + i) % 251);
    return bytes;
}

// Feeds bytes to the capture the way the input device would.
void feed(CAudioCapture &capture, const QByteArray &bytes)
{
    QBuffer source;
    source.setData(bytes);
    source.open(QIODevice::ReadOnly);
    capture.ReadCaptured(&source, bytes.size());
}

} // namespace

TEST(CAudioCapture, CutsInputIntoWholeBlocksAndCarriesTheRest)
{
    ORV_REQUIRE_AUDIO();
    BlockRecorder recorder;
    // Only its address matters: it must come back unchanged as the user pointer.
    int tag = 0;
    CAudioCapture capture;
    ASSERT_TRUE(capture.Setup(8000, 16, 1, 320, &recorder, &tag));
    EXPECT_EQ(capture.GetFormat().sampleType(), QAudioFormat::SignedInt);

    const QByteArray input = counting(1000);
    feed(capture, input);
    // 1000 bytes make three blocks of 320, 960 in all, and leave 40 to carry.
    ASSERT_EQ(recorder.blocks.size(), 3);
    EXPECT_EQ(recorder.joined(), input.left(960));
    EXPECT_EQ(recorder.users.value(0), &tag);
    EXPECT_EQ(capture.GetCarry(), 40);

    // The 40 carried bytes open the next block.
    const QByteArray more = counting(280, 1000);
    feed(capture, more);
    ASSERT_EQ(recorder.blocks.size(), 4);
    // The 40 carried and 280 new bytes fill one block exactly, so the carry returns to 0.
    EXPECT_EQ(recorder.blocks[3], input.mid(960) + more);
    EXPECT_EQ(capture.GetCarry(), 0);
}

TEST(CAudioCapture, ReadsNoMoreThanTheBufferHoldsAfterTheCarry)
{
    ORV_REQUIRE_AUDIO();
    BlockRecorder recorder;
    CAudioCapture capture;
    ASSERT_TRUE(capture.Setup(8000, 16, 1, 1000, &recorder, nullptr));
    feed(capture, counting(500));
    EXPECT_EQ(capture.GetCarry(), 500);
    // Room for 3596 more: three blocks, 96 carried, the rest left unread.
    QBuffer source;
    source.setData(counting(6000, 500));
    source.open(QIODevice::ReadOnly);
    capture.ReadCaptured(&source, 6000);
    // The first 500 bytes delivered nothing. With the 3596 read now they make 4096: four blocks of
    // 1000 and 96 left over.
    EXPECT_EQ(recorder.blocks.size(), 4);
    EXPECT_EQ(capture.GetCarry(), 96);
    EXPECT_EQ(source.pos(), 3596);
    // The pattern runs on unbroken across the join between the two feeds.
    EXPECT_EQ(recorder.joined(), counting(4000));
}

TEST(CAudioCapture, MutedCaptureDeliversNothing)
{
    ORV_REQUIRE_AUDIO();
    BlockRecorder recorder;
    CAudioCapture capture;
    ASSERT_TRUE(capture.Setup(8000, 16, 1, 320, &recorder, nullptr));
    capture.SetCaptureMute(true);
    feed(capture, counting(1000));
    EXPECT_TRUE(recorder.blocks.isEmpty());
    // Mute is shared between captures, so leaving it on could silence later tests as well.
    capture.SetCaptureMute(false);
    feed(capture, counting(320));
    EXPECT_EQ(recorder.blocks.size(), 1);
}

TEST(CAudioCapture, RefusedSetupsLeaveNoInput)
{
    ORV_REQUIRE_AUDIO();
    BlockRecorder recorder;
    CAudioCapture capture;
    // A block size of 0 would divide by zero; one larger than the buffer
    // could never fill.
    for (int blockSize : {0, -4, CAudioCapture::kBufferSize + 1}) {
        EXPECT_FALSE(capture.Setup(8000, 16, 1, blockSize, &recorder, nullptr)) << blockSize;
        EXPECT_FALSE(capture.IsSetup());
        EXPECT_FALSE(capture.Start());
    }
    // 13 bits is not a usable sample size, so the format is refused although the block size is
    // fine.
    EXPECT_FALSE(capture.Setup(8000, 13, 1, 320, &recorder, nullptr));
    EXPECT_FALSE(capture.IsSetup());
    // Feeding a capture without a setup must be harmless and deliver nothing.
    feed(capture, counting(1000));
    EXPECT_TRUE(recorder.blocks.isEmpty());
}

TEST(CAudioCapture, VolumeAndMuteAreSharedAndNeedAnInput)
{
    ORV_REQUIRE_AUDIO();
    const int volume = CAudioCapture::GetCaptureVolume();
    CAudioCapture idle;
    // Asks for a different level, for example 51 when the current one is 100, so a setter that
    // worked without an input would show up below.
    idle.SetCaptureVolume(volume / 2 + 1);
    idle.SetCaptureMute(true);
    EXPECT_EQ(CAudioCapture::GetCaptureVolume(), volume);
    EXPECT_FALSE(CAudioCapture::IsCaptureMuted());

    BlockRecorder recorder;
    CAudioCapture capture;
    ASSERT_TRUE(capture.Setup(8000, 16, 1, 320, &recorder, nullptr));
    capture.SetCaptureVolume(30);
    EXPECT_EQ(CAudioCapture::GetCaptureVolume(), 30);
    CAudioCapture other;
    // This object was never set up, yet it reads 30, because the level is not kept per capture.
    EXPECT_EQ(other.GetCaptureVolume(), 30);
}

TEST(CAudioCapture, RecordsFromTheDefaultInputInBlocksThroughTheSessionsFactory)
{
    ORV_REQUIRE_AUDIO();
    SetAudioCaptureFactory([] { return std::make_unique<CAudioCapture>(); });
    std::unique_ptr<IAudioCaptureSource> source = CreateAudioCapture();
    // Reset right after use so that later tests do not get this factory; the source already
    // created is unaffected.
    SetAudioCaptureFactory(nullptr);
    ASSERT_NE(source, nullptr);
    // Casting to a reference throws if the factory made another type, so the test fails here
    // instead of going on with a null pointer.
    auto &capture = dynamic_cast<CAudioCapture &>(*source);
    BlockRecorder recorder;
    ASSERT_TRUE(capture.Setup(8000, 16, 1, 320, &recorder, nullptr));
    ASSERT_TRUE(capture.Start());
    // Five blocks are 1600 bytes, a tenth of a second at 16000 bytes per second.
    EXPECT_TRUE(orvtest::waitUntil([&] { return recorder.blocks.size() >= 5; }, 10000));
    // Stopped before the blocks are examined and before the recorder goes away: it is declared
    // after source, so it is destroyed first.
    capture.Stop();
    for (const QByteArray &block : recorder.blocks)
        EXPECT_EQ(block.size(), 320);
    // A carry of 320 or more would mean that a complete block had been held back.
    EXPECT_LT(capture.GetCarry(), 320);
}
