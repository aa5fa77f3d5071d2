// For the Devport5 session target: every search session starts its event
// worker (and some a record-range worker), a thread per input, and under
// the sanitizers a thread's start and end (its records, signal stack and
// stack shadow) cost more than the input itself. A thread made with default
// attributes runs its routine on a parked thread instead: at its end the
// thread waits for its join (or is free at once when detached) and is then
// handed the next such routine. Its id is the parked thread's own, so that
// std::this_thread::get_id() inside the routine matches the id its creator
// holds. Threads made with attributes are left to the C library. (A
// sanitizer's report names such a thread by its first creator.)
// The target's own definitions stand before the C library's (and the
// sanitizer's, whose own are weak).
#pragma once

#include <dlfcn.h>
#include <pthread.h>

#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <vector>

extern "C" {
// The sanitizer's thread start, when there is one (it must know of every
// thread); clang 17 on names it with three underscores.
int __interceptor_pthread_create(pthread_t *, const pthread_attr_t *, void *(*)(void *), void *)
    __attribute__((weak));
int ___interceptor_pthread_create(pthread_t *, const pthread_attr_t *, void *(*)(void *), void *)
    __attribute__((weak));
int __interceptor_pthread_join(pthread_t, void **) __attribute__((weak));
int ___interceptor_pthread_join(pthread_t, void **) __attribute__((weak));
}

namespace d5threads {

struct Parked {
    pthread_t id{};
    std::condition_variable wake;
    void *(*routine)(void *) = nullptr;
    void *arg = nullptr;
    void *result = nullptr;
    bool running = false;   // between its create and its end
    bool ended = false;     // ended, not yet joined
    bool detached = false;
};

struct Pool {
    std::mutex lock;
    std::condition_variable ended;
    std::vector<Parked *> all;   // never freed: the threads outlive every input
    std::vector<Parked *> free;

    Parked *Find(pthread_t id)
    {
        for (Parked *p : all)
            if (pthread_equal(p->id, id))
                return p;
        return nullptr;
    }
};

inline Pool &ThePool()
{
    static Pool *pool = new Pool;
    return *pool;
}

template <class F>
F Real(F sanitizer, F newer, const char *name)
{
    if (sanitizer)
        return sanitizer;
    if (newer)
        return newer;
    void *const next = dlsym(RTLD_NEXT, name);
    if (!next)
        abort();
    return reinterpret_cast<F>(next);
}

using Create = int (*)(pthread_t *, const pthread_attr_t *, void *(*)(void *), void *);
using Join = int (*)(pthread_t, void **);

inline Create RealCreate()
{
    static const Create f = Real<Create>(&__interceptor_pthread_create, &___interceptor_pthread_create,
                                         "pthread_create");
    return f;
}

inline Join RealJoin()
{
    static const Join f = Real<Join>(&__interceptor_pthread_join, &___interceptor_pthread_join, "pthread_join");
    return f;
}

inline void *Serve(void *arg)
{
    auto *p = static_cast<Parked *>(arg);
    Pool &pool = ThePool();
    std::unique_lock<std::mutex> l(pool.lock);
    for (;;) {
        p->wake.wait(l, [p] { return p->routine != nullptr; });
        void *(*routine)(void *) = p->routine;
        void *const routineArg = p->arg;
        l.unlock();
        void *const result = routine(routineArg);
        l.lock();
        p->routine = nullptr;
        p->result = result;
        p->running = false;
        if (p->detached) {
            p->detached = false;
            pool.free.push_back(p);
        } else {
            p->ended = true;
            pool.ended.notify_all();
        }
    }
}

} // namespace d5threads

extern "C" int pthread_create(pthread_t *thread, const pthread_attr_t *attr, void *(*routine)(void *), void *arg)
{
    using namespace d5threads;
    if (attr)
        return RealCreate()(thread, attr, routine, arg);
    Pool &pool = ThePool();
    std::unique_lock<std::mutex> l(pool.lock);
    Parked *p;
    if (!pool.free.empty()) {
        p = pool.free.back();
        pool.free.pop_back();
    } else {
        p = new Parked;
        const int made = RealCreate()(&p->id, nullptr, &Serve, p);
        if (made != 0) {
            delete p;
            return made;
        }
        pool.all.push_back(p);
    }
    p->running = true;
    p->ended = false;
    p->detached = false;
    p->arg = arg;
    p->routine = routine;
    *thread = p->id;
    p->wake.notify_one();
    return 0;
}

extern "C" int pthread_join(pthread_t thread, void **result)
{
    using namespace d5threads;
    Pool &pool = ThePool();
    std::unique_lock<std::mutex> l(pool.lock);
    Parked *p = pool.Find(thread);
    if (!p) {
        l.unlock();
        return RealJoin()(thread, result);
    }
    if (pthread_equal(thread, pthread_self()))
        return EDEADLK;
    if (p->detached || (!p->running && !p->ended))
        return EINVAL;
    pool.ended.wait(l, [p] { return p->ended; });
    if (result)
        *result = p->result;
    p->ended = false;
    pool.free.push_back(p);
    return 0;
}

extern "C" int pthread_detach(pthread_t thread)
{
    using namespace d5threads;
    Pool &pool = ThePool();
    std::unique_lock<std::mutex> l(pool.lock);
    Parked *p = pool.Find(thread);
    if (!p) {
        l.unlock();
        using Detach = int (*)(pthread_t);
        static const auto real = reinterpret_cast<Detach>(dlsym(RTLD_NEXT, "pthread_detach"));
        return real(thread);
    }
    if (p->ended) {
        p->ended = false;
        pool.free.push_back(p);
    } else if (p->running) {
        p->detached = true;
    } else {
        return EINVAL;
    }
    return 0;
}
