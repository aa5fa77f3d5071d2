// Records what Devport5's live and search objects hand the host while they
// talk to the device simulator, as seeds of fuzz_session_notify
// (hostinput.h): the live side's notifications with their event records,
// a channel-status reply, and the search side's notifications with their
// record range and record maps. record_notify_seeds OUT_DIR
#include "hostinput.h"

#include <common/serialization.h>
#include <devport5live.h>
#include <devport5objects.h>
#include <g2sim.h>
#include <pdi/pdiparams.h>
#include <pdi/pdirecordmaps.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

using namespace devport5;

namespace {

// The plug-in's classes, in one place for a namespace of the plug-in's own.
using LiveObject = CPDILive;
using SearchObject = CPDISearch;

// Collects notifications from a handler and lets main wait for them. inputs and codes grow
// together under lock, so index i names the same notification in both; main relies on that when it
// builds file names from codes[i].
struct Seeds {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::vector<uint8_t>> inputs;
    std::vector<int> codes;

    void Add(uint8_t entry, const _PDINOTIFYMSG &msg, const hostinput::Writer &payload)
    {
        hostinput::Writer w;
        w.put(entry);
        // The payload word holds an address in this process, which means nothing in a saved seed
        // and could differ between runs. It is zeroed in a copy, so the caller's message stays as
        // it was.
        _PDINOTIFYMSG copy = msg;
        copy.payload = 0;
        w.bytes(&copy, hostinput::kNotifyBytes);
        w.bytes(payload.out.data(), payload.out.size());
        std::lock_guard<std::mutex> l(lock);
        inputs.push_back(w.out);
        codes.push_back(msg.code);
        changed.notify_all();
    }
    // Returns true as soon as code is among those recorded, false after ms milliseconds. Codes are
    // never removed, so one that arrived before the call counts at once, and a second arrival of
    // the same code can't be waited for separately.
    bool Wait(int code, int ms = 5000)
    {
        std::unique_lock<std::mutex> l(lock);
        return changed.wait_for(l, std::chrono::milliseconds(ms),
                                [&] { return std::find(codes.begin(), codes.end(), code) != codes.end(); });
    }
};

// Copies a record whose first four bytes give its own size. A size above sizeof(T) is cut to
// sizeof(T), so anything that follows the struct is left out of the seed.
template <class T>
void Record(hostinput::Writer &w, const void *p)
{
    int32_t size = 0;
    std::memcpy(&size, p, 4);
    w.bytes(p, size_t(std::min<int32_t>(size, sizeof(T))));
}

// Live handler; user must be the Seeds given at registration. The payload is copied during the
// call, so no pointer to it is kept. A code without a branch here is still recorded, as its 40
// bytes alone.
void OnLive(PDIHANDLE, _PDINOTIFYMSG *msg, void *user)
{
    hostinput::Writer w;
    if (msg->payload && (msg->code == 3 || msg->code == 4))
        Record<_PDIMSGSTREAMPARAM>(w, reinterpret_cast<const void *>(msg->payload));
    else if (msg->payload && msg->code == 50)
        Record<_PDIEVENTDATA>(w, reinterpret_cast<const void *>(msg->payload));
    static_cast<Seeds *>(user)->Add(hostinput::kLiveNotify, *msg, w);
}

// Writes start, count and then the cells without their trailing zeros: cells 0, 5, 0, 0 leave last
// at 2 and give 8 bytes. No cell length is written, so the cells must stay the last thing in the
// input; count is the map's own figure, not the number of cells written.
template <class Map>
void Cells(hostinput::Writer &w, const Map &map, int64_t count)
{
    w.put(int64_t(map.start));
    w.put(count);
    // Up to the last marked cell: the rest reads as zero.
    int last = Map::kCells;
    while (last > 0 && map.cells[last - 1] == 0)
        --last;
    w.bytes(map.cells, size_t(last) * 4);
}

void OnSearch(PDIHANDLE, _PDINOTIFYMSG *msg, void *user)
{
    hostinput::Writer w;
    const void *p = reinterpret_cast<const void *>(msg->payload);
    switch (msg->code) {
    case PDI_NOTIFY_RECORD_RANGE:
        if (p) {
            const auto *r = static_cast<const RecordRangeTimes *>(p);
            // The times are QDateTime objects, whose bytes can't be stored as they are, so each
            // goes in as a 64-bit count of milliseconds. The order here is the input's format.
            for (const QDateTime *t : {&r->now, &r->first, &r->last, &r->unused[0], &r->unused[1]})
                w.put(int64_t(t->toMSecsSinceEpoch()));
        }
        break;
    case PDI_NOTIFY_MINUTE_MAP:
        if (p) {
            const auto *m = static_cast<const MinuteRecordMap *>(p);
            w.put(m->start);
            w.put(m->hours);
            // The first four cameras, each array up to its last marked cell:
            // small seeds.
            const auto marked = [](const std::vector<std::int32_t> &cells) {
                size_t n = cells.size();
                while (n > 0 && cells[n - 1] == 0)
                    --n;
                return n;
            };
            for (size_t i = 0; i < m->entries.size() && i < 4; ++i) {
                const MinuteRecordEntry &e = m->entries[i];
                const size_t minutes = marked(e.minutes), second = marked(e.second);
                // Two arrays per camera follow one another, so each needs its length in front,
                // unlike the single array in Cells. The length is 16 bits wide and counts cells,
                // not bytes: 3 cells write 3 and then 12 bytes.
                w.put(uint16_t(minutes));
                w.bytes(e.minutes.data(), minutes * 4);
                w.put(uint16_t(second));
                w.bytes(e.second.data(), second * 4);
            }
        }
        break;
    case PDI_NOTIFY_HALF_HOUR_MAP:
        if (p)
            Cells(w, *static_cast<const HalfHourRecordMap *>(p), static_cast<const HalfHourRecordMap *>(p)->hours);
        break;
    case PDI_NOTIFY_DAY_MAP:
        if (p)
            Cells(w, *static_cast<const DayRecordMap *>(p), static_cast<const DayRecordMap *>(p)->days);
        break;
    case PDI_NOTIFY_CLIP_SIZE:
        if (p)
            w.bytes(p, 8);
        break;
    default:
        break;
    }
    static_cast<Seeds *>(user)->Add(hostinput::kSearchNotify, *msg, w);
}

g2_time Time(int y, int mo, int d, int h = 0)
{
    g2_time t;
    g2_time_from_elements(&t, y, mo, d, h, 0, 0);
    return t;
}

// A record from start with one block per entry list; entries as (camera, flags).
g2_record_info Recorded(const g2_time &start, const std::vector<std::vector<std::pair<int, int>>> &blocks, int value)
{
    g2_record_info r;
    std::memset(&r, 0, sizeof r);
    r.start = start;
    r.blocks = std::uint16_t(blocks.size());
    std::size_t cameras = 0;
    for (const auto &b : blocks)
        cameras = std::max(cameras, b.size());
    // The longest block sets the row width for the whole record. Blocks of 2, 1, 0 and 1 entries
    // give cameras 2 and count 8, and the last block's entry lands in ranges[3 * 2 + 0]. Slots a
    // shorter block doesn't fill stay zero from the memset. The caller must keep blocks times
    // cameras within ranges.
    r.cameras = std::uint16_t(cameras);
    for (std::size_t k = 0; k < blocks.size(); ++k) {
        for (std::size_t c = 0; c < blocks[k].size(); ++c) {
            r.ranges[k * cameras + c].camera = blocks[k][c].first;
            r.ranges[k * cameras + c].flags = blocks[k][c].second;
        }
    }
    r.count = std::uint32_t(blocks.size() * cameras);
    r.value = value;
    return r;
}

// True only if the file opened and took the full length; main adds the result to its count of
// seeds.
bool Save(const QString &path, const std::vector<uint8_t> &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly)
           && f.write(reinterpret_cast<const char *>(bytes.data()), qint64(bytes.size())) == qint64(bytes.size());
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    if (argc != 2)
        return 2;
    const QString out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out);
    int written = 0;
    const auto save = [&](const QString &name, const std::vector<uint8_t> &bytes) {
        written += Save(out + "/" + name, bytes);
    };

    {
        // The live side: connection, status, events of every kind it passes, loss.
        G2DeviceSim sim;
        g2_device_status status{};
        for (int c = 0; c < 4; ++c) {
            status.cameras[c].state = c == 2 ? 0 : 1;
            const char16_t name[] = u"Cam";
            // Six bytes are the three UTF-16 units of the name without its terminator, matching
            // name_length.
            std::memcpy(status.cameras[c].name, name, 6);
            status.cameras[c].name_length = 3;
        }
        sim.SetStatus(status);
        // Declared before the object, as now is below, so that both outlive it: the object holds a
        // pointer to one and a reference to the other.
        Seeds live;
        std::int64_t now = QDateTime::currentMSecsSinceEpoch();
        LiveObject object([&now] { return now; });
        object.RegisterNotifyHandler(&OnLive, &live);
        CPDILiveConnParam p;
        p.SetAddress(QStringLiteral("127.0.0.1"));
        p.SetPort(sim.Port());
        p.SetUser(QStringLiteral("admin"));
        p.SetPassword(QStringLiteral("4321"));
        if (object.ConnectResult(CXmlSerializer::ToText(p)) != 1 || !live.Wait(1) || !sim.WaitLoggedIn(1))
            return 1;
        sim.SendStatus(status);
        int kinds[] = {1, 100, 201, 205, 2, 3, 4, 101, 200, 202};
        for (int i = 0; i < int(sizeof kinds / sizeof kinds[0]); ++i) {
            g2_event e{};
            e.kind = kinds[i];
            e.channel = i % 4;
            g2_time_from_uint32(&e.time, 1750000000u + uint32_t(i));
            sim.SendEvent(e);
        }
        live.Wait(50);
        // The wait above ends at the first code 50, while ten events were sent; the pause gives
        // the others time to arrive.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        CPDIChannelStatusParam request;
        request.SetMaxChannel(4);
        QString reply;
        if (object.GetChannelStatus(CXmlSerializer::ToText(request), &reply) > 0) {
            const QByteArray text = reply.toUtf8();
            std::vector<uint8_t> bytes{hostinput::kChannelStatus};
            bytes.insert(bytes.end(), text.begin(), text.end());
            save(QStringLiteral("channel_status"), bytes);
            // The same reply is saved twice, differing only in its first byte: 2 for the
            // recorder's session, 2 | 4 = 6 for the camera's.
            bytes[0] = hostinput::kChannelStatus | hostinput::kCameraSession;
            save(QStringLiteral("channel_status_camera"), bytes);
        }
        sim.DropAll();
        // Waiting before Disconnect leaves time for the notification the dropped connection
        // causes. Its absence isn't an error.
        live.Wait(2);
        object.Disconnect();
        // Declared after the object, so the lock is released before the object is destroyed.
        std::lock_guard<std::mutex> l(live.lock);
        for (size_t i = 0; i < live.inputs.size(); ++i)
            save(QStringLiteral("live_%1_code%2").arg(i).arg(live.codes[i]), live.inputs[i]);
    }

    {
        // The search side of both families: connection, range, maps.
        for (int protocol : {0, 4}) {
            G2DeviceSim::Options o;
            o.record.protocol = std::uint32_t(protocol);
            G2DeviceSim sim(o);
            G2DeviceSim::Recording r;
            r.dates = {Time(2026, 3, 2), Time(2026, 3, 5)};
            r.ranges = {{Time(2026, 3, 2, 8), Time(2026, 3, 2, 9)}, {Time(2026, 3, 5, 10), Time(2026, 3, 5, 12)}};
            r.minutes = {Recorded(Time(2026, 3, 2, 8), {{{0, 1}, {1, 2}}, {{0, 1}}, {}, {{1, 1}}}, 0)};
            r.hours = {Recorded(Time(2026, 3, 2, 8), {{{0, 1}}, {{0, 1}, {1, 1}}}, 0)};
            r.days = {Recorded(Time(2026, 3, 2), {{}, {{0, 1}}}, 7), Recorded(Time(2026, 3, 5), {{}, {{0, 1}}}, 9)};
            sim.SetRecording(r);
            Seeds search;
            SearchObject object;
            object.RegisterNotifyHandler(&OnSearch, &search);
            CPDISearchConnParam p;
            p.SetAddress(QStringLiteral("127.0.0.1"));
            p.SetPort(sim.Port());
            p.SetUser(QStringLiteral("admin"));
            p.SetPassword(QStringLiteral("4321"));
            if (!object.Connect(CXmlSerializer::ToText(p)) || !search.Wait(1))
                return 1;
            const QDateTime day(QDate(2026, 3, 2), QTime(0, 0));
            // Each pair is a unit and its range. The requests go out together and pass no reply
            // pointer; the maps are collected by OnSearch.
            for (const auto &unit : {std::make_pair(6, 0), std::make_pair(9, 0), std::make_pair(7, 24),
                                     std::make_pair(8, 48)}) {
                CPDISearchRecStatusParam s;
                s.Set(unit.first, 0);
                s.SetRequestTime(day);
                s.SetRange(unit.second);
                object.GetRecordStatus(CXmlSerializer::ToText(s), nullptr);
            }
            object.CalcExportDataSize(QString());
            // The order of arrival doesn't matter, since Wait looks through the codes already
            // recorded. A map that never comes costs two seconds and its seed, not the run.
            for (int code : {PDI_NOTIFY_RECORD_RANGE, PDI_NOTIFY_MINUTE_MAP,
                             protocol == 4 ? PDI_NOTIFY_HALF_HOUR_MAP : PDI_NOTIFY_DAY_MAP})
                search.Wait(code, 2000);
            sim.DropAll();
            search.Wait(2);
            object.Disconnect();
            std::lock_guard<std::mutex> l(search.lock);
            for (size_t i = 0; i < search.inputs.size(); ++i)
                save(QStringLiteral("search%1_%2_code%3").arg(protocol).arg(i).arg(search.codes[i]), search.inputs[i]);
        }
    }
    std::printf("%d seeds\n", written);
    // One saved seed is enough for success; a failed write shows only as a lower count.
    return written > 0 ? 0 : 1;
}
