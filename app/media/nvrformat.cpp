/*
 * Turns the format's structures into the exact bytes stored in the file. The order of the Writer
 * calls is the layout, so adding, dropping or moving one shifts every field after it. Header
 * blocks, descriptor heads and segment records keep their length when their values change, which
 * lets the exporter write them first and overwrite them later.
 */
#include "nvrformat.h"

namespace NvrFormat {

QByteArray NVR_FILE_HEADER::Block() const
{
    QByteArray out;
    out.reserve(kHeaderBlockSize);
    Writer w(out);
    w.U32(1);
    w.U32(10100);
    w.U32(1);
    w.Zeros(4 * 256);
    w.U64(0);
    w.U32(0);
    w.U32(1);  // multiplier of the video channel count
    w.U32(1);  // multiplier of the audio channel count
    w.U32(videoChannels);
    w.U32(audioChannels);
    w.U32(kBlobSize);
    w.U32(kBlobSize);
    w.U32(2);
    w.Zeros(8);
    w.U32(first.date);
    w.U32(first.time);
    w.U64(endPosition);
    w.U32(latest.date);
    w.U32(latest.time);
    w.U64(segmentListPosition);
    w.U32(segmentCount);
    // Cutting at 127 leaves at least one zero at the end of the 128-byte field; a digest of 32
    // characters is followed by 96 zeros, and an empty one gives zeros throughout.
    QByteArray digest = passwordDigest.left(127);
    digest.append(128 - digest.size(), '\0');
    out.append(digest);
    w.U32(0);
    out.append(kHeaderBlockSize - out.size(), '\0');
    return out;
}

QByteArray NVR_DESC_BLOCK::Head() const
{
    QByteArray out;
    Writer w(out);
    w.U32(kKindDescBlock);
    w.U64(firstBlock);
    w.U64(self);
    w.U64(next);
    return out;
}

// Video entries come first, then audio. A video entry takes 40 bytes plus the blob, an audio entry
// 24 plus the blob.
QByteArray DescriptorBytes(const std::vector<NVR_VIDEO_DESC> &video, const std::vector<NVR_AUDIO_DESC> &audio)
{
    QByteArray out;
    Writer w(out);
    for (const NVR_VIDEO_DESC &d : video) {
        w.U32(d.codec);
        w.U32(0);
        w.U32(d.channelIndex);
        w.U32(d.width);
        w.U32(d.height);
        w.Zeros(5 * 4 + kBlobSize);
    }
    for (const NVR_AUDIO_DESC &d : audio) {
        w.U32(d.codec);
        w.U32(0);
        w.U32(d.channelIndex);
        w.U32(d.sampleRate);
        w.U32(d.bitRate);
        w.Zeros(4 + kBlobSize);
    }
    return out;
}

// The record takes 60 bytes, with latestKey at byte 44 and next at byte 52. The exporter patches
// these two in place, so kFrameRecordSize and kFrameLatestKeyOffset must change along with this
// order.
QByteArray NVR_FRAME_RECORD::Bytes() const
{
    QByteArray out;
    out.reserve(kFrameRecordSize);
    Writer w(out);
    w.U32(kKindFrame);
    w.U32(0);
    w.U32(channelIndex);
    w.U32(length);
    w.U32(0);
    w.U32(media);
    w.U32(keyFrame);
    w.U32(when.date);
    w.U32(when.time);
    w.U64(segment);
    w.U64(latestKey);
    w.U64(next);
    return out;
}

// Sets up zeroed tables for n video and m audio channels; a zero position means the segment has no
// such frame.
void NVR_SEGMENT_RECORD::Resize(int n, int m)
{
    firstFrame.assign(size_t(n), 0);
    firstKey.assign(size_t(n), 0);
    firstKeySize.assign(size_t(n), 0);
    videoCount.assign(size_t(n), 0);
    audioCount.assign(size_t(m), 0);
    videoBytes.assign(size_t(n), 0);
    audioBytes.assign(size_t(m), 0);
    videoRunning.assign(size_t(n), 0);
    audioRunning.assign(size_t(m), 0);
    hasVideo.assign(size_t(FlagWords(n)), 0);
    hasAudio.assign(size_t(FlagWords(m)), 0);
}

void NVR_SEGMENT_RECORD::ClearTables()
{
    Resize(int(firstFrame.size()), int(audioCount.size()));
}

// Must equal the length of Bytes, because the exporter advances its write position by this value.
// One video and one audio channel need 92 bytes plus the head and 4 for each flag word.
int NVR_SEGMENT_RECORD::Size() const
{
    const int n = int(firstFrame.size());
    const int m = int(audioCount.size());
    return kSegmentHeadSize + n * (8 + 8 + 4 + 4) + m * 4 + 4 + n * 8 + m * 8 + 8 + n * 8 + m * 8 + 8 +
           int(hasVideo.size()) * 4 + int(hasAudio.size()) * 4 + 8 + 4;
}

QByteArray NVR_SEGMENT_RECORD::Bytes() const
{
    QByteArray out;
    out.reserve(Size());
    Writer w(out);
    w.U32(kKindSegment);
    w.U32(number);
    w.U32(0);
    w.U64(bytes);
    w.U64(descriptorBlock);
    w.U64(previous);
    w.U64(self);
    w.U64(endPosition);
    w.U32(start.date);
    w.U32(start.time);
    w.U32(last.date);
    w.U32(last.time);
    w.Table(firstFrame);
    w.Table(firstKey);
    w.Table(firstKeySize);
    w.Table(videoCount);
    w.Table(audioCount);
    w.U32(0);
    w.Table(videoBytes);
    w.Table(audioBytes);
    w.U64(0);
    w.Table(videoRunning);
    w.Table(audioRunning);
    w.U64(0);
    w.Table(hasVideo);
    w.Table(hasAudio);
    w.U64(0);
    w.U32(0);
    return out;
}

// The digest follows the position directly, with no length field, so a reader must know its size.
QByteArray NVR_HASH_ENTRY::Bytes() const
{
    QByteArray out;
    Writer w(out);
    w.U32(framePosition);
    out.append(reinterpret_cast<const char *>(digest.data()), int(digest.size()));
    return out;
}

} // namespace NvrFormat
