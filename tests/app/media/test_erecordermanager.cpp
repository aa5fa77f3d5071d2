// The emergency-recording registry with recording fakes of the recording
// sessions.
#include "fakesessions.h"

#include <media/erecordermanager.h>

#include <testsupport.h>

#include <gtest/gtest.h>

#include <atomic>

namespace {

struct Recordings {
    CallLog log;
    ERecorderManager registry;

    std::shared_ptr<FakeRecordSession> Record(const QString &device, const QStringList &keys)
    {
        auto session = std::make_shared<FakeRecordSession>(device, log);
        for (const QString &key : keys) {
            session->AddStream(key);
            registry.Add(key, session);
        }
        return session;
    }
};

} // namespace

// Two channels of one device share its session; removing one keeps the
// session connected, removing the last disconnects it.
TEST(ERecorderManagerTest, channels_of_a_device_share_a_session)
{
    Recordings r;
    const auto a = r.Record("{devA}", {"{a1}", "{a2}"});
    const auto b = r.Record("{devB}", {"{b1}"});
    EXPECT_EQ(r.registry.Count(), 3);
    EXPECT_EQ(r.registry.Find("{a2}"), a);
    // By device key, never another device's session.
    EXPECT_EQ(r.registry.FindBySession("{devB}"), b);
    EXPECT_EQ(r.registry.FindBySession("{devA}"), a);
    EXPECT_EQ(r.registry.FindBySession("{devC}"), nullptr);

    auto other = std::make_shared<FakeRecordSession>("{devA}", r.log);
    EXPECT_EQ(r.registry.Add("{a1}", other), 3);  // the first entry stays
    EXPECT_EQ(r.registry.Find("{a1}"), a);

    r.registry.Remove("{a1}");
    EXPECT_EQ(r.log.Lines(), QStringList({"{devA}:finish {a1}", "{devA}:close {a1}"}));
    EXPECT_TRUE(r.registry.Contains("{a2}"));
    EXPECT_FALSE(r.registry.Contains("{a1}"));
    r.registry.Remove("{a1}");
    r.registry.Remove("{a2}");
    EXPECT_EQ(r.log.Lines().mid(2), QStringList({"{devA}:finish {a2}", "{devA}:close {a2}", "{devA}:disconnect"}));
    EXPECT_EQ(r.registry.Count(), 1);
}

TEST(ERecorderManagerTest, active_key_and_record_paths)
{
    Recordings r;
    const auto a = r.Record("{devA}", {"{k2}", "{k1}"});
    a->SetIdle("{k1}", true);
    QString key;
    ASSERT_TRUE(r.registry.FindActiveKey(key));
    EXPECT_EQ(key, "{k2}");
    a->SetIdle("{k2}", true);
    EXPECT_FALSE(r.registry.FindActiveKey(key));

    EXPECT_EQ(r.registry.GetRecordFile("{k1}"), "/rec/EmergencyRecording/{k1}.mp4");
    EXPECT_EQ(r.registry.GetRecordFolder("{k1}"), "/rec/EmergencyRecording");
    EXPECT_EQ(r.registry.GetRecordFile("{none}"), QString());
    EXPECT_EQ(r.registry.GetRecordFolder("{none}"), QString());
}

namespace {

struct PoolProbe : IStreamBlock {
    std::atomic<int> running{0};
    std::atomic<int> ran{0};
    std::atomic<int> released{0};
    void ReleaseBlock() override { ++released; }
};

bool ProbeTask(void *user, int, IStreamBlock *block, int)
{
    auto *probe = static_cast<PoolProbe *>(user);
    ++probe->running;
    ++probe->ran;
    --probe->running;
    block->ReleaseBlock();
    return true;
}

} // namespace

// Shut-down: every session is disconnected, the registry is empty and no
// worker of its pool runs any more.
TEST(ERecorderManagerTest, release_all_ends_every_recording_and_the_pool)
{
    Recordings r;
    r.Record("{devA}", {"{a1}", "{a2}"});
    r.Record("{devB}", {"{b1}"});
    PoolProbe probe;
    CThreadPool *pool = r.registry.GetThreadPool();
    for (int i = 0; i < 40; ++i)
        ASSERT_GT(pool->AddStreamTask(i % ERecorderManager::kWorkers, &ProbeTask, &probe, 0, &probe), 0);

    r.registry.ReleaseAll();
    EXPECT_EQ(r.registry.Count(), 0);
    EXPECT_EQ(r.log.Lines().count("{devA}:disconnect"), 2);
    EXPECT_EQ(r.log.Lines().count("{devB}:disconnect"), 1);
    // Every queued block was run or handed back, and nothing runs or starts now.
    EXPECT_EQ(probe.released.load(), 40);
    EXPECT_EQ(probe.running.load(), 0);
    EXPECT_EQ(pool->AddStreamTask(0, &ProbeTask, &probe, 0, &probe), 0);
    EXPECT_TRUE(pool->IsStopping());
}
