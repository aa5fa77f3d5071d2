/*
 * Checks a sender that passes coded messages to registered handlers, either on the calling thread
 * or through a queue that one delivery thread empties. Test clients record what reaches them under
 * a mutex, and waiting helpers with a time limit bridge the gap to the delivery thread. The later
 * tests hold a handler inside its call to see how unregistering and destruction deal with a call
 * under way. Clients are declared before their sender, so they still exist while it shuts down.
 */
#include <common/messagesender.h>

#include <atomic>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <vector>

namespace {

struct Seen {
    int code;
    intptr_t p1;
    intptr_t p2;
    std::thread::id thread;
};

// One client's view of the messages it got.
struct Client {
    std::mutex mutex;
    std::condition_variable cond;
    std::vector<Seen> seen;

    // The lock is released before the notification, so the woken thread can take it without
    // waiting again. waitFor() checks the count under the same mutex, so a message that came early
    // is not missed.
    void add(int code, intptr_t p1, intptr_t p2)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            seen.push_back({code, p1, p2, std::this_thread::get_id()});
        }
        cond.notify_all();
    }
    bool waitFor(size_t count, int ms = 10000)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return cond.wait_for(lock, std::chrono::milliseconds(ms), [&] { return seen.size() >= count; });
    }
    std::vector<int> codes()
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<int> c;
        for (const Seen &s : seen)
            c.push_back(s.code);
        return c;
    }
};

void onMessage(int code, intptr_t p1, intptr_t p2, void *user)
{
    static_cast<Client *>(user)->add(code, p1, p2);
}

// Handlers of this shape get no first parameter; -1 marks that in the record.
void onShort(int code, intptr_t p2, void *user)
{
    static_cast<Client *>(user)->add(code, -1, p2);
}

void onThrow(int, intptr_t, intptr_t, void *)
{
    throw std::runtime_error("client failed");
}

class NamedSender : public CMessageSender
{
public:
    explicit NamedSender(const QString &name) { SetSenderName(name); }
};

} // namespace

TEST(CMessageSender, ClientsSharingOneFunctionKeepTheirOwnEntries)
{
    Client a, b;  // declared first: they outlive the sender's delivery thread
    CMessageSender sender;
    // A registration is the pair of function and user pointer: the same pair is refused, the same
    // function with another pointer is not.
    EXPECT_TRUE(sender.RegisterHandler(onMessage, &a));
    EXPECT_FALSE(sender.RegisterHandler(onMessage, &a));
    EXPECT_TRUE(sender.RegisterHandler(onMessage, &b));
    // With false as the last argument Post() delivers on this thread before it returns, so the
    // records can be read at once.
    sender.Post(1, 10, 20, false);
    EXPECT_EQ(a.codes(), std::vector<int>{1});
    EXPECT_EQ(b.codes(), std::vector<int>{1});
    EXPECT_EQ(a.seen[0].p1, 10);
    EXPECT_EQ(a.seen[0].p2, 20);
    EXPECT_EQ(a.seen[0].thread, std::this_thread::get_id());

    // One client leaving must not take the other's registration with it.
    sender.UnregisterHandler(onMessage, &a);
    // Removing an entry that is already gone has no effect.
    sender.UnregisterHandler(onMessage, &a);
    sender.Post(2, 0, 0, false);
    EXPECT_EQ(a.codes(), std::vector<int>{1});
    EXPECT_EQ(b.codes(), (std::vector<int>{1, 2}));
}

TEST(CMessageSender, ShortShapeNeverSeesTheFirstParameter)
{
    Client c;
    CMessageSender sender;
    EXPECT_TRUE(sender.RegisterHandler(onShort, &c));
    EXPECT_FALSE(sender.RegisterHandler(onShort, &c));
    sender.Send(5, 111, 222);
    ASSERT_EQ(c.seen.size(), 1u);
    EXPECT_EQ(c.seen[0].p1, -1);
    EXPECT_EQ(c.seen[0].p2, 222);
    sender.UnregisterHandler(onShort, &c);
    sender.Send(6, 0, 0);
    EXPECT_EQ(c.seen.size(), 1u);
}

TEST(CMessageSender, AsyncPostsArriveInOrderOnOneDeliveryThread)
{
    Client a, b;
    NamedSender sender("CPDIClipStream");
    sender.RegisterHandler(onMessage, &a);
    sender.RegisterHandler(onShort, &b);
    std::vector<int> expected;
    for (int i = 0; i < 300; ++i) {
        sender.Post(i, i, i * 2, true);
        expected.push_back(i);
    }
    ASSERT_TRUE(a.waitFor(300));
    ASSERT_TRUE(b.waitFor(300));
    EXPECT_EQ(a.codes(), expected);
    EXPECT_EQ(b.codes(), expected);
    std::lock_guard<std::mutex> lock(a.mutex);
    const std::thread::id delivery = a.seen[0].thread;
    EXPECT_NE(delivery, std::this_thread::get_id());
    for (const Seen &s : a.seen) {
        ASSERT_EQ(s.thread, delivery);
        ASSERT_EQ(s.p2, s.code * 2);
    }
}

TEST(CMessageSender, AsyncPostsFromSeveralThreadsKeepEachPostersOrder)
{
    Client c;
    CMessageSender sender;
    sender.RegisterHandler(onMessage, &c);
    std::vector<std::thread> posters;
    for (int t = 0; t < 4; ++t)
        posters.emplace_back([&sender, t] {
            // The code is the poster's number and the first parameter its own counter, so next[t]
            // is the value due from poster t. Messages of different posters may mix in any way.
            for (int i = 0; i < 100; ++i)
                sender.Post(t, i, 0, true);
        });
    for (std::thread &p : posters)
        p.join();
    ASSERT_TRUE(c.waitFor(400));
    std::lock_guard<std::mutex> lock(c.mutex);
    std::vector<intptr_t> next(4, 0);
    for (const Seen &s : c.seen)
        ASSERT_EQ(s.p1, next[s.code]++) << "poster " << s.code;
}

TEST(CMessageSender, BlockedCodesAreDroppedUntilUnblockedAsOftenAsBlocked)
{
    Client c;
    CMessageSender sender;
    sender.RegisterHandler(onMessage, &c);
    // Two blocks need two unblocks, so after the first one the code is still dropped. The direct
    // send gives the first 3, the post after the second unblock gives the next one, and the queued
    // 4 comes last.
    sender.BlockMessage(3);
    sender.BlockMessage(3);
    EXPECT_TRUE(sender.IsBlocked(3));
    sender.Post(3, 0, 0, false);
    sender.Post(3, 0, 0, true);
    sender.UnblockMessage(3);
    EXPECT_TRUE(sender.IsBlocked(3));
    sender.Post(3, 0, 0, false);
    sender.Send(3, 0, 0);  // direct sends ignore blocking
    EXPECT_EQ(c.codes(), std::vector<int>{3});
    sender.UnblockMessage(3);
    EXPECT_FALSE(sender.IsBlocked(3));
    sender.UnblockMessage(3);  // below zero stays unblocked
    sender.Post(3, 0, 0, false);
    sender.Post(4, 0, 0, true);
    ASSERT_TRUE(c.waitFor(3));
    EXPECT_EQ(c.codes(), (std::vector<int>{3, 3, 4}));
}

TEST(CMessageSender, ThrowingHandlerDoesNotStopTheOthers)
{
    Client c;
    CMessageSender sender;
    // The throwing handler is registered first, so each message meets it before the recording one.
    // Message 3 shows that the delivery thread outlives an exception.
    sender.RegisterHandler(onThrow, nullptr);
    sender.RegisterHandler(onMessage, &c);
    sender.Post(1, 0, 0, false);
    sender.Post(2, 0, 0, true);
    sender.Post(3, 0, 0, true);
    ASSERT_TRUE(c.waitFor(3));
    EXPECT_EQ(c.codes(), (std::vector<int>{1, 2, 3}));
}

TEST(CMessageSender, HandlersMayRegisterAndPostFromInsideASend)
{
    struct Ctx {
        CMessageSender *sender;
        Client late;
        int calls = 0;
    } ctx;
    CMessageSender sender;
    ctx.sender = &sender;
    // Send() works on the handlers registered when it began. The new client therefore misses code
    // 1 but gets the nested code 2, and this handler runs twice. A lock held during the calls
    // would block the nested registration and post.
    auto reentrant = [](int code, intptr_t, intptr_t, void *user) {
        auto *c = static_cast<Ctx *>(user);
        ++c->calls;
        if (code == 1) {
            c->sender->RegisterHandler(onMessage, &c->late);  // not called by this send
            c->sender->Post(2, 0, 0, false);
        }
    };
    sender.RegisterHandler(reentrant, &ctx);
    sender.Send(1, 0, 0);
    EXPECT_EQ(ctx.calls, 2);
    EXPECT_EQ(ctx.late.codes(), std::vector<int>{2});
}

// Code 1 holds the calling thread until opened; any other code is counted.
struct Hold {
    std::mutex mutex;
    std::condition_variable cond;
    // entered stays set, while running falls back when the held call ends.
    bool entered = false;
    bool running = false;
    bool open = false;
    int others = 0;

    static void handler(int code, intptr_t, intptr_t, void *user)
    {
        auto *h = static_cast<Hold *>(user);
        std::unique_lock<std::mutex> lock(h->mutex);
        if (code != 1) {
            ++h->others;
            h->cond.notify_all();
            return;
        }
        h->entered = h->running = true;
        h->cond.notify_all();
        // Waiting gives the mutex up, so code 2 can be counted from another thread meanwhile. The
        // 10 second limit keeps a failed test from hanging.
        h->cond.wait_for(lock, std::chrono::seconds(10), [&] { return h->open; });
        h->running = false;
    }
    template <class P> bool waitFor(P pred)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return cond.wait_for(lock, std::chrono::seconds(10), pred);
    }
    void release()
    {
        std::lock_guard<std::mutex> lock(mutex);
        open = true;
        cond.notify_all();
    }
};

TEST(CMessageSender, UnregisterReturnsOnlyOnceTheCallUnderWayHasEnded)
{
    Hold hold;
    CMessageSender sender;
    sender.RegisterHandler(&Hold::handler, &hold);
    sender.Post(1, 0, 0, true);
    ASSERT_TRUE(hold.waitFor([&] { return hold.entered; }));

    bool returned = false;
    bool runningAtReturn = false;
    std::thread leaver([&] {
        sender.UnregisterHandler(&Hold::handler, &hold);
        std::lock_guard<std::mutex> lock(hold.mutex);
        // Read right after the return: true would mean that the handler was still running.
        runningAtReturn = hold.running;
        returned = true;
        hold.cond.notify_all();
    });
    // The entry leaves the list before the wait: a direct send stops reaching it.
    bool removed = false;
    for (int i = 0; i < 100000 && !removed; ++i) {
        int before;
        {
            // The lock ends with this block, because the send below runs the handler, which takes
            // the same mutex. An unchanged count means that the entry is out of the list.
            std::lock_guard<std::mutex> lock(hold.mutex);
            before = hold.others;
        }
        sender.Send(2, 0, 0);
        std::lock_guard<std::mutex> lock(hold.mutex);
        removed = hold.others == before;
    }
    ASSERT_TRUE(removed);
    {
        // Returning now, with the call still held, is the fault.
        std::unique_lock<std::mutex> lock(hold.mutex);
        // Gives an early return 200 ms to show itself; with correct waiting the time runs out.
        hold.cond.wait_for(lock, std::chrono::milliseconds(200), [&] { return returned; });
    }
    hold.release();
    leaver.join();
    EXPECT_TRUE(returned);
    EXPECT_FALSE(runningAtReturn);
}

TEST(CMessageSender, AnEntryUnregisteredDuringADeliveryIsNotCalledFromItsCopy)
{
    Hold hold;
    Client late;
    CMessageSender sender;
    sender.RegisterHandler(&Hold::handler, &hold);
    sender.RegisterHandler(onMessage, &late);
    sender.Post(1, 0, 0, true);
    ASSERT_TRUE(hold.waitFor([&] { return hold.entered; }));
    // The delivery thread is held in the first handler, so it has not reached the second entry
    // yet. That entry is not being called, so removing it returns without waiting.
    sender.UnregisterHandler(onMessage, &late);
    hold.release();
    sender.Post(2, 0, 0, true);  // delivered after the first has passed every entry
    ASSERT_TRUE(hold.waitFor([&] { return hold.others == 1; }));
    EXPECT_TRUE(late.codes().empty());
}

struct Leaver {
    CMessageSender *sender = nullptr;
    // Atomic, because posted messages arrive on the delivery thread and the direct send on the
    // test's thread.
    std::atomic<int> calls{0};

    // Removes itself during its first call; waiting there for that same call to end would
    // deadlock.
    static void handler(int, intptr_t, intptr_t, void *user)
    {
        auto *l = static_cast<Leaver *>(user);
        ++l->calls;
        l->sender->UnregisterHandler(&Leaver::handler, user);  // its own call is not waited for
    }
};

TEST(CMessageSender, AHandlerMayUnregisterItselfFromInsideItsCall)
{
    Leaver leaver;
    Client after;
    CMessageSender sender;
    leaver.sender = &sender;
    sender.RegisterHandler(&Leaver::handler, &leaver);
    sender.RegisterHandler(onMessage, &after);
    sender.Post(1, 0, 0, true);
    sender.Post(2, 0, 0, true);
    sender.Send(3, 0, 0);
    ASSERT_TRUE(after.waitFor(3));
    EXPECT_EQ(leaver.calls, 1);
}

TEST(CMessageSender, DeliveryTaskChecksTheSenderId)
{
    CMessageSender one, two;
    EXPECT_NE(one.GetSenderId(), two.GetSenderId());
    // A sender is addressed by pointer and id together; a wrong id is turned away even though the
    // pointer is good.
    EXPECT_FALSE(CMessageSender::DeliverNext(&one, two.GetSenderId()));
    EXPECT_TRUE(CMessageSender::DeliverNext(&one, one.GetSenderId()));  // empty queue: nothing sent
}

TEST(CMessageSender, MinusOneIsTakenFromTheQueueButNotDelivered)
{
    Client c;
    CMessageSender sender;
    sender.RegisterHandler(onMessage, &c);
    sender.Post(-1, 0, 0, true);
    // The queue keeps its order, so once 8 has arrived, -1 has already been passed over.
    sender.Post(8, 0, 0, true);
    ASSERT_TRUE(c.waitFor(1));
    EXPECT_EQ(c.codes(), std::vector<int>{8});
}

TEST(CMessageSender, DestroyingDiscardsQueuedMessages)
{
    // The first message holds the delivery thread while more are queued.
    struct Hold {
        std::mutex mutex;
        std::condition_variable cond;
        bool entered = false;
        bool open = false;
    } hold;
    auto holding = [](int code, intptr_t, intptr_t, void *user) {
        auto *h = static_cast<Hold *>(user);
        std::unique_lock<std::mutex> lock(h->mutex);
        h->entered = true;
        h->cond.notify_all();
        h->cond.wait_for(lock, std::chrono::seconds(10), [&] { return h->open; });
    };
    Client c;
    auto *sender = new CMessageSender;
    sender->RegisterHandler(holding, &hold);
    sender->RegisterHandler(onMessage, &c);
    sender->Post(1, 0, 0, true);
    {
        std::unique_lock<std::mutex> lock(hold.mutex);
        ASSERT_TRUE(hold.cond.wait_for(lock, std::chrono::seconds(10), [&] { return hold.entered; }));
    }
    for (int i = 2; i < 10; ++i)
        sender->Post(i, 0, 0, true);
    // The sender marks itself destroyed before it waits for the delivery
    // thread; nothing outside can see that moment, so the held handler is
    // let go a while after destruction has begun.
    std::thread opener([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        std::lock_guard<std::mutex> lock(hold.mutex);
        hold.open = true;
        hold.cond.notify_all();
    });
    // Another thread has to open the hold, since delete blocks this one until the delivery thread
    // is done.
    delete sender;
    opener.join();
    // Not even message 1 reaches c: it was held in the first handler, and a sender marked
    // destroyed calls no further entry. Messages 2 to 9 are dropped from the queue.
    EXPECT_TRUE(c.codes().empty());
}
