// Bytes as a recorder sends them to Devport5's live object through the
// SDK's watch connection (the first byte, a piece size for the wire reader's
// own target, is skipped, so that its session seeds serve): the login's
// answer, status, frames, events and preset lists, read from a socket pair
// the SDK's connect takes, reach the live object's watch callbacks and the
// host's handlers. Must hold: the connection's end is reported, every
// frame's bytes handed to the host are readable.
#include "devport5host.h"

#include <devport5live.h>

#include "../dvrclient/fuzz_dvr_connect.h"
#include "../fuzz_flags.h"

#include <g2clientgdk/g2clientgdk_test.h>
#include <pdi/pdiparams.h>

#include <QCoreApplication>

#include <chrono>
#include <condition_variable>
#include <mutex>

using namespace devport5;

namespace {

using d5fuzz::OnNotify;
using d5fuzz::OnStream;
using d5fuzz::Seen;

CPDILiveConnParam ConnParam()
{
    CPDILiveConnParam p;
    p.SetAddress(QStringLiteral("127.0.0.1"));
    p.SetPort(fuzzdvr::kDvrPort);
    p.SetUser(QStringLiteral("admin"));
    p.SetPassword(QStringLiteral("4321"));
    return p;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // The SDK's instances and threads live as long as the process: the
    // per-input check took nearly all of an input's time.
    fuzzflags::noLeakCheckPerInput(argc, argv);
    d5fuzz::NameLocalZone();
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
    static const CPDILiveConnParam param = ConnParam();
    static const QString xml = CXmlSerializer::ToText(param);
    if (size < 1 || size > 65536)
        return 0;
    // The host's text is the same for every input, and the plug-in's debug
    // lines say nothing of the device's bytes: reading the one and writing
    // the others were a third of an input's time, so only the first input
    // and every 64th connect through the text and write the lines. (A choice
    // by the input's bytes was taken up by most of the inputs the fuzzer
    // made.) An input replayed alone is a first one.
    const bool viaText = d5fuzz::FullInput();
    d5fuzz::DebugLines(viaText);
    const int peer = fuzzdvr::offer(data + 1, size - 1);
    if (peer < 0)
        return 0;
    Seen seen;
    {
        CPDILive live;
        live.RegisterNotifyHandler(&OnNotify, &seen);
        live.RegisterStreamHandler(&OnStream, &seen);
        if ((viaText ? live.ConnectResult(xml) : live.ConnectResult(param)) > 0) {
            std::unique_lock<std::mutex> l(seen.lock);
            // The bytes end with the pair's: a connection still open after
            // half a minute is a hang.
            if (!seen.cond.wait_for(l, std::chrono::seconds(30), [&] { return seen.ended; }))
                __builtin_trap();
        }
        live.Disconnect();
    }
    fuzzdvr::done(peer);
    // The SDK's call log would grow with every input.
    g2_test_call_log_clear();
    return 0;
}
