// One connection of Devport6 to one device through the maker's SDK: its
// connect and teardown, the socket notifications, the reset after a loss,
// the handler slots of the PDI objects it serves and the device state it
// keeps for them. Always held by shared ownership: the registry holds one
// reference and every callback the SDK keeps another, until DeleteDevice.
#pragma once

#include <zksdkx86/zksdkx86.h>

#include <common/replywait.h>
#include <pdi/pdirecords.h>

#include <QString>

#include <array>
#include <atomic>
#include <bitset>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <utility>
#include <vector>

class CCameraHandlerManager;

namespace devport6 {

// Handler functions of the PDI objects: a stream function gets (reply
// block, object), an event function (reply block, 0, object).
typedef void (*SdkStreamFn)(const unsigned char *payload, void *object);
typedef void (*SdkEventFn)(const unsigned char *payload, int zero, void *object);
typedef void (*SdkObjectFn)(void *object);

// A copy of a stored reply block, header included.
typedef std::shared_ptr<const std::vector<unsigned char>> SdkReplyBuffer;

class SdkDevice : public std::enable_shared_from_this<SdkDevice> {
public:
    // Which PDI object a session serves.
    enum OwnerKind { OwnerLive = 1, OwnerLive2 = 2, OwnerSearch = 4, OwnerExport = 8 };
    enum SocketType { SocketCmd = 0, SocketLive, SocketEvent, SocketSearch, SocketExport, SocketLogin };

    static constexpr int kMaxChannel = 511;
    static constexpr std::size_t kDeviceInfoSize = 280;
    static constexpr std::size_t kDeviceInfoTailSize = 16;
    static constexpr std::size_t kChannelCountsSize = 20;
    static constexpr std::size_t kCameraEntrySize = 14;
    static constexpr std::size_t kMediaEntrySize = 444;
    static constexpr std::size_t kSetupBlockSize = 19268;
    static constexpr int kStateComplete = 2;
    static constexpr int kKeepState = INT_MIN;

    // A record's number: unsigned decimal, digits up to the first other
    // character; a missing key reads 0.
    static std::uint32_t ReadUnsigned(const _KeyToValues *record, const char *key);

    explicit SdkDevice(int ownerKind);
    ~SdkDevice();
    SdkDevice(const SdkDevice &) = delete;
    SdkDevice &operator=(const SdkDevice &) = delete;

    // CreateDevice with the connection record and the three callbacks; the
    // device handle, or the negative result (-1 without the SDK).
    int Connect(const _KeyToValues &record);

    // The SDK's callbacks (its threads).
    void OnResponse(_KeyToValues *record, unsigned char *payload);
    void OnConnect(_KeyToValues *record);
    void OnDisconnect(_KeyToValues *record);

    // A PDI object registers itself with the functions the replies go to,
    // the object they are called with, and where its notifications go
    // (its handler manager and the handle they carry); nulls unregister.
    void SetLiveHandlers(SdkStreamFn streamFn, SdkEventFn eventFn, void *object, CCameraHandlerManager *notifier = nullptr,
                         PDIHANDLE handle = 0);
    void SetSearchHandlers(SdkStreamFn streamFn, SdkEventFn eventFn, void *object,
                           CCameraHandlerManager *notifier = nullptr, PDIHANDLE handle = 0);
    // stopFn ends the object's export once the device reports it done.
    void SetExportHandlers(SdkStreamFn streamFn, SdkStreamFn secondFn, void *object,
                           CCameraHandlerManager *notifier = nullptr, PDIHANDLE handle = 0, SdkObjectFn stopFn = nullptr);

    void SetSessionId(const std::string &sessionId);
    std::string GetSessionId() const;
    // The notification to the owning PDI object.
    void PostNotify(_PDINOTIFYMSG *msg);
    // Drops the login state after a lost socket or a failed reply; tells the
    // owner code 2.
    void ResetSession();
    void Disconnect();
    void Close();

    int GetOwnerKind() const { return m_ownerKind; }
    int GetDeviceHandle() const { return m_deviceHandle.load(); }
    bool IsLoggedIn() const { return m_loggedIn.load(); }
    bool IsLiveSocketUp() const { return m_liveSocketUp.load(); }
    bool IsSearchSocketUp() const { return m_searchSocketUp.load(); }
    std::string GetAddress() const;
    unsigned GetPort() const;
    int GetStreamProfile() const { return m_streamProfile.load(); }
    void SetStreamProfile(int profile) { m_streamProfile = profile; }
    // The sequence number of the next request.
    std::uint32_t NextRequestSeq() { return std::uint32_t(++m_requestSeq); }

    // Requests. A block comes from AllocBlock and belongs to the SDK once
    // handed over, sent or not.
    static void *AllocBlock(std::size_t size);
    // Sends the record and block; false when refused (or no SDK).
    bool SendRecord(_KeyToValues *record, void *block);
    // "COMMAND" (and "SUB_COMMAND" when not negative) with the block of
    // `size` bytes.
    bool SendCommand(std::uint32_t command, void *block, std::size_t size, int subCommand = -1);
    // Sees every block as it is handed to the SDK, with its allocated size
    // (tests); null for none.
    typedef void (*RequestObserver)(std::uint32_t command, const unsigned char *block, std::size_t size);
    static void SetRequestObserver(RequestObserver observer);

    bool Login(const std::string &user, const std::string &password, int loginType);
    bool RequestDeviceInfo();
    bool RequestMediaInfo();
    bool RequestSetupBlock();
    // `records` holds `count` channel-configuration records of 368 bytes.
    bool SetChannelConfig(std::uint16_t a, const unsigned char *records, int count, std::uint16_t p3, std::uint16_t p4,
                          std::int32_t p5, std::int32_t p6);
    bool SetDivisionControl(std::int32_t kind, std::int32_t p1, std::int32_t p2, std::int32_t p3, std::int32_t p4,
                            std::int32_t p5, const std::vector<std::int32_t> &values);
    bool StartLiveStream();
    bool StopLiveStream();
    bool SetTwoWayAudio(bool on);
    bool SendMicAudio(const unsigned char *data, std::size_t length);
    bool RequestTimeline(std::uint32_t unit, std::int32_t start, std::int32_t end, std::int32_t startIndex,
                         std::int32_t endIndex);
    // The awaitable requests: with `await` and once accepted, an entry
    // waits in the pending-reply table under the key they store in *key.
    bool RequestEventList(std::int32_t start, std::int32_t end, std::int32_t startIndex, std::int32_t endIndex,
                          const std::vector<int> &channels, std::uint32_t eventType, std::uint32_t eventCount, int *key,
                          bool await);
    bool RequestEventCount(std::int32_t start, std::int32_t end, std::int32_t startIndex, std::int32_t endIndex,
                           const std::vector<int> &channels, std::uint32_t eventType, int *key, bool await);
    bool RequestVaEventCount(std::int32_t start, std::int32_t end, std::int32_t startIndex, std::int32_t endIndex,
                             const std::vector<int> &channels, std::uint32_t eventType, int *key, bool await);
    bool RequestVaEventList(std::int32_t start, std::int32_t end, std::int32_t startIndex, std::int32_t endIndex,
                            const std::vector<int> &channels, std::uint32_t eventType, int *key, bool await);
    bool RequestTextEventCount(std::int32_t start, std::int32_t end, std::int32_t startIndex, std::int32_t endIndex,
                               const std::vector<int> &channels, const std::string &text, int *key, bool await);
    bool RequestTextEventList(std::int32_t start, std::int32_t end, std::int32_t startIndex, std::int32_t endIndex,
                              const std::vector<int> &channels, const std::string &text, int *key, bool await);
    // At most 32 thumbnails; a larger count is cut to 32.
    bool RequestThumbnails(int channel, std::int32_t start, std::int32_t overlapIndex, std::int32_t interval, int count);

    // Playback control; each form sends the channels of the playback map
    // or none, and becomes the playback whose packets are delivered.
    bool PlayStart(std::int32_t start, std::int32_t end, std::int32_t startIndex, std::int32_t endIndex,
                   std::int32_t audioChannel, bool backward, std::uint8_t speedDenominator, std::uint8_t speedNumerator,
                   bool flag);
    bool PlaySeek(std::int32_t start, std::int32_t end, std::int32_t startIndex, std::int32_t endIndex);
    bool PlayChannels();
    bool PlayStep(bool previous);
    bool PlaySeekPreview(std::int32_t time, std::int32_t index);
    bool PlayFirst();
    bool PlayLast();
    bool PlayStop();

    bool RequestBackupSize(bool flag, std::int32_t start, std::int32_t end, std::int32_t startIndex, std::int32_t endIndex,
                           const std::vector<int> &channels, int *key, bool await);
    bool StartBackup(bool flag, std::int32_t start, std::int32_t end, std::int32_t startIndex, std::int32_t endIndex,
                     const std::vector<int> &channels);
    bool StopBackup();
    bool SubscribeLiveEvents(std::uint32_t maskA, std::uint32_t maskB);
    bool RequestStatusList();
    // Only for a device that reports overlap support; keyed by the time.
    bool RequestOverlapInfo(std::uint32_t time, int *key, bool await);
    bool RequestChannelStatus(std::uint32_t kind, int *key, bool await);
    // Texts above 1024 bytes are refused.
    bool SendShellCommand(const std::string &text, int *key, bool await);

    // Tells the device which channels to stream live.
    bool ChangeLiveStream(int mediaType);
    void SetLastPBSeq(int seq);
    int GetLastPBSeq() const { return m_lastPlaybackSeq.load(); }
    std::pair<int, int> GetPlaybackRate(int speedStep) const;

    // PTZ: one request per step of the record; the last one's result.
    bool PtzPanTilt(const _PDIPTZPANTILT &record);
    bool PtzPreset(const _PDIPTZPRESET &record);
    bool PtzTour(const _PDIPTZTOUR &record);

    // Live channel set (0 to 511); out-of-range channels are refused.
    bool SetLiveChannel(int channel);
    bool ClearLiveChannel(int channel);
    void ClearLiveChannels();
    bool IsLiveChannel(int channel) const;
    bool HasLiveChannels() const;
    // The wanted channels below the camera count, ascending.
    std::vector<int> GetLiveChannels() const;

    // Playback channel map: channel -> stream.
    void SetPlaybackChannel(int channel, int stream);
    void RemovePlaybackChannel(int channel);
    void ClearPlaybackChannels();
    std::vector<int> GetPlaybackChannels() const;
    std::map<int, int> GetPlaybackChannelMap() const;

    // Copies of the device-information blocks.
    std::array<unsigned char, kDeviceInfoSize> GetDeviceInfo() const;
    std::array<unsigned char, kDeviceInfoTailSize> GetDeviceInfoTail() const;
    std::array<unsigned char, kChannelCountsSize> GetChannelCounts() const;
    int GetCameraCount() const;
    // The stream's name in the channel's media entry; empty when either is
    // out of range.
    std::string GetStreamName(int channel, int stream) const;
    // The setup block, waiting up to 1.5 s for the first one; asks for a
    // fresher one afterwards.
    std::vector<unsigned char> GetSetupBlock();
    std::int32_t GetDstEndTime() const { return m_dstEndTime.load(); }
    std::int32_t GetDstOverlapStart() const;
    bool IsDstEndSet() const { return m_dstEndSet.load(); }

    // What the replies leave in the cache (whole reply blocks, header
    // included; counted entries past the block's end are left out).
    void StoreDeviceInformation(const unsigned char *reply);
    void StoreMediaInformation(const unsigned char *reply);
    void StoreSetupBlock(const unsigned char *reply);
    void SetLoggedIn(bool on) { m_loggedIn = on; }

    // Pending replies, keyed by what the request carried at its offset 0.
    void AddPendingReply(int key);
    bool HasPendingReply(int key) const;
    // Appends a copy of the reply to the entry keyed by its offset 36 and
    // sets the entry's state (kKeepState leaves it); false when no entry.
    bool StorePendingReply(const unsigned char *reply, int state = kStateComplete);
    // True once the entry is complete; polls timeoutMs / 10 times, none
    // below 10 ms. On the main thread its events run meanwhile.
    bool WaitReply(int key, int timeoutMs);
    std::vector<SdkReplyBuffer> TakeReply(int key);
    void RemovePendingReply(int key);

    // The session log line: "====[ SDK_LOG ][ SDKDevice <line> ][ ] [ IP : ... ]".
    void Log(int line, const QString &message) const;

private:
    struct Slot {
        SdkStreamFn streamFn = nullptr;
        SdkEventFn eventFn = nullptr;
        SdkStreamFn secondFn = nullptr;
        SdkObjectFn stopFn = nullptr;
        void *object = nullptr;
        CCameraHandlerManager *notifier = nullptr;
        PDIHANDLE handle = 0;
    };
    struct Pending {
        int state = 0;
        std::vector<SdkReplyBuffer> replies;
    };

    void NotifyOwner(std::shared_mutex &lock, const Slot &slot, _PDINOTIFYMSG *msg);
    class Block;
    bool Send(std::uint32_t command, Block &block, int subCommand = -1);
    bool SendAwaitable(std::uint32_t command, Block &block, int key, int *keyOut, bool await);
    // A request's time range and section indexes as four fields from at on,
    // and the same four lines of its log.
    static void PutRange(Block &block, std::size_t at, std::int32_t start, std::int32_t end, std::int32_t startIndex,
                         std::int32_t endIndex);
    void LogRange(std::int32_t start, std::int32_t end, std::int32_t startIndex, std::int32_t endIndex) const;
    // A backup request's media list at at: the count, then 96 bytes a
    // channel.
    static void PutBackupMedia(Block &block, std::size_t at, const std::vector<int> &channels, bool flag);
    // The live stream's start (control 0) or stop (1), on the socket of the
    // stream kind.
    bool SendLiveStreamControl(std::uint32_t control);
    // An ordinary event query: the list (with the count it wants) or the
    // count, each with every channel asked for eventType.
    bool SendEventQuery(bool list, std::int32_t start, std::int32_t end, std::int32_t startIndex,
                        std::int32_t endIndex, const std::vector<int> &channels, std::uint32_t eventType,
                        std::uint32_t eventCount, int *key, bool await);
    bool SendSearch(std::uint32_t command, std::uint32_t listFlag, std::int32_t start, std::int32_t end,
                    std::int32_t startIndex, std::int32_t endIndex, const std::vector<int> &channels,
                    std::uint32_t eventType, const std::string *text, int *key, bool await);
    bool PlayControl(std::uint32_t control, std::int32_t start, std::int32_t end, std::int32_t startIndex,
                     std::int32_t endIndex, std::int32_t audioChannel, std::uint8_t direction, std::uint8_t denominator,
                     std::uint8_t numerator, bool withChannels, bool flag);
    bool SendPtz(int channel, std::uint32_t action, std::initializer_list<std::pair<int, int>> bytes);
    int StreamKind() const;
    // The rules of the dispatcher, by reply code; size is the whole block.
    void OnLoginReply(const unsigned char *reply, std::size_t size);
    void OnDeviceInfoReply(const unsigned char *reply, std::size_t size);
    void OnBackupProgress(const unsigned char *reply, std::size_t size);
    void OnDiskInfo(const unsigned char *reply, std::size_t size);
    void StoreSearchReply(const unsigned char *reply, std::size_t size, std::size_t stateAt);
    void CallStream(std::shared_mutex &lock, const Slot &slot, const unsigned char *payload);
    void CallEvent(std::shared_mutex &lock, const Slot &slot, const unsigned char *payload);
    static std::uint32_t ReplyU32(const unsigned char *reply, std::size_t offset);

    const int m_ownerKind;
    std::atomic<int> m_deviceHandle{-1};
    std::string m_address;
    unsigned m_port = 0;
    std::string m_sessionId;
    // The credentials of the last Login, kept for the session's life.
    std::string m_user, m_password;
    int m_loginType = 0;
    std::atomic<int> m_streamProfile{0};
    std::atomic<int> m_requestSeq{0};
    std::atomic<int> m_lastPlaybackSeq{0};
    std::atomic<bool> m_loggedIn{false};
    std::atomic<bool> m_liveSocketUp{false};
    std::atomic<bool> m_searchSocketUp{false};
    std::atomic<bool> m_dstEndSet{false};
    std::atomic<std::int32_t> m_dstEndTime{0};
    std::atomic<bool> m_closing{false};

    // Slot locks: handlers run under them for reading and may take them
    // for reading again (glibc's read-write locks prefer readers).
    mutable std::shared_mutex m_liveLock, m_searchLock, m_exportLock;
    Slot m_live, m_search, m_export;

    mutable std::shared_mutex m_stateLock;
    std::bitset<kMaxChannel + 1> m_liveChannels;
    std::map<int, int> m_playbackChannels;
    std::array<unsigned char, kDeviceInfoSize> m_deviceInfo{};
    std::array<unsigned char, kDeviceInfoTailSize> m_deviceInfoTail{};
    std::array<unsigned char, kChannelCountsSize> m_channelCounts{};
    std::vector<std::array<unsigned char, kCameraEntrySize>> m_cameraList;
    std::vector<std::array<unsigned char, kMediaEntrySize>> m_mediaList;
    std::vector<unsigned char> m_setupBlock;
    CWaitFlag m_setupBlockReady;

    // The pending-reply table; a mutex with its condition so that waiters
    // wake when a reply completes.
    mutable std::mutex m_replyLock;
    std::condition_variable m_replyCv;
    std::map<int, Pending> m_pendingReplies;
};

#define SDK_LOG(device, message) (device)->Log(__LINE__, message)

} // namespace devport6
