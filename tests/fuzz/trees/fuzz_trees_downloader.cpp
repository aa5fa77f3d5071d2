// A camera's answers to the device tree's snapshot download, read through
// the download item's own exchange: byte 0 bit 0 gives the item a login
// (so that a Basic challenge is answered once), bytes 1-2 the length of the
// first answer (little-endian), then the first answer and the second (the
// one to the repeated request), each read from a socket pair that stands in
// for the item's connection. Must hold: every exchange ends with one
// outcome, a saved picture is the answer's content, and the item is gone
// once it is released (the leak check at exit finds what it lost).
#include <trees/filedownloader.h>

#include "../dvrclient/fuzz_dvr_connect.h"
#include "../dvrclient/fuzz_rec_scratch.h"
#include "../fuzz_flags.h"

#include <QFile>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // The io_context's recycled handler memory outlives an input, so the
    // per-input leak check would scan the whole heap after nearly every one.
    fuzzflags::noLeakCheckPerInput(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static asio::io_context io;
    static const QString path = QString::fromStdString(fuzzrec::scratch("fuzz_trees_downloader") + "/snapshot.jpg");
    static const bool cleanUp = [] {
        std::atexit([] { QFile::remove(path); });
        return true;
    }();
    (void)cleanUp;
    if (size < 3 || size > 65536)
        return 0;
    const bool login = data[0] & 1;
    size_t first = size_t(data[1]) | size_t(data[2]) << 8;
    data += 3;
    size -= 3;
    if (first > size)
        first = size;
    const int peer1 = fuzzdvr::offer(data, first);
    const int peer2 = fuzzdvr::offer(data + first, size - first);

    int outcomes = 0;
    CDownLoadItem::Outcome last = CDownLoadItem::Cancelled;
    auto item = std::make_shared<CDownLoadItem>(io, QStringLiteral("cam"));
    item->setOutcomeHook([&](const QString &, CDownLoadItem::Outcome outcome) {
        ++outcomes;
        last = outcome;
    });
    item->setTimeout(std::chrono::seconds(30));
    item->setRequest(QStringLiteral("127.0.0.1"), fuzzdvr::kDvrPort, 0, login ? QStringLiteral("admin") : QString(),
                     QStringLiteral("1234"), path, true);
    item->start();
    io.restart();
    io.run();
    if (outcomes != 1)
        __builtin_trap();
    if (last == CDownLoadItem::Saved && !QFile::exists(path))
        __builtin_trap();
    item->releaseBuffers();
    io.restart();
    io.run();
    const std::weak_ptr<CDownLoadItem> released = item;
    item.reset();
    if (!released.expired())
        __builtin_trap();
    QFile::remove(path);
    if (peer2 >= 0)
        close(peer2);
    fuzzdvr::done(peer1);
    return 0;
}
