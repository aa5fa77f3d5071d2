/*
 * Checks the handle table that gives out numeric ids for shared objects: Add stores an object and
 * returns its id, Find looks it up, and Remove takes it out and hands it back. Id 0 stands for
 * failure throughout. The first two tests fix the rules for ids in one thread; the last lets two
 * threads add and remove while a third looks up, and uses the counter and the mark in Obj to show
 * that objects live long enough and end once.
 */
#include <pdi/pdihandletable.h>

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

namespace {
constexpr unsigned kLiving = 0x0B1EC7u;

struct Obj
{
    // With a counter given, the constructor and destructor keep it equal to the number of living
    // objects; the single-threaded tests pass none.
    explicit Obj(int v, std::atomic<int> *alive = nullptr) : value(v), alive(alive)
    {
        if (alive)
            ++*alive;
    }
    ~Obj()
    {
        state = 0;
        if (alive)
            --*alive;
    }
    int value;
    std::atomic<int> *alive;
    std::atomic<unsigned> state{kLiving};  // cleared by the destructor
};
} // namespace

TEST(CPDIHandleTable, IdsAreNeverReusedAndStaleIdsFindNothing)
{
    CPDIHandleTable<Obj> table;
    bool wasEmpty = false;
    // The flag tells whether the table was empty before this Add, so it is true for the first
    // object and false for the second.
    const PDIHANDLE a = table.Add(std::make_shared<Obj>(1), &wasEmpty);
    EXPECT_TRUE(wasEmpty);
    const PDIHANDLE b = table.Add(std::make_shared<Obj>(2), &wasEmpty);
    EXPECT_FALSE(wasEmpty);
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    EXPECT_NE(a, b);
    EXPECT_EQ(table.Find(a)->value, 1);
    EXPECT_EQ(table.Find(b)->value, 2);

    bool nowEmpty = true;
    // Here the flag describes the table after the removal: b is still inside, so it must be false.
    EXPECT_EQ(table.Remove(a, &nowEmpty)->value, 1);
    EXPECT_FALSE(nowEmpty);
    EXPECT_EQ(table.Find(a), nullptr);       // stale
    EXPECT_EQ(table.Remove(a), nullptr);     // closed twice
    const PDIHANDLE c = table.Add(std::make_shared<Obj>(3));
    EXPECT_NE(c, a);
    EXPECT_NE(c, b);
    EXPECT_EQ(table.Remove(b)->value, 2);
    EXPECT_EQ(table.Remove(c, &nowEmpty)->value, 3);
    EXPECT_TRUE(nowEmpty);

    EXPECT_EQ(table.Find(0), nullptr);
    EXPECT_EQ(table.Find(0xDEADBEEF), nullptr);
    // A null object gets no id and takes no place, so the count stays 0.
    EXPECT_EQ(table.Add(nullptr), 0u);
    EXPECT_EQ(table.Count(), 0u);
}

TEST(CPDIHandleTable, RefusesNewIdsOnceTheRangeIsUsedUp)
{
    // The argument is the first id to be given out. Two ids are left, 0xFFFFFFFE and 0xFFFFFFFF;
    // the third Add returns 0 instead of wrapping round, and its object is not stored.
    CPDIHandleTable<Obj> table(0xFFFFFFFEu);
    EXPECT_EQ(table.Add(std::make_shared<Obj>(1)), 0xFFFFFFFEu);
    EXPECT_EQ(table.Add(std::make_shared<Obj>(2)), 0xFFFFFFFFu);
    EXPECT_EQ(table.Add(std::make_shared<Obj>(3)), 0u);
    EXPECT_EQ(table.Count(), 2u);
    EXPECT_EQ(table.RemoveAll().size(), 2u);
    EXPECT_EQ(table.Count(), 0u);
}

// An object found by one thread stays alive for that call although another
// thread closes its handle meanwhile; every object ends exactly once.
TEST(CPDIHandleTable, ConcurrentCreateFindCloseIsSafe)
{
    // Declared before the table so that it outlives any object still held there, whose destructor
    // would count it down.
    std::atomic<int> alive{0};
    CPDIHandleTable<Obj> table;
    std::atomic<bool> stop{false};
    std::atomic<PDIHANDLE> latest{0};
    std::atomic<PDIHANDLE> looked{0};
    std::atomic<int> found{0}, dead{0};
    std::thread finder([&] {
        while (!stop) {
            // Read once, so that the id reported in looked is the very one that was searched for,
            // even if latest changes meanwhile.
            const PDIHANDLE id = latest.load();
            if (auto obj = table.Find(id)) {
                ++found;
                // Held here, it must outlive the other thread's Remove.
                std::this_thread::yield();
                // The creators store values from 0 to 1999; anything else, or a cleared mark,
                // means that the object ended while it was still held here.
                if (obj->state.load() != kLiving || obj->value < 0 || obj->value >= 2000)
                    ++dead;
            }
            looked = id;
        }
    });
    std::set<PDIHANDLE> seen;
    std::thread creators[2];
    std::mutex seenMutex;
    for (auto &t : creators) {
        t = std::thread([&] {
            for (int i = 0; i < 2000; ++i) {
                const PDIHANDLE id = table.Add(std::make_shared<Obj>(i, &alive));
                ASSERT_NE(id, 0u);
                {
                    // Both creators insert into the same std::set, which is not safe for
                    // concurrent writes.
                    std::lock_guard<std::mutex> lock(seenMutex);
                    EXPECT_TRUE(seen.insert(id).second);
                }
                // The other creator may overwrite latest before the finder reads it, so looked may
                // never show this id; the limit on spins keeps the wait from lasting for ever.
                latest = id;
                // Now and then the finder is given the time to find it.
                for (int spin = 0; i % 100 == 0 && looked.load() != id && spin < 100000; ++spin)
                    std::this_thread::yield();
                EXPECT_NE(table.Remove(id), nullptr);
            }
        });
    }
    // The creators end first, then the finder, which may still hold the last reference to an
    // object. The counters are final once all three are joined.
    for (auto &t : creators)
        t.join();
    stop = true;
    finder.join();
    EXPECT_EQ(alive.load(), 0);
    EXPECT_EQ(seen.size(), 4000u);
    // Without at least one hit, a dead count of 0 would prove nothing.
    EXPECT_GT(found.load(), 0);
    EXPECT_EQ(dead.load(), 0);
}
