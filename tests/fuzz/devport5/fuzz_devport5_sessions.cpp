// Bytes as a recorder sends them on a search or export connection, read
// from a socket pair whose end is the SDK's socket: the first byte picks the
// session (search, search_g2, export, export_g2 in its low two bits), the
// rest is the device's side (seeds: fuzz_g2clientgdk_wire's search
// sessions of the simulator). The SDK's callbacks reach the session's
// handler and the search or export object behind it, which reports to the
// host's handlers. Must hold: the end of the connection reaches the host,
// every frame's bytes handed to the host are readable.
#include "devport5host.h"
#include "devport5_parked_instances.h"
#include "devport5_thread_pool.h"

#include <devport5objects.h>
#include <g2export.h>
#include <g2search.h>

#include "devport5_peer.h"
#include "../fuzz_flags.h"

#include <QCoreApplication>

#include <sched.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

using namespace devport5;

namespace {

// The plug-in's classes, in one place for a namespace of the plug-in's own.
using SearchObject = CPDISearch;
using ExportObject = CPDIExport;
using SearchSession = g2Search;
using SearchSessionG2 = g2Search_g2;
using ExportSession = g2Export;
using ExportSessionG2 = g2Export_g2;
using SearchListener = lfg2_listener;
using SearchListenerG2 = lfg2_g2_listener;

using d5fuzz::OnNotify;
using d5fuzz::OnStream;
using d5fuzz::Seen;

// The bytes end with the pair's: a connection still open after half a
// minute is a hang.
void AwaitEnd(Seen &seen)
{
    std::unique_lock<std::mutex> l(seen.lock);
    if (!seen.cond.wait_for(l, std::chrono::seconds(30), [&] { return seen.ended; }))
        __builtin_trap();
}

template <class Object>
void Watch(Object &object, Seen &seen)
{
    object.RegisterNotifyHandler(&OnNotify, &seen);
    object.RegisterStreamHandler(&OnStream, &seen);
}

template <class Session, class Listener>
void RunSearch(const g2_connect_info &info, bool g2)
{
    Seen seen;
    SearchObject object;
    Watch(object, seen);
    {
        Session session(static_cast<Listener *>(&object));
        if (session.Connect(info, g2, 0, 0))
            AwaitEnd(seen);
        session.SetClosing();
        session.Disconnect();
    }
}

template <class Session, class Listener>
void RunExport(const g2_connect_info &info, bool g2)
{
    Seen seen;
    ExportObject object([](int) {});
    Watch(object, seen);
    // The session starts its SDK instance itself (a parked one).
    Session session(static_cast<Listener *>(&object), [](int) {});
    if (session.Connect(info, g2, 0, 0))
        AwaitEnd(seen);
    session.SetClosing();
    session.Disconnect();
    session.Shutdown();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // The SDK's instances and threads live as long as the process.
    fuzzflags::noLeakCheckPerInput(argc, argv);
    d5fuzz::NameLocalZone();
    // Every thread of the process (the SDK's and the sessions' are made
    // later and inherit it) runs as a batch: a thread woken does not take
    // the core from the one that woke it, so that each of an input's
    // hand-offs (the connect to the SDK's thread, a loss back to the
    // session) is not a switch to and fro where the waker had more to do.
    sched_param batch{};
    sched_setscheduler(0, SCHED_BATCH, &batch);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    (void)previous;
    if (size < 1 || size > 65536)
        return 0;
    static const std::unique_ptr<g2_connect_info> info = [] {
        auto record = devport5::ConnectInfo(QStringLiteral("127.0.0.1"), QStringLiteral("admin"),
                                            QStringLiteral("4321"));
        record->port = d5peer::kDevicePort;
        record->search_port = d5peer::kDevicePort;
        return record;
    }();
    // The plug-in's debug lines say nothing of the device's bytes, and
    // writing them was a large share of an input's time: only the first
    // input of each session and every 64th write them (an input replayed
    // alone is a first).
    d5fuzz::DebugLines(d5fuzz::FullInput(data[0] & 3));
    const int peer = d5peer::Offer(data + 1, size - 1);
    if (peer < 0)
        return 0;
    switch (data[0] & 3) {
    case 0: RunSearch<SearchSession, SearchListener>(*info, false); break;
    case 1: RunSearch<SearchSessionG2, SearchListenerG2>(*info, true); break;
    case 2: RunExport<ExportSession, SearchListener>(*info, false); break;
    default: RunExport<ExportSessionG2, SearchListenerG2>(*info, true); break;
    }
    d5peer::Done(peer);
    // The SDK's call log would grow with every input.
    g2_test_call_log_clear();
    return 0;
}
