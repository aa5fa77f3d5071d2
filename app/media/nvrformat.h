// The records of the native export format. Every integer is little-endian
// and every position an absolute offset in the file, the viewer program in
// front included. Each record knows its size and writes its own bytes.
#pragma once

#include <QByteArray>
#include <QtEndian>

#include <array>
#include <cstdint>
#include <vector>

namespace NvrFormat {

constexpr int kHeaderBlockSize = 4096;
constexpr int kHeaderRecordSize = 1252;
constexpr int kNameSize = 256;
constexpr int kBlobSize = 1024;
constexpr int kDescBlockHeadSize = 28;
constexpr int kVideoDescSize = 40;
constexpr int kAudioDescSize = 24;
constexpr int kFrameRecordSize = 60;
constexpr int kSegmentHeadSize = 68;
constexpr int kHashEntrySize = 36;
constexpr int kMaxChannels = 128;

constexpr std::uint32_t kKindDescBlock = 3;
constexpr std::uint32_t kKindSegment = 4;
constexpr std::uint32_t kKindFrame = 5;

// Offsets in a frame record that are rewritten once the next frame of the
// channel is written.
constexpr int kFrameLatestKeyOffset = 44;
constexpr int kFrameNextOffset = 52;
constexpr int kPasswordOffset = 1120;

// Appends little-endian values to a byte array.
class Writer
{
public:
    explicit Writer(QByteArray &out) : m_out(out) {}
    void U32(std::uint32_t v)
    {
        char b[4];
        qToLittleEndian(v, b);
        m_out.append(b, 4);
    }
    void U64(std::uint64_t v)
    {
        char b[8];
        qToLittleEndian(v, b);
        m_out.append(b, 8);
    }
    void Zeros(int n) { m_out.append(n, '\0'); }
    void Table(const std::vector<std::uint32_t> &values)
    {
        for (std::uint32_t v : values)
            U32(v);
    }
    void Table(const std::vector<std::uint64_t> &values)
    {
        for (std::uint64_t v : values)
            U64(v);
    }

private:
    QByteArray &m_out;
};

// Packed calendar values of the records: YYYYMMDD and HHMMSSmmm.
struct PackedTime
{
    std::uint32_t date = 0;
    std::uint32_t time = 0;
};

struct NVR_FILE_HEADER
{
    std::uint32_t videoChannels = 0;  // the channel count, times the multiplier 1
    std::uint32_t audioChannels = 0;
    PackedTime first;
    std::uint64_t endPosition = 0;      // just after the segment list
    PackedTime latest;
    std::uint64_t segmentListPosition = 0;
    std::uint32_t segmentCount = 0;
    QByteArray passwordDigest;  // 32 hexadecimal characters, or empty

    // The whole 4096-byte header block.
    QByteArray Block() const;
};

struct NVR_VIDEO_DESC
{
    std::uint32_t codec = 0;  // native codec id
    std::uint32_t channelIndex = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

struct NVR_AUDIO_DESC
{
    std::uint32_t codec = 0;
    std::uint32_t channelIndex = 0;
    std::uint32_t sampleRate = 0;
    std::uint32_t bitRate = 0;
};

struct NVR_DESC_BLOCK
{
    std::uint64_t firstBlock = 0;  // position of the file's first block, 0 in that block
    std::uint64_t self = 0;
    std::uint64_t next = 0;

    QByteArray Head() const;
    static int Size(int n, int m) { return kDescBlockHeadSize + n * (kVideoDescSize + kBlobSize) + m * (kAudioDescSize + kBlobSize); }
};

QByteArray DescriptorBytes(const std::vector<NVR_VIDEO_DESC> &video, const std::vector<NVR_AUDIO_DESC> &audio);

struct NVR_FRAME_RECORD
{
    std::uint32_t channelIndex = 0;
    std::uint32_t length = 0;
    std::uint32_t media = 0;  // 1 video, 2 audio
    std::uint32_t keyFrame = 0;
    PackedTime when;
    std::uint64_t segment = 0;
    std::uint64_t latestKey = 0;
    std::uint64_t next = 0;

    QByteArray Bytes() const;
};

struct NVR_SEGMENT_RECORD
{
    explicit NVR_SEGMENT_RECORD(int n = 0, int m = 0) { Resize(n, m); }
    void Resize(int n, int m);
    // Empties the per-channel tables.
    void ClearTables();
    int Size() const;
    QByteArray Bytes() const;

    std::uint32_t number = 0;
    std::uint64_t bytes = 0;
    std::uint64_t descriptorBlock = 0;
    std::uint64_t previous = 0;
    std::uint64_t self = 0;
    std::uint64_t endPosition = 0;
    PackedTime start;
    PackedTime last;

    std::vector<std::uint64_t> firstFrame;     // n
    std::vector<std::uint64_t> firstKey;       // n
    std::vector<std::uint32_t> firstKeySize;   // n
    std::vector<std::uint32_t> videoCount;     // n
    std::vector<std::uint32_t> audioCount;     // m
    std::vector<std::uint64_t> videoBytes;     // n
    std::vector<std::uint64_t> audioBytes;     // m
    std::vector<std::uint64_t> videoRunning;   // n: sum of videoBytes after each frame
    std::vector<std::uint64_t> audioRunning;   // m
    std::vector<std::uint32_t> hasVideo;       // k words; the first is 1 once video came
    std::vector<std::uint32_t> hasAudio;       // l words
};

struct NVR_HASH_ENTRY
{
    std::uint32_t framePosition = 0;  // low 32 bits of the key frame record's position
    std::array<std::uint8_t, 32> digest{};

    QByteArray Bytes() const;
};

// Words of the "holds video" and "holds audio" tables for c channels.
inline int FlagWords(int c)
{
    return (c - 1) / 32 + 1;
}

} // namespace NvrFormat
