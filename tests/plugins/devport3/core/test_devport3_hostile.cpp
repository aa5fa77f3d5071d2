// Devport3.pdi against a PWT DVR that misbehaves on purpose, through the
// host's live adapter: frames flooded back to back whose device clock jumps
// by 23 hours every second frame, each also sent under a channel no DVR has.
// The host gets exactly the DVR's real frames, and the plug-in is loaded,
// streamed from, stopped and unloaded in a loop: once unloaded it is gone
// from the process with none of its threads left.

#include "pwt_peer.h"

#include <pdi/pdiexports.h>
#include <session/pdihost/pdiliveadapter.h>
#include <testsupport.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <mutex>
#include <set>
#include <thread>

namespace {

int ThreadCount()
{
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

bool Mapped(const char *name)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(name);
}

// Every stream record the host got, by kind and channel.
struct Host {
    static void OnStream(PDIHANDLE, _PDISTREAMDATA *data, void *user)
    {
        auto *self = static_cast<Host *>(user);
        std::lock_guard<std::mutex> lock(self->mutex);
        self->channels.insert(data->channel);
        if (data->mediaType == 1)
            ++self->video;
        else if (data->mediaType == 2)
            ++self->audio;
    }
    // Both kinds: each frame's sound record comes after its picture.
    bool HasBoth(int count)
    {
        std::lock_guard<std::mutex> lock(mutex);
        return video >= count && audio >= count;
    }
    std::mutex mutex;
    std::set<int> channels;
    int video = 0, audio = 0;
};

} // namespace

TEST(Devport3Hostile, AFloodWithAJumpingClockAndStrayChannelsThenUnloadInALoop)
{
    pwttest::InstallTestMask();
    const QString h264 = orvtest::sourceDir() + QStringLiteral("/tests/fixtures/rtp/h264_640x360.h264");
    // A thread of our own first: a sanitizer's helper thread, started with
    // the first one, is then in every count.
    std::thread([] {}).join();
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        pwttest::PwtSim sim;
        ASSERT_TRUE(sim.start({"--video", h264, "--loops", "4", "--fps", "0", "--audio", "--jump-hours", "23",
                               "--stray-channel"}));
        const int before = ThreadCount();
        Host host;
        {
            CPDILiveAdapter live;
            ASSERT_TRUE(live.Load(orvtest::binDir(), QStringLiteral("Devport3"), QStringLiteral("pdi")));
            live.RegisterHandler(PDI_HANDLER_STREAM, PDIHandlerPtr(PDIStreamHandler(&Host::OnStream)), &host);
            ASSERT_TRUE(live.Connect(QStringLiteral("127.0.0.1"), sim.port(), 80, QStringLiteral("admin"),
                                     QStringLiteral("secret"), QString(), 0, false, 0, QString()));
            ASSERT_TRUE(orvtest::waitUntil([&] { return live.IsConnected(); }, 15000));
            ASSERT_TRUE(live.OpenStream(1, 0));
            live.SetChannel(0, 1, 0, 1);
            // The DVR's own count of channel 0's frames, once all are out.
            ASSERT_TRUE(sim.waitFor(QStringLiteral("^STREAMED conn=\\d+ channel=0 frames=\\d+$"), 1, 20000));
            const QRegularExpressionMatch m =
                QRegularExpression(QStringLiteral("^STREAMED conn=\\d+ channel=0 frames=(\\d+)$"),
                                   QRegularExpression::MultilineOption)
                    .match(QString::fromUtf8(sim.log()));
            ASSERT_TRUE(m.hasMatch());
            const int sent = m.captured(1).toInt();
            ASSERT_GT(sent, 0);
            EXPECT_TRUE(orvtest::waitUntil([&] { return host.HasBoth(sent); }, 20000));
            live.Disconnect();
            live.UnregisterAllHandlers(PDI_HANDLER_STREAM);
            live.CloseAndUnload();
            std::lock_guard<std::mutex> lock(host.mutex);
            // Exactly the real frames: the stray ones never reached the host.
            // (The DVR's count takes in a run that a second request cut short.)
            const QString requests = QString::fromUtf8(sim.log())
                                         .split('\n')
                                         .filter(QRegularExpression(QStringLiteral("^STREAM")))
                                         .join('\n');
            EXPECT_EQ(host.video, sent) << requests.toStdString();
            EXPECT_EQ(host.audio, sent) << requests.toStdString();
            EXPECT_EQ(host.channels, std::set<int>{0});
        }
        EXPECT_FALSE(Mapped("Devport3.pdi")) << "the plug-in stays loaded";
        // A joined thread can stay listed for a moment after its join.
        EXPECT_TRUE(orvtest::waitUntil([&] { return ThreadCount() <= before; }, 5000))
            << ThreadCount() << " threads, " << before << " before";
    }
}
