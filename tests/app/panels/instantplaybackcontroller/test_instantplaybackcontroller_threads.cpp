// Closing an instant playback while its session's notification thread is
// reporting into the panel and a decode worker asks about the view: no
// deadlock, no race, and every session the playback made is gone after.
#include "instantplaybackfixture.h"

#include <atomic>
#include <thread>

using namespace instantplaybacktest;

TEST_F(InstantPlaybackControllerTest, closingWhileReportsArriveNeitherDeadlocksNorLeavesASession)
{
    MinuteRecordMap minutes;
    minutes.start = Clock(0, 0, 0).toSecsSinceEpoch();
    minutes.hours = 24;
    minutes.entries.resize(1);
    minutes.entries[0].minutes.assign(MinuteRecordMap::kCells, 1);
    minutes.entries[0].second.assign(MinuteRecordMap::kCells, 0);
    range.now = Clock(10, 8, 0);
    range.first = Clock(1, 0, 0);
    range.last = Clock(10, 7, 42);

    // A decode worker of the live stream asks for every frame.
    std::atomic<bool> stop{false};
    std::atomic<int> asked{0};
    std::thread worker([&] {
        for (int i = 0; i < 5000000 && !stop; ++i) {
            panel->isInstantPlaybackView(0, camera);
            ++asked;
        }
    });

    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        start(0);
        CPDIManage *session = search(0);
        ASSERT_TRUE(session);
        QList<PDITestEvent> burst = {Notice(1, 0)};
        for (int i = 0; i < 120; ++i) {
            PDITestEvent e = i % 2 ? Notice(57, 0, reinterpret_cast<qint64>(&minutes))
                                   : Notice(56, 0, reinterpret_cast<qint64>(&range));
            e.delayMs = 1;
            burst << e;
        }
        burst << Notice(9);
        const QDateTime untouched = Clock(0, 0, 0);
        panel->GetDisplay()->SetCurTimeBar(0, untouched);
        replay(session->GetSearchAdapter().GetHandle(), burst);
        // Into the burst: the first range has landed, most reports are still coming.
        ASSERT_TRUE(orvtest::waitUntil([&] { return panel->GetDisplay()->GetCurTimeBar(0) != untouched; }, 5000));
        QCoreApplication::processEvents();
        if (round % 2)
            panel->instantPlayback()->slotCloseInstantPlayback(0);
        else
            panel->disconnectView(0);  // the view's release closes it too
        ASSERT_TRUE(waitIdle(10000)) << "the notification thread is stuck";
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        EXPECT_FALSE(engine(0));
        EXPECT_EQ(objectCount(), liveObjects);
        if (round % 2 == 0) {
            int at = 0;
            ASSERT_TRUE(panel->connectChannel(at, camera, true));
        }
    }
    stop = true;
    worker.join();
    EXPECT_GT(asked.load(), 0);
}
