// The handler registry: order of delivery, duplicates, throwing handlers and
// changes to the registry while a delivery runs on other threads.

#include <pdiplugin/camerahandlermanager.h>

#include <gtest/gtest.h>

#include <QMutex>
#include <QStringList>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Call {
    std::string handler;
    void *user;
    int code;
};

// Guards g_calls while handlers append. The tests read the list without it, once the delivery has
// returned on their own thread.
QMutex g_callsMutex;
std::vector<Call> g_calls;

// The code is the message code for notify handlers and the media type for StreamA.
void Record(const char *name, void *user, int code)
{
    QMutexLocker lock(&g_callsMutex);
    g_calls.push_back({name, user, code});
}

void NotifyA(PDIHANDLE, _PDINOTIFYMSG *msg, void *user) { Record("A", user, msg->code); }
void NotifyB(PDIHANDLE, _PDINOTIFYMSG *msg, void *user) { Record("B", user, msg->code); }
// Records before it throws, so a call that ends in the exception still counts.
void Throws(PDIHANDLE, _PDINOTIFYMSG *msg, void *user)
{
    Record("T", user, msg->code);
    throw std::runtime_error("handler failed");
}
void StreamA(PDIHANDLE, _PDISTREAMDATA *data, void *user) { Record("S", user, data->mediaType); }

QStringList g_log;
// A plain function writing to a global, because qInstallMessageHandler takes a function pointer
// that cannot carry state.
void CaptureLog(QtMsgType, const QMessageLogContext &, const QString &text)
{
    g_log << text;
}

// The registry is new for each test, but the recorded calls and log lines are globals and must be
// cleared in SetUp. u1 and u2 serve only as distinct addresses; their values are not used.
class Registry : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_calls.clear();
        g_log.clear();
    }
    CCameraHandlerManager reg;
    int u1 = 0, u2 = 0;
};

} // namespace

// Identity is the handler together with its user pointer. Three registrations with one repeat give
// two calls, and removing the pair with u1 leaves the one with u2 in place.
TEST_F(Registry, a_pair_is_held_once_and_users_keep_their_order)
{
    reg.RegisterNotifyHandler(NotifyA, &u1);
    reg.RegisterNotifyHandler(NotifyA, &u1);
    reg.RegisterNotifyHandler(NotifyA, &u2);
    reg.NotifyCode(7, 3, 0, 0);
    ASSERT_EQ(g_calls.size(), 2u);
    EXPECT_EQ(g_calls[0].user, &u1);
    EXPECT_EQ(g_calls[1].user, &u2);
    reg.UnregisterNotifyHandler(NotifyA, &u1);
    reg.UnregisterNotifyHandler(NotifyA, &u1); // not registered any more: nothing
    reg.UnregisterNotifyHandler(NotifyB, &u1);
    g_calls.clear();
    reg.NotifyCode(7, 3, 0, 0);
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].user, &u2);
    reg.UnregisterNotifyHandler(NotifyA, &u2);
    EXPECT_FALSE(reg.HasNotifyHandlers());
}

TEST_F(Registry, handlers_are_called_by_ascending_address)
{
    // Register the higher address first; delivery still starts with the lower.
    const bool aFirst = reinterpret_cast<uintptr_t>(&NotifyA) < reinterpret_cast<uintptr_t>(&NotifyB);
    // The linker decides which function lies lower, so the expected order is worked out at run
    // time. If NotifyA is lower, NotifyB is registered first and A must still be called first.
    reg.RegisterNotifyHandler(aFirst ? NotifyB : NotifyA, &u1);
    reg.RegisterNotifyHandler(aFirst ? NotifyA : NotifyB, &u1);
    reg.NotifyCode(1, 50, 0, 0);
    ASSERT_EQ(g_calls.size(), 2u);
    EXPECT_EQ(g_calls[0].handler, aFirst ? "A" : "B");
    EXPECT_EQ(g_calls[1].handler, aFirst ? "B" : "A");
}

TEST_F(Registry, a_throwing_handler_does_not_stop_the_delivery)
{
    reg.RegisterNotifyHandler(Throws, &u1);
    reg.RegisterNotifyHandler(Throws, &u2);
    reg.RegisterNotifyHandler(NotifyA, &u1);
    reg.RegisterNotifyHandler(NotifyB, &u1);
    auto old = qInstallMessageHandler(CaptureLog);
    reg.NotifyCode(1, 5, 0, 0);
    // Put the previous message handler back before the checks, so nothing later is logged into
    // g_log.
    qInstallMessageHandler(old);
    // Four calls: Throws for u1 and u2, then NotifyA and NotifyB for u1. The log count compares
    // whole strings, so the text must match to the final newline.
    EXPECT_EQ(g_calls.size(), 4u) << "every pair got the record";
    EXPECT_EQ(g_log.count("[CCameraHandlerManager::NotifyMesasge] ERROR - Occur exception in handler\n"),
              2);
}

TEST_F(Registry, notify_code_builds_a_default_record)
{
    static _PDINOTIFYMSG seen;
    static PDIHANDLE seenHandle;
    // The lambda captures nothing, which lets it convert to a plain function pointer; that is why
    // its results go to statics. It copies the record so the test can read it after NotifyCode
    // returns.
    reg.RegisterNotifyHandler(
        [](PDIHANDLE h, _PDINOTIFYMSG *m, void *) {
            seen = *m;
            seenHandle = h;
        },
        nullptr);
    reg.NotifyCode(42, 80, 55, 9);
    EXPECT_EQ(seenHandle, 42u);
    EXPECT_EQ(seen.size, int(sizeof(_PDINOTIFYMSG)));
    EXPECT_EQ(seen.code, 80);
    EXPECT_EQ(seen.payload, 55);
    EXPECT_EQ(seen.value, 9);
    for (uint8_t f : seen.flags)
        EXPECT_EQ(f, 0);
}

// Clears one table at a time and sends both kinds of record, so only the handler from the other
// table may answer.
TEST_F(Registry, the_two_tables_are_separate)
{
    reg.RegisterNotifyHandler(NotifyA, &u1);
    reg.RegisterStreamHandler(StreamA, &u1);
    reg.UnregisterAllNotifyHandlers();
    _PDISTREAMDATA data;
    data.mediaType = 1;
    reg.NotifyStream(3, &data);
    reg.NotifyCode(3, 1, 0, 0);
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].handler, "S");
    reg.RegisterNotifyHandler(NotifyA, &u1);
    reg.UnregisterAllStreamHandlers();
    g_calls.clear();
    reg.NotifyStream(3, &data);
    reg.NotifyCode(3, 1, 0, 0);
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].handler, "A");
}

namespace {

// The handler is a free function and reaches the fixture's registry through this pointer, which
// the test must set before the first delivery.
CCameraHandlerManager *g_self = nullptr;
std::atomic<int> g_selfCalls{0};
// Changes the registry from inside its own delivery. A registry that held a non-recursive lock
// while calling handlers would hang here.
void LeavesOnFirstCall(PDIHANDLE, _PDINOTIFYMSG *, void *user)
{
    ++g_selfCalls;
    g_self->UnregisterNotifyHandler(LeavesOnFirstCall, user);
}

} // namespace

TEST_F(Registry, a_handler_that_unregisters_itself_is_not_called_again)
{
    g_self = &reg;
    g_selfCalls = 0;
    reg.RegisterNotifyHandler(LeavesOnFirstCall, &u1);
    reg.RegisterNotifyHandler(NotifyA, &u1);
    reg.NotifyCode(1, 1, 0, 0);
    reg.NotifyCode(1, 1, 0, 0);
    EXPECT_EQ(g_selfCalls.load(), 1);
    EXPECT_EQ(g_calls.size(), 2u) << "the other handler got both";
}

namespace {

std::atomic<int> g_streamCalls{0};
void CountStream(PDIHANDLE, _PDISTREAMDATA *, void *) { ++g_streamCalls; }

} // namespace

// Three threads send up to 2000 records each while this thread changes the table. The number of
// calls depends on timing, so only the state after the join is checked.
TEST_F(Registry, deliveries_on_many_threads_while_the_host_registers_and_unregisters)
{
    g_streamCalls = 0;
    reg.RegisterStreamHandler(CountStream, &u1);
    std::atomic<bool> stop{false};
    std::vector<std::thread> senders;
    for (int t = 0; t < 3; ++t) {
        senders.emplace_back([&] {
            _PDISTREAMDATA data;
            for (int i = 0; i < 2000 && !stop; ++i)
                reg.NotifyStream(9, &data);
        });
    }
    // Left uninitialised because only the addresses matter. Each one comes round again after 16
    // steps.
    int users[16];
    for (int i = 0; i < 3000; ++i) {
        int *u = &users[i % 16];
        reg.RegisterStreamHandler(CountStream, u);
        // On every third step the pair is already gone when the single unregister below runs,
        // which must then do nothing. The first step also removes the u1 pair registered above.
        if (i % 3 == 0)
            reg.UnregisterAllStreamHandlers();
        reg.UnregisterStreamHandler(CountStream, u);
    }
    stop = true;
    for (auto &t : senders)
        t.join();
    reg.UnregisterAllStreamHandlers();
    // Taken after the join, when no sender can still raise the counter.
    const int before = g_streamCalls.load();
    _PDISTREAMDATA data;
    reg.NotifyStream(9, &data);
    EXPECT_EQ(g_streamCalls.load(), before);
    EXPECT_FALSE(reg.HasStreamHandlers());
}
