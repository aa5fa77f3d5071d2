// What a plug-in hands the host's session manager, over any bytes: the live
// side's notifications (connection, stream closed, device events with
// their records and video-analytics blocks), the search side's
// notifications (record range, record maps, clip size, connection), the
// search side's still-picture records, and a channel-status reply read
// through the live adapter and applied to the records and their status
// (hostinput.h gives the form; seeds: the notifications and replies of
// Devport5 against the device simulator, record_notify_seeds). One host,
// made once: a configuration hub whose catalogue names the recording test
// plug-in, a recorder with four channels and a camera, every event slot on,
// a status record each, a session each, the recorder's search connected.
// Must hold: a record-map report carries one channel per search channel.
#include "hostinput.h"

#include <config/globalconfig.h>
#include <pdi/pdirecordmaps.h>
#include <pdi/vcadata.h>
#include <session/deviceeventmanager.h>
#include <session/pdimanage.h>
#include <session/searchcallback.h>

#include <pditestcontrol.h>

#include "../fuzz_flags.h"

#include <QCoreApplication>
#include <QFile>
#include <QLibrary>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <memory>

namespace {

constexpr int kChannels = 4;
constexpr int kModel = 1;
constexpr int kSlots = 16;

// The search side's owner: checks each record map it is given.
struct SearchOwner : PDISearchMessageCallback {
    void onRecInfo1Min(CPDIManage *, PB_REC_INFO &info) override { Check(info); }
    void onRecInfo30Min(CPDIManage *, PB_REC_INFO &info) override { Check(info); }
    void onRecInfo1Day(CPDIManage *, PB_REC_INFO &info) override { Check(info); }
    void onThumbnailData(CPDIManage *, std::uint64_t, const unsigned char *data, int length, std::uint8_t) override
    {
        volatile unsigned char sum = 0;
        for (int i = 0; i < length; ++i)
            sum ^= data[i];
    }
    bool hasChannelCount() override { return true; }
    int channelCount() override { return kChannels; }
    // None once the search stream is gone (a loss reported by an earlier
    // input closes it on the session's deferred-work thread).
    static void Check(const PB_REC_INFO &info)
    {
        if (!info.channels.empty() && info.channels.size() != size_t(kChannels))
            __builtin_trap();
    }
};

bool Write(const QString &path, const QByteArray &text)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
}

TySpDeviceInfo Record(int type, int channel, const QString &name)
{
    TySpDeviceInfo d(new DEVICE_INFO);
    d->SetDeviceType(type);
    d->SetDeviceChannel(channel);
    d->SetPdiModelID(kModel);
    d->SetProtocolType(2);
    d->SetAddress(QStringLiteral("127.0.0.1"));
    d->SetDeviceName(name);
    DEVICE_EVENT_SLOT on;
    on.SetEnabled(true);
    for (int slot = 0; slot < kSlots; ++slot)
        d->SetEventSlot(slot, on);
    return d;
}

struct Host {
    QTemporaryDir folder;
    QLibrary control;
    PFN_PDITEST_Reset reset = nullptr;
    PFN_PDITEST_SetReply setReply = nullptr;
    std::unique_ptr<QGlobalConfig> hub;
    std::unique_ptr<CPDIManage> recorder;
    std::unique_ptr<CPDIManage> camera;
    SearchOwner owner;

    Host()
    {
        const QString plugin = QCoreApplication::applicationDirPath() + QStringLiteral("/pditest.pdi");
        control.setFileName(plugin);
        if (!folder.isValid() || !control.load() || !QFile::link(plugin, folder.path() + "/pditest.pdi"))
            std::abort();
        reset = reinterpret_cast<PFN_PDITEST_Reset>(control.resolve("PDITEST_Reset"));
        setReply = reinterpret_cast<PFN_PDITEST_SetReply>(control.resolve("PDITEST_SetReply"));
        if (!reset || !setReply)
            std::abort();
        const QByteArray models = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<DeviceModels>\n\t<DeviceModel>\n"
                                  "\t\t<DeviceModelID>1</DeviceModelID>\n\t\t<Name>Model 1</Name>\n"
                                  "\t\t<ProtocolID>1</ProtocolID>\n\t\t<UseSearch>true</UseSearch>\n"
                                  "\t</DeviceModel>\n</DeviceModels>\n";
        const QByteArray protocols = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Protocols>\n\t<Protocol>\n"
                                     "\t\t<ProtocolID>1</ProtocolID>\n\t\t<Name>pditest</Name>\n"
                                     "\t\t<FileName>pditest</FileName>\n\t\t<FileExtName>pdi</FileExtName>\n"
                                     "\t</Protocol>\n</Protocols>\n";
        if (!Write(folder.path() + "/DeviceModels.xml", models) || !Write(folder.path() + "/Protocols.xml", protocols))
            std::abort();
        hub = std::make_unique<QGlobalConfig>();
        hub->SetFolder(1, folder.path());
        hub->LoadCatalogues();
        QDeviceEventManager *events = QDeviceEventManager::instance();
        events->SetConfig(hub.get());

        const TySpDeviceInfo nvr = Record(4, 0, QStringLiteral("Recorder"));
        hub->addDevice(nvr, false, false);
        events->AddDeviceStatus(nvr);
        for (int i = 0; i < kChannels; ++i) {
            const TySpDeviceInfo channel = Record(5, i, QStringLiteral("Cam %1").arg(i + 1));
            channel->SetParentUuid(nvr->GetUuid());
            channel->SetParentDeviceIndex(nvr->GetDeviceIndex());
            hub->addDevice(channel, false, false);
            nvr->AddChild(channel);
            events->AddDeviceStatus(channel);
        }
        const TySpDeviceInfo cam = Record(2, 0, QStringLiteral("Camera"));
        hub->addDevice(cam, false, false);
        events->AddDeviceStatus(cam);
        recorder = std::make_unique<CPDIManage>(0, nvr->GetDeviceType(), nvr->GetUuid(), kModel, hub.get(), true);
        camera = std::make_unique<CPDIManage>(1, cam->GetDeviceType(), cam->GetUuid(), kModel, hub.get(), true);
        if (!recorder->IsModelKnown())
            std::abort();
    }

    // The recorder's search, connected again after a loss was reported.
    CPDIManage &Search()
    {
        if (!recorder->IsSearchOpen())
            recorder->ConnectSearch(nullptr, &owner, QDateTime(QDate(2026, 3, 2), QTime(10, 0), Qt::UTC), 0, 7, -1);
        return *recorder;
    }
};

// Never destroyed: the event manager's thread and the sessions' deferred
// work may still run at exit, and read the hub and the records.
Host &TheHost()
{
    static int argc = 1;
    static char name[] = "fuzz";
    static char *argv[] = {name, nullptr};
    static QCoreApplication *app = new QCoreApplication(argc, argv);
    static Host *host = new Host;
    (void)app;
    return *host;
}

_PDINOTIFYMSG Notify(hostinput::Reader &r)
{
    _PDINOTIFYMSG msg;
    r.bytes(&msg, hostinput::kNotifyBytes);
    msg.payload = 0;
    return msg;
}

// A foreign record of T's bytes as given (its size field any value: the
// host reads at most T's own bytes), in room of at least T's size.
template <class T>
std::vector<uint8_t> Foreign(hostinput::Reader &r)
{
    std::vector<uint8_t> record(sizeof(T));
    r.bytes(record.data(), sizeof(T));
    return record;
}

VcaObject Object(hostinput::Reader &r)
{
    VcaObject o;
    o.id = r.get<int8_t>();
    o.classify = r.get<int8_t>();
    o.eventType = r.get<int8_t>();
    for (int k = r.get<uint8_t>() % 8; k > 0 && r.n; --k)
        o.points.append(QPoint(r.get<int16_t>(), r.get<int16_t>()));
    return o;
}

VcaData Analytics(hostinput::Reader &r)
{
    VcaData d;
    d.time = r.get<int64_t>();
    d.inputWidth = r.get<int16_t>();
    d.inputHeight = r.get<int16_t>();
    for (int k = r.get<uint8_t>() % 8; k > 0 && r.n; --k) {
        VcaRule rule;
        rule.number = r.get<int8_t>();
        rule.type = r.get<int8_t>();
        for (int p = r.get<uint8_t>() % 8; p > 0 && r.n; --p)
            rule.points.append(QPoint(r.get<int16_t>(), r.get<int16_t>()));
        d.rules.append(rule);
    }
    for (int k = r.get<uint8_t>() % 8; k > 0 && r.n; --k)
        d.objects.append(Object(r));
    for (int k = r.get<uint8_t>() % 4; k > 0 && r.n; --k)
        d.fireObjects.append(Object(r));
    return d;
}

void LiveNotify(CPDIManage &session, hostinput::Reader &r)
{
    _PDINOTIFYMSG msg = Notify(r);
    std::vector<uint8_t> record;
    VcaData analytics;
    if (msg.code == CPDIManage::kNotifyStreamClosed) {
        record = Foreign<_PDIMSGSTREAMPARAM>(r);
    } else if (msg.code == CPDIManage::kNotifyDeviceEvent) {
        record = Foreign<_PDIEVENTDATA>(r);
        auto *event = reinterpret_cast<_PDIEVENTDATA *>(record.data());
        // The block of a metadata event is an address: the plug-in's own.
        if (event->eventType == kEventVaMetadata) {
            analytics = Analytics(r);
            event->vaData = reinterpret_cast<std::intptr_t>(r.n & 1 ? nullptr : &analytics);
        }
    }
    if (!record.empty())
        msg.payload = reinterpret_cast<std::intptr_t>(record.data());
    session.OnLiveNotify(session.GetLiveAdapter().GetHandle(), &msg);
}

template <class Map>
std::unique_ptr<Map> CellMap(hostinput::Reader &r)
{
    auto map = std::make_unique<Map>();
    map->start = r.get<int64_t>();
    const int64_t count = r.get<int64_t>();
    const std::vector<int32_t> cells = r.cells(Map::kCells);
    std::copy(cells.begin(), cells.end(), map->cells);
    if constexpr (std::is_same<Map, DayRecordMap>::value)
        map->days = count;
    else
        map->hours = count;
    return map;
}

void SearchNotify(CPDIManage &session, hostinput::Reader &r)
{
    _PDINOTIFYMSG msg = Notify(r);
    RecordRangeTimes range;
    MinuteRecordMap minutes;
    std::unique_ptr<HalfHourRecordMap> halfHours;
    std::unique_ptr<DayRecordMap> days;
    uint32_t clip[2] = {};
    std::vector<uint8_t> other;
    switch (msg.code) {
    case PDI_NOTIFY_RECORD_RANGE:
        for (QDateTime *t : {&range.now, &range.first, &range.last, &range.unused[0], &range.unused[1]})
            *t = QDateTime::fromMSecsSinceEpoch(r.get<int64_t>(), Qt::UTC);
        msg.payload = reinterpret_cast<std::intptr_t>(&range);
        break;
    case PDI_NOTIFY_MINUTE_MAP:
        minutes.start = r.get<int64_t>();
        minutes.hours = r.get<int64_t>();
        for (int c = 0; c < 40 && r.n; ++c) {
            MinuteRecordEntry e;
            e.minutes = r.cells(r.get<uint16_t>());
            e.second = r.cells(r.get<uint16_t>());
            minutes.entries.push_back(std::move(e));
        }
        msg.payload = reinterpret_cast<std::intptr_t>(&minutes);
        break;
    case PDI_NOTIFY_HALF_HOUR_MAP:
        halfHours = CellMap<HalfHourRecordMap>(r);
        msg.payload = reinterpret_cast<std::intptr_t>(halfHours.get());
        break;
    case PDI_NOTIFY_DAY_MAP:
        days = CellMap<DayRecordMap>(r);
        msg.payload = reinterpret_cast<std::intptr_t>(days.get());
        break;
    case PDI_NOTIFY_CLIP_SIZE:
        r.bytes(clip, sizeof clip);
        msg.payload = reinterpret_cast<std::intptr_t>(clip);
        break;
    default:
        // Codes without a payload record: the word as it came.
        other = r.rest();
        msg.payload = other.empty() ? 0 : reinterpret_cast<std::intptr_t>(other.data());
        break;
    }
    session.OnSearchNotify(session.GetSearchAdapter().GetHandle(), &msg);
}

void SearchStream(CPDIManage &session, hostinput::Reader &r)
{
    _PDISTREAMDATA record;
    r.bytes(&record, hostinput::kStreamBytes);
    std::vector<uint8_t> video(std::max<size_t>(hostinput::kVideoBytes, 4));
    r.bytes(video.data(), hostinput::kVideoBytes);
    std::vector<uint8_t> data = r.rest();
    // The plug-in's pointers and the length of its data.
    record.mediaHeader = video.data();
    record.data = data.empty() ? nullptr : data.data();
    record.dataLength = int32_t(data.size());
    record.vaState = nullptr;
    session.OnSearchStreamData(session.GetSearchAdapter().GetHandle(), &record);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // The host lives as long as the process, and its records keep what
    // each input reported.
    fuzzflags::noLeakCheckPerInput(argc, argv);
    // Its threads still run at exit: no categorised line of theirs may reach
    // Qt's logging once Qt's statics are gone.
    QLoggingCategory::setFilterRules(QStringLiteral("*=false"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    (void)previous;
    if (size < 1 || size > 256 * 1024)
        return 0;
    Host &host = TheHost();
    // The plug-in forgets the calls it recorded for the last input.
    host.reset();
    hostinput::Reader r{data + 1, size - 1};
    CPDIManage &live = data[0] & hostinput::kCameraSession ? *host.camera : *host.recorder;
    switch (data[0] & 3) {
    case hostinput::kLiveNotify:
        LiveNotify(live, r);
        break;
    case hostinput::kSearchNotify:
        SearchNotify(host.Search(), r);
        break;
    case hostinput::kChannelStatus: {
        const std::vector<uint8_t> text = r.rest();
        host.setReply("PDILIVE_GetChannelStatus",
                      QString::fromUtf8(reinterpret_cast<const char *>(text.data()), int(text.size())));
        live.GetChannelStatus();
        break;
    }
    default:
        SearchStream(host.Search(), r);
        break;
    }
    // A loss an input reported closes the search on the session's deferred-
    // work thread, in the plug-in: at exit the search is closed first, before
    // the plug-in's statics go, so that such work finds nothing left to do.
    static const int closeAtExit = std::atexit([] { TheHost().recorder->DisconnectSearch(); });
    (void)closeAtExit;
    return 0;
}
