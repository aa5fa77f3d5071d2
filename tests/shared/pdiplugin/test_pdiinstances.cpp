// The instance table: counts per kind, the plug-in-wide steps and their
// order, and creating and closing from several threads at once.

#include <pdiplugin/pdiinstances.h>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Guards g_events, which the threaded test appends to from six threads. The tests read the list
// without the lock, which holds only because no other thread is running then.
std::mutex g_eventsMutex;
std::vector<std::string> g_events;

void Event(const std::string &e)
{
    std::lock_guard<std::mutex> lock(g_eventsMutex);
    g_events.push_back(e);
}

// Stands in for a plug-in object and logs its kind on Initialize and Uninitialize, so that a test
// can compare the exact order of steps.
class Probe : public CPDIObjectBase {
public:
    explicit Probe(unsigned int kind) : m_kind(kind) {}
    int GetType() override { return int(m_kind); }
    void Initialize() override { Event("init " + std::to_string(m_kind)); }
    void Uninitialize() override { Event("uninit " + std::to_string(m_kind)); }

private:
    unsigned int m_kind;
};

// Makes kinds 0 to 5 and returns null for the rest, which is how the tests present an unknown kind
// to the table.
CPDIObjectBase *MakeProbe(unsigned int kind)
{
    return kind <= 5 ? new Probe(kind) : nullptr;
}

void Start() { Event("start"); }
void End() { Event("end"); }

class Instances : public ::testing::Test {
protected:
    // The event list is global and outlives each test, whereas the table is a new member for every
    // one.
    void SetUp() override { g_events.clear(); }
    CPDIInstances table{&MakeProbe, &Start, &End};
};

} // namespace

TEST_F(Instances, counts_follow_create_and_close)
{
    PDIHANDLE a = table.Create(PDI_TYPE_SEARCH);
    PDIHANDLE b = table.Create(PDI_TYPE_SEARCH);
    PDIHANDLE c = table.Create(PDI_TYPE_DECODER);
    ASSERT_TRUE(a && b && c);
    EXPECT_NE(a, b);
    EXPECT_EQ(table.Find(a)->GetHandle(), a) << "an object knows its handle";
    EXPECT_EQ(table.Counts(), (std::map<unsigned int, int>{{1, 2}, {2, 1}}));
    EXPECT_EQ(table.Create(6), 0u);
    EXPECT_EQ(table.Counts().size(), 2u) << "an unknown kind changes nothing";
    // Close takes the address of the handle: on success it returns 1 and sets the caller's
    // variable to 0.
    EXPECT_EQ(table.Close(&a), 1);
    EXPECT_EQ(a, 0u);
    EXPECT_EQ(table.Counts(), (std::map<unsigned int, int>{{1, 1}, {2, 1}}));
    table.Close(&b);
    table.Close(&c);
    EXPECT_TRUE(table.Counts().empty());
}

TEST_F(Instances, null_zero_and_stale_handles_are_refused)
{
    EXPECT_EQ(table.Close(nullptr), 0);
    PDIHANDLE zero = 0;
    EXPECT_EQ(table.Close(&zero), 0);
    PDIHANDLE h = table.Create(PDI_TYPE_SETUP);
    // Close zeroes h, so a copy is needed to hold a stale handle, and old keeps the value to
    // compare that copy with afterwards.
    PDIHANDLE copy = h;
    const PDIHANDLE old = h;
    table.Close(&h);
    EXPECT_EQ(table.Close(&copy), 0);
    EXPECT_EQ(copy, old) << "a refused close leaves the caller's value";
    EXPECT_EQ(table.Find(copy), nullptr);
    PDIHANDLE next = table.Create(PDI_TYPE_SETUP);
    EXPECT_NE(next, copy) << "ids are not reused";
    table.Close(&next);
}

TEST_F(Instances, services_start_before_a_live_object_and_end_before_the_last_uninitialize)
{
    PDIHANDLE live1 = table.Create(PDI_TYPE_LIVE);
    PDIHANDLE live2 = table.Create(PDI_TYPE_LIVE);
    PDIHANDLE search = table.Create(PDI_TYPE_SEARCH);
    table.Close(&live1);
    table.Close(&search);
    table.Close(&live2);
    // The start step runs for each live object, so it appears twice, but the end step runs once,
    // when the table is about to become empty. Closing live2 last gives "end" before its "uninit
    // 0".
    const std::vector<std::string> expected{"start",    "init 0",   "start",    "init 0",
                                            "init 1",   "uninit 0", "uninit 1", "end",
                                            "uninit 0"};
    EXPECT_EQ(g_events, expected);
    g_events.clear();
    PDIHANDLE alone = table.Create(PDI_TYPE_DECODER);
    table.Close(&alone);
    EXPECT_EQ(g_events, (std::vector<std::string>{"init 2", "end", "uninit 2"}))
        << "objects of other kinds start nothing; the last close still runs the end step";
}

TEST_F(Instances, around_all_services_start_before_the_first_object_and_end_after_the_last_uninitialize)
{
    // A table of its own with the other step order. The fixture's table stays unused here, so
    // every event comes from this one.
    CPDIInstances all{&MakeProbe, &Start, &End, CPDIInstances::Steps::AroundAll};
    EXPECT_EQ(all.Create(6), 0u);
    EXPECT_TRUE(g_events.empty()) << "an unknown kind starts nothing";
    PDIHANDLE search = all.Create(PDI_TYPE_SEARCH);
    PDIHANDLE live = all.Create(PDI_TYPE_LIVE);
    all.Close(&live);
    all.Close(&search);
    EXPECT_EQ(g_events, (std::vector<std::string>{"start", "init 1", "init 0", "uninit 0", "uninit 1", "end"}));
}

TEST_F(Instances, host_threads_create_and_close_at_once)
{
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < 6; ++t) {
        // t is captured by value because the loop goes on changing it while the thread runs.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 300; ++i) {
                // The remainder stays within 0 to 5, so every Create must succeed, and the threads
                // mix live objects, which trigger the start step, with other kinds.
                PDIHANDLE h = table.Create(static_cast<unsigned int>((t + i) % 6));
                if (!h || !table.Find(h))
                    ++failures;
                if (table.Close(&h) != 1 || h != 0)
                    ++failures;
            }
        });
    }
    for (auto &t : threads)
        t.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_TRUE(table.Counts().empty());
}
