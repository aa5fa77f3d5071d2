// Real media made by the ffmpeg program, split into frame records the way a
// device delivers them: video access units in Annex B form with their key
// flags, audio in 20 ms packets (G.711, G.726) or ADTS frames (AAC).
#pragma once

#include <media/streamframe.h>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <ostream>
#include <vector>

inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace mediatest {

// One frame record with its own payload.
struct Frame
{
    STREAM_FRAME record;
    QByteArray payload;

    // The record with its payload pointer set; valid while this Frame lives.
    const STREAM_FRAME &Record()
    {
        record.payload = reinterpret_cast<const std::uint8_t *>(payload.constData());
        record.length = std::uint32_t(payload.size());
        return record;
    }
};

// A clip of the given kind, made once per build and kept in the build folder:
// "h264", "h265", "mpeg4" (160x120, 25 fps, a key frame every second;
// H.264 and H.265 with access-unit delimiters), "alaw", "mulaw", "g726"
// (8000 Hz mono), "aac" (ADTS, 16000 Hz stereo). Empty on failure.
QString Sample(const QString &kind, int seconds = 2);

// Video frames of an elementary stream; frame i is stamped startMs + 40 i.
std::vector<Frame> VideoFrames(const QString &path, std::uint32_t codec, std::int64_t startMs,
                               int channel = 0);
// Audio frames; each stamped startMs plus its position in the clip.
std::vector<Frame> AudioFrames(const QString &path, std::uint32_t codec, std::int64_t startMs,
                               int channel = 0);
// The two lists merged in time order (video first on equal times).
std::vector<Frame> Interleave(std::vector<Frame> video, std::vector<Frame> audio);

// "ffprobe -show_streams -show_packets" of a file, as JSON; empty on failure.
QJsonObject Probe(const QString &path);
QJsonArray PacketsOf(const QJsonObject &probe, const QString &codecType);
QJsonObject StreamOf(const QJsonObject &probe, const QString &codecType);
// A field of ffprobe's JSON as a number, whether printed as text or not.
double Number(const QJsonValue &object, const char *field);
// Strictly increasing decoding times in a packet list.
bool DtsIncrease(const QJsonArray &packets);
// Runs a full decode ("ffmpeg -v error -i path -f null -"); the error text,
// empty when the file decoded cleanly.
QString DecodeErrors(const QString &path);
// Decodes the video track with ffprobe and counts its pictures; -1 when
// the decoder reported an error.
int DecodedVideoFrames(const QString &path);

} // namespace mediatest
