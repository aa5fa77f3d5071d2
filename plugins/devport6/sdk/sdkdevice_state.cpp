// The device state an SdkDevice keeps for its PDI objects, and the table of
// requests whose replies a caller waits for.
#include "sdkdevice.h"

#include <QDeadlineTimer>

#include <algorithm>
#include <cstring>

namespace devport6 {

// Assembles the value byte by byte, lowest first, so neither alignment nor the host's byte order
// matters: 10 01 00 00 in hex gives 0x110. The caller must ensure that four bytes exist at the
// offset.
std::uint32_t SdkDevice::ReplyU32(const unsigned char *reply, std::size_t offset)
{
    return std::uint32_t(reply[offset]) | std::uint32_t(reply[offset + 1]) << 8 | std::uint32_t(reply[offset + 2]) << 16
           | std::uint32_t(reply[offset + 3]) << 24;
}

bool SdkDevice::SetLiveChannel(int channel)
{
    // kMaxChannel itself is a valid channel; the check keeps a negative number from turning into a
    // huge index in the cast.
    if (channel < 0 || channel > kMaxChannel)
        return false;
    std::unique_lock<std::shared_mutex> lock(m_stateLock);
    m_liveChannels.set(std::size_t(channel));
    return true;
}

bool SdkDevice::ClearLiveChannel(int channel)
{
    if (channel < 0 || channel > kMaxChannel)
        return false;
    std::unique_lock<std::shared_mutex> lock(m_stateLock);
    m_liveChannels.reset(std::size_t(channel));
    return true;
}

void SdkDevice::ClearLiveChannels()
{
    std::unique_lock<std::shared_mutex> lock(m_stateLock);
    m_liveChannels.reset();
}

bool SdkDevice::IsLiveChannel(int channel) const
{
    if (channel < 0 || channel > kMaxChannel)
        return false;
    std::shared_lock<std::shared_mutex> lock(m_stateLock);
    return m_liveChannels.test(std::size_t(channel));
}

bool SdkDevice::HasLiveChannels() const
{
    std::shared_lock<std::shared_mutex> lock(m_stateLock);
    return m_liveChannels.any();
}

// Lists the live channels in ascending order, limited to the cameras of the last device
// information. With 4 cameras and channels 1 and 6 live, only 1 is returned; before any camera is
// stored the list is empty, even if HasLiveChannels is true.
std::vector<int> SdkDevice::GetLiveChannels() const
{
    std::shared_lock<std::shared_mutex> lock(m_stateLock);
    std::vector<int> out;
    const std::size_t cameras = std::min(m_cameraList.size(), m_liveChannels.size());
    for (std::size_t c = 0; c < cameras; ++c)
        if (m_liveChannels.test(c))
            out.push_back(int(c));
    return out;
}

void SdkDevice::SetPlaybackChannel(int channel, int stream)
{
    std::unique_lock<std::shared_mutex> lock(m_stateLock);
    // A channel already in playback has its stream replaced, so there is one stream per channel.
    m_playbackChannels[channel] = stream;
}

void SdkDevice::RemovePlaybackChannel(int channel)
{
    std::unique_lock<std::shared_mutex> lock(m_stateLock);
    m_playbackChannels.erase(channel);
}

void SdkDevice::ClearPlaybackChannels()
{
    std::unique_lock<std::shared_mutex> lock(m_stateLock);
    m_playbackChannels.clear();
}

std::vector<int> SdkDevice::GetPlaybackChannels() const
{
    std::shared_lock<std::shared_mutex> lock(m_stateLock);
    std::vector<int> out;
    for (const auto &entry : m_playbackChannels)
        out.push_back(entry.first);
    return out;
}

std::map<int, int> SdkDevice::GetPlaybackChannelMap() const
{
    std::shared_lock<std::shared_mutex> lock(m_stateLock);
    // The copy is made before the lock is released, so the caller can walk it while other threads
    // change the map.
    return m_playbackChannels;
}

std::array<unsigned char, SdkDevice::kDeviceInfoSize> SdkDevice::GetDeviceInfo() const
{
    std::shared_lock<std::shared_mutex> lock(m_stateLock);
    return m_deviceInfo;
}

std::array<unsigned char, SdkDevice::kDeviceInfoTailSize> SdkDevice::GetDeviceInfoTail() const
{
    std::shared_lock<std::shared_mutex> lock(m_stateLock);
    return m_deviceInfoTail;
}

std::array<unsigned char, SdkDevice::kChannelCountsSize> SdkDevice::GetChannelCounts() const
{
    std::shared_lock<std::shared_mutex> lock(m_stateLock);
    return m_channelCounts;
}

int SdkDevice::GetCameraCount() const
{
    std::shared_lock<std::shared_mutex> lock(m_stateLock);
    return int(m_cameraList.size());
}

// Returns an empty string for a channel without a media entry or a stream outside 0 to 7.
std::string SdkDevice::GetStreamName(int channel, int stream) const
{
    std::shared_lock<std::shared_mutex> lock(m_stateLock);
    if (channel < 0 || std::size_t(channel) >= m_mediaList.size() || stream < 0 || stream > 7)
        return std::string();
    const auto &entry = m_mediaList[std::size_t(channel)];
    // Names start 44 bytes apart from byte 104 of the entry, so stream 2 starts at 192 and stream
    // 7 at 412.
    const std::size_t start = 104 + 44 * std::size_t(stream);
    const std::size_t room = kMediaEntrySize - start;
    // The search stops at the end of the entry, so a name without a terminating zero cannot read
    // beyond it.
    const void *nul = std::memchr(entry.data() + start, 0, room);
    const std::size_t n = nul ? std::size_t(static_cast<const unsigned char *>(nul) - (entry.data() + start)) : room;
    return std::string(reinterpret_cast<const char *>(entry.data() + start), n);
}

// Returns the block stored last and then requests a fresh one for a later call. Only until the
// first block has arrived does it wait, for at most 1500 ms; after a timeout the copy holds
// whatever m_setupBlock has.
std::vector<unsigned char> SdkDevice::GetSetupBlock()
{
    if (!m_setupBlockReady.IsSet())
        m_setupBlockReady.Wait(QDeadlineTimer(1500));
    std::vector<unsigned char> copy;
    {
        // The lock ends with the copy, before the request, because StoreSetupBlock needs it
        // exclusively to store a reply.
        std::shared_lock<std::shared_mutex> lock(m_stateLock);
        copy = m_setupBlock;
    }
    RequestSetupBlock();
    return copy;
}

// Zero stands for no end time; otherwise the result is 3600 less than the end, so 7200 gives 3600.
std::int32_t SdkDevice::GetDstOverlapStart() const
{
    const std::int32_t end = m_dstEndTime.load();
    // The device's value: 32-bit arithmetic, wrapping rather than overflowing.
    return end == 0 ? 0 : std::int32_t(std::uint32_t(end) - 3600u);
}

void SdkDevice::StoreDeviceInformation(const unsigned char *reply)
{
    if (!reply)
        return;
    // The length field at offset 4 excludes the 36-byte header. The caller must pass a buffer that
    // really holds the resulting size.
    const std::size_t size = 36 + std::size_t(ReplyU32(reply, 4));
    // Zeroes the target first, so fields beyond a short reply read as 0 and not as leftovers of
    // the previous one. With a size of 810, the tail at 800 gets at most 10 bytes and the counts
    // at 816 stay zero.
    auto copy = [&](unsigned char *to, std::size_t from, std::size_t n) {
        std::memset(to, 0, n);
        if (from < size)
            std::memcpy(to, reply + from, std::min(n, size - from));
    };
    // One exclusive hold covers the blocks and the camera list, so no getter sees them half
    // replaced.
    std::unique_lock<std::shared_mutex> lock(m_stateLock);
    copy(m_deviceInfo.data(), 36, kDeviceInfoSize);
    copy(m_deviceInfoTail.data(), 800, kDeviceInfoTailSize);
    copy(m_channelCounts.data(), 816, kChannelCountsSize);
    m_cameraList.clear();
    // Read from the zero-padded copy, so a reply too short for the counts gives no cameras; a
    // negative count skips the loop too.
    const std::int32_t cameras = std::int32_t(ReplyU32(m_channelCounts.data(), 0));
    for (std::int32_t i = 0; i < cameras; ++i) {
        const std::size_t at = 836 + kCameraEntrySize * std::size_t(i);
        if (at + kCameraEntrySize > size)
            break;  // counted past the reply: only the entries it holds
        std::array<unsigned char, kCameraEntrySize> entry;
        std::memcpy(entry.data(), reply + at, kCameraEntrySize);
        m_cameraList.push_back(entry);
    }
    // Offset 208 of the block is byte 244 of the reply; a zero here also marks the end time as not
    // set.
    const std::int32_t dstEnd = std::int32_t(ReplyU32(m_deviceInfo.data(), 208));
    m_dstEndTime = dstEnd;
    m_dstEndSet = dstEnd != 0;
}

void SdkDevice::StoreMediaInformation(const unsigned char *reply)
{
    if (!reply)
        return;
    const std::size_t size = 36 + std::size_t(ReplyU32(reply, 4));
    std::unique_lock<std::shared_mutex> lock(m_stateLock);
    // Cleared before the size check, so a reply too short for a count leaves an empty list, not
    // the old one.
    m_mediaList.clear();
    if (size < 40)
        return;
    const std::uint32_t count = ReplyU32(reply, 36);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t at = 40 + kMediaEntrySize * std::size_t(i);
        // The count is only an upper limit: entries are taken while they fit whole. Their position
        // matters, since GetStreamName uses the channel as the index.
        if (at + kMediaEntrySize > size)
            break;
        std::array<unsigned char, kMediaEntrySize> entry;
        std::memcpy(entry.data(), reply + at, kMediaEntrySize);
        m_mediaList.push_back(entry);
    }
}

void SdkDevice::StoreSetupBlock(const unsigned char *reply)
{
    if (!reply)
        return;
    const std::size_t size = 36 + std::size_t(ReplyU32(reply, 4));
    {
        std::unique_lock<std::shared_mutex> lock(m_stateLock);
        std::fill(m_setupBlock.begin(), m_setupBlock.end(), 0);
        // A longer reply is cut to kSetupBlockSize; a shorter one leaves zeros behind it.
        std::memcpy(m_setupBlock.data(), reply + 36, std::min(kSetupBlockSize, size - 36));
    }
    // Set only after the block is stored and the lock released, so a woken GetSetupBlock finds the
    // data and can read it at once.
    m_setupBlockReady.Set();
}

// Must run before the reply can arrive, since StorePendingReply refuses unknown keys. Reusing a
// key discards the replies collected under it.
void SdkDevice::AddPendingReply(int key)
{
    std::lock_guard<std::mutex> lock(m_replyLock);
    m_pendingReplies[key] = Pending{};
}

bool SdkDevice::HasPendingReply(int key) const
{
    std::lock_guard<std::mutex> lock(m_replyLock);
    return m_pendingReplies.count(key) != 0;
}

// Files a reply under the key at offset 36; false means that it was null, too short for a key or
// not expected.
bool SdkDevice::StorePendingReply(const unsigned char *reply, int state)
{
    if (!reply)
        return false;
    const std::size_t size = 36 + std::size_t(ReplyU32(reply, 4));
    if (size < 40)
        return false;
    const int key = int(ReplyU32(reply, 36));
    {
        std::lock_guard<std::mutex> lock(m_replyLock);
        const auto it = m_pendingReplies.find(key);
        if (it == m_pendingReplies.end())
            return false;
        // Keeps a copy of the whole reply, header included, so the caller's buffer may be reused
        // afterwards.
        it->second.replies.push_back(std::make_shared<const std::vector<unsigned char>>(reply, reply + size));
        // kKeepState lets several replies gather under one key before a later one completes it.
        if (state != kKeepState)
            it->second.state = state;
    }
    // Waiters for different keys share this condition variable, so all must wake and check their
    // own.
    m_replyCv.notify_all();
    return true;
}

// The timeout is rounded down to steps of 10 ms: 25 waits 20 ms, and anything below 10 fails at
// once, even if the reply is complete. The entry stays, so the caller still has to take or remove
// it.
bool SdkDevice::WaitReply(int key, int timeoutMs)
{
    const int polls = timeoutMs / 10;
    if (polls <= 0)
        return false;
    return WaitForCondition(
        m_replyLock, m_replyCv,
        [&] {
            // Looked up anew at each check, because the entry may be removed or replaced during
            // the wait.
            const auto it = m_pendingReplies.find(key);
            return it != m_pendingReplies.end() && it->second.state == kStateComplete;
        },
        QDeadlineTimer(qint64(polls) * 10));
}

// Hands over whatever has been collected, without checking the state, and ends the request. An
// unknown key gives an empty list.
std::vector<SdkReplyBuffer> SdkDevice::TakeReply(int key)
{
    std::lock_guard<std::mutex> lock(m_replyLock);
    const auto it = m_pendingReplies.find(key);
    if (it == m_pendingReplies.end())
        return {};
    std::vector<SdkReplyBuffer> out = std::move(it->second.replies);
    m_pendingReplies.erase(it);
    return out;
}

void SdkDevice::RemovePendingReply(int key)
{
    std::lock_guard<std::mutex> lock(m_replyLock);
    // A reply that arrives after this is refused by StorePendingReply.
    m_pendingReplies.erase(key);
}

} // namespace devport6
