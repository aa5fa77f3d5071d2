// Reads a native export the way a player would, from the documented layout
// alone: header, channel names, the data area record by record, the segment
// list and the hash entries. Every length is checked against the file.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace nvrwalk {

struct Header {
    std::uint32_t words[3] = {};
    std::uint32_t videoChannels = 0, audioChannels = 0;
    std::uint32_t videoBlob = 0, audioBlob = 0, word1072 = 0;
    std::uint32_t firstDate = 0, firstTime = 0;
    std::uint64_t endPosition = 0;
    std::uint32_t latestDate = 0, latestTime = 0;
    std::uint64_t segmentList = 0;
    std::uint32_t segmentCount = 0;
    QByteArray password;  // up to the first zero byte
};

struct VideoDesc { std::uint32_t codec, channel, width, height; };
struct AudioDesc { std::uint32_t codec, channel, sampleRate, bitRate; };

struct DescBlock {
    std::uint64_t position = 0, first = 0, self = 0, next = 0;
    std::vector<VideoDesc> video;
    std::vector<AudioDesc> audio;
};

struct Segment {
    std::uint64_t position = 0;
    std::uint32_t number = 0;
    std::uint64_t bytes = 0, descBlock = 0, previous = 0, self = 0, endPosition = 0;
    std::uint32_t startDate = 0, startTime = 0, lastDate = 0, lastTime = 0;
    std::vector<std::uint64_t> firstFrame, firstKey;
    std::vector<std::uint32_t> firstKeySize, videoCount, audioCount;
    std::vector<std::uint64_t> videoBytes, audioBytes, videoRunning, audioRunning;
    std::uint32_t hasVideo = 0, hasAudio = 0;
    QByteArray raw;  // the record's bytes
};

struct Frame {
    std::uint64_t position = 0;
    std::uint32_t channel = 0, length = 0, media = 0, key = 0, date = 0, time = 0;
    std::uint64_t segment = 0, latestKey = 0, next = 0;
    QByteArray payload;
};

struct Hash {
    std::uint32_t position = 0;
    QByteArray digest;
};

struct Walk {
    QStringList errors;
    Header header;
    QStringList names;
    std::vector<DescBlock> descBlocks;
    std::vector<Segment> segments;  // in the data area, in file order
    std::vector<Frame> frames;
    std::vector<Segment> segmentList;
    std::vector<Hash> hashes;
    std::uint64_t fileSize = 0;
};

// Walks the file whose viewer part is viewerSize bytes long.
Walk WalkFile(const QString &path, std::uint64_t viewerSize);

} // namespace nvrwalk
