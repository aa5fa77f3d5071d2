// What the plug-in reports about the device: connection changes, streams
// closed, device events and video-analytics data, firmware progress, and on
// request the status of every channel.
#include "deviceeventmanager.h"
#include "livestream.h"
#include "pdimanage.h"
#include "reconnectmanager.h"

#include <config/globalconfig.h>
#include <database/activelogdatabase.h>
#include <devices/devicestatus.h>
#include <devices/entities.h>
#include <pdi/pdistatustypes.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QThread>
#include <session/sessionlog.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <limits>

namespace {

// Setup notification codes.
constexpr int kNotifyFirmwareProgress = 80;
constexpr int kNotifyFirmwareResult = 81;
// What the upgrade dialog is told while a sent file awaits the device's answer.
constexpr int kFirmwareSentPercent = 99;
// Failure reasons of the upgrade's status: none, and the device refused the file.
constexpr int kFirmwareNoFailure = 0;
constexpr int kFirmwareRefused = 1;

// Video-analytics events of a rule: motion to flame.
constexpr int kEventVaFirst = kEventVaMotion;
// OnDeviceEvent and PostDeviceEvent test against these two bounds, so any event code that falls
// between them is treated as a rule event.
constexpr int kEventVaLast = kEventFlame;

// The highest channel a video-analytics event may name.
constexpr int kMaxVaChannel = 256;
// What the disconnect event carries as its value.
constexpr int kDisconnectEventValue = 2000;

// Connection status values of a record.
enum ConnectStatus : int {
    kOffline = 0,
    kOnline = 1,
    kRecording = 4,
    kUnknown = 11,
};

// The record that holds the event settings or status of a channel: a
// recorder's child with that channel number, or a stand-alone camera itself.
TySpDeviceInfo ChannelRecord(const TySpDeviceInfo &device, int channel)
{
    // A recorder's child is matched by channel number, not by its place in the list, and a number
    // no child has gives null. A stand-alone camera is returned for any channel number.
    const int type = device->GetDeviceType();
    if (DEVICE_INFO::IsRecorderType(type)) {
        for (const TySpDeviceInfo &child : device->GetChildren()) {
            if (child && child->GetDeviceChannel() == channel)
                return child;
        }
        return TySpDeviceInfo();
    }
    return DEVICE_INFO::IsCameraType(type) ? device : TySpDeviceInfo();
}

bool SlotOn(const TySpDeviceInfo &record, int slot)
{
    return record && record->GetEventSlot(slot).IsEnabled();
}

// Whether a foreign record's size covers a whole field: a record that ends
// inside an address must not hand over part of it.
bool CoversField(std::intptr_t record, std::size_t offset, std::size_t size)
{
    // The record opens with its own size. A negative size is refused before the cast, which would
    // turn it into a huge number. A field of 8 bytes at offset 40 needs 48: a stated 44 fails, so
    // the caller passes 0 instead of half an address.
    std::int32_t given = 0;
    std::memcpy(&given, reinterpret_cast<const void *>(record), sizeof given);
    return given >= 0 && std::size_t(given) >= offset + size;
}

TySpDevStatus StatusOf(const TySpDeviceInfo &record)
{
    TySpDevStatus status;
    if (record)
        QDeviceEventManager::instance()->FindDeviceStatus(record->GetUuid(), status);
    return status;
}

// The device's row and its channels' rows in the trees read the new state.
void NotifyConnectionRows(const TySpDeviceInfo &device)
{
    emit device->signalUpdate();
    for (const TySpDeviceInfo &child : device->GetChildren()) {
        if (child)
            emit child->signalUpdate();
    }
}

} // namespace

QString CPDIManage::DefaultLensModel(int lensCode)
{
    switch (lensCode) {
    case 1: return QStringLiteral("FISHEYE1");
    case 2: return QStringLiteral("FISHEYE-2");
    default: return QString();
    }
}

void CPDIManage::LogDeviceActivity(int code, const TySpDeviceInfo &device)
{
    // The caller must pass a device that is not null. Without a configuration or a log database
    // nothing is written.
    if (Database::QActiveLogDatabase *log = m_config ? m_config->getActiveLogDatabase() : nullptr)
        log->addDeviceLog(code, device->GetDeviceName(true), m_loginUser, QString());
}

// ------------------------------------------------------------------ live notifications

void CPDIManage::OnLiveNotify(PDIHANDLE handle, _PDINOTIFYMSG *msg)
{
    // Messages from another handle or with an incomplete record are dropped before the code is
    // read. payload means something different for each code, and the handler called decides how to
    // read it.
    if (handle != m_live.GetHandle() || !PDIHasFullRecord<_PDINOTIFYMSG>(msg))
        return;
    switch (msg->code) {
    case kNotifyConnected:
        OnConnected();
        break;
    case kNotifyDisconnected:
        OnDisconnected();
        break;
    case kNotifyStreamOpened:
        qCDebug(lcSession, "StreamOpened %d\n", GetStreamCount());
        break;
    case kNotifyStreamClosed:
        OnStreamClosed(msg->payload);
        break;
    case kNotifyDeviceEvent:
        OnDeviceEvent(msg->payload);
        break;
    default:
        break;
    }
}

void CPDIManage::OnConnected()
{
    // The log entry is written only on the step from not connected to connected, while the status,
    // the rows and the reported names are refreshed on a repeated notice too.
    const TySpDeviceInfo device = GetDeviceInfo();
    if (!device)
        return;
    {
        std::lock_guard<std::mutex> lock(m_notifyMutex);
        if (!m_connected)
            LogDeviceActivity(Database::QActiveLogDatabase::DeviceConnect, device);
        m_connected = true;
    }
    const TySpDevStatus status = StatusOf(device);
    if (!status)
        return;
    status->SetOnline(true);
    const QList<TySpDeviceInfo> children = device->GetChildren();
    for (const TySpDeviceInfo &child : children)
        child->SetConnectStatus(kOnline);
    // The rows follow the connection now, not at the next status pass.
    NotifyConnectionRows(device);

    const int type = device->GetDeviceType();
    const int count = DEVICE_INFO::IsRecorderType(type) ? children.size()
                      : DEVICE_INFO::IsCameraType(type) ? device->GetDeviceMaxChannel()
                                                        : 1;
    for (int i = 0; i < count; ++i) {
        const char16_t *name = m_live.GetStreamName(i);
        // An empty answer leaves the reported name as it was. ChannelRecord then finds the record
        // by channel number, which need not be its place in the child list.
        if (!name || !*name)
            continue;
        if (const TySpDeviceInfo record = ChannelRecord(device, i))
            record->SetReportedName(QString::fromUtf16(name));
    }
}

void CPDIManage::OnDisconnected()
{
    const TySpDeviceInfo device = GetDeviceInfo();
    if (!device)
        return;
    {
        std::lock_guard<std::mutex> lock(m_notifyMutex);
        // Only the first notice after a connection logs and posts; a repeated one still sets the
        // rows offline. Both calls run with m_notifyMutex held, and a std::mutex cannot be locked
        // twice by one thread, so neither of them may take it.
        if (m_connected) {
            LogDeviceActivity(Database::QActiveLogDatabase::DeviceDisconnect, device);
            PostDeviceEvent(kEventDisconnect, 0, kDisconnectEventValue, 0, 0, 0);
        }
        m_connected = false;
    }
    const TySpDevStatus status = StatusOf(device);
    if (!status)
        return;
    status->SetOnline(false);
    for (const TySpDeviceInfo &child : device->GetChildren())
        child->SetConnectStatus(kOffline);
    NotifyConnectionRows(device);
    // Only a session with automatic reconnection and an index of 0 or more is entered; the attempt
    // falls due kDisconnectDelayMs from now.
    if (m_autoReconnect && GetIndex() >= 0) {
        QReconnectManager *reconnect = QReconnectManager::Instance();
        reconnect->Add({this, reconnect->Now().addMSecs(QReconnectManager::kDisconnectDelayMs)});
    }
}

void CPDIManage::OnStreamClosed(std::intptr_t payload)
{
    _PDIMSGSTREAMPARAM param;
    if (!PDIReadRecord(reinterpret_cast<const void *>(payload), &param))
        return;
    // Found under the lock, stopped outside it: m_streamMutex is released before Stop() runs. The
    // first stream on the channel is the one taken.
    TySpLiveStream stream;
    {
        std::lock_guard<std::recursive_mutex> lock(m_streamMutex);
        for (const auto &entry : m_liveStreams) {
            if (entry.second->GetChannel() == param.channel) {
                stream = entry.second;
                break;
            }
        }
    }
    if (!stream)
        return;
    // A talking stream's capture object belongs to the thread that started
    // the talk, the program's main thread: the stop is done there, never on
    // the plug-in's thread. The stream stays in the maps.
    const auto stop = [stream] {
        stream->Stop();
        stream->DetachAll();
    };
    // The lambda holds its own copy of the stream pointer, so the queued call still has it after
    // this method has returned. On the main thread, or with no application object, the stop runs
    // at once.
    QCoreApplication *app = QCoreApplication::instance();
    if (app && QThread::currentThread() != app->thread())
        QMetaObject::invokeMethod(app, stop, Qt::QueuedConnection);
    else
        stop();
}

// Filters the device's events by the slots that are switched on: motion needs slot 0, video loss
// slot 4, audio slot 6, a trigger slot 8. What passes goes to PostDeviceEvent, metadata goes to
// UpdateVAMetadata, and unknown codes are ignored.
void CPDIManage::OnDeviceEvent(std::intptr_t payload)
{
    _PDIEVENTDATA event;
    if (!PDIReadRecord(reinterpret_cast<const void *>(payload), &event))
        return;
    const TySpDeviceInfo device = GetDeviceInfo();
    if (!device)
        return;
    const int type = event.eventType;
    const int channel = event.channel;
    const int deviceType = device->GetDeviceType();
    const bool recorder = DEVICE_INFO::IsRecorderType(deviceType);
    const QList<TySpDeviceInfo> children = device->GetChildren();
    // With 4 children, an event for channel 4 or above ends here, whatever its type.
    if (recorder && channel >= children.size())
        return;

    TySpDeviceInfo settings;
    // Only these four types look up settings; for the others the record stays null, and SlotOn
    // would answer false for it.
    if (type == kEventMotion || type == kEventVideoLoss || type == kEventAlarm || type == kEventAudio) {
        if (recorder) {
            // The device's channel is checked before it indexes the child list.
            if (channel < 0)
                return;
            settings = children[channel];
        } else if (DEVICE_INFO::IsStandaloneType(deviceType)) {
            settings = device;
        } else {
            return;
        }
    }

    switch (type) {
    case kEventMotion:
        if (channel >= 0 && SlotOn(settings, 0))
            PostDeviceEvent(type, channel, event.value, 0, event.eventTime, 0);
        break;
    case kEventVideoLoss:
        if (channel >= 0 && SlotOn(settings, 4))
            PostDeviceEvent(type, channel, event.value, 0, event.eventTime, 0);
        break;
    case kEventAlarm:
        // Alarm input 1 has a slot of its own; every other input shares slot 2.
        if (channel >= 0 && SlotOn(settings, event.subKind == 1 ? 1 : 2))
            PostDeviceEvent(type, channel, event.value, event.subKind, event.eventTime, 0);
        break;
    case kEventTrigger:
        if (channel >= 0 && event.subKind >= 0 && DEVICE_INFO::IsStandaloneType(deviceType)
            && SlotOn(device, 8))
            PostDeviceEvent(type, channel, event.value, event.subKind, event.eventTime, 0);
        break;
    case kEventAudio:
        if (channel >= 0 && SlotOn(settings, 6))
            PostDeviceEvent(type, channel, event.value, 0, event.eventTime, event.vaData);
        break;
    case kEventHdd:
        // Posted for channel 0 whatever channel the event named, and with no slot to switch it
        // off.
        PostDeviceEvent(type, 0, event.value, 0, event.eventTime, 0);
        break;
    case kEventVaMetadata:
        // Asks the plug-in's own record, not the local copy, how many bytes it holds. When the
        // address is not wholly inside, 0 is passed and UpdateVAMetadata returns at once.
        UpdateVAMetadata(channel, event.subKind, CoversField(payload, offsetof(_PDIEVENTDATA, vaData),
                                                             sizeof event.vaData) ? event.vaData : 0);
        break;
    default:
        // Channels 0 to 256 pass and 257 is ignored; the check comes before GetChannelVA is asked
        // for that channel's state.
        if (type >= kEventVaFirst && type <= kEventVaLast && channel >= 0 && channel <= kMaxVaChannel) {
            std::shared_mutex *lock = nullptr;
            CVAState *state = nullptr;
            GetChannelVA(channel, &lock, &state);
            {
                std::unique_lock<std::shared_mutex> va(*lock);
                // The time of the last event is kept per vaData value, in milliseconds. The block
                // ends before PostDeviceEvent, so the channel's lock is not held while the event
                // is handed on.
                state->lastSeen[int(event.vaData)] = QDateTime::currentMSecsSinceEpoch();
            }
            // A line event hands on vaData2, which PostDeviceEvent stores in payload[1]; the other
            // rule events hand on vaData.
            PostDeviceEvent(type, channel, event.value, event.subKind, event.eventTime,
                            type == kEventVaLine ? event.vaData2 : event.vaData);
        }
        break;
    }
}

void CPDIManage::UpdateVAMetadata(int channel, int subKind, std::intptr_t block)
{
    // The block is the plug-in's and lives only for this call.
    const auto *data = reinterpret_cast<const VcaData *>(block);
    if (!data)
        return;
    std::shared_mutex *lock = nullptr;
    CVAState *state = nullptr;
    GetChannelVA(channel, &lock, &state);
    std::unique_lock<std::shared_mutex> va(*lock);
    // Each report fills one half of the state and leaves the other as it was, so the objects of
    // one call stand beside the rules of an earlier one. The exclusive lock keeps a reader under
    // the same lock from seeing a half-written change.
    if (subKind != 0) {
        // A detection report.
        state->time = data->time;
        state->objects = data->objects;
        state->fireObjects = data->fireObjects;
    } else {
        // The rule set.
        state->rules = data->rules;
        state->inputWidth = data->inputWidth;
        state->inputHeight = data->inputHeight;
    }
}

// Leaves up to two traces of an event: a queue entry for the types listed in queued, and the
// record's most recent event for every type except a lost connection. An event whose channel has
// no record leaves neither.
void CPDIManage::PostDeviceEvent(int type, int channel, int value, int subKind, int time,
                                 std::intptr_t vaData)
{
    DEVSTATUS_TIME when;
    // A device time of 0 counts as none given, and this computer's clock is used instead.
    if (time != 0)
        when.seconds = time;
    else
        when = StatusTimeOfMs(QDateTime::currentMSecsSinceEpoch());
    const TySpDeviceInfo device = GetDeviceInfo();
    const TySpDeviceInfo record = device ? ChannelRecord(device, channel) : TySpDeviceInfo();
    if (!record)
        return;
    QDeviceEventManager *events = QDeviceEventManager::instance();
    // A lost connection is handled as a state, not an event: it marks the record offline and is
    // neither queued nor remembered.
    if (type == kEventConnectionLost) {
        if (const TySpDevStatus status = StatusOf(record))
            status->SetOnline(false);
        record->SetConnectStatus(kOffline);
        return;
    }
    // All eight start at 0, so a type that fills none or one of them still sends zeros in the
    // rest. A line event with subKind 3 and vaData 1 sends 3, 1 and six zeros.
    std::int32_t payload[8] = {};
    switch (type) {
    case kEventAlarm:
        // Alarm inputs count from 1; the device's number wraps, never overflows.
        payload[0] = std::int32_t(std::uint32_t(subKind) + 1u);
        break;
    case kEventTrigger:
    case kEventVaField:
    case kEventVaIntrusion:
        payload[0] = subKind;
        break;
    case kEventAudio:
        payload[0] = std::int32_t(vaData);
        break;
    case kEventVaLine:
        payload[0] = subKind;
        payload[1] = std::int32_t(vaData);
        break;
    default:
        break;
    }
    const bool queued = type == kEventMotion || type == kEventVideoLoss || type == kEventDisconnect
                        || type == kEventAlarm || type == kEventTrigger || type == kEventAudio
                        || type == kEventHdd || (type >= kEventVaFirst && type <= kEventVaLast);
    if (queued) {
        // Device-wide events carry the session's own key.
        const bool deviceWide = type == kEventDisconnect || type == kEventHdd || type == kEventFlame;
        events->PushEvent(type, deviceWide ? m_deviceKey : record->GetUuid(), &when, payload);
    }
    // Kept for the record even when the queue entry went out under m_deviceKey: a disconnect
    // posted for channel 0 of a recorder is remembered on that channel's child.
    events->SetRecentEvent(record->GetUuid(), type, &when, value);
}

// ------------------------------------------------------------------ setup notifications

void CPDIManage::OnSetupNotify(PDIHANDLE handle, _PDINOTIFYMSG *msg)
{
    if (handle != m_setup.GetHandle() || !PDIHasFullRecord<_PDINOTIFYMSG>(msg))
        return;
    if (msg->code != kNotifyFirmwareProgress && msg->code != kNotifyFirmwareResult)
        return;
    const TySpDeviceInfo device = GetDeviceInfo();
    if (!device)
        return;
    const int value = int(msg->payload);
    // A family that sends a success flag reports 1 for a good result, while the status signal uses
    // 0 for no failure. Without the flag, both values are passed on as they came.
    if (!m_setupSendsSuccessFlag) {
        if (msg->code == kNotifyFirmwareProgress)
            emit device->signalFWUpdateProgress(m_deviceKey, value);
        else
            emit device->signalFWUpdateStatus(m_deviceKey, PDI_FWUPGRADE_REASON_TYPE(value));
        return;
    }
    // Speak the other families' language: 100 % only once the device has
    // taken the file, and a failure reason instead of a zero flag.
    if (msg->code == kNotifyFirmwareProgress) {
        emit device->signalFWUpdateProgress(m_deviceKey, std::min(value, kFirmwareSentPercent));
    } else if (value == 1) {
        // The progress above stops at 99, so the last step to 100 is made here, before the status
        // reports the end.
        emit device->signalFWUpdateProgress(m_deviceKey, 100);
        emit device->signalFWUpdateStatus(m_deviceKey, PDI_FWUPGRADE_REASON_TYPE(kFirmwareNoFailure));
    } else {
        // Every value except 1 counts as a refusal, so a device's 0 becomes reason 1.
        emit device->signalFWUpdateStatus(m_deviceKey, PDI_FWUPGRADE_REASON_TYPE(kFirmwareRefused));
    }
}

// ------------------------------------------------------------------ channel status

void CPDIManage::GetChannelStatus()
{
    const TySpDeviceInfo device = GetDeviceInfo();
    if (!device || !m_config)
        return;
    CEntityDeviceModel model(m_config);
    // A nonzero result ends the request; only after a zero one is the number of videos read from
    // model.
    if (!m_config->GetEntity(IDataStore::KindDeviceModels, qint64(m_pdiModelId), &model))
        return;
    const QList<int> all{-1};
    QList<CPDIChannelStatus> items;
    // The reply is applied only after a successful call, so a failed request leaves the last known
    // states in place.
    if (m_live.GetChannelStatus(1, model.GetMaxVideo(), &all, 0, items))
        ApplyChannelStatus(1, items);
}

namespace {

// The running totals of one reply.
struct StatusTotals
{
    int frameRate = 0;
    int bitrate = 0;
    bool recording1 = false;
    bool recording2 = false;
    // A channel's value is the device's word: the sum stops at the int's ends.
    static void Add(int &total, int value)
    {
        // Added in 64 bits and then clamped: 2147483647 + 1 stays 2147483647, where an int sum
        // would overflow.
        total = int(std::clamp<qint64>(qint64(total) + value, std::numeric_limits<int>::min(),
                                       std::numeric_limits<int>::max()));
    }
};

// One status item on a record and its status record (which may be missing).
// A recorder's channel and a record without channels read the connection
// and recording values apart.
void ApplyItem(const CPDIChannelStatus &item, const TySpDeviceInfo &record, const TySpDevStatus &status,
               const TySpDeviceInfo &device, bool channelOfRecorder, bool sessionConnected,
               StatusTotals &totals)
{
    const QString text = item.GetValue();
    // toInt gives 0 for text that is not a number, so such a value counts as 0 or off in the
    // numeric cases.
    const int value = text.toInt();
    // What a record without channels falls back to when its item reports 0: the session's own link
    // decides.
    const int idle = sessionConnected ? kOnline : kOffline;
    switch (item.GetStatusType()) {
    case PDI_STATUS_CONNECTION:
        if (channelOfRecorder) {
            // A recorder's channel has three answers: 1 is online, 2 is offline, and anything else
            // is unknown. The last one clears the status flag but leaves the online state of the
            // status record as it was.
            if (value == 1) {
                record->SetConnectStatus(kOnline);
                if (status)
                    status->SetOnline(true);
            } else if (value == 2) {
                record->SetConnectStatus(kOffline);
                if (status) {
                    status->SetOnline(false);
                    status->SetStatusFlag(true);
                }
            } else {
                record->SetConnectStatus(kUnknown);
                if (status)
                    status->SetStatusFlag(false);
            }
        } else {
            record->SetConnectStatus(value != 0 ? kOnline : idle);
            if (status)
                status->SetOnline(value != 0);
        }
        break;
    case PDI_STATUS_FISHEYE:
        record->SetSupportFisheye(value != 0);
        break;
    case PDI_STATUS_LENS_CODE: {
        // A fisheye camera with code 0 is taken as code 1, which names the model "FISHEYE1" if
        // none is set yet; a model already on the record is kept. IsSupportFisheye reads what the
        // record holds now, so a fisheye item earlier in the same list already counts.
        int code = value;
        if (record->IsSupportFisheye() && code == 0)
            code = 1;
        record->SetFisheyeLensModelCode(code);
        if ((code == 1 || code == 2) && record->GetFisheyeLensModel().isEmpty())
            record->SetFisheyeLensModel(CPDIManage::DefaultLensModel(code));
        break;
    }
    case PDI_STATUS_LENS_MODEL:
        record->SetFisheyeLensModel(text);
        break;
    case PDI_STATUS_RECORDING1:
    case PDI_STATUS_RECORDING2: {
        const bool on = value != 0;
        if (status) {
            if (item.GetStatusType() == PDI_STATUS_RECORDING1)
                status->SetRecordFlag1(on);
            else
                status->SetRecordFlag2(on);
        }
        (item.GetStatusType() == PDI_STATUS_RECORDING1 ? totals.recording1 : totals.recording2) |= on;
        // Recording is shown in place of online. With 0, a recorder's channel keeps the status it
        // has, while a record without channels goes back to idle.
        if (on)
            record->SetConnectStatus(kRecording);
        else if (!channelOfRecorder)
            record->SetConnectStatus(idle);
        break;
    }
    case PDI_STATUS_PTZ:
        if (status)
            status->SetPtzFlag(value != 0);
        record->SetBuiltinPtz(value != 0);
        break;
    case PDI_STATUS_SIZE_A:
        if (status)
            status->SetSizeA(value);
        break;
    case PDI_STATUS_SIZE_B:
        if (status)
            status->SetSizeB(value);
        break;
    case PDI_STATUS_FRAME_RATE:
        if (status)
            status->SetFrameRate(value);
        StatusTotals::Add(totals.frameRate, value);
        break;
    case PDI_STATUS_BIT_RATE:
        if (status)
            status->SetBitrate(value);
        StatusTotals::Add(totals.bitrate, value);
        break;
    case PDI_STATUS_CODEC:
        if (status)
            status->SetCodec(text);
        break;
    case PDI_STATUS_RESOLUTION:
        if (status)
            status->SetResolution(text);
        break;
    case PDI_STATUS_THIRD_TEXT:
        if (status)
            status->SetExtraText(text);
        break;
    case PDI_STATUS_FIRMWARE:
        // Written to the device, not to the channel's record: when several channels report a
        // version, the last text stays.
        device->SetFirmware(text);
        break;
    case PDI_STATUS_VA_SUPPORT:
        record->SetSupportVA(value);
        break;
    case PDI_STATUS_VA_OPTIONS:
        if (!channelOfRecorder)
            record->SetVAOptions(text);
        break;
    default:
        break;
    }
}

} // namespace

void CPDIManage::ApplyChannelStatus(int, const QList<CPDIChannelStatus> &items)
{
    const TySpDeviceInfo device = GetDeviceInfo();
    if (!device)
        return;
    QDeviceEventManager *events = QDeviceEventManager::instance();
    const TySpDevStatus deviceStatus = StatusOf(device);
    // Read once, so all items of one reply are applied with the same connection state.
    const bool connected = m_connected.load();
    StatusTotals totals;
    if (device->GetChildCount() > 0) {
        bool started = false;
        int channel = 0;
        TySpDeviceInfo record;
        TySpDevStatus status;
        const auto handOver = [&] {
            // Runs after the last item of a channel, so its status is handed over as a whole, and
            // only if both records were found.
            if (record && status)
                events->UpdateDeviceStatus(record->GetUuid(), status);
        };
        for (const CPDIChannelStatus &item : items) {
            // Items are handled in runs of one channel: with channels 0, 0, 1 the change to 1
            // hands over channel 0, and the call after the loop hands over channel 1. started is
            // needed because channel begins at 0: without it, a first item for channel 0 would
            // skip the lookup and be dropped.
            if (!started || item.GetChannel() != channel) {
                handOver();
                started = true;
                channel = item.GetChannel();
                record.clear();
                for (const TySpDeviceInfo &child : device->GetChildren()) {
                    if (child && child->GetDeviceChannel() == channel) {
                        record = child;
                        break;
                    }
                }
                status = StatusOf(record);
            }
            // An item for a channel the recorder does not have is dropped.
            if (record)
                ApplyItem(item, record, status, device, true, connected, totals);
        }
        handOver();
    } else {
        // Without children the device is its own channel: all items go to it, whatever channel
        // they name.
        for (const CPDIChannelStatus &item : items)
            ApplyItem(item, device, deviceStatus, device, false, connected, totals);
    }
    // Has to come after the items. For a device without children it overwrites what ApplyItem
    // stored in the same status record: frame rates of 15 and 30 leave 30 there and 45 here. A
    // reply without such items writes 0 and false.
    if (deviceStatus) {
        deviceStatus->SetFrameRate(totals.frameRate);
        deviceStatus->SetBitrate(totals.bitrate);
        deviceStatus->SetRecordFlag1(totals.recording1);
        deviceStatus->SetRecordFlag2(totals.recording2);
        events->UpdateDeviceStatus(device->GetUuid(), deviceStatus);
    }
}
