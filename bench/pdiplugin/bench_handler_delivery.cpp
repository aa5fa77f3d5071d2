// Records per second through CCameraHandlerManager::NotifyStream with 1 and
// 64 (handler, user) pairs, on one thread and on four at once, and through a
// copying registry in the same run: the table copied under the mutex for
// every record. The ratio of the two is the figure to read.
#include <pdiplugin/camerahandlermanager.h>

#include <benchmark/benchmark.h>

#include <list>
#include <map>
#include <mutex>
#include <vector>

namespace {

// A count of this thread's own: the threads share nothing but the registry.
thread_local long t_calls = 0;
void Count(PDIHANDLE, _PDISTREAMDATA *, void *) { ++t_calls; }

// The reference: the table copied for each record, handlers called from the copy.
class CopyingRegistry {
public:
    void Add(PDIStreamHandler handler, void *user)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_table[reinterpret_cast<std::uintptr_t>(handler)].push_back(user);
    }
    void Deliver(PDIHANDLE handle, _PDISTREAMDATA *data)
    {
        Table copy;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            copy = m_table;
        }
        for (const auto &entry : copy) {
            const auto handler = reinterpret_cast<PDIStreamHandler>(entry.first);
            for (void *user : entry.second)
                handler(handle, data, user);
        }
    }

private:
    typedef std::map<std::uintptr_t, std::list<void *>> Table;
    std::mutex m_mutex;
    Table m_table;
};

std::vector<int> g_users(64);

CCameraHandlerManager *g_registry = nullptr;
CopyingRegistry *g_copying = nullptr;

void Snapshot(benchmark::State &state)
{
    if (state.thread_index() == 0) {
        g_registry = new CCameraHandlerManager;
        for (int i = 0; i < state.range(0); ++i)
            g_registry->RegisterStreamHandler(Count, &g_users[size_t(i)]);
    }
    _PDISTREAMDATA data;
    for (auto _ : state)
        g_registry->NotifyStream(1, &data);
    benchmark::DoNotOptimize(t_calls);
    state.SetItemsProcessed(state.iterations());
    if (state.thread_index() == 0) {
        delete g_registry;
        g_registry = nullptr;
    }
}

void Copying(benchmark::State &state)
{
    if (state.thread_index() == 0) {
        g_copying = new CopyingRegistry;
        for (int i = 0; i < state.range(0); ++i)
            g_copying->Add(Count, &g_users[size_t(i)]);
    }
    _PDISTREAMDATA data;
    for (auto _ : state)
        g_copying->Deliver(1, &data);
    benchmark::DoNotOptimize(t_calls);
    state.SetItemsProcessed(state.iterations());
    if (state.thread_index() == 0) {
        delete g_copying;
        g_copying = nullptr;
    }
}

} // namespace

BENCHMARK(Snapshot)->Arg(1)->Arg(64)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(Copying)->Arg(1)->Arg(64)->Threads(1)->Threads(4)->UseRealTime();

BENCHMARK_MAIN();
