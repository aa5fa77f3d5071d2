// Input: a record-information report as a recorder could send it (the
// resolution, the start, the span count, then per channel a cell count, a
// marker count and their values), received by the playback control
// manager and then queried at times the input names.
#include <playback/vktplaybackctrlmanager.h>

#include <QCoreApplication>

#include <cstdlib>
#include <cstring>

namespace {

struct Reader {
    const std::uint8_t *p;
    std::size_t left;
    template <class T>
    bool take(T *out)
    {
        if (left < sizeof(T))
            return false;
        std::memcpy(out, p, sizeof(T));
        p += sizeof(T);
        left -= sizeof(T);
        return true;
    }
};

QCoreApplication *app()
{
    static int argc = 1;
    static char name[] = "fuzz_recinfo_cells";
    static char *argv[] = {name, nullptr};
    static QCoreApplication *instance = new QCoreApplication(argc, argv);
    return instance;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    app();
    // No session is bound: the reports of a null session are its own.
    static VKTPlayBackCtrlManager *manager = new VKTPlayBackCtrlManager();
    Reader in{data, size};
    std::uint8_t resolution = 0, channels = 0;
    PB_REC_INFO info;
    if (!in.take(&resolution) || !in.take(&info.start) || !in.take(&info.spanCount) || !in.take(&channels))
        return 0;
    info.channels.resize(channels % 8);
    for (PB_REC_INFO::Channel &c : info.channels) {
        std::uint16_t cells = 0, markers = 0;
        if (!in.take(&cells) || !in.take(&markers))
            break;
        c.cells.resize(cells % 2048);
        c.dst.resize(markers % 2048);
        for (int &v : c.cells)
            in.take(&v);
        for (int &v : c.dst)
            in.take(&v);
    }
    switch (resolution % 3) {
    case 0: manager->onRecInfo1Min(nullptr, info); break;
    case 1: manager->onRecInfo30Min(nullptr, info); break;
    default: manager->onRecInfo1Day(nullptr, info); break;
    }
    QCoreApplication::sendPostedEvents();
    for (int i = 0; i < 16; ++i) {
        std::int8_t channel = 0;
        std::uint64_t time = 0;
        if (!in.take(&channel) || !in.take(&time))
            break;
        int dst = 0;
        manager->minuteCell(channel, time, dst);
        manager->halfHourCell(channel, time);
        manager->dayCell(channel, time);
        // Near the start, where the cells are.
        manager->minuteCell(channel, info.start + time % 200000, dst);
        manager->dayCell(channel, info.start + time % 20000000);
    }
    return 0;
}
