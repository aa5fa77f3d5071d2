// Sixteen render threads, as the decode pool runs them, against a GUI thread
// that changes layout, page and view modes: no race, no deadlock, and the
// surface still draws every view afterwards; Destroy while they render.

#include "surface_fixtures.h"

#include "testsupport.h"

#include <common/customlayout.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using dztest::ShownSurface;
using dztest::SolidPicture;
using dztest::SteadySound;

namespace {

// Workers times four views gives view numbers 0 to 63, the 64 that both tests open; worker 15 ends
// at view 63. Changing this count means changing the 64s below too.
constexpr int kWorkers = 16;

// What one decode worker does for its four views, over and over.
void Work(CDizezarUda *s, int worker, const std::atomic<bool> &stop, std::atomic<int> &done,
          std::atomic<quint64> &renders)
{
    // Picture and sound belong to the worker, so the threads share just the surface, the stop flag
    // and the two counters.
    const SolidPicture pic(64, 48, 0x204080 + worker);
    const SteadySound sound(160, 1, 8000, 100);
    const QDateTime t0 = QDateTime::currentDateTimeUtc();
    // Stop is read once a round, so a worker finishes its four views before it leaves.
    for (int round = 0; round < 4000 && !stop.load(); ++round) {
        for (int k = 0; k < 4; ++k) {
            // Worker 3 takes views 12 to 15; no two workers render the same view.
            const int view = worker * 4 + k;
            QRect r;
            s->GetRect(view, r);
            // The GUI thread may change the layout between this check and the render, so a refused
            // render is not a failure; it is just not counted.
            if (s->IsShowChannel(view)) {
                const _MEDIA_INFO_T info = pic.info(view);
                if (s->MediaRender(&info, false))
                    renders.fetch_add(1);
            }
            if (s->IsEnableAudio(view)) {
                const _MEDIA_INFO_T audio = sound.info(view);
                s->MediaRender(&audio, false);
            }
            // Spreads the state changes over the rounds: round 7 enables audio, round 57 disables
            // it, round 107 enables it again.
            switch (round % 50) {
            case 7: s->SetEnableAudio(view, round % 100 < 50); break;
            case 13: s->ClearVideo(view); break;
            case 21: s->SetCurTimeBar(view, t0.addSecs(round)); break;
            case 22: s->SetStartTimeBarTime(view, t0); break;
            case 23: s->SetPBDecoder(view, nullptr); break;
            case 31: s->SetAudioClear(view); break;
            default: break;
            }
        }
        if (worker == 0 && round % 10 == 0) {
            qint16 out[256 * 2];
            s->PullAudio(out, 256);
        }
    }
    done.fetch_add(1);
}

} // namespace

TEST(SurfaceThreads, sixteen_renderers_and_a_gui_thread_changing_layout_and_page)
{
    ShownSurface s(64, QSize(640, 480));
    std::atomic<bool> stop{false};
    std::atomic<int> done{0};
    std::atomic<quint64> renders{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w)
        workers.emplace_back(Work, s.get(), w, std::cref(stop), std::ref(done), std::ref(renders));

    // The last code, -1, is the id under which the favourite layout is stored below. The modulo 8
    // in the loop must match the number of codes.
    const int codes[] = {10000, 10001, 10003, 10007, 10008, 10013, 10016, -1};
    CLayoutItem favourite;
    favourite.RowCount = 1;
    favourite.ColCount = 2;
    favourite.views.insert(0, QRectF(0, 0, 1, 1));
    favourite.views.insert(1, QRectF(1, 0, 1, 1));
    s->UpdateLayout(-1, favourite);
    QElapsedTimer clock;
    clock.start();
    for (int step = 0; done.load() < kWorkers && clock.elapsed() < 60000; ++step) {
        s->SetViewLayout(codes[step % 8]);
        // Pages count from 1. The max keeps the modulo from dividing by zero; with three pages,
        // steps 0 to 3 give 1, 2, 3, 1.
        s->SetCurPage(1 + step % std::max(1, s->GetPageCount()));
        s->SetSelect(step % 64);
        s->SetEnableRotation(step % 64, step % 3 == 0, step % 2 ? 90 : 0);
        s->SetEnableAspectRatio((step + 1) % 64, step % 2 == 0, 0);
        if (step % 17 == 0)
            s->UpdateLayout(-1, favourite);
        QCoreApplication::processEvents();
    }
    // Stop and join come before the assertions: a failing ASSERT returns, and destroying a thread
    // that is still joinable terminates the process.
    stop.store(true);
    for (std::thread &t : workers)
        t.join();
    ASSERT_EQ(done.load(), kWorkers) << "the render threads did not finish in time";
    EXPECT_GT(renders.load(), 0u);

    // Afterwards every view of the full grid draws again.
    ASSERT_TRUE(s->SetViewLayout(10007));
    ASSERT_TRUE(s.waitRepaint());
    // The loop above may have left some views rotated by 90, so rotation is switched off before
    // drawing.
    for (int v = 0; v < 64; ++v)
        s->SetEnableRotation(v, false, 0);
    QCoreApplication::processEvents();
    const SolidPicture pic(16, 12, 0x00ff00);
    for (int v = 0; v < 64; ++v) {
        const _MEDIA_INFO_T info = pic.info(v);
        // A render may be refused for a while after the layout change, so each view is retried
        // until one succeeds.
        ASSERT_TRUE(orvtest::waitUntil([&] { return s->MediaRender(&info, false); })) << v;
    }
    for (int v = 0; v < 64; ++v)
        EXPECT_TRUE(s->IsVideoOn(v)) << v;
    const CDizezarUda::FrameStats stats = s->GetFrameStats();
    EXPECT_GE(stats.rendered, renders.load() + 64);
}

TEST(SurfaceThreads, destroy_waits_for_renders_in_progress_and_refuses_later_ones)
{
    auto s = std::make_unique<ShownSurface>(64, QSize(320, 240));
    ASSERT_TRUE((*s)->SetViewLayout(10007));
    std::atomic<bool> stop{false};
    std::atomic<int> done{0};
    std::atomic<quint64> renders{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w)
        workers.emplace_back(Work, s->get(), w, std::cref(stop), std::ref(done), std::ref(renders));
    // Over 100 successful renders show that the workers are busy when Destroy is called.
    ASSERT_TRUE(orvtest::waitUntil([&] { return renders.load() > 100; }, 30000));
    (*s)->Destroy();
    // Read while the workers still run: a render that got through after Destroy would raise the
    // count found after the join.
    const quint64 atDestroy = (*s)->GetFrameStats().rendered;
    stop.store(true);
    for (std::thread &t : workers)
        t.join();
    EXPECT_EQ((*s)->GetFrameStats().rendered, atDestroy) << "nothing rendered after Destroy";
    const SolidPicture pic(16, 12, 0x00ff00);
    const _MEDIA_INFO_T info = pic.info(0);
    EXPECT_FALSE((*s)->MediaRender(&info, false));
}
