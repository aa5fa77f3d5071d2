// The search session and its facade against the PWT DVR simulator over
// loopback: the ready sequence with and without the second login, a DVR
// without the O2 interface, a dropped idle session that connects again, and
// one recorder end to end (an event search in pages, then playback of two
// channels with pause, resume and stop, checked against the source's frames,
// a stray frame that comes while the pause is pending held back).
#include "pwt_peer.h"
#include "recordingsearchowner.h"

#include <devport3/pwt/iopool.h>
#include <devport3/pwt/pwtsearchcmdmanager.h>
#include <devport3/pwt/pwtsearchuithread.h>

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <map>

using namespace devport3;

namespace {

using pwt::U32;

// Returns 0xDEADBEEF for a record shorter than off + 4 bytes. The tests pass
// received(...).value(i), so a missing request gives an empty array and a plain mismatch, not a
// read past the end.
uint32_t At(const QByteArray &r, int off)
{
    return r.size() >= off + 4 ? U32(reinterpret_cast<const uint8_t *>(r.constData()), size_t(off)) : 0xDEADBEEF;
}

// Each test drives the facade in ui and watches the session behind it through owner. The session
// gets a raw pointer to owner, so the callbacks must be cleared before the fixture goes away.
class PwtSearch : public ::testing::Test {
protected:
    void SetUp() override
    {
        pwttest::InstallTestMask();
        // The scale is in thousandths: 1000 is the real length, so 20 shortens a 60 s wait to 1.2
        // s. It is global to the process, which is why TearDown puts 1000 back.
        CPwtConnection::SetWaitScale(20);
        StartIoServicePool();
        Attach();
    }
    void TearDown() override
    {
        // Clears the callbacks first, so that nothing arriving while the facade and the session
        // close still reaches owner. Both references to the session are then dropped before the
        // I/O pool that serves its socket stops.
        session->SetNotifyCallback(nullptr, nullptr);
        session->SetStreamCallback(nullptr, nullptr);
        ui.reset();
        session.reset();
        StopIoServicePool();
        CPwtConnection::SetWaitScale(1000);
    }
    void Attach()
    {
        // The fixture shares ownership with the facade, so the session outlives ui.reset() in
        // TearDown until its own reset.
        session = ui->GetCmdManager();
        session->SetNotifyCallback(&RecordingSearchOwner::OnNotify, &owner);
        session->SetStreamCallback(&RecordingSearchOwner::OnFrame, &owner);
    }
    bool Connect(pwttest::PwtSim &sim)
    {
        return ui->Connect(QStringLiteral("127.0.0.1"), sim.port(), "admin", "secret", 0x00AB00CD);
    }

    RecordingSearchOwner owner;
    std::unique_ptr<CPwtSearchUIThread> ui = std::make_unique<CPwtSearchUIThread>();
    std::shared_ptr<CPwtSearchCmdManager> session;
};

} // namespace

TEST_F(PwtSearch, ReadyAfterTheDeviceInformationAndTheSecondLoginQuery)
{
    pwttest::PwtSim sim;
    ASSERT_TRUE(sim.start({"--search"}));
    ASSERT_TRUE(Connect(sim));
    // Code 1 reports that the session is ready. The 10 s limit is for a slow machine and does not
    // follow the wait scale.
    ASSERT_TRUE(owner.WaitCode(1, 1, 10000));
    EXPECT_TRUE(session->IsReady());
    EXPECT_EQ(owner.Codes(), std::vector<int>{1});
    ASSERT_TRUE(sim.waitFor(QStringLiteral("^RX conn=1 kind=5 cmd=107 ")));
    // The 205 in the expected line is 0xCD, the low byte of the last argument that Connect passes
    // to the facade.
    EXPECT_TRUE(sim.waitFor(QStringLiteral("^LOGIN conn=1 form=scrambled session=127 field44=1 oem=0,205 ")));
    EXPECT_EQ(At(sim.received(5, 72).value(0), 16), 2u);
    // Connect while ready opens nothing.
    EXPECT_TRUE(Connect(sim));
    // A second connection would make this count 2. The call above still returns true, since the
    // session is ready already.
    EXPECT_EQ(sim.count(QStringLiteral("^CONN ")), 1);
}

TEST_F(PwtSearch, SecondLoginAcceptedOrRefused)
{
    pwttest::PwtSim sim;
    ASSERT_TRUE(sim.start({"--search", "--second-login"}));
    ASSERT_TRUE(Connect(sim));
    // Code 9 asks the owner for the second login. The session remains connecting until
    // SetADUPLoginInfo brings an accepted answer.
    ASSERT_TRUE(owner.WaitCode(9, 1, 10000));
    EXPECT_EQ(session->GetState(), CPwtConnection::kConnecting);
    session->SetADUPLoginInfo("guard", "wrong");
    // The wrong password brings code 9 a second time, so the count to wait for is 2. The
    // connection stays open and the next attempt goes over it.
    ASSERT_TRUE(owner.WaitCode(9, 2, 10000));
    EXPECT_EQ(session->GetState(), CPwtConnection::kConnecting);
    EXPECT_GE(owner.dateClears, 1);
    session->SetADUPLoginInfo("guard", "night");
    ASSERT_TRUE(owner.WaitCode(1, 1, 10000));
    EXPECT_TRUE(session->IsReady());
    EXPECT_TRUE(sim.waitFor(QStringLiteral("^SECOND conn=1 form=scrambled user=guard refused")));
    EXPECT_TRUE(sim.waitFor(QStringLiteral("^SECOND conn=1 form=scrambled user=guard ok")));
    // Index 1 is the second 108 request, the accepted one; index 0 carried the wrong password. A
    // login request is a bare 76-byte header.
    const QByteArray second = sim.received(5, 108).value(1);
    ASSERT_EQ(second.size(), 76);
    EXPECT_EQ(uint8_t(second[72]), 11);
    EXPECT_EQ(second.mid(64, 8), QByteArray(8, '\0'));
    EXPECT_EQ(At(second, 40), 127u);
    EXPECT_EQ(At(second, 44), 1u);
}

TEST_F(PwtSearch, WithoutTheO2InterfaceTheSessionStaysConnecting)
{
    pwttest::PwtSim sim;
    ASSERT_TRUE(sim.start({"--search", "--search-devinfo", "VER=2.0 O2_INTERFACE=N"}));
    ASSERT_TRUE(Connect(sim));
    ASSERT_TRUE(owner.WaitCode(2, 1, 10000));
    EXPECT_EQ(session->GetState(), CPwtConnection::kConnecting);
    // Code 2 is the outcome of the device information here, so the query for the second login,
    // 107, must not have gone out.
    EXPECT_EQ(sim.count(QStringLiteral("^RX conn=1 kind=5 cmd=107 ")), 0);
}

TEST_F(PwtSearch, ADroppedIdleSessionConnectsAgain)
{
    auto sim = std::make_unique<pwttest::PwtSim>();
    ASSERT_TRUE(sim->start({"--search"}));
    ASSERT_TRUE(Connect(*sim));
    ASSERT_TRUE(owner.WaitCode(1, 1, 10000));
    // An empty channel mask is what makes the session idle. With a channel selected, as at the end
    // of this test, the same drop brings code 2.
    session->SetChannelMask(0);
    EXPECT_TRUE(session->ChangeChannels(3));
    // Asking for the mask that was sent last returns false, because there is nothing to change.
    EXPECT_FALSE(session->ChangeChannels(3));
    ASSERT_TRUE(sim->waitFor(QStringLiteral("^CTRL conn=1 cmd=0 mask=3 ")));
    sim->stop();
    // Idle (no playback mask): no code 2, but the state leaves ready.
    ASSERT_TRUE(orvtest::waitUntil([&] { return session->GetState() == CPwtConnection::kClosed; }, 10000));
    EXPECT_EQ(owner.Codes(), std::vector<int>{1});
    // A fresh simulator takes the place of the stopped one, and Connect passes its port. The
    // facade and session are the old ones, so what they kept over the drop shows.
    sim = std::make_unique<pwttest::PwtSim>();
    ASSERT_TRUE(sim->start({"--search"}));
    ASSERT_TRUE(Connect(*sim));
    ASSERT_TRUE(owner.WaitCode(1, 2, 10000));
    // The drop forgot the last mask: the same one goes out again.
    EXPECT_TRUE(session->ChangeChannels(3));
    ASSERT_TRUE(sim->waitFor(QStringLiteral("^CTRL conn=1 cmd=0 mask=3 ")));
    // A drop during playback is reported.
    session->SetChannelMask(1);
    sim->stop();
    ASSERT_TRUE(owner.WaitCode(2, 1, 10000));
}

TEST_F(PwtSearch, OneRecorderEndToEnd)
{
    const QString h264 = orvtest::sourceDir() + QStringLiteral("/tests/fixtures/rtp/h264_640x360.h264");
    pwttest::PwtSim sim;
    // Key frames come as kind 2, the others as kind 19; the play stops after
    // 20 frames until the pause, which sends one stray kind-19 frame per
    // channel before its reply.
    ASSERT_TRUE(sim.start({"--search", "--event-results", "45", "--video", h264, "--audio", "--pause-at", "20"}));
    ASSERT_TRUE(Connect(sim));
    ASSERT_TRUE(owner.WaitCode(1, 1, 10000));

    // An event search read in pages of 30 and 15.
    const QDateTime start(QDate(2018, 8, 21), QTime(0, 0));
    const QDateTime end(QDate(2018, 8, 22), QTime(0, 0));
    uint32_t total = 0;
    // Channels 0 and 2 give the mask 0x5. Event kinds 13 and 2 map to the bits 0x01 and 0x04,
    // together 0x05. Both masks are checked in the recorded request below.
    ASSERT_TRUE(ui->SearchEvents({0, 2}, {13, 2}, start, end, false, false, &total, 1));
    EXPECT_EQ(total, 45u);
    EXPECT_EQ(session->GetEventResults().count, 30u);
    ASSERT_TRUE(sim.waitFor(QStringLiteral("^RX conn=1 kind=5 cmd=68 ")));
    // Records 0 to 29 came with the first answer, so this call succeeds without a request. The
    // count of 68 requests must still be 1 after it.
    ASSERT_TRUE(ui->SearchEventsNext({0, 2}, {13, 2}, 0, 29, start, end, false, false, 1));
    EXPECT_EQ(sim.received(5, 68).size(), 1);
    ASSERT_TRUE(ui->SearchEventsNext({0, 2}, {13, 2}, 30, 44, start, end, false, false, 1));
    const PwtSearchResults page = session->GetEventResults();
    ASSERT_EQ(page.count, 15u);
    // The last record of the second page is number 30 + 14 = 44 of the search. The expected value
    // in its first word is 44 % 4 = 0.
    EXPECT_EQ(U32(page.records.data(), 14 * 96), 44u % 4);
    ASSERT_TRUE(sim.waitFor(QStringLiteral("^RX conn=1 kind=5 cmd=68 "), 2));
    const QList<QByteArray> searches = sim.received(5, 68);
    ASSERT_EQ(searches.size(), 2);
    EXPECT_EQ(At(searches[0], 20), 0x5u);
    EXPECT_EQ(At(searches[0], 24), 0x05u);
    // Offsets 36 and 40 hold the first and last record asked for, both inclusive: 30 to 44 makes
    // the 15 records counted above.
    EXPECT_EQ(At(searches[1], 36), 30u);
    EXPECT_EQ(At(searches[1], 40), 44u);

    // Playback of channels 0 and 2 with pause, resume and stop.
    session->SetChannelMask(0x5);
    ASSERT_TRUE(ui->StartPlayback(CPwtSearchUIThread::ToDateTime(start), 1));
    // Each video frame's sound comes as a frame of its own, after it.
    for (const uint32_t channel : {0u, 2u}) {
        // Both channels must have all 20 video and 20 audio frames before the pause goes out, or
        // the exact count after it would depend on timing.
        ASSERT_TRUE(owner.WaitFrames(0, channel, 20, 10000));
        ASSERT_TRUE(owner.WaitFrames(pwt::kKindAudio, channel, 20, 10000));
    }
    // Code 5 is reported only while this byte is clear. Clearing it here lets the pause report
    // once; the later stop then finds it set.
    owner.SetPauseReported(false);
    EXPECT_TRUE(ui->SendControl(CPwtSearchCmdManager::kPause));
    EXPECT_FALSE(session->IsPausePending());
    // Two channels times 20 video frames times 2, for the sound, gives 80. A stray let through
    // would make it more.
    EXPECT_EQ(owner.Frames().size(), 2u * 20 * 2);  // video and audio: the strays were held
    EXPECT_TRUE(ui->SendControl(CPwtSearchCmdManager::kPlayOrvalite));
    ASSERT_TRUE(sim.waitFor(QStringLiteral("^PLAYED conn=1 channel=2 frames=45")));
    ASSERT_TRUE(owner.WaitFrames(0, 0, 45, 10000));
    ASSERT_TRUE(owner.WaitFrames(0, 2, 45, 10000));
    // One stop call makes the simulator log two controls, 70 (the pause) and then 10, both checked
    // below.
    EXPECT_TRUE(ui->SendControl(CPwtSearchCmdManager::kStop));
    EXPECT_TRUE(sim.waitFor(QStringLiteral("^CTRL conn=1 cmd=70 mask=5 value=1")));
    EXPECT_TRUE(sim.waitFor(QStringLiteral("^CTRL conn=1 cmd=10 mask=5 ")));
    // Code 5 once: the stop found the byte set by the pause.
    const std::vector<int> codes = owner.Codes();
    EXPECT_EQ(std::count(codes.begin(), codes.end(), 5), 1);

    // Decodes a raw H.264 file with ffmpeg and returns one checksum line per picture. Lines with
    // '#' are dropped, as they describe the run and not the pictures.
    auto framemd5 = [](const QString &file) {
        const orvtest::ProcessResult r = orvtest::runProcess(
            QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"),
                                       QStringLiteral("h264"), QStringLiteral("-i"), file, QStringLiteral("-f"),
                                       QStringLiteral("framemd5"), QStringLiteral("-")});
        QByteArray out;
        for (const QByteArray &line : r.out.split('\n'))
            if (!line.startsWith('#'))
                out += line + '\n';
        return out;
    };
    const QByteArray want = framemd5(h264);
    // The lambda adds a newline even for empty output, so the text is trimmed first. Without this
    // check a missing ffmpeg would make both sides equal and the comparison below would pass.
    ASSERT_FALSE(want.trimmed().isEmpty());
    std::map<uint32_t, std::string> video;
    std::map<uint32_t, int> audio;
    std::map<uint32_t, int> kinds;
    // Joins the video payloads of each channel in arrival order, which rebuilds one H.264 stream
    // per channel, and counts the sound frames beside it.
    for (const RecordedPlayFrame &f : owner.Frames()) {
        if (RecordingSearchOwner::IsVideo(f.kind)) {
            ++kinds[f.kind];
            video[f.channel] += f.payload;
        } else if (f.kind == pwt::kKindAudio) {
            // the stamp plus the offset measured from the video's date
            EXPECT_GE(f.time, 1534860000u + 3600u);
            EXPECT_LE(f.time, 1534860000u + 3600u + 1u);
            ++audio[f.channel];
        }
    }
    ASSERT_EQ(video.size(), 2u);
    // The first frame type and the rest come under different kinds, so both must occur, or one of
    // the two paths went untested.
    EXPECT_GT(kinds[pwt::kKindVideo], 0);
    EXPECT_GT(kinds[pwt::kKindPlayVideo], 0);
    QTemporaryDir dir;
    for (const auto &v : video) {
        SCOPED_TRACE(v.first);
        const QString file = dir.filePath(QStringLiteral("channel_%1.h264").arg(v.first));
        ASSERT_TRUE(orvtest::writeFile(file, QByteArray::fromStdString(v.second)));
        // Equal checksums for the whole list mean that no picture was lost, doubled, damaged or
        // given to the other channel across pause and resume.
        EXPECT_EQ(framemd5(file), want);
        EXPECT_EQ(audio[v.first], 45);
    }
    EXPECT_EQ(session->GetTimeZoneOffset(), 3600);
}

TEST_F(PwtSearch, UnansweredWaitsRunOut)
{
    pwttest::PwtSim sim;
    // The simulator gets 68 (event search) and 70 (pause) but answers neither, so both calls must
    // end by their own time limits.
    ASSERT_TRUE(sim.start({"--search", "--ignore", "68", "--ignore", "70"}));
    ASSERT_TRUE(Connect(sim));
    ASSERT_TRUE(owner.WaitCode(1, 1, 10000));
    const QDateTime t(QDate(2018, 8, 21), QTime(0, 0));
    uint32_t total = 77;
    QElapsedTimer clock;
    clock.start();
    // The search's 60 s on the test scale.
    EXPECT_FALSE(ui->SearchEvents({0}, {2}, t, t, false, false, &total, 1));
    // At scale 20 the 60 s become 1200 ms; the 50 ms allow for timer rounding. The total keeps its
    // 77, because a failed search must not write it.
    EXPECT_GE(clock.elapsed(), CPwtConnection::ScaledMs(CPwtSearchUIThread::kSearchWait) - 50);
    EXPECT_EQ(total, 77u);
    // The pause wait at its real length.
    CPwtConnection::SetWaitScale(1000);
    clock.restart();
    EXPECT_FALSE(ui->SendControl(CPwtSearchCmdManager::kPause));
    EXPECT_GE(clock.elapsed(), CPwtSearchUIThread::kControlWaitMs - 50);
    // The upper bound shows that the pause gives up after one wait and does not start a second.
    EXPECT_LT(clock.elapsed(), CPwtSearchUIThread::kControlWaitMs + 2000);
}

TEST_F(PwtSearch, ThePermittedMaskOfTheLoginLimitsRequests)
{
    pwttest::PwtSim sim;
    // The second of the three masks, 5, is the one expected from GetPermittedMask, so channels 0
    // and 2 are allowed.
    ASSERT_TRUE(sim.start({"--search", "--second-login", "--masks", "f,5,fff"}));
    ASSERT_TRUE(Connect(sim));
    ASSERT_TRUE(owner.WaitCode(9, 1, 10000));
    // Waiting for the second login: not ready, yet thumbnails go by the mask.
    EXPECT_EQ(session->GetPermittedMask(), 0x5u);
    const QDateTime t(QDate(2018, 8, 21), QTime(10, 0));
    EXPECT_FALSE(ui->GetThumbnail(1, t, 0, 0, 0));
    // Channel 34 falls on bit 34 - 32 = 2, which is in mask 5. Channel 1 is not, and its refusal
    // above sends nothing, hence a single 93 request.
    EXPECT_TRUE(ui->GetThumbnail(34, t, 0, 0, 0));
    ASSERT_TRUE(sim.waitFor(QStringLiteral("^RX conn=1 kind=5 cmd=93 ")));
    EXPECT_EQ(sim.received(5, 93).size(), 1);
    session->SetADUPLoginInfo("guard", "night");
    ASSERT_TRUE(owner.WaitCode(1, 1, 10000));
    // The selected mask 7 is cut down to the permitted one: 7 & 5 = 5, as the simulator's line
    // below shows.
    session->SetChannelMask(0x7);
    EXPECT_TRUE(ui->StartPlayback(CPwtSearchUIThread::ToDateTime(t), 2));
    ASSERT_TRUE(sim.waitFor(QStringLiteral("^CTRL conn=1 cmd=14 mask=5 value=2")));
    ui->SendControl(CPwtSearchCmdManager::kStop);
}

TEST_F(PwtSearch, AChosenOverlappedSectionMarksPlayAndPreviewRequests)
{
    pwttest::PwtSim sim;
    ASSERT_TRUE(sim.start({"--search"}));
    ASSERT_TRUE(Connect(sim));
    ASSERT_TRUE(owner.WaitCode(1, 1, 10000));
    session->SetChannelMask(0x1);
    // In Central Europe the clocks went back that night, so 02:30 occurred twice. A date alone
    // cannot tell which of the two sections is meant.
    const pwt::DateTime at = CPwtSearchUIThread::ToDateTime(QDateTime(QDate(2018, 10, 28), QTime(2, 30)));
    for (const bool use : {true, false}) {
        session->SetUseOverlappedSection(use);
        ASSERT_TRUE(ui->StartPlayback(at, 1));
        ASSERT_TRUE(ui->RequestChannelPreview(at, 1));
    }
    // The second preview is the last of the four requests, so once it is logged both plays (14)
    // and both previews (69) are there to read.
    ASSERT_TRUE(sim.waitFor(QStringLiteral("^RX conn=1 kind=5 cmd=69 "), 2));
    for (const int command : {14, 69}) {
        const QList<QByteArray> sent = sim.received(5, command);
        ASSERT_EQ(sent.size(), 2) << command;
        // The choice is marked by 99 at offset 72 and by 0 when it is off. Offset 68 stays 0 in
        // either case.
        EXPECT_EQ(At(sent[0], 72), 99u) << command;
        EXPECT_EQ(At(sent[1], 72), 0u) << command;
        EXPECT_EQ(At(sent[0], 68), 0u) << command;
    }
}
