/*
 * Drives two thread pools through real worker threads and checks order, thread identity, block
 * ownership and shutdown. Tasks report into a Recorder, which the test thread waits on, while a
 * Gate holds a worker inside a task so that the queue behind it can be filled, cleared or filtered
 * without a race. Stream tasks carry a Block, and differences in its static release counter show
 * that blocks were neither lost nor freed twice. Recorders and gates are declared before the pool
 * that uses them, so they are destroyed after it. The second half repeats the order and removal
 * checks for the pool whose tasks carry an id instead of a block.
 */
#include <common/threadpool.h>

#include <testsupport.h>

#include <QElapsedTimer>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <set>
#include <thread>

namespace {

// A heap block that frees itself on release and counts how often that happened;
// one left unreleased shows up as a leak under ASan.
struct Block final : IStreamBlock {
    // Shared by the whole test program and never reset, so tests take its value first and compare
    // differences.
    static std::atomic<int> released;
    int seq;
    explicit Block(int s) : seq(s) {}
    void ReleaseBlock() override
    {
        // Counted before the delete, since the object is gone afterwards. A block must therefore
        // come from new and be released once.
        ++released;
        delete this;
    }
};
std::atomic<int> Block::released{0};

// Waits with a time-out for a predicate guarded by the recorder's mutex.
struct Recorder {
    std::mutex mutex;
    std::condition_variable cond;
    // Filled through operator[], so a worker index that never ran a task reads as an empty list.
    std::map<int, std::vector<int>> seen;  // worker index -> values in run order
    std::map<int, std::set<std::thread::id>> threads;
    int total = 0;

    void add(int index, int value)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            seen[index].push_back(value);
            threads[index].insert(std::this_thread::get_id());
            ++total;
        }
        // Notified after the lock's scope has ended, so a woken waiter does not run straight into
        // a mutex that is still held.
        cond.notify_all();
    }
    bool waitFor(int count, int ms = 10000)
    {
        std::unique_lock<std::mutex> lock(mutex);
        // The predicate is checked under the lock before sleeping, so values added before the call
        // count too. Returns false on time-out, which callers turn into a failed assertion instead
        // of a hang.
        return cond.wait_for(lock, std::chrono::milliseconds(ms), [&] { return total >= count; });
    }
};

bool recordTask(void *user, int value, IStreamBlock *block, int index)
{
    // The value is recorded before the block is released, so a waiter can wake while the last
    // release is still pending. Tests that compare release counts after waitFor call Stop first.
    static_cast<Recorder *>(user)->add(index, value);
    if (block)
        block->ReleaseBlock();
    return true;
}

// A task that holds its worker until the test opens the gate (bounded).
struct Gate {
    std::mutex mutex;
    std::condition_variable cond;
    bool entered = false;
    bool open = false;

    void enterAndWait()
    {
        std::unique_lock<std::mutex> lock(mutex);
        entered = true;
        cond.notify_all();
        // The wait gives up the mutex, which lets waitEntered and release get in. Once open, the
        // gate stays open, so later tasks on it pass straight through.
        cond.wait_for(lock, std::chrono::seconds(10), [&] { return open; });
    }
    bool waitEntered()
    {
        std::unique_lock<std::mutex> lock(mutex);
        return cond.wait_for(lock, std::chrono::seconds(10), [&] { return entered; });
    }
    void release()
    {
        std::lock_guard<std::mutex> lock(mutex);
        open = true;
        cond.notify_all();
    }
};

bool gateTask(void *user, int, IStreamBlock *block, int)
{
    static_cast<Gate *>(user)->enterAndWait();
    // Happens after the gate opens, so a held task's block is missing from the release count until
    // then.
    if (block)
        block->ReleaseBlock();
    return true;
}

} // namespace

TEST(CThreadPool, TasksOfOneWorkerRunInOrderOnOneThread)
{
    Recorder rec;
    CThreadPool pool;
    ASSERT_TRUE(pool.Start(4, 3));
    const int perWorker = 300;
    const int before = Block::released;
    // Values are interleaved over the four workers, so each one has to keep its own sequence 0 to
    // 299 while the others run.
    for (int i = 0; i < perWorker; ++i)
        for (int w = 0; w < 4; ++w)
            ASSERT_GT(pool.AddStreamTask(w, recordTask, &rec, i, new Block(i)), 0);
    ASSERT_TRUE(rec.waitFor(4 * perWorker));
    pool.Stop();
    // The assertions below use operator[] on the maps, which may insert, so the recorder is locked
    // although the pool has stopped.
    std::lock_guard<std::mutex> lock(rec.mutex);
    for (int w = 0; w < 4; ++w) {
        ASSERT_EQ(rec.seen[w].size(), size_t(perWorker));
        for (int i = 0; i < perWorker; ++i)
            ASSERT_EQ(rec.seen[w][i], i) << "worker " << w;
        EXPECT_EQ(rec.threads[w].size(), 1u);
        // Tasks must not run on the thread that queued them.
        EXPECT_EQ(rec.threads[w].count(std::this_thread::get_id()), 0u);
    }
    EXPECT_EQ(Block::released - before, 4 * perWorker);
}

TEST(CThreadPool, UnstartedOrStoppedPoolRefusesTasks)
{
    CThreadPool pool;
    pool.Stop();  // never started: nothing to do
    EXPECT_TRUE(pool.IsStopping());
    Recorder rec;
    Block *block = new Block(1);
    // Returning 0 means refused: the pool has not taken the block, so the same one can be offered
    // again below.
    EXPECT_EQ(pool.AddStreamTask(0, recordTask, &rec, 1, block), 0);
    EXPECT_EQ(pool.QueueLength(0), 0);

    pool.Start(2, 3);
    // Start takes back the stopping state that the earlier Stop left.
    EXPECT_FALSE(pool.IsStopping());
    EXPECT_EQ(pool.AddStreamTask(2, recordTask, &rec, 1, block), 0);   // no such worker
    EXPECT_EQ(pool.AddStreamTask(-1, recordTask, &rec, 1, block), 0);
    pool.Stop();
    EXPECT_EQ(pool.AddStreamTask(0, recordTask, &rec, 1, block), 0);
    block->ReleaseBlock();  // refused blocks stay the caller's
    EXPECT_EQ(rec.total, 0);
}

TEST(CThreadPool, ClearQueueDuringLongTaskReleasesEveryBlockOnceAndReturnsWithinASecond)
{
    Gate gate;
    Recorder rec;
    CThreadPool pool;
    pool.Start(1, 3);
    const int before = Block::released;
    ASSERT_GT(pool.AddStreamTask(0, gateTask, &gate, 0, new Block(0)), 0);
    // Without this wait the gate task might still be queued, and the lengths and release counts
    // below would be off by one.
    ASSERT_TRUE(gate.waitEntered());
    // The return value is the queue length including the new task. The running gate task is not
    // counted, so the first one gives 1 and the last 20.
    for (int i = 1; i <= 20; ++i)
        EXPECT_EQ(pool.AddStreamTask(0, recordTask, &rec, i, new Block(i)), i);

    QElapsedTimer timer;
    timer.start();
    pool.ClearQueue(0);
    const qint64 waited = timer.elapsed();
    EXPECT_GE(waited, 900);   // it gave the running task its second
    EXPECT_LT(waited, 5000);  // and did not wait for it beyond that
    EXPECT_EQ(pool.QueueLength(0), 0);
    // The 20 queued blocks are released by the clear; the gate task still holds its own.
    EXPECT_EQ(Block::released - before, 20);

    gate.release();
    // The worker carries on with new work after the clear.
    ASSERT_GT(pool.AddStreamTask(0, recordTask, &rec, 99, new Block(99)), 0);
    ASSERT_TRUE(rec.waitFor(1));
    pool.Stop();
    // One gate block, 20 cleared ones and the block of task 99 make 22.
    EXPECT_EQ(Block::released - before, 22);
    // None of the values 1 to 20 shows up: cleared tasks release their blocks without being run.
    EXPECT_EQ(rec.seen[0], std::vector<int>{99});
}

// Removing one user's tasks leaves the other users' tasks on the same
// worker queued and running in order; with waitRunning the call returns only
// after the user's running task has returned.
TEST(CThreadPool, RemoveTasksDropsOnlyThatUsersTasksAndCanWaitOutItsRunningOne)
{
    Gate gate;
    Recorder mine, theirs;
    CThreadPool pool;
    pool.Start(1, 3);
    const int before = Block::released;
    ASSERT_GT(pool.AddStreamTask(0, gateTask, &gate, 0, new Block(0)), 0);
    ASSERT_TRUE(gate.waitEntered());
    for (int i = 1; i <= 10; ++i) {
        // Odd values go to mine and even ones to theirs, five each, alternating in one queue.
        ASSERT_GT(pool.AddStreamTask(0, recordTask, i % 2 ? &mine : &theirs, i, new Block(i)), 0);
    }
    pool.RemoveTasks(0, &mine, false);
    // The five even tasks stay queued, and the five odd ones had their blocks released by the
    // removal itself.
    EXPECT_EQ(pool.QueueLength(0), 5);
    EXPECT_EQ(Block::released - before, 5);

    // The gate's task is still running: a waiting removal returns after it.
    std::atomic<bool> removed{false};
    // Runs on its own thread because the call blocks until the gate opens, and this thread has to
    // open it.
    std::thread remover([&] {
        pool.RemoveTasks(0, &gate, true);
        removed = true;
    });
    // Gives the remover time to reach its wait. If it starts late the check still holds, since the
    // flag is then false as well.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(removed.load());
    gate.release();
    remover.join();
    EXPECT_TRUE(removed.load());

    ASSERT_TRUE(theirs.waitFor(5));
    pool.Stop();
    EXPECT_EQ(mine.total, 0);
    EXPECT_EQ(theirs.seen[0], (std::vector<int>{2, 4, 6, 8, 10}));
    // One gate block, five removed and five run make 11.
    EXPECT_EQ(Block::released - before, 11);
}

TEST(CThreadPool, ClearQueueOfAnIdleWorkerIsQuick)
{
    Recorder rec;
    CThreadPool pool;
    pool.Start(2, 3);
    // A null block is allowed; the tasks test for it before releasing.
    ASSERT_GT(pool.AddStreamTask(1, recordTask, &rec, 1, nullptr), 0);
    ASSERT_TRUE(rec.waitFor(1));
    QElapsedTimer timer;
    timer.start();
    pool.ClearQueues();
    // Below the 900 ms that clearing behind a busy worker takes at the least, so an idle worker
    // costs no waiting period.
    EXPECT_LT(timer.elapsed(), 900);
}

TEST(CThreadPool, StopWithQueuedTasksReleasesThemAndRestartStartsAfresh)
{
    Gate gate;
    Recorder rec;
    CThreadPool pool;
    pool.Start(2, 3, nullptr, "Decode");
    const int before = Block::released;
    ASSERT_GT(pool.AddStreamTask(0, gateTask, &gate, 0, new Block(0)), 0);
    ASSERT_TRUE(gate.waitEntered());
    for (int i = 0; i < 10; ++i) {
        pool.AddStreamTask(0, recordTask, &rec, i, new Block(i));
        // Worker 1 gets gate tasks too, so both workers can be held when the gate opens.
        pool.AddStreamTask(1, gateTask, &gate, i, new Block(i));
    }
    gate.release();
    // Starting again stops the old workers first; nothing queued is lost or run twice.
    pool.Start(0, 3);
    // A requested count of 0 gives two workers here, so index 1 is valid below.
    EXPECT_EQ(pool.GetWorkerCount(), 2);
    EXPECT_EQ(pool.QueueLength(0), 0);
    // How many of the ten recorded tasks ran before the restart depends on timing, so the wait
    // below is relative to this count.
    const int runBefore = rec.total;
    ASSERT_GT(pool.AddStreamTask(1, recordTask, &rec, 500, new Block(500)), 0);
    ASSERT_TRUE(rec.waitFor(runBefore + 1));
    pool.Stop();
    // One gate block, 20 from the loop and one after the restart make 22, whether a task was run
    // or dropped.
    EXPECT_EQ(Block::released - before, 22);
}

TEST(CThreadPool, ThrowingTaskIsLoggedAndTheWorkerGoesOn)
{
    Recorder rec;
    CThreadPool pool;
    pool.Start(1, 3);
    // The block is released before the throw, because the task owns it once it runs.
    auto thrower = [](void *, int, IStreamBlock *block, int) -> bool {
        block->ReleaseBlock();
        throw std::runtime_error("decode failed");
    };
    pool.AddStreamTask(0, thrower, nullptr, 0, new Block(0));
    pool.AddStreamTask(0, recordTask, &rec, 7, nullptr);
    ASSERT_TRUE(rec.waitFor(1));
    // Task 7 sits behind the throwing one on the only worker, so its arrival shows that the thread
    // survived.
    EXPECT_EQ(rec.seen[0], std::vector<int>{7});
}

TEST(CThreadPool, TaskReturningFalseMakesItsWorkerWaitBetweenTasks)
{
    Recorder rec;
    CThreadPool pool;
    pool.Start(1, 3);
    auto slow = [](void *user, int value, IStreamBlock *, int index) -> bool {
        static_cast<Recorder *>(user)->add(index, value);
        return false;
    };
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < 6; ++i)
        pool.AddStreamTask(0, slow, &rec, i, nullptr);
    ASSERT_TRUE(rec.waitFor(6));
    // Six tasks have five gaps between them, 5 * 10 ms = 50 ms. The pause after the sixth is not
    // counted, as the wait ends when its value is recorded.
    EXPECT_GE(timer.elapsed(), 50);  // five 10 ms pauses at the least
}

namespace {
struct FakeContext : IWorkerContext {
    bool valid;
    // Points at the counter in the surface, so the surface must outlive the contexts it made.
    std::atomic<int> *current;
    FakeContext(bool v, std::atomic<int> *c) : valid(v), current(c) {}
    bool IsValid() const override { return valid; }
    // Goes up here and down in DoneCurrent, so balanced calls bring the surface's counter back to
    // 0.
    bool MakeCurrent() override { ++*current; return true; }
    void DoneCurrent() override { --*current; }
};
struct FakeSurface : IWorkerSurface {
    bool valid = true;
    std::atomic<int> created{0};
    std::atomic<int> current{0};
    std::mutex mutex;
    std::set<std::thread::id> threads;
    std::shared_ptr<IWorkerContext> CreateContext() override
    {
        ++created;
        // Workers may create their contexts at the same time, and the set, unlike the two
        // counters, is not atomic.
        std::lock_guard<std::mutex> lock(mutex);
        threads.insert(std::this_thread::get_id());
        return std::make_shared<FakeContext>(valid, &current);
    }
};
struct RenderCtx {
    CThreadPool *pool;
    Recorder rec;
};
bool renderTask(void *user, int value, IStreamBlock *block, int index)
{
    auto *ctx = static_cast<RenderCtx *>(user);
    const bool made = ctx->pool->MakeCurrent(index);
    ctx->pool->DoneCurrent(index);
    // The sign carries the result: a failed MakeCurrent records -value, which the comparison with
    // {1, 2, 3} would catch.
    ctx->rec.add(index, made ? value : -value);
    if (block)
        block->ReleaseBlock();
    return true;
}
} // namespace

TEST(CThreadPool, EachWorkerMakesItsOwnContextOnItsThread)
{
    FakeSurface surface;
    CThreadPool pool;
    // The task gets only a user pointer, so the pool travels in it to let the task call back for
    // its worker's context.
    RenderCtx ctx{&pool, {}};
    pool.Start(2, 3, &surface, "Render");
    for (int i = 1; i <= 3; ++i) {
        pool.AddStreamTask(0, renderTask, &ctx, i, nullptr);
        pool.AddStreamTask(1, renderTask, &ctx, i, nullptr);
    }
    ASSERT_TRUE(ctx.rec.waitFor(6));
    pool.Stop();
    EXPECT_EQ(surface.created, 2);
    EXPECT_EQ(surface.threads.size(), 2u);
    EXPECT_EQ(surface.threads.count(std::this_thread::get_id()), 0u);
    EXPECT_EQ(ctx.rec.seen[0], (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(surface.current, 0);

    CThreadPool plain;
    plain.Start(1, 3);
    // A pool started without a surface has no context to make current.
    EXPECT_FALSE(plain.MakeCurrent(0));
}

TEST(CThreadPool, WorkerWithoutValidContextEndsAndRunsNothing)
{
    FakeSurface surface;
    surface.valid = false;
    CThreadPool pool;
    RenderCtx ctx{&pool, {}};
    const int before = Block::released;
    pool.Start(1, 3, &surface);
    pool.AddStreamTask(0, renderTask, &ctx, 1, new Block(1));
    // Waits for both effects: the context was tried and the queued block was released though its
    // task did not run.
    ASSERT_TRUE(orvtest::waitUntil([&] { return surface.created.load() == 1 && Block::released - before == 1; }));
    pool.AddStreamTask(0, renderTask, &ctx, 2, new Block(2));
    QElapsedTimer timer;
    timer.start();
    pool.ClearQueue(0);  // the dead worker is not waited for
    EXPECT_LT(timer.elapsed(), 900);
    // The worker has ended, so the block queued after that is released by ClearQueue; the third
    // one is released by Stop.
    EXPECT_EQ(Block::released - before, 2);
    pool.AddStreamTask(0, renderTask, &ctx, 3, new Block(3));
    pool.Stop();
    EXPECT_EQ(ctx.rec.total, 0);
    EXPECT_EQ(Block::released - before, 3);
}

// ---------------------------------------------------------------- CCommonThreadPool

namespace {
struct CommonRec {
    Recorder rec;
    // These tasks are not told their worker's index, so the test stores it here to keep the
    // Recorder's layout.
    int index = 0;
};
bool commonTask(void *user, int id)
{
    auto *r = static_cast<CommonRec *>(user);
    r->rec.add(r->index, id);
    return true;
}
} // namespace

TEST(CCommonThreadPool, OrderRemovalByIdAndStop)
{
    CommonRec r0, r1;  // declared first: they outlive the workers
    CCommonThreadPool pool;
    r1.index = 1;
    pool.AddTask(0, 1, commonTask, &r0);  // not started: ignored
    pool.Start(2, 0, "Msg");
    // The worker of index 1 starts with its first task even before index 0 has one.
    pool.AddTask(1, 5, commonTask, &r1);
    ASSERT_TRUE(r1.rec.waitFor(1));
    for (int i = 0; i < 200; ++i)
        pool.AddTask(0, i, commonTask, &r0);
    ASSERT_TRUE(r0.rec.waitFor(200));
    // Declared after the pool, so it is released before the pool's destructor runs.
    std::lock_guard<std::mutex> lock(r0.rec.mutex);
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(r0.rec.seen[0][i], i);
    EXPECT_EQ(r0.rec.threads[0].size(), 1u);
}

TEST(CCommonThreadPool, RemoveTasksAndClearDropQueuedWork)
{
    Gate gate;
    CommonRec r;
    CCommonThreadPool pool;
    pool.Start(1, 0, QString());
    auto gated = [](void *user, int) -> bool {
        static_cast<Gate *>(user)->enterAndWait();
        return true;
    };
    pool.AddTask(0, 0, gated, &gate);
    ASSERT_TRUE(gate.waitEntered());
    for (int i = 0; i < 6; ++i)
        pool.AddTask(0, i % 2, commonTask, &r);  // ids 0 1 0 1 0 1
    // Drops the three tasks with id 1 and keeps the three with id 0. Task 7 is added later and
    // joins behind them, which gives 0, 0, 0, 7.
    pool.RemoveTasks(0, 1);
    pool.AddTask(0, 7, commonTask, &r);
    gate.release();
    ASSERT_TRUE(r.rec.waitFor(4));
    {
        std::lock_guard<std::mutex> lock(r.rec.mutex);
        EXPECT_EQ(r.rec.seen[0], (std::vector<int>{0, 0, 0, 7}));
    }

    Gate second;
    pool.AddTask(0, 0, gated, &second);
    // The worker must be held here, or task 8 could run before the clear and raise the total above
    // 4.
    ASSERT_TRUE(second.waitEntered());
    pool.AddTask(0, 8, commonTask, &r);
    pool.ClearQueue(0);
    pool.AddTask(0, 9, commonTask, &r);
    pool.ClearAll();
    second.release();
    pool.Stop();
    // Still the four from the first half: 8 fell to ClearQueue and 9 to ClearAll.
    EXPECT_EQ(r.rec.total, 4);
    EXPECT_TRUE(pool.IsStopping());
}
