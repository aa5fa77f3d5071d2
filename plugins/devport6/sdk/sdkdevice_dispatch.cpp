// The response dispatcher of an SdkDevice: every reply, stream packet and
// event of the device arrives here on an SDK thread. The SDK hands over a
// block of exactly 36 header bytes plus the data length at its offset 4;
// every field read is checked against that size.
#include "sdkdevice.h"

#include "sdkfields.h"
#include "sdklog.h"

#include <algorithm>
#include <cstring>

namespace devport6 {

namespace {

// Most reply codes are the request's command number with the top bit set: the event list goes out
// as 8448 (0x2100) and comes back as 0x80002100. Playback breaks the pattern: PlayControl sends
// 12288 (0x3000), but its packets arrive as 0x80001001.
enum : std::uint32_t {
    kLogin = 0x80000001,
    kDeviceInfo = 0x80000002,
    kMediaInfo = 0x80000003,
    kSetup = 0x80000005,
    kLive = 0x80001000,
    kPlayback = 0x80001001,
    kExportData = 0x80001002,
    kLive2 = 0x80001004,
    kTimeline = 0x80002000,
    kEventList = 0x80002100,
    kEventCount = 0x80002101,
    kVaEvents = 0x80002102,
    kThumbnail = 0x80002200,
    kTextEvents = 0x80002300,
    kBackupSize = 0x80004000,
    kBackupProgress = 0x80004001,
    kDiskInfo = 0x80004100,
    kLiveEvent = 0x80005000,
    kStatusList = 0x80005002,
    kOverlap = 0x80007000,
    kChannelStatus = 0x80009000,
    kShell = 0x80030000,
};

// A reply code whose only handling is one log line with its name.
struct LogOnly {
    std::uint32_t code;
    const char *name;
};
// Searched only from the default branch of OnResponse, so a code that gains a case of its own
// there no longer reaches this table.
const LogOnly kLogOnly[] = {
    {0x80000007, "API_RESPONSE_CHANNEL_CONFIG"}, {0x80000008, "API_RESPONSE_DEVICE_CONFIG"},
    {0x80000009, "API_RESPONSE_DIVISION_CONTROL"}, {0x8000000A, "API_RESPONSE_FILELIST"},
    {0x80001100, "API_RESPONSE_TWOWAY_AUDIO"}, {0x80002400, "API_RESPONSE_SYSTEM_LOG"},
    {0x80004002, "API_RESPONSE_BACKUP_DATA"}, {0x80004101, "API_RESPONSE_DISK_CONTROL"},
    {0x80005201, "API_RESPONSE_ALERT_CONFIRM"}, {0x80005800, "API_RESPONSE_FW_UPDATE"},
    {0x80008000, "API_RESPONSE_PUSH_CONTROL"}, {0x80020001, "API_RESPONSE_CAM_REGISTER"},
};

// The bytes a reply must hold for the fixed fields its rule reads.
std::size_t NeededSize(std::uint32_t code)
{
    // Each size is the end of the last fixed field read for that code. The login result, for
    // example, is four bytes at offset 80, hence 84. A handler that starts reading a further field
    // must raise its value here, since the handlers do not check again. The default is the bare
    // header, which the computed size can't fall below.
    switch (code) {
    case kLogin: return 84;
    case kDeviceInfo: return 836;
    case kMediaInfo: return 40;
    case kSetup: return 36 + SdkDevice::kSetupBlockSize;
    case kPlayback: return 40;
    case kEventList: return 52;
    case kEventCount: return 64;
    case kVaEvents:
    case kTextEvents: return 48;
    case kBackupSize:
    case kOverlap:
    case kChannelStatus:
    case kShell: return 40;
    case kBackupProgress: return 56;
    case kDiskInfo: return 40;
    default: return 36;
    }
}

} // namespace

// The checks run in a fixed order: closing, result, payload, size. Only then is the reply routed
// by its code, either to a session handler, to the pending reply table, or straight to a
// registered callback on the calling SDK thread.
void SdkDevice::OnResponse(_KeyToValues *record, unsigned char *payload)
{
    if (m_closing.load()) {
        Log(__LINE__, QStringLiteral("doing destory~~~~~~~~~~"));
        return;
    }
    const std::uint32_t code = ReadUnsigned(record, "COMMAND");
    const char *result = record ? record->Find("RESULT") : nullptr;
    // A missing RESULT counts as a failure. This comes before the payload test, so a failed reply
    // resets the session even when it brings no data, whatever command it answers.
    if (!result || std::strcmp(result, "SUCCESSED") != 0) {
        Log(__LINE__, QStringLiteral("Result Failed - payload : %1").arg(code, 0, 16));
        ResetSession();
        return;
    }
    if (!payload)
        return;
    // A data length of 48 gives 84 bytes, just enough for a login reply; 47 would be dropped
    // below.
    const std::size_t size = 36 + std::size_t(ReplyU32(payload, 4));
    if (size < NeededSize(code)) {
        Log(__LINE__, QStringLiteral("Short reply dropped : %1, %2 bytes").arg(code, 0, 16).arg(size));
        return;
    }

    switch (code) {
    case kLogin:
        OnLoginReply(payload, size);
        return;
    case kDeviceInfo:
        Log(__LINE__, QStringLiteral("Recv Packet : API_RESPONSE_DEVICE_INFO"));
        OnDeviceInfoReply(payload, size);
        return;
    case kMediaInfo:
        Log(__LINE__, QStringLiteral("Recv Packet : API_RESPONSE_MEDIA_INFO"));
        StoreMediaInformation(payload);
        return;
    case kSetup:
        StoreSetupBlock(payload);
        return;
    case kLive:
    case kLive2:
        CallStream(m_liveLock, m_live, payload);
        return;
    // PlayControl stores the sequence number of each request before sending it. Once request 8 has
    // followed request 7, packets still marked 7 fail the comparison and are dropped silently.
    case kPlayback:
        // Packets of an earlier playback request are not wanted any more.
        if (int(ReplyU32(payload, 36)) == m_lastPlaybackSeq.load())
            CallStream(m_searchLock, m_search, payload);
        return;
    case kExportData:
        CallStream(m_exportLock, m_export, payload);
        return;
    case kTimeline:
        Log(__LINE__, QStringLiteral("Recv Packet : API_RESPONSE_TIMELINE"));
        CallEvent(m_searchLock, m_search, payload);
        return;
    // The search state of this reply is at offset 40, while the two searches below keep theirs at
    // 44.
    case kEventList:
        Log(__LINE__, QStringLiteral("========= RESPONSE EVENT COUNT ========== "));
        Log(__LINE__, QStringLiteral("seqID : %1").arg(ReplyU32(payload, 36)));
        Log(__LINE__, QStringLiteral("searchState : %1").arg(ReplyU32(payload, 40)));
        Log(__LINE__, QStringLiteral("isAreaResult : %1").arg(ReplyU32(payload, 44)));
        Log(__LINE__, QStringLiteral("eventCount : %1").arg(ReplyU32(payload, 48)));
        Log(__LINE__, QStringLiteral("======================================= "));
        StoreSearchReply(payload, size, 40);
        return;
    // A count reply has no state field and completes its pending entry at once.
    case kEventCount:
        Log(__LINE__, QStringLiteral("========= RESPONSE EVENT COUNT ========== "));
        Log(__LINE__, QStringLiteral("seqID : %1").arg(ReplyU32(payload, 36)));
        Log(__LINE__, QStringLiteral("startTime : %1").arg(ReplyU32(payload, 40)));
        Log(__LINE__, QStringLiteral("endTime : %1").arg(ReplyU32(payload, 44)));
        Log(__LINE__, QStringLiteral("startTimeIndex : %1").arg(I32(payload, 48)));
        Log(__LINE__, QStringLiteral("endTimeIndex : %1").arg(I32(payload, 52)));
        Log(__LINE__, QStringLiteral("isAreaResult : %1").arg(ReplyU32(payload, 56)));
        Log(__LINE__, QStringLiteral("eventCount : %1").arg(ReplyU32(payload, 60)));
        Log(__LINE__, QStringLiteral("======================================= "));
        StorePendingReply(payload, kStateComplete);
        return;
    case kVaEvents:
        Log(__LINE__, QStringLiteral("Recv Packet : API_RESPONSE_VA_EVENT_SEARCH"));
        StoreSearchReply(payload, size, 44);
        return;
    case kTextEvents:
        Log(__LINE__, QStringLiteral("Recv Packet : API_RESPONSE_TEXT_SEARCH"));
        StoreSearchReply(payload, size, 44);
        return;
    case kThumbnail:
        CallStream(m_searchLock, m_search, payload);
        return;
    case kBackupSize:
        Log(__LINE__, QStringLiteral("Recv Packet : API_RESPONSE_BACKUP_SIZE"));
        StorePendingReply(payload, kStateComplete);
        return;
    case kOverlap:
        Log(__LINE__, QStringLiteral("Recv Packet : API_RESPONSE_OVERLAP_INFO"));
        StorePendingReply(payload, kStateComplete);
        return;
    case kShell:
        Log(__LINE__, QStringLiteral("Recv Packet : API_RESPONSE_SHELL_COMMAND"));
        StorePendingReply(payload, kStateComplete);
        return;
    // The command in the record is not enough here: the first header word must repeat the code,
    // otherwise the pending entry is left alone.
    case kChannelStatus:
        if (ReplyU32(payload, 0) == kChannelStatus)
            StorePendingReply(payload, kStateComplete);
        return;
    case kBackupProgress:
        OnBackupProgress(payload, size);
        return;
    case kDiskInfo:
        OnDiskInfo(payload, size);
        return;
    case kLiveEvent:
        CallEvent(m_liveLock, m_live, payload);
        return;
    case kStatusList:
        return;
    // A code found neither above nor in the table is ignored without a log line.
    default:
        for (const LogOnly &l : kLogOnly)
            if (l.code == code) {
                Log(__LINE__, QStringLiteral("Recv Packet : ") + QLatin1String(l.name));
                return;
            }
        return;
    }
}

// Completes what Login started. The session id is stored first, then the follow-up requests go
// out, then the logged-in flag is set, and the notification comes last. A refused login leaves the
// flag unset and posts nothing.
void SdkDevice::OnLoginReply(const unsigned char *reply, std::size_t)
{
    // The id is text of at most 40 bytes; a field without a NUL ends there.
    const char *field = reinterpret_cast<const char *>(reply + 36);
    // The search stops after 40 bytes because the login type follows directly at offset 76.
    const void *nul = std::memchr(field, 0, 40);
    const std::string sessionId(field, nul ? std::size_t(static_cast<const char *>(nul) - field) : 40);
    const std::int32_t loginType = I32(reply, 76);
    const std::int32_t result = I32(reply, 80);
    Log(__LINE__, QStringLiteral("========= API_RESPONSE_LOGIN ========== "));
    // The id is the session's credential: only whether there is one.
    Log(__LINE__, QStringLiteral("SID : ") + (sessionId.empty() ? QString() : QStringLiteral("****")));
    Log(__LINE__, QStringLiteral("loginType : %1").arg(loginType));
    Log(__LINE__, QStringLiteral("result : %1").arg(result));
    Log(__LINE__, QStringLiteral("======================================= "));
    if (result != 0 || sessionId.empty())
        return;
    SetSessionId(sessionId);
    RequestDeviceInfo();
    RequestMediaInfo();
    if (m_ownerKind == OwnerLive)
        RequestStatusList();
    {
        // The flag is atomic, yet it is set under the exclusive lock so that it can't change while
        // another thread holds the shared one. The inner block releases the lock before the
        // notification is posted.
        std::unique_lock<std::shared_mutex> lock(m_stateLock);
        m_loggedIn.exchange(true);
    }
    _PDINOTIFYMSG msg;
    msg.code = 1;
    PostNotify(&msg);
}

// The reply is stored first, since the steps after it depend on the camera list.
void SdkDevice::OnDeviceInfoReply(const unsigned char *reply, std::size_t)
{
    // This has to be read before the new data is stored. Going from 0 to 16 cameras counts as the
    // first list, while a later refresh from 16 to 16 does not resend the live channels.
    const bool firstCameraList = GetCameraCount() == 0;
    StoreDeviceInformation(reply);
    // Channels chosen before the camera count was known were held back.
    if (m_ownerKind == OwnerLive2 && firstCameraList && GetCameraCount() > 0 && HasLiveChannels())
        ChangeLiveStream(3);
    if (reply[200] & 0x80)
        RequestSetupBlock();
    // SubscribeLiveEvents sizes its request by the stored camera list, so calling it before the
    // store would subscribe to an outdated or empty list.
    if (m_ownerKind == OwnerLive)
        SubscribeLiveEvents(0xFFFF, 0xFFFF);
    if (m_ownerKind == OwnerSearch)
        CallEvent(m_searchLock, m_search, reply);
}

// Logs the progress and calls the export slot's stop callback once the status is 6 or the
// percentage is 100. Status 3 at 40 percent only logs, while status 6 at 40 percent stops. Each
// reply that meets the condition calls it again.
void SdkDevice::OnBackupProgress(const unsigned char *reply, std::size_t)
{
    const std::int32_t status = I32(reply, 40);
    const std::int32_t remained = I32(reply, 44);
    const std::int32_t progress = I32(reply, 48);
    const std::int32_t error = I32(reply, 52);
    Log(__LINE__, QStringLiteral("==== RESPONSE_BACKUP_CONTROL ===="));
    Log(__LINE__, QStringLiteral("status %1").arg(status));
    Log(__LINE__, QStringLiteral("remainedTime %1").arg(remained));
    Log(__LINE__, QStringLiteral("progressPercent %1").arg(progress));
    Log(__LINE__, QStringLiteral("error %1").arg(error));
    if (status != 6 && progress != 100)
        return;
    std::shared_lock<std::shared_mutex> lock(m_exportLock);
    if (m_export.object && m_export.stopFn) {
        // An exception must not leave through the SDK thread that delivered the reply, so it ends
        // here.
        try {
            m_export.stopFn(m_export.object);
        } catch (...) {
        }
    }
}

// Logs the disk names. The count is a little-endian 16-bit value at offset 38, and the records
// start at offset 84.
void SdkDevice::OnDiskInfo(const unsigned char *reply, std::size_t size)
{
    Log(__LINE__, QStringLiteral("Recv Packet : API_RESPONSE_DISK_INFO"));
    const unsigned count = unsigned(reply[38]) | unsigned(reply[39]) << 8;
    constexpr std::size_t kDiskEntry = 232;
    // Only the records the data holds.
    for (unsigned i = 0; i < count; ++i) {
        // With 400 bytes and a count of 3, the records at 84 and 316 are read and the one at 548
        // ends the loop.
        const std::size_t at = 84 + kDiskEntry * i;
        if (at >= size)
            break;
        const char *name = reinterpret_cast<const char *>(reply + at);
        // The last record may be cut off: at 316 of 400 bytes only 84 are left, and the search for
        // the NUL must stay within them.
        const std::size_t room = std::min(kDiskEntry, size - at);
        const void *nul = std::memchr(name, 0, room);
        const std::size_t n = nul ? std::size_t(static_cast<const char *>(nul) - name) : room;
        Log(__LINE__, QStringLiteral("Disk Name ") + QString::fromLatin1(name, int(n)));
    }
}

// Maps the device's search state to the one kept with the pending reply; an unlisted value keeps
// the state as it was. The offset is not checked here, so NeededSize must cover stateAt plus four
// bytes for each code routed to this method.
void SdkDevice::StoreSearchReply(const unsigned char *reply, std::size_t, std::size_t stateAt)
{
    int state = kKeepState;
    switch (ReplyU32(reply, stateAt)) {
    case 0: state = -1; break;
    case 1:
    case 2: state = 1; break;
    case 4:
    case 8: state = kStateComplete; break;
    default: break;
    }
    StorePendingReply(reply, state);
}

// The lock must be the one that belongs to the slot. It is held in shared mode for the whole
// callback, so several packets can be delivered at once, but a callback that tries to take the
// same lock exclusively would block itself.
void SdkDevice::CallStream(std::shared_mutex &lock, const Slot &slot, const unsigned char *payload)
{
    std::shared_lock<std::shared_mutex> guard(lock);
    if (!slot.streamFn)
        return;
    try {
        slot.streamFn(payload, slot.object);
    } catch (...) {
    }
}

// Works like CallStream under the same locking rule, but uses the slot's event callback, which
// takes an extra argument, passed as 0, before the object.
void SdkDevice::CallEvent(std::shared_mutex &lock, const Slot &slot, const unsigned char *payload)
{
    std::shared_lock<std::shared_mutex> guard(lock);
    if (!slot.eventFn)
        return;
    try {
        slot.eventFn(payload, 0, slot.object);
    } catch (...) {
    }
}

} // namespace devport6
