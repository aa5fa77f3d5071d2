// The Onvif stand-in against the ONVIF camera simulator: the device status
// and its failures, and the event stream from subscription to unsubscribe.

#include <onvif.h>
#include <onvif_sim.h>
#include <onvifreplies.h>
#include <testsupport.h>

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <cstring>
#include <mutex>
#include <vector>

namespace {

// Keeps the events for the test body. The mutex lets the callback run on another thread than the
// one that polls Take().
struct Events : OnvifCallback {
    void OnOnvifDeviceTexts(_ONVIF_DEVICE_TEXTS_T) override {}
    void OnOnvifEvent(_ONVIF_EVENT_T e) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        got.push_back(e);
    }
    // Returns a copy made under the lock, so the caller can index it while more events come in.
    // Nothing is removed: a later call returns the earlier events again.
    std::vector<_ONVIF_EVENT_T> Take()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return got;
    }
    std::mutex mutex;
    std::vector<_ONVIF_EVENT_T> got;
};

// The defaults are a login and a path that the simulator accepts, so a case passes only the
// argument it wants to break.
_ONVIF_CONNECT_T Camera(quint16 port, const QString &password = QStringLiteral("secret"),
                        const QString &path = QStringLiteral("/onvif/device_service"))
{
    _ONVIF_CONNECT_T c;
    c.deviceService = QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path);
    c.user = QStringLiteral("admin");
    c.password = password;
    c.host = QStringLiteral("127.0.0.1");
    c.port = port;
    return c;
}

} // namespace

TEST(OnvifStatus, FilledFromTheCameraWithDigestTokensOnly)
{
    onviftest::OnvifSim sim;
    ASSERT_TRUE(sim.start());
    Events cb;
    std::unique_ptr<Onvif> onvif(Onvif::createNew(nullptr, &cb, 6));
    _ONVIF_DEVICE_STATUS_INFO info;
    // The 0x55 fill makes a field that the call leaves untouched visible, where zeroed memory
    // could pass for an answer.
    std::memset(&info, 0x55, sizeof(info));
    ASSERT_EQ(onvif->GetDeviceStatusInfo(Camera(sim.port()), &info), ONVIF_OK);
    EXPECT_STREQ(info.videoCodec, "H264");
    // the first profile's encoder, not the first one listed
    EXPECT_STREQ(info.resolution, "1280x720");
    EXPECT_STREQ(info.firmware, "V1.2.3 build 2026");
    EXPECT_EQ(info.frameRate, 25);
    EXPECT_EQ(info.bitRate, 2048);
    // The simulator refuses a plain-text password, a reused nonce and a wrong digest.
    EXPECT_TRUE(sim.lines(QStringLiteral("AUTHFAIL")).isEmpty());
    const QStringList ops{"GetDeviceInformation", "GetCapabilities", "GetProfiles", "GetVideoEncoderConfigurations"};
    // The space after the name keeps a longer operation name with the same beginning out of the
    // count.
    for (const QString &op : ops)
        EXPECT_EQ(sim.lines(QStringLiteral("REQ ") + op + QLatin1Char(' ')).size(), 1) << op.toStdString();
}

TEST(OnvifStatus, TextsAreCutWithinTheirFieldsAtACharacterBoundary)
{
    onviftest::OnvifSim sim;
    const QString firmware = QString(40, QChar(0x00e9));  // 80 bytes of UTF-8
    ASSERT_TRUE(sim.start({QStringLiteral("--firmware"), firmware}));
    Events cb;
    std::unique_ptr<Onvif> onvif(Onvif::createNew(nullptr, &cb, 6));
    _ONVIF_DEVICE_STATUS_INFO info;
    ASSERT_EQ(onvif->GetDeviceStatusInfo(Camera(sim.port()), &info), ONVIF_OK);
    // 62 bytes are 31 characters of two bytes each; a cut after 63 would leave half a character.
    // strnlen stops at the end of the field, so a text without its terminator fails the check
    // instead of being read past.
    ASSERT_EQ(strnlen(info.firmware, sizeof(info.firmware)), 62u);
    EXPECT_EQ(QString::fromUtf8(info.firmware), firmware.left(31));
}

TEST(OnvifStatus, FailuresAreNotSuccess)
{
    onviftest::OnvifSim sim, silent;
    ASSERT_TRUE(sim.start());
    ASSERT_TRUE(silent.start({QStringLiteral("--silent")}));
    // Apart from the last case, which has no service address, each one changes a single thing
    // about a working camera: the password, the path or what is behind the port.
    const struct {
        const char *name;
        _ONVIF_CONNECT_T camera;
        _RT_ONVIFINFO want;
    } cases[] = {
        {"refused login", Camera(sim.port(), QStringLiteral("N0tTheRightOne")), ONVIF_ERR_NOT_AUTHORIZED},
        {"fault", Camera(sim.port(), QStringLiteral("secret"), QStringLiteral("/onvif/other")), ONVIF_ERR_FAULT},
        {"silence", Camera(silent.port()), ONVIF_ERR_NO_ANSWER},
        {"nobody listens", Camera(orvtest::freeTcpPort()), ONVIF_ERR_NO_ANSWER},
        {"no address", _ONVIF_CONNECT_T(), ONVIF_ERR_ARGUMENT},
    };
    Events cb;
    std::unique_ptr<Onvif> onvif(Onvif::createNew(nullptr, &cb, 6));
    // Keeps the two cases without an answer well below the 3000 ms that each call may take.
    onvif->setRequestTimeoutMs(400);
    // Capturing starts before the first case, because the messages are searched only after the
    // loop.
    orvtest::LogCapture log(QStringLiteral("orv.*=true"));
    for (const auto &c : cases) {
        _ONVIF_DEVICE_STATUS_INFO info;
        // With this fill the checks for an empty codec and a zero frame rate show that a failing
        // call clears the struct too, not only that it returns an error.
        std::memset(&info, 0x55, sizeof(info));
        QElapsedTimer timer;
        timer.start();
        EXPECT_EQ(onvif->GetDeviceStatusInfo(c.camera, &info), c.want) << c.name;
        EXPECT_LT(timer.elapsed(), 3000) << c.name;
        EXPECT_EQ(info.videoCodec[0], 0) << c.name;
        EXPECT_EQ(info.frameRate, 0) << c.name;
    }
    // The refused login shows up once; a second try with the same password would add another line.
    EXPECT_EQ(sim.lines(QStringLiteral("AUTHFAIL GetDeviceInformation digest")).size(), 1);
    // the refusal is logged, the password never
    bool refusal = false;
    // Searches the messages of the five cases for both passwords, the wrong one and the right one.
    for (const orvtest::LogCapture::Message &m : log.messages()) {
        EXPECT_FALSE(m.text.contains(QLatin1String("N0tTheRightOne")) || m.text.contains(QLatin1String("secret")))
            << m.text.toStdString();
        refusal = refusal || m.text.contains(QLatin1String("refused the login"));
    }
    EXPECT_TRUE(refusal);
}

TEST(OnvifEvents, OneSubscriptionFlagsByTopicAndUnsubscribeOnClose)
{
    onviftest::OnvifSim sim;
    // The order of this list is the order in which the events are expected below.
    ASSERT_TRUE(sim.start({QStringLiteral("--events"), QStringLiteral("motion,input,other")}));
    Events cb;
    std::unique_ptr<Onvif> onvif(Onvif::createNew(nullptr, &cb, 6));
    ASSERT_EQ(onvif->OpenEventStream(Camera(sim.port())), 0);
    ASSERT_EQ(onvif->OpenEventStream(Camera(sim.port())), 0);  // kept, not a second subscription
    ASSERT_TRUE(orvtest::waitUntil([&] { return cb.Take().size() >= 3; }, 15000));
    // The wait ends at three or more events, so a fresh copy is checked for exactly three; a
    // surplus event that has already come in fails here.
    const std::vector<_ONVIF_EVENT_T> got = cb.Take();
    ASSERT_EQ(got.size(), 3u);
    const int want[3][3] = {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}};  // A motion, C input, B other
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(got[size_t(i)].flagA, want[i][0]) << i;
        EXPECT_EQ(got[size_t(i)].flagB, want[i][1]) << i;
        EXPECT_EQ(got[size_t(i)].flagC, want[i][2]) << i;
        EXPECT_TRUE(got[size_t(i)].time.isValid()) << i;
    }
    EXPECT_EQ(sim.lines(QStringLiteral("REQ CreatePullPointSubscription")).size(), 1);
    onvif->CloseEventStream();
    // The request is awaited in the simulator's output, since that output comes from outside this
    // object and may lag behind the call.
    ASSERT_TRUE(sim.waitForLines(QStringLiteral("REQ Unsubscribe"), 1));
    EXPECT_TRUE(sim.lines(QStringLiteral("REQ Unsubscribe")).first().endsWith(QLatin1String("subscriptions=0")));
    // Counted after the unsubscribe was seen, so pulls of the open stream are already included and
    // a later one shows up as a difference.
    const int pulls = sim.lines(QStringLiteral("REQ PullMessages")).size();
    // closing again is harmless; nothing is pulled once closed
    onvif->CloseEventStream();
    EXPECT_EQ(sim.lines(QStringLiteral("REQ PullMessages")).size(), pulls);
    EXPECT_TRUE(sim.lines(QStringLiteral("AUTHFAIL")).isEmpty());
}

TEST(OnvifEvents, DestroyingTheObjectEndsAPullOnASilentCamera)
{
    onviftest::OnvifSim sim;
    ASSERT_TRUE(sim.start({QStringLiteral("--silent")}));
    Events cb;
    std::unique_ptr<Onvif> onvif(Onvif::createNew(nullptr, &cb, 6));
    ASSERT_EQ(onvif->OpenEventStream(Camera(sim.port())), 0);
    // Makes sure a request is waiting for its answer when the object goes; without this the
    // destructor could run before the camera was asked.
    ASSERT_TRUE(sim.waitForLines(QStringLiteral("SILENT"), 1));
    QElapsedTimer timer;
    timer.start();
    // The request timeout is left at its default here. The destructor has to return within a
    // second although the camera gives no answer.
    onvif.reset();
    EXPECT_LT(timer.elapsed(), 1000);
}

// The flag does not hang on the first part of the topic: MotionAlarm and ImageTooDark both stand
// under VideoSource but give A and B. The letters match flagA, flagB and flagC of an event.
TEST(OnvifReplies, TopicsAndDocumentsWithADtd)
{
    EXPECT_EQ(onvif::TopicFlag(QStringLiteral("tns1:VideoSource/MotionAlarm")), 'A');
    EXPECT_EQ(onvif::TopicFlag(QStringLiteral("tns1:RuleEngine/CellMotionDetector/Motion")), 'A');
    EXPECT_EQ(onvif::TopicFlag(QStringLiteral("tns1:Device/Trigger/DigitalInput")), 'C');
    EXPECT_EQ(onvif::TopicFlag(QStringLiteral("tns1:VideoSource/ImageTooDark")), 'B');
    // The firmware text exists only as an entity declared in the DTD. The reader has to refuse the
    // document as a whole rather than expand it to H264.
    const QByteArray dtd = "<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY e \"H264\">]>"
                           "<s:Envelope xmlns:s=\"a\"><s:Body><GetDeviceInformationResponse>"
                           "<FirmwareVersion>&e;</FirmwareVersion></GetDeviceInformationResponse></s:Body></s:Envelope>";
    onvif::DeviceInformation info;
    EXPECT_FALSE(onvif::ReadDeviceInformation(dtd, &info));
}
