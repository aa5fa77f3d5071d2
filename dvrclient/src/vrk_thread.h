// The worker-thread object behind every session: one worker thread, a wake
// and a sleep event, a lock, a stop flag and a ring of 256 messages of 64
// bytes that the host posts and the worker takes.
#pragma once

#include "dl_common.h"

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <mutex>

namespace qelint {

constexpr int kVrkThreadValidity = 17496;
constexpr int kVrkThreadRingSlots = 256;
// Posts wait while more than this many messages are pending.
constexpr unsigned kVrkThreadPostLimit = 251;

struct vrk_msg {
    int32_t op;
    int32_t keep;  // 0: a later message of the same operation supersedes it
    int32_t args[14];
};
static_assert(sizeof(vrk_msg) == 64, "messages are 64 bytes");

using vrk_thread_fn = int (*)(void *arg);

struct vrk_thread {
    uint32_t thread_id = 0;
    std::atomic<bool> has_handle{false};  // the worker's handle: released by start or stop
    DlEvent *wake = nullptr;
    DlEvent *sleep = nullptr;
    std::mutex lock;
    int32_t events_on = 0;
    std::atomic<int32_t> running{0};
    std::atomic<int32_t> stop{0};
    std::atomic<int32_t> reason{0};
    std::atomic<uint32_t> write_count{0};
    std::atomic<uint32_t> read_count{0};
    // Only the slots between the counts are read: the ring is left unset
    // (16 KB, and a play start makes a worker for every camera).
    vrk_msg ring[kVrkThreadRingSlots];
    // The worker thread really runs (a stop may give up on it before it
    // ends); guarded by the library's worker table.
    bool alive = false;
    // Set by a delete that had to leave the worker running: the thread frees
    // its session through it when it ends.
    void (*orphan_free)(void *arg) = nullptr;
    std::mutex post_lock;
    int32_t validity = kVrkThreadValidity;
    int32_t spare = 0;
};

vrk_thread *vrk_thread_new(int events_on);
void vrk_thread_free(vrk_thread *t);
int vrk_thread_start(vrk_thread *t, vrk_thread_fn fn, void *arg);
int vrk_thread_stop(vrk_thread *t, int timeout_ms);
int vrk_thread_lock(vrk_thread *t);
int vrk_thread_unlock(vrk_thread *t);
int vrk_thread_wait(vrk_thread *t, int ms);
int vrk_thread_msleep(vrk_thread *t, int ms);
int vrk_thread_wake(vrk_thread *t);
int vrk_thread_post(vrk_thread *t, const vrk_msg *msg);
// Posts op with args as its first words (the others 0) and its keep flag.
int vrk_thread_post_op(vrk_thread *t, int32_t op, std::initializer_list<int32_t> args = {}, int32_t keep = 0);
int vrk_thread_get(vrk_thread *t, vrk_msg *out, int coalesce);
// Worker side, at its very end: clear the running flag under the lock.
void vrk_thread_finish(vrk_thread *t);

// Sets the stop flag and wakes the worker from either of its waits.
void vrk_thread_ask_stop(vrk_thread *t);
// vrk_thread_stop, then up to polls looks 10 ms apart until the thread has
// ended; true when it has.
bool vrk_thread_stop_wait(vrk_thread *t, int timeout_ms, int polls);

// Whether the object's worker thread still runs.
bool vrk_thread_alive(vrk_thread *t);
// When the worker still runs: have it free arg through free_fn when it ends
// and return true; else false (the caller frees).
bool vrk_thread_orphan(vrk_thread *t, void (*free_fn)(void *arg));
// Waits up to ms (library time) until no worker thread of the library runs;
// true when none does, and then every worker thread has been joined.
bool vrk_thread_wait_all(int ms);

} // namespace qelint
