#include "vrk_thread.h"

#include <chrono>
#include <condition_variable>
#include <new>
#include <thread>
#include <vector>

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace qelint {

namespace {

// Every worker thread that runs, so a delete can leave one to end by itself
// and qel_exit can wait for them.
std::mutex g_workersLock;
std::condition_variable g_workersDone;
int g_workers = 0;
// Workers that have ended their work but may still be returning through our
// code: joined before the library can be unloaded.
std::vector<pthread_t> g_ended;

std::unique_lock<std::mutex> lockWorkers()
{
    return std::unique_lock<std::mutex>(g_workersLock);
}

// Joins the workers that ended (never the caller itself).
void reapEnded()
{
    std::vector<pthread_t> ended;
    {
        std::lock_guard<std::mutex> lock(g_workersLock);
        ended.swap(g_ended);
    }
    const pthread_t self = pthread_self();
    std::vector<pthread_t> keep;
    for (pthread_t id : ended) {
        if (pthread_equal(id, self))
            keep.push_back(id);
        else
            pthread_join(id, nullptr);
    }
    if (!keep.empty()) {
        std::lock_guard<std::mutex> lock(g_workersLock);
        g_ended.insert(g_ended.end(), keep.begin(), keep.end());
    }
}

struct Launch {
    vrk_thread *t;
    vrk_thread_fn fn;
    void *arg;
};

void *trampoline(void *p)
{
    Launch launch = *static_cast<Launch *>(p);
    delete static_cast<Launch *>(p);
    launch.t->thread_id = uint32_t(syscall(SYS_gettid));
    launch.fn(launch.arg);
    // Whether the host left the session to this worker is settled under the
    // table's lock; the freeing itself runs without it, since it waits for
    // the session's other workers, which take the lock to end. The worker
    // still counts until then, so qel_exit waits for it.
    void (*orphanFree)(void *) = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_workersLock);
        launch.t->alive = false;
        orphanFree = launch.t->orphan_free;
    }
    if (orphanFree)
        orphanFree(launch.arg);  // frees the session and t with it
    std::lock_guard<std::mutex> lock(g_workersLock);
    g_ended.push_back(pthread_self());
    --g_workers;
    g_workersDone.notify_all();
    return nullptr;
}

bool valid(vrk_thread *t) { return dl_valid(t, kVrkThreadValidity); }

} // namespace

vrk_thread *vrk_thread_new(int events_on)
{
    auto *t = new (std::nothrow) vrk_thread;
    if (!t)
        return nullptr;
    if (events_on) {
        t->wake = new (std::nothrow) DlEvent;
        t->sleep = new (std::nothrow) DlEvent;
        if (!t->wake || !t->sleep) {
            delete t->wake;
            delete t->sleep;
            delete t;
            return nullptr;
        }
        t->events_on = 1;
    }
    t->validity = kVrkThreadValidity;
    return t;
}

void vrk_thread_free(vrk_thread *t)
{
    if (!valid(t))
        return;
    reapEnded();
    delete t->wake;
    delete t->sleep;
    t->validity = 0;
    delete t;
}

int vrk_thread_start(vrk_thread *t, vrk_thread_fn fn, void *arg)
{
    if (!valid(t) || !fn)
        return -1;
    if (t->running)
        return -1;
    if (t->has_handle) {
        std::lock_guard<std::mutex> lock(t->lock);
        t->has_handle = false;
    }
    // A worker a stop gave up on still shares the session: no second one.
    if (t->running || t->has_handle || vrk_thread_alive(t))
        return -1;
    t->stop = 0;
    t->write_count = 0;
    t->read_count = 0;
    t->reason = 0;
    t->running = 1;
    if (t->wake)
        t->wake->reset();
    if (t->sleep)
        t->sleep->reset();
    reapEnded();
    auto *launch = new (std::nothrow) Launch{t, fn, arg};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_t id;
    bool started = false;
    // The handle is there before the worker runs: its first pause must
    // already be one that a stop cuts short.
    t->has_handle = true;
    if (launch) {
        const auto lock = lockWorkers();
        t->alive = true;
        ++g_workers;
        started = pthread_create(&id, &attr, trampoline, launch) == 0;
        if (!started) {
            t->alive = false;
            --g_workers;
        }
    }
    pthread_attr_destroy(&attr);
    if (!started) {
        delete launch;
        t->has_handle = false;
        t->running = 0;
        return -1;
    }
    return 0;
}

int vrk_thread_stop(vrk_thread *t, int timeout_ms)
{
    if (!valid(t))
        return -1;
    if (!t->has_handle)
        return 0;
    t->stop = 1;
    if (t->events_on) {
        for (int i = 0; i < 3; ++i) {
            t->wake->set();
            t->sleep->set();
        }
    }
    int result = 0;
    if (t->running) {
        const int polls = (timeout_ms + 99) / 100;
        for (int i = 0; i < polls && t->running; ++i)
            dl_sleep_ms(100);
        std::lock_guard<std::mutex> lock(t->lock);
        if (t->running) {
            // Nothing is killed: the worker ends once its blocking call fails
            // (the caller closes the connection).
            t->reason = 34;
            result = -1;
        }
    }
    {
        std::lock_guard<std::mutex> lock(t->lock);
        t->has_handle = false;
        t->running = 0;
    }
    // A worker that said it finished is only returning: a stop that reports
    // it ended waits for that, or the next start would find it alive.
    if (result == 0 && t->thread_id != uint32_t(syscall(SYS_gettid))) {
        std::unique_lock<std::mutex> lock(g_workersLock);
        g_workersDone.wait_for(lock, dl_clock().realPause(timeout_ms > 0 ? timeout_ms : 100),
                               [t] { return !t->alive; });
    }
    reapEnded();
    return result;
}

int vrk_thread_lock(vrk_thread *t)
{
    if (valid(t))
        t->lock.lock();
    return 0;
}

int vrk_thread_unlock(vrk_thread *t)
{
    if (valid(t))
        t->lock.unlock();
    return 0;
}

namespace {

// A wait on one of the worker's events; a plain sleep before it has them.
void waitOn(const vrk_thread *t, DlEvent *event, int ms)
{
    if (t->has_handle && event) {
        if (event->wait(ms))
            event->reset();
    } else {
        dl_sleep_ms(ms);
    }
}

} // namespace

int vrk_thread_wait(vrk_thread *t, int ms)
{
    if (valid(t))
        waitOn(t, t->wake, ms);
    return 0;
}

int vrk_thread_msleep(vrk_thread *t, int ms)
{
    if (valid(t))
        waitOn(t, t->sleep, ms);
    return 0;
}

int vrk_thread_wake(vrk_thread *t)
{
    if (valid(t) && t->events_on)
        t->wake->set();
    return 0;
}

int vrk_thread_post(vrk_thread *t, const vrk_msg *msg)
{
    if (!valid(t) || !msg)
        return -1;
    std::lock_guard<std::mutex> serial(t->post_lock);
    auto pending = [t] { return t->write_count.load() - t->read_count.load(); };
    if (pending() > kVrkThreadPostLimit) {
        if (!t->running)
            return -1;
        for (int i = 0; i < 500; ++i) {
            if (pending() <= kVrkThreadPostLimit)
                break;
            vrk_thread_wake(t);
            dl_sleep_ms(10);
        }
        // A full ring refuses: writing would overwrite a message not yet taken.
        if (pending() >= uint32_t(kVrkThreadRingSlots))
            return -1;
    }
    const uint32_t w = t->write_count.load();
    t->ring[w % kVrkThreadRingSlots] = *msg;
    t->write_count.store(w + 1);
    vrk_thread_wake(t);
    return 0;
}

int vrk_thread_post_op(vrk_thread *t, int32_t op, std::initializer_list<int32_t> args, int32_t keep)
{
    vrk_msg m{};
    m.op = op;
    m.keep = keep;
    int i = 0;
    for (int32_t a : args)
        if (i < 14)
            m.args[i++] = a;
    return vrk_thread_post(t, &m);
}

int vrk_thread_get(vrk_thread *t, vrk_msg *out, int coalesce)
{
    if (!valid(t) || !out)
        return -1;
    const uint32_t w = t->write_count.load();
    uint32_t r = t->read_count.load();
    if (r == w)
        return -1;
    const vrk_msg &oldest = t->ring[r % kVrkThreadRingSlots];
    if (!coalesce || oldest.keep != 0) {
        *out = oldest;
        t->read_count.store(r + 1);
        return 0;
    }
    for (; r != w; ++r) {
        const vrk_msg &m = t->ring[r % kVrkThreadRingSlots];
        bool twin = false;
        for (uint32_t later = r + 1; later != w && !twin; ++later)
            twin = t->ring[later % kVrkThreadRingSlots].op == m.op;
        if (!twin) {
            *out = m;
            t->read_count.store(r + 1);
            return 0;
        }
    }
    return -1;  // not reached: the newest message has no later twin
}

void vrk_thread_finish(vrk_thread *t)
{
    if (!valid(t))
        return;
    std::lock_guard<std::mutex> lock(t->lock);
    t->running = 0;
}

bool vrk_thread_alive(vrk_thread *t)
{
    const auto lock = lockWorkers();
    return t && t->alive;
}

void vrk_thread_ask_stop(vrk_thread *t)
{
    t->stop = 1;
    vrk_thread_wake(t);
    if (t->sleep)
        t->sleep->set();
}

bool vrk_thread_stop_wait(vrk_thread *t, int timeout_ms, int polls)
{
    vrk_thread_stop(t, timeout_ms);
    for (int i = 0; i < polls && vrk_thread_alive(t); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return !vrk_thread_alive(t);
}

bool vrk_thread_orphan(vrk_thread *t, void (*free_fn)(void *arg))
{
    const auto lock = lockWorkers();
    if (!t || !t->alive)
        return false;
    t->orphan_free = free_fn;
    return true;
}

bool vrk_thread_wait_all(int ms)
{
    bool none;
    {
        std::unique_lock<std::mutex> lock(g_workersLock);
        none = g_workersDone.wait_for(lock, dl_clock().realPause(ms), [] { return g_workers == 0; });
    }
    reapEnded();
    return none;
}

} // namespace qelint
