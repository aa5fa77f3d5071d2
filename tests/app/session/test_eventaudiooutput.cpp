/*
 * Plays short sound files through QEventAudioOutput against a simulated sound server and checks
 * the format, the amount played and that each sound deletes itself afterwards. A test creates the
 * sound with new, attaches a Played observer, calls play and then waits in an event loop until the
 * object is gone. The observer has to be attached before play, and nothing may use the raw pointer
 * after the wait. Sounds without a usable file get no output, yet must still be freed once played.
 */
#include <session/eventaudiooutput.h>

#include <pulse_sim.h>
#include <testsupport.h>

#include <gtest/gtest.h>

#include <QAudioDeviceInfo>
#include <QAudioOutput>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>

namespace {

// The initialiser registers the environment before main runs, and the variable exists just for
// that. GoogleTest takes ownership of the environment, so nothing deletes it here.
[[maybe_unused]] const ::testing::Environment *const g_pulse =
    ::testing::AddGlobalTestEnvironment(new audiotest::PulseEnvironment);

QString fixture(const char *name) { return orvtest::fixturesDir() + QStringLiteral("/audio/") + QLatin1String(name); }

// Runs a real event loop (deferred deletes need one) until object is gone.
bool waitDeleted(const QPointer<QEventAudioOutput> &object, int ms = 10000)
{
    // An object that is already gone will not emit destroyed again, and the loop would sit out the
    // whole timeout.
    if (object.isNull())
        return true;
    QEventLoop loop;
    QObject::connect(object.data(), &QObject::destroyed, &loop, &QEventLoop::quit);
    // Bounds the wait: if the sound is never deleted the loop ends after ms and the function
    // returns false instead of hanging.
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    return object.isNull();
}

// What one sound did until it deleted itself.
struct Played {
    // A QPointer turns null when the sound deletes itself. The observer must stay where it is
    // while the sound lives, because the lambda below writes through this.
    QPointer<QEventAudioOutput> sound;
    // Stays at -1 if the output never went idle or there was no output, so it cannot be mistaken
    // for a played length.
    qint64 processedUs = -1;

    explicit Played(QEventAudioOutput *s) : sound(s)
    {
        if (QAudioOutput *output = s->output())
            QObject::connect(output, &QAudioOutput::stateChanged, output, [this, output](QAudio::State state) {
                // The output turns idle when it has run out of data. The count is taken at that
                // point because the output may no longer exist once waitGone returns.
                if (state == QAudio::IdleState)
                    processedUs = output->processedUSecs();
            });
    }
    bool waitGone() { return waitDeleted(sound); }
};

} // namespace

struct SoundCase {
    const char *file;
    int rate;
    int channels;
    int bits;
    QAudioFormat::SampleType type;
    // In the 8-bit mono case 800 bytes at 8000 bytes a second are 100000 us. Playing the 44 header
    // bytes as well would add 5500 us, so the comparison can be exact.
    qint64 playedUs;  // the samples alone: 0.1 s
};

// GoogleTest finds this by argument lookup and prints the file name instead of the raw bytes of
// the struct. It has to stay in the namespace of SoundCase.
void PrintTo(const SoundCase &c, std::ostream *os) { *os << c.file; }

class EventSound : public ::testing::TestWithParam<SoundCase> {};

TEST_P(EventSound, PlaysTheSamplesOnceInTheFilesFormatThenDeletesItself)
{
    ORV_REQUIRE_AUDIO();
    const SoundCase c = GetParam();
    auto *sound = new QEventAudioOutput(QAudioDeviceInfo::defaultOutputDevice(), fixture(c.file));
    ASSERT_NE(sound->output(), nullptr);
    // Unsigned 16-bit, as once asked for, is refused by the sound server and
    // was swapped for some "nearest" format.
    EXPECT_EQ(sound->format().sampleRate(), c.rate);
    EXPECT_EQ(sound->format().channelCount(), c.channels);
    EXPECT_EQ(sound->format().sampleSize(), c.bits);
    EXPECT_EQ(sound->format().sampleType(), c.type);
    // Attached before play, so that the change to idle cannot be missed.
    Played played(sound);
    sound->play();
    ASSERT_TRUE(played.waitGone());
    // The 44 header bytes are not played as sound.
    EXPECT_EQ(played.processedUs, c.playedUs);
}

INSTANTIATE_TEST_SUITE_P(
    SoxFiles, EventSound,
    ::testing::Values(SoundCase{"beep_u8_8000.wav", 8000, 1, 8, QAudioFormat::UnSignedInt, 100000},
                      SoundCase{"tone_s16_44100.wav", 44100, 1, 16, QAudioFormat::SignedInt, 100000},
                      SoundCase{"tone_s16_8000_stereo.wav", 8000, 2, 16, QAudioFormat::SignedInt, 100000}),
    [](const ::testing::TestParamInfo<SoundCase> &info) {
        // Test names may hold only letters, digits and underscores, so the text from the dot on is
        // cut off: "beep_u8_8000.wav" becomes "beep_u8_8000".
        return QString::fromLatin1(info.param.file).section(QLatin1Char('.'), 0, 0).toStdString();
    });

TEST(QEventAudioOutput, TwoSoundsPlayTogetherAndEachGoesWhenDone)
{
    ORV_REQUIRE_AUDIO();
    const QAudioDeviceInfo device = QAudioDeviceInfo::defaultOutputDevice();
    auto *first = new QEventAudioOutput(device, fixture("beep_u8_8000.wav"));
    auto *second = new QEventAudioOutput(device, fixture("tone_s16_44100.wav"));
    Played a(first), b(second);
    first->play();
    second->play();
    // No event loop has run since play, so a deferred deletion cannot have happened yet and both
    // pointers are still valid.
    EXPECT_EQ(first->output()->state(), QAudio::ActiveState);
    EXPECT_EQ(second->output()->state(), QAudio::ActiveState);
    // The loop that waits for the first sound serves the second one too. If that one finishes in
    // the meantime, the next wait returns at once.
    EXPECT_TRUE(a.waitGone());
    EXPECT_TRUE(b.waitGone());
}

TEST(QEventAudioOutput, ResourceUrlPlaysTheResource)
{
    ORV_REQUIRE_AUDIO();
    auto *sound = new QEventAudioOutput(QAudioDeviceInfo::defaultOutputDevice(), QStringLiteral("qrc:/sounds/beep.wav"));
    // Qt's file classes open resources by the ":/" form and not by a qrc URL, so the path must
    // have been converted.
    EXPECT_EQ(sound->path(), QStringLiteral(":/sounds/beep.wav"));
    ASSERT_NE(sound->output(), nullptr);
    EXPECT_EQ(sound->format().sampleRate(), 8000);
    Played played(sound);
    sound->play();
    EXPECT_TRUE(played.waitGone());
}

TEST(QEventAudioOutput, SoundThatCannotPlayIsFreedWhenPlayed)
{
    // No device needed: these never reach one.
    const QString dir = orvtest::makeTempDir();
    ASSERT_TRUE(orvtest::writeFile(dir + "/empty.wav", QByteArray()));
    // Three ways to have no sound: no name, a file that does not exist and a file of zero bytes.
    for (const QString &name : {QString(), dir + "/missing.wav", dir + "/empty.wav"}) {
        auto *sound = new QEventAudioOutput(QAudioDeviceInfo::defaultOutputDevice(), name);
        EXPECT_EQ(sound->output(), nullptr) << name.toStdString();
        // With no output there is nothing for Played to observe, so a plain QPointer follows the
        // object. It also covers a sound that is deleted within play itself.
        QPointer<QEventAudioOutput> alive(sound);
        sound->play();
        EXPECT_TRUE(waitDeleted(alive)) << name.toStdString();
    }
}
