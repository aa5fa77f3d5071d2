// The requests an SdkDevice sends to the SDK: one record naming the command
// and a zero-filled, little-endian payload block laid out per command. The
// block is the SDK's once handed over.
#include "sdkdevice.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace devport6 {

namespace {

// One observer serves all devices of the process. It is atomic because requests may be going out
// on other threads while it is changed.
std::atomic<SdkDevice::RequestObserver> g_observer{nullptr};

// The thumbnail block has three tables of 32 four-byte slots, at 20, 148 and 276. A higher limit
// would make each table run into the next.
constexpr std::size_t kMaxThumbnails = 32;
// A search record has room for exactly this much text: 56 + 1024 = 1080 bytes. SendSearch cuts
// longer text, while SendShellCommand refuses it.
constexpr std::size_t kMaxText = 1024;

const QString kClosingLine = QStringLiteral("======================================= ");

} // namespace

// A payload block being filled; writes outside it are a programming error
// and are left out rather than run past the allocation.
class SdkDevice::Block {
public:
    // A failed allocation leaves the data null. The writers then do nothing, so a request can be
    // filled without checks and tested once with ok() before it is sent.
    explicit Block(std::size_t size) : m_size(size), m_data(static_cast<unsigned char *>(AllocBlock(size))) {}
    // After release() the pointer is null and this does nothing; otherwise it frees a block that
    // was never handed over.
    ~Block() { std::free(m_data); }
    // A copy would free the same allocation twice.
    Block(const Block &) = delete;
    Block &operator=(const Block &) = delete;

    bool ok() const { return m_data != nullptr; }
    std::size_t size() const { return m_size; }
    const unsigned char *data() const { return m_data; }
    void u8(std::size_t at, unsigned v)
    {
        if (m_data && at < m_size)
            m_data[at] = static_cast<unsigned char>(v);
    }
    // Written as two single bytes, each with its own bounds check, so a value that straddles the
    // end still stores its low byte.
    void u16(std::size_t at, unsigned v)
    {
        u8(at, v & 0xFF);
        u8(at + 1, (v >> 8) & 0xFF);
    }
    // Stores all four bytes or none, lowest byte first: 0x00500100 becomes 00 01 50 00.
    void u32(std::size_t at, std::uint32_t v)
    {
        if (!m_data || at + 4 > m_size)
            return;
        for (int i = 0; i < 4; ++i)
            m_data[at + std::size_t(i)] = static_cast<unsigned char>(v >> (8 * i));
    }
    void i32(std::size_t at, std::int32_t v) { u32(at, std::uint32_t(v)); }
    void bytes(std::size_t at, const void *from, std::size_t n)
    {
        // The room is compared by subtraction because at + n could wrap around. A length of 0 is
        // ignored, so a null source is allowed with it.
        if (m_data && n && at <= m_size && n <= m_size - at)
            std::memcpy(m_data + at, from, n);
    }
    // Hands the block over: it is the SDK's from here on.
    unsigned char *release()
    {
        // Clearing the pointer keeps the destructor from freeing memory that now belongs to the
        // SDK. ok() is false from here on, so the same block can't be sent twice.
        unsigned char *d = m_data;
        m_data = nullptr;
        return d;
    }

private:
    std::size_t m_size;
    unsigned char *m_data;
};

// Zero filling matters, because the request builders write only the fields they need and leave the
// others at 0. A size of 0 still allocates one byte, so null can only mean that the allocation
// failed. The memory must be released with free.
void *SdkDevice::AllocBlock(std::size_t size) { return std::calloc(size ? size : 1, 1); }

// Replaces the previous observer; null switches observing off.
void SdkDevice::SetRequestObserver(RequestObserver observer) { g_observer = observer; }

// Builds the record for one command and hands it over with the block. The command travels as
// decimal text, such as "8448". A negative subCommand leaves SUB_COMMAND out, while 0 is sent as a
// value.
bool SdkDevice::SendCommand(std::uint32_t command, void *block, std::size_t size, int subCommand)
{
    if (!block)
        return false;
    _KeyToValues record(20, 1024);
    char text[16];
    std::snprintf(text, sizeof text, "%u", command);
    record.Add("COMMAND", text);
    if (subCommand >= 0) {
        std::snprintf(text, sizeof text, "%d", subCommand);
        record.Add("SUB_COMMAND", text);
    }
    // The observer runs before the hand-over because the block may not be touched afterwards. It
    // must not keep the pointer.
    if (RequestObserver observer = g_observer.load())
        observer(command, static_cast<const unsigned char *>(block), size);
    return SendRecord(&record, block);
}

// Uses up the block: once it has been released, another Send with it returns false.
bool SdkDevice::Send(std::uint32_t command, Block &block, int subCommand)
{
    if (!block.ok())
        return false;
    // Taken in a statement of its own, since the order in which the arguments of the call below
    // are evaluated is not fixed.
    const std::size_t size = block.size();
    return SendCommand(command, block.release(), size, subCommand);
}

// Sends a request whose reply may be waited for under the given key. keyOut is written only when
// await is set and the request went out, so after a false result the caller's variable is
// unchanged.
bool SdkDevice::SendAwaitable(std::uint32_t command, Block &block, int key, int *keyOut, bool await)
{
    if (!block.ok())
        return false;
    // The entry goes in before the request: its reply may come back on an
    // SDK thread before RequestCmd has returned here.
    if (await)
        AddPendingReply(key);
    const bool sent = Send(command, block);
    // Without this removal, an entry would stay behind for a reply that can't come.
    if (!sent) {
        if (await)
            RemovePendingReply(key);
        return false;
    }
    if (await && keyOut)
        *keyOut = key;
    return true;
}

// The four values fill 16 bytes. Their order is the same in each request, but the offset differs:
// 8 for queries and playback, 12 for the backup size, 20 for the backup start.
void SdkDevice::PutRange(Block &block, std::size_t at, std::int32_t start, std::int32_t end, std::int32_t startIndex,
                         std::int32_t endIndex)
{
    block.i32(at, start);
    block.i32(at + 4, end);
    block.i32(at + 8, startIndex);
    block.i32(at + 12, endIndex);
}

// Writes the channel count, then one 96-byte entry per channel. The block must hold at + 4 + 96 *
// n bytes, because Block silently leaves out whatever does not fit. With at = 60, the second entry
// starts at 160.
void SdkDevice::PutBackupMedia(Block &block, std::size_t at, const std::vector<int> &channels, bool flag)
{
    block.u32(at, std::uint32_t(channels.size()));
    for (std::size_t i = 0; i < channels.size(); ++i) {
        const std::size_t e = at + 4 + 96 * i;
        block.u32(e, std::uint32_t(channels[i]));
        block.u8(e + 4, flag ? 1 : 0);
        block.u32(e + 8, 3);
    }
}

void SdkDevice::LogRange(std::int32_t start, std::int32_t end, std::int32_t startIndex, std::int32_t endIndex) const
{
    Log(__LINE__, QStringLiteral("startTime : %1").arg(start));
    Log(__LINE__, QStringLiteral("endTime : %1").arg(end));
    Log(__LINE__, QStringLiteral("startTimeIndex : %1").arg(startIndex));
    Log(__LINE__, QStringLiteral("endTimeIndex : %1").arg(endIndex));
}

// The value goes into live requests twice, as a payload field and as SUB_COMMAND. The method takes
// the state lock itself, so it must not be called with that lock held.
int SdkDevice::StreamKind() const
{
    std::shared_lock<std::shared_mutex> lock(m_stateLock);
    return m_deviceInfo[200] == 1 ? 4 : 0;
}

// True means only that the request was sent, or that the session is already logged in. The outcome
// arrives later in OnLoginReply, which stores the new session id and sets m_loggedIn.
bool SdkDevice::Login(const std::string &user, const std::string &password, int loginType)
{
    if (m_loggedIn.load())
        return true;
    // Drops the old session id before the new login is sent.
    SetSessionId(std::string());
    {
        std::unique_lock<std::shared_mutex> lock(m_stateLock);
        m_user = user;
        m_password = password;
        m_loginType = loginType;
    }
    Block block(96);
    block.u32(0, 1);
    // The user name has bytes 4 to 35 and the password bytes 36 to 67. Longer text is cut at 32
    // bytes so that it can't run into the next field.
    block.bytes(4, user.data(), std::min<std::size_t>(user.size(), 32));
    block.bytes(36, password.data(), std::min<std::size_t>(password.size(), 32));
    block.i32(68, loginType);
    // This path bypasses Send and its check, so a failed allocation has to be caught here, before
    // release() hands over a null pointer.
    if (!block.ok())
        return false;
    // The SDK decides the transport; the device is asked in the clear.
    _KeyToValues record(20, 1024);
    record.Add("USE_SSL", "FALSE");
    record.Add("COMMAND", "1");
    // Must come before release(), after which data() returns null.
    if (RequestObserver observer = g_observer.load())
        observer(1, block.data(), block.size());
    return SendRecord(&record, block.release());
}

// The block stays all zero, as in the two requests below; the command number alone says what is
// wanted. The reply is handled by OnDeviceInfoReply.
bool SdkDevice::RequestDeviceInfo()
{
    Block block(32);
    return Send(2, block);
}

bool SdkDevice::RequestMediaInfo()
{
    Block block(32);
    return Send(3, block);
}

bool SdkDevice::RequestSetupBlock()
{
    Block block(32);
    return Send(5, block);
}

bool SdkDevice::SetChannelConfig(std::uint16_t a, const unsigned char *records, int count, std::uint16_t p3,
                                 std::uint16_t p4, std::int32_t p5, std::int32_t p6)
{
    // The count is sent as a 16-bit field, so it is capped at 0xFFFF to agree with the records
    // that follow. Null records or a count of 0 or less send just the 32-byte head. Otherwise the
    // caller must supply 368 bytes per record: two records make a block of 768 bytes.
    const std::size_t n = records && count > 0 ? std::min<std::size_t>(std::size_t(count), 0xFFFF) : 0;
    Block block(32 + 368 * n);
    block.u16(0, a);
    block.u16(2, unsigned(n));
    block.i32(4, p5);
    block.i32(8, p6);
    block.u16(12, p3);
    block.u16(14, p4);
    block.bytes(32, records, 368 * n);
    return Send(7, block);
}

bool SdkDevice::SetDivisionControl(std::int32_t kind, std::int32_t p1, std::int32_t p2, std::int32_t p3, std::int32_t p4,
                                   std::int32_t p5, const std::vector<std::int32_t> &values)
{
    // The values start at 48 and their count sits at 12, between p2 and p3. Bytes 28 to 47 stay
    // zero.
    Block block(48 + 4 * values.size());
    block.i32(0, kind);
    block.i32(4, p1);
    block.i32(8, p2);
    block.u32(12, std::uint32_t(values.size()));
    block.i32(16, p3);
    block.i32(20, p4);
    block.i32(24, p5);
    for (std::size_t i = 0; i < values.size(); ++i)
        block.i32(48 + 4 * i, values[i]);
    return Send(9, block);
}

// Opens the live stream, then sends the channels already chosen. The result covers only the
// opening, not the channel request.
bool SdkDevice::StartLiveStream()
{
    if (!SendLiveStreamControl(0))
        return false;
    // Must be set before ChangeLiveStream, which refuses to send while the flag is down.
    m_liveSocketUp.exchange(true);
    if (HasLiveChannels())
        ChangeLiveStream(3);
    return true;
}

// Leaves m_liveSocketUp set. ChangeLiveStream uses this stop for an empty selection, and a later
// selection can still go out.
bool SdkDevice::StopLiveStream() { return SendLiveStreamControl(1); }

// The 56 bytes are the fixed part of the block that ChangeLiveStream sends under the same command,
// here with no channels. The control value at offset 8 tells the requests apart: 0 starts, 1
// stops, 8 changes the channels.
bool SdkDevice::SendLiveStreamControl(std::uint32_t control)
{
    const int kind = StreamKind();
    Block block(56);
    block.u32(0, NextRequestSeq());
    block.u32(8, control);
    block.u32(12, std::uint32_t(kind));
    return Send(4096, block, kind);
}

// Shares its command with SendMicAudio. The switch is in byte 21, where 1 is on and 2 is off; the
// audio packets set byte 20 instead.
bool SdkDevice::SetTwoWayAudio(bool on)
{
    Block block(64);
    block.u32(0, NextRequestSeq());
    block.u8(21, on ? 1 : 2);
    return Send(4352, block);
}

bool SdkDevice::SendMicAudio(const unsigned char *data, std::size_t length)
{
    // Null data is accepted together with a length of 0, which sends the head alone.
    if (!data && length)
        return false;
    // Keeps the block size and the 32-bit length field below from wrapping around.
    if (length > 0xFFFFFFFFu - 68)
        return false;
    Block block(68 + length);
    block.u32(0, NextRequestSeq());
    block.u32(8, 8000);
    block.u32(12, 16);
    block.u32(16, 1);
    block.u8(20, 1);
    block.u32(24, 4);
    // Counts the four-byte word at 64 along with the audio: 320 bytes of audio give 324 here and a
    // block of 388 bytes.
    block.u32(28, std::uint32_t(length + 4));
    block.u32(64, 0x00500100);
    block.bytes(68, data, length);
    return Send(4352, block);
}

bool SdkDevice::RequestTimeline(std::uint32_t unit, std::int32_t start, std::int32_t end, std::int32_t startIndex,
                                std::int32_t endIndex)
{
    Block block(60);
    block.u32(0, NextRequestSeq());
    block.u32(8, unit);
    block.i32(12, start);
    block.i32(16, end);
    block.i32(20, startIndex);
    // An end index of -1 means the same index as the start: a start index of 2 with -1 sends 2 for
    // both.
    block.i32(24, endIndex == -1 ? startIndex : endIndex);
    return Send(8192, block);
}

// The reply carries a search state, so its pending entry is complete only when that state is 4 or
// 8; compare StoreSearchReply.
bool SdkDevice::RequestEventList(std::int32_t start, std::int32_t end, std::int32_t startIndex, std::int32_t endIndex,
                                 const std::vector<int> &channels, std::uint32_t eventType, std::uint32_t eventCount,
                                 int *key, bool await)
{
    return SendEventQuery(true, start, end, startIndex, endIndex, channels, eventType, eventCount, key, await);
}

// The 0 stands in for the event count, which SendEventQuery does not write for this kind of query.
bool SdkDevice::RequestEventCount(std::int32_t start, std::int32_t end, std::int32_t startIndex, std::int32_t endIndex,
                                  const std::vector<int> &channels, std::uint32_t eventType, int *key, bool await)
{
    return SendEventQuery(false, start, end, startIndex, endIndex, channels, eventType, 0, key, await);
}

// Builds both event queries, which share the sequence number and the range but place the channel
// table differently. A list query for three channels takes 160 + 4 + 12 = 176 bytes.
bool SdkDevice::SendEventQuery(bool list, std::int32_t start, std::int32_t end, std::int32_t startIndex,
                               std::int32_t endIndex, const std::vector<int> &channels, std::uint32_t eventType,
                               std::uint32_t eventCount, int *key, bool await)
{
    // The channel table (its count, then a type a channel) ends either block.
    const std::size_t table = list ? 160 : 172;
    const std::size_t n = channels.size();
    // The sequence number is also the key under which the reply is awaited.
    const std::uint32_t seq = NextRequestSeq();
    Block block(table + 4 + 4 * n);
    block.u32(0, seq);
    PutRange(block, 8, start, end, startIndex, endIndex);
    if (list)
        block.u32(24, eventCount);
    block.u32(table, std::uint32_t(n));
    for (std::size_t i = 0; i < n; ++i)
        block.u32(table + 4 + 4 * i, eventType);
    Log(__LINE__, list ? QStringLiteral("========= REQUEST EVENT LIST ========== ")
                       : QStringLiteral("========= REQUEST EVENT COUNT ========== "));
    Log(__LINE__, QStringLiteral("seqID : %1").arg(seq));
    LogRange(start, end, startIndex, endIndex);
    if (list)
        Log(__LINE__, QStringLiteral("eventCount : %1").arg(eventCount));
    Log(__LINE__, QStringLiteral("totalChannels : %1").arg(n));
    Log(__LINE__, QStringLiteral("eventType : %1").arg(eventType));
    Log(__LINE__, kClosingLine);
    return SendAwaitable(list ? 8448 : 8449, block, int(seq), key, await);
}

// Builds the VA and the text search, with one 1080-byte record per channel after a 60-byte head. A
// non-null text writes its length and bytes into each record; a null text writes the event type
// instead. Two channels make a block of 2220 bytes.
bool SdkDevice::SendSearch(std::uint32_t command, std::uint32_t listFlag, std::int32_t start, std::int32_t end,
                           std::int32_t startIndex, std::int32_t endIndex, const std::vector<int> &channels,
                           std::uint32_t eventType, const std::string *text, int *key, bool await)
{
    const std::size_t n = channels.size();
    const std::uint32_t seq = NextRequestSeq();
    Block block(60 + 1080 * n);
    block.u32(0, seq);
    block.u32(4, listFlag);
    PutRange(block, 8, start, end, startIndex, endIndex);
    block.u32(56, std::uint32_t(n));
    // A filter of 2000 bytes is sent as its first 1024, and the length field holds the shortened
    // value.
    const std::size_t textLength = text ? std::min(text->size(), kMaxText) : 0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t at = 60 + 1080 * i;
        block.u32(at, std::uint32_t(i));
        if (text) {
            block.u32(at + 52, std::uint32_t(textLength));
            block.bytes(at + 56, text->data(), textLength);
        } else {
            block.u32(at + 12, eventType);
        }
    }
    // Affects only the heading of the log; the layout depends on whether text is given.
    const bool va = command == 8450;
    Log(__LINE__, QStringLiteral("========= %1 %2 ========== ")
                      .arg(va ? QStringLiteral("API_REQUEST_VA_EVENT_SEARCH") : QStringLiteral("API_REQUEST_TEXT_SEARCH"),
                           listFlag ? QStringLiteral("LIST") : QStringLiteral("COUNT")));
    Log(__LINE__, QStringLiteral("seqID : %1").arg(seq));
    LogRange(start, end, startIndex, endIndex);
    Log(__LINE__, QStringLiteral("totalChannels : %1").arg(n));
    if (text)
        Log(__LINE__, QStringLiteral("sTextFilter : ") + QString::fromUtf8(text->data(), int(textLength)));
    else
        Log(__LINE__, QStringLiteral("evtType : %1").arg(eventType));
    Log(__LINE__, kClosingLine);
    return SendAwaitable(command, block, int(seq), key, await);
}

// The 0 after the command asks for a count, while the list variant below passes 1. Both get their
// answer under the same reply code.
bool SdkDevice::RequestVaEventCount(std::int32_t start, std::int32_t end, std::int32_t startIndex, std::int32_t endIndex,
                                    const std::vector<int> &channels, std::uint32_t eventType, int *key, bool await)
{
    return SendSearch(8450, 0, start, end, startIndex, endIndex, channels, eventType, nullptr, key, await);
}

bool SdkDevice::RequestVaEventList(std::int32_t start, std::int32_t end, std::int32_t startIndex, std::int32_t endIndex,
                                   const std::vector<int> &channels, std::uint32_t eventType, int *key, bool await)
{
    return SendSearch(8450, 1, start, end, startIndex, endIndex, channels, eventType, nullptr, key, await);
}

// Passing the address of the text selects the text layout even for an empty string. The event type
// of 0 is not written then.
bool SdkDevice::RequestTextEventCount(std::int32_t start, std::int32_t end, std::int32_t startIndex,
                                      std::int32_t endIndex, const std::vector<int> &channels, const std::string &text,
                                      int *key, bool await)
{
    return SendSearch(8960, 0, start, end, startIndex, endIndex, channels, 0, &text, key, await);
}

bool SdkDevice::RequestTextEventList(std::int32_t start, std::int32_t end, std::int32_t startIndex,
                                     std::int32_t endIndex, const std::vector<int> &channels, const std::string &text,
                                     int *key, bool await)
{
    return SendSearch(8960, 1, start, end, startIndex, endIndex, channels, 0, &text, key, await);
}

// Asks for count pictures of one channel at even steps. Start 1000, interval 10 and count 3 ask
// for 1000, 1010 and 1020. The count is capped at 32, and a negative one becomes 0, though the
// request is still sent.
bool SdkDevice::RequestThumbnails(int channel, std::int32_t start, std::int32_t overlapIndex, std::int32_t interval,
                                  int count)
{
    const std::size_t c = count > 0 ? std::min<std::size_t>(std::size_t(count), kMaxThumbnails) : 0;
    Block block(452);
    block.u32(0, NextRequestSeq());
    block.i32(8, start);
    block.u32(12, std::uint32_t(c));
    block.i32(16, interval);
    for (std::size_t i = 0; i < c; ++i) {
        block.i32(20 + 4 * i, channel);
        // The sum is unsigned because signed overflow would be undefined. A negative interval
        // still steps backwards, since the wrapped sum has the right bits.
        block.u32(148 + 4 * i, std::uint32_t(start) + std::uint32_t(i) * std::uint32_t(interval));
        block.i32(276 + 4 * i, overlapIndex);
    }
    return Send(8704, block);
}

// Sends any playback command. Each one takes a new sequence number and makes it the current one,
// so even a seek or a step causes OnResponse to drop the packets of the request before it.
bool SdkDevice::PlayControl(std::uint32_t control, std::int32_t start, std::int32_t end, std::int32_t startIndex,
                            std::int32_t endIndex, std::int32_t audioChannel, std::uint8_t direction,
                            std::uint8_t denominator, std::uint8_t numerator, bool withChannels, bool flag)
{
    std::uint32_t seq = 0;
    int previous = 0;
    bool sent = false;
    {
        // Held until the request is out, so the channel map can't change between sizing the block
        // and filling it. Nothing called from here may take this lock exclusively.
        std::shared_lock<std::shared_mutex> lock(m_stateLock);
        const std::size_t m = m_playbackChannels.size();
        seq = NextRequestSeq();
        // Room for the channel table is reserved even when withChannels is false; the table and
        // its count then stay zero.
        Block block(36 + 4 * m);
        block.u32(0, seq);
        block.u32(4, control);
        PutRange(block, 8, start, end, startIndex, endIndex);
        block.i32(24, audioChannel);
        block.u8(28, direction);
        block.u8(29, denominator);
        block.u8(30, numerator);
        if (withChannels) {
            block.u32(32, std::uint32_t(m));
            std::size_t i = 0;
            // The channel fills the low 16 bits, the stream number bits 16 to 19 and the flag bit
            // 20. Channel 3 on stream 1 with the flag set gives 0x00110003.
            for (const auto &entry : m_playbackChannels)
                block.u32(36 + 4 * i++, (std::uint32_t(entry.first) & 0xFFFF) | (std::uint32_t(entry.second) & 0xF) << 16
                                            | (flag ? 1u << 20 : 0u));
        }
        if (control == 0) {
            Log(__LINE__, QStringLiteral("======== reqPBStart ========"));
            Log(__LINE__, QStringLiteral("seqID : %1").arg(seq));
            Log(__LINE__, QStringLiteral("controlCommand : %1").arg(control));
            LogRange(start, end, startIndex, endIndex);
            Log(__LINE__, QStringLiteral("audioChannel : %1").arg(audioChannel));
            Log(__LINE__, QStringLiteral("direction : %1").arg(direction));
            Log(__LINE__, QStringLiteral("speedDenominator : %1").arg(denominator));
            Log(__LINE__, QStringLiteral("speedNumerator : %1").arg(numerator));
            Log(__LINE__, QStringLiteral("totalChannels : %1").arg(m));
            for (const auto &entry : m_playbackChannels)
                Log(__LINE__, QStringLiteral("channel Info : %1 StramNum : %2").arg(entry.first).arg(entry.second));
            Log(__LINE__, QStringLiteral("============================"));
        }
        // The device may stream this request's frames before RequestCmd
        // returns here: they are the current ones from the hand-over on.
        previous = m_lastPlaybackSeq.load();
        SetLastPBSeq(int(seq));
        sent = Send(12288, block);
    }
    if (!sent) {
        // A refused request is not the current playback.
        int expected = int(seq);
        // Puts the old number back only while this request's number is still the current one. If 7
        // was current, 8 failed here and another thread has meanwhile stored 9, then 9 stays.
        m_lastPlaybackSeq.compare_exchange_strong(expected, previous);
        return false;
    }
    // Only a successful start raises the flag; the other controls leave it as it is.
    if (control == 0)
        m_searchSocketUp.exchange(true);
    return true;
}

bool SdkDevice::PlayStart(std::int32_t start, std::int32_t end, std::int32_t startIndex, std::int32_t endIndex,
                          std::int32_t audioChannel, bool backward, std::uint8_t speedDenominator,
                          std::uint8_t speedNumerator, bool flag)
{
    return PlayControl(0, start, end, startIndex, endIndex, audioChannel, backward ? 1 : 0, speedDenominator,
                       speedNumerator, true, flag);
}

// An end index of -1 is replaced by the start index, as in RequestTimeline. The channel table is
// left out.
bool SdkDevice::PlaySeek(std::int32_t start, std::int32_t end, std::int32_t startIndex, std::int32_t endIndex)
{
    return PlayControl(4, start, end, startIndex, endIndex == -1 ? startIndex : endIndex, 0, 0, 0, 0, false, false);
}

// Sends the current channel selection again, with an empty range.
bool SdkDevice::PlayChannels() { return PlayControl(0x20, 0, 0, 0, 0, 0, 0, 0, 0, true, false); }

bool SdkDevice::PlayStep(bool previous) { return PlayControl(0x100, 0, 0, 0, 0, 0, previous ? 1 : 0, 0, 0, false, false); }

// Sends the channel table too, unlike PlaySeek, and leaves the end time and end index at 0.
bool SdkDevice::PlaySeekPreview(std::int32_t time, std::int32_t index)
{
    Log(__LINE__, QStringLiteral("pb time %1").arg(time));
    return PlayControl(0x200, time, 0, index, 0, 0, 0, 0, 0, true, false);
}

bool SdkDevice::PlayFirst() { return PlayControl(0x2000, 0, 0, 0, 0, 0, 0, 0, 0, false, false); }

bool SdkDevice::PlayLast() { return PlayControl(0x4000, 0, 0, 0, 0, 0, 0, 0, 0, false, false); }

// The stop takes a sequence number like any other control, so late packets of the stopped playback
// no longer match and are dropped.
bool SdkDevice::PlayStop() { return PlayControl(0x8000, 0, 0, 0, 0, 0, 0, 0, 0, false, false); }

// The media table starts at 60, so two channels make a block of 64 + 192 = 256 bytes. The reply
// completes the pending entry in one step.
bool SdkDevice::RequestBackupSize(bool flag, std::int32_t start, std::int32_t end, std::int32_t startIndex,
                                  std::int32_t endIndex, const std::vector<int> &channels, int *key, bool await)
{
    const std::size_t n = channels.size();
    const std::uint32_t seq = NextRequestSeq();
    Block block(64 + 96 * n);
    block.u32(0, seq);
    block.u32(8, 4);
    PutRange(block, 12, start, end, startIndex, endIndex);
    PutBackupMedia(block, 60, channels, flag);
    Log(__LINE__, QStringLiteral("========= REQUEST_BACKUP_SIZE ========== "));
    Log(__LINE__, QStringLiteral("seqID : %1").arg(seq));
    Log(__LINE__, QStringLiteral("copyType : %1").arg(4));
    LogRange(start, end, startIndex, endIndex);
    Log(__LINE__, QStringLiteral("mediaCount : %1").arg(n));
    Log(__LINE__, kClosingLine);
    return SendAwaitable(16384, block, int(seq), key, await);
}

// Has the same media table as the size request, but at 200, after a longer head. There is no key
// to wait on: progress arrives in OnBackupProgress, which calls the export slot's stop callback at
// the end.
bool SdkDevice::StartBackup(bool flag, std::int32_t start, std::int32_t end, std::int32_t startIndex,
                            std::int32_t endIndex, const std::vector<int> &channels)
{
    const std::size_t n = channels.size();
    const std::uint32_t seq = NextRequestSeq();
    Block block(204 + 96 * n);
    block.u32(0, seq);
    block.u32(8, 4);
    block.u32(12, 1);
    PutRange(block, 20, start, end, startIndex, endIndex);
    PutBackupMedia(block, 200, channels, flag);
    Log(__LINE__, QStringLiteral("========= REQUEST_BACKUP_CONTROL ========== "));
    Log(__LINE__, QStringLiteral("seqID : %1").arg(seq));
    Log(__LINE__, QStringLiteral("copyType : %1").arg(4));
    Log(__LINE__, QStringLiteral("copyCommand : %1").arg(1));
    LogRange(start, end, startIndex, endIndex);
    Log(__LINE__, QStringLiteral("splitSize : %1").arg(0));
    Log(__LINE__, QStringLiteral("mediaCount : %1").arg(n));
    Log(__LINE__, kClosingLine);
    return Send(16385, block);
}

// The same command and fixed part as StartBackup, with 128 instead of 1 at offset 12 and no media
// entries.
bool SdkDevice::StopBackup()
{
    Block block(204);
    block.u32(0, NextRequestSeq());
    block.u32(8, 4);
    block.u32(12, 128);
    return Send(16385, block);
}

// Lists the indexes 0 to k - 1 of the known cameras: four cameras make a block of 28 bytes. With
// an empty camera list the request still goes out, but names none.
bool SdkDevice::SubscribeLiveEvents(std::uint32_t maskA, std::uint32_t maskB)
{
    std::size_t k;
    {
        // Only the count is needed, so the lock is dropped before the request is built and sent.
        std::shared_lock<std::shared_mutex> lock(m_stateLock);
        k = m_cameraList.size();
    }
    Block block(12 + 4 * k);
    block.u32(0, maskA);
    block.u32(4, maskB);
    block.u32(8, std::uint32_t(k));
    for (std::size_t i = 0; i < k; ++i)
        block.u32(12 + 4 * i, std::uint32_t(i));
    return Send(20480, block);
}

bool SdkDevice::RequestStatusList()
{
    Block block(64);
    return Send(20482, block);
}

// This request carries no sequence number, so the time itself is the key. Two waits for the same
// time would therefore use the same key.
bool SdkDevice::RequestOverlapInfo(std::uint32_t time, int *key, bool await)
{
    {
        std::shared_lock<std::shared_mutex> lock(m_stateLock);
        // The device information must show this byte as 1, otherwise nothing is sent. The lock
        // ends with this block, before the request goes out.
        if (m_deviceInfoTail[2] != 1)
            return false;
    }
    Block block(20);
    block.u32(0, time);
    return SendAwaitable(28672, block, int(time), key, await);
}

// The reply completes the pending entry only if its first header word repeats the reply code; see
// OnResponse.
bool SdkDevice::RequestChannelStatus(std::uint32_t kind, int *key, bool await)
{
    const std::uint32_t seq = NextRequestSeq();
    Block block(40);
    block.u32(0, seq);
    block.u32(4, kind);
    return SendAwaitable(36864, block, int(seq), key, await);
}

bool SdkDevice::SendShellCommand(const std::string &text, int *key, bool await)
{
    // Text that is too long is refused rather than cut, because a shortened command could mean
    // something else. At the full 1024 bytes the text ends at 1028 of 1076, so a zero byte always
    // follows it.
    if (text.size() > kMaxText)
        return false;
    const std::uint32_t seq = NextRequestSeq();
    Block block(1076);
    block.u32(0, seq);
    block.bytes(4, text.data(), text.size());
    return SendAwaitable(196608, block, int(seq), key, await);
}

// Sends the whole current selection, not just the channels that changed. It returns false while
// the live stream has not been started. True can also mean that the request was held back or that
// a stop was sent instead.
bool SdkDevice::ChangeLiveStream(int mediaType)
{
    {
        std::shared_lock<std::shared_mutex> lock(m_stateLock);
        if (!m_liveSocketUp.load())
            return false;
    }
    {
        // Channels wanted before the device told its camera count go out
        // once it has (the device information reply), not as a stop now.
        std::shared_lock<std::shared_mutex> lock(m_stateLock);
        if (m_cameraList.empty() && m_liveChannels.any())
            return true;
    }
    // Called after the locks above have been released, because StreamKind locks the same mutex and
    // a shared_mutex must not be locked again by the thread that holds it.
    const int kind = StreamKind();
    const std::vector<int> channels = GetLiveChannels();
    // An empty selection is turned into a stop, whose result is not passed on.
    if (channels.empty()) {
        StopLiveStream();
        return true;
    }
    const std::size_t n = channels.size();
    const int profile = m_streamProfile.load();
    // A profile of 0 or 1 is used as it stands. Any other value decides by the number of channels:
    // four get 0, five get 1. Stream kind 4 overrides both and forces 0.
    unsigned flag = profile == 0 || profile == 1 ? unsigned(profile) : (n > 4 ? 1u : 0u);
    if (kind == 4)
        flag = 0;
    const std::uint32_t seq = NextRequestSeq();
    Block block(56 + 96 * n);
    block.u32(0, seq);
    block.u32(8, 8);
    block.u32(12, std::uint32_t(kind));
    block.u32(52, std::uint32_t(n));
    Log(__LINE__, QStringLiteral("============== START"));
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t at = 56 + 96 * i;
        block.u32(at, std::uint32_t(channels[i]));
        block.u8(at + 4, flag);
        block.i32(at + 8, mediaType);
        Log(__LINE__, QStringLiteral("=============="));
        Log(__LINE__, QStringLiteral("Change Stream!"));
        Log(__LINE__, QStringLiteral("seqID : %1").arg(seq));
        Log(__LINE__, QStringLiteral("mediaCount : %1").arg(n));
        Log(__LINE__, QStringLiteral("channel : %1").arg(channels[i]));
        Log(__LINE__, QStringLiteral("subChannel : %1").arg(flag));
        Log(__LINE__, QStringLiteral("mediaType : %1").arg(mediaType));
        Log(__LINE__, QStringLiteral("=============="));
    }
    Log(__LINE__, QStringLiteral("============== END"));
    return Send(4096, block, kind);
}

// Logs the change as well, so a playback packet dropped in OnResponse can be traced to the request
// that replaced its number.
void SdkDevice::SetLastPBSeq(int seq)
{
    Log(__LINE__, QStringLiteral("SetLastPBSeq - before : %1, after : %2").arg(m_lastPlaybackSeq.load()).arg(seq));
    m_lastPlaybackSeq.exchange(seq);
}

// Doubles the rate per step: steps 1 to 5 give 1, 2, 4, 8 and 16. A step outside that range gives
// 1. The second value is fixed at 1.
std::pair<int, int> SdkDevice::GetPlaybackRate(int speedStep) const
{
    const int rate = speedStep >= 1 && speedStep <= 5 ? 1 << (speedStep - 1) : 1;
    Log(__LINE__, QStringLiteral("PB Speed %1, %2").arg(rate).arg(1));
    return {rate, 1};
}

// Each pair is a byte offset in the block and the value to put there. Values are cut to eight
// bits, and an offset outside the 88 bytes is ignored by Block.
bool SdkDevice::SendPtz(int channel, std::uint32_t action, std::initializer_list<std::pair<int, int>> bytes)
{
    Block block(88);
    block.i32(0, channel);
    block.u32(4, action);
    for (const auto &b : bytes)
        block.u8(std::size_t(b.first), unsigned(b.second) & 0xFF);
    return Send(24576, block);
}

// One call may send up to four requests: one for the direction, others for the three lens actions.
// The return value is that of the last one sent, or false if nothing in the record asked for a
// request.
bool SdkDevice::PtzPanTilt(const _PDIPTZPANTILT &r)
{
    // These are payload offsets, running from 8 for Pan to 17 for IrisSpeed, so their order must
    // not change.
    enum { Pan = 8, PanSpeed, Tilt, TiltSpeed, Zoom, ZoomSpeed, Focus, FocusSpeed, Iris, IrisSpeed };
    const int pan = r.panSpeed, tilt = r.tiltSpeed;
    // The lens actions use the larger of the two movement speeds, but at least 1: speeds of 0 and
    // 0 still give 1.
    const int lens = std::max(1, std::max(pan, tilt));
    const int ch = r.channel;
    bool sent = false, result = false;
    auto send = [&](std::uint32_t action, std::initializer_list<std::pair<int, int>> bytes) {
        sent = true;
        result = SendPtz(ch, action, bytes);
    };
    // Directions 2 to 9 share action 1 and differ in the bytes set, where 0x01 and 0x80 are the
    // opposite ways of an axis. Diagonals such as 3 set both axes. Direction 1 sends action 0 with
    // no bytes.
    switch (r.direction) {
    case 1: send(0, {}); break;
    case 2: send(1, {{Tilt, 0x01}, {TiltSpeed, tilt}}); break;
    case 3: send(1, {{Tilt, 0x01}, {TiltSpeed, tilt}, {Pan, 0x80}, {PanSpeed, pan}}); break;
    case 4: send(1, {{Pan, 0x80}, {PanSpeed, pan}}); break;
    case 5: send(1, {{Tilt, 0x80}, {TiltSpeed, tilt}, {Pan, 0x80}, {PanSpeed, pan}}); break;
    case 6: send(1, {{Tilt, 0x80}, {TiltSpeed, tilt}}); break;
    case 7: send(1, {{Tilt, 0x80}, {TiltSpeed, tilt}, {Pan, 0x01}, {PanSpeed, pan}}); break;
    case 8: send(1, {{Pan, 0x01}, {PanSpeed, pan}}); break;
    case 9: send(1, {{Tilt, 0x01}, {TiltSpeed, tilt}, {Pan, 0x01}, {PanSpeed, pan}}); break;
    default: break;
    }
    if (r.action1 == 2)
        send(2, {{Zoom, 0x01}, {ZoomSpeed, lens}});
    else if (r.action1 == 3)
        send(3, {{Zoom, 0x80}, {ZoomSpeed, lens}});
    if (r.action2 == 2)
        send(5, {{Focus, 0x80}, {FocusSpeed, lens}});
    else if (r.action2 == 3)
        send(4, {{Focus, 0x01}, {FocusSpeed, lens}});
    else if (r.action2 == 4)
        send(26, {});
    if (r.action3 == 2)
        send(7, {{Iris, 0x80}, {IrisSpeed, lens}});
    else if (r.action3 == 3)
        send(6, {{Iris, 0x01}, {IrisSpeed, lens}});
    // A value of 1 in any of the three sends action 0 once, the same request as direction 1. It
    // goes last, after the other actions of this call.
    if (r.action1 == 1 || r.action2 == 1 || r.action3 == 1)
        send(0, {});
    return sent && result;
}

bool SdkDevice::PtzPreset(const _PDIPTZPRESET &r)
{
    // Only actions 1 and 2 are mapped; 0 marks the others, and nothing is sent for them.
    const std::uint32_t action = r.action == 1 ? 15 : r.action == 2 ? 27 : 0;
    if (!action)
        return false;
    // The record counts presets from 0 and the payload from 1, so index 0 is sent as 1.
    return SendPtz(r.channel, action, {{8, r.presetIndex + 1}});
}

bool SdkDevice::PtzTour(const _PDIPTZTOUR &r)
{
    // Maps 1, 2 and 3 to 11, 12 and 14, again with 0 for an unknown action. The tour number below
    // is raised by one, as for presets.
    const std::uint32_t action = r.action == 1 ? 11 : r.action == 2 ? 12 : r.action == 3 ? 14 : 0;
    if (!action)
        return false;
    return SendPtz(r.channel, action, {{8, r.tourNumber + 1}});
}

} // namespace devport6
