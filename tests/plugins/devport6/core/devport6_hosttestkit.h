// What the tests of Devport6's search and export objects share: the host's
// handlers keeping what reached them, the parameter texts, and the blocks
// of one command among the recorded requests. The test runner's zone
// (Berlin) makes a clock reading relabelled as UTC differ from a converted one.
#pragma once

#include "devport6_testkit.h"

#include <common/serialization.h>
#include <pdi/pdiparams.h>
#include <pdi/pdirecordmaps.h>
#include <pdiplugin/camerahandlermanager.h>

#include <QDateTime>

#include <mutex>
#include <vector>

namespace d6test {

// Records what a camera handler manager delivers, so a test can act first and check afterwards.
// Attach registers two static handlers with this object as their user pointer; each copies the
// fields it needs into a Frame or a Note and appends it under the mutex. The readers take the same
// mutex and return copies, so a test can poll them while deliveries continue on another thread.
// Clear separates the steps of a test, so that later checks see only what came after it.
struct HostSide {
    struct Frame {
        // The meaning of a, b and c follows mediaType: channels, rate and clock rate for audio,
        // width, height and 0 for video. frameType stays 0 for audio.
        int streamId, mediaType, channel, codec, frameType, a, b, c;
        std::size_t length;
        qint64 captureTime, localTime;
        int captureMs, localMs, captureDst;
    };
    struct Note {
        int code = 0;
        // Only codes 3 and 4 fill these two; -2 shows that the notification carried no stream
        // parameter.
        int channel = -2, type = 0;
        quint64 size = 0;
        std::vector<std::vector<int>> types, marks;  // 57 to 59, per channel
        // Order: now, first, last, then the two unused times, which are kept so a test can check
        // them too.
        std::vector<QDateTime> range;                // 56
        // The unit of span depends on the code: hours for the minute and half-hour maps, days for
        // the day map.
        std::int64_t start = 0, span = 0;
    };
    std::mutex mutex;
    std::vector<Frame> frames;
    std::vector<Note> notes;
    std::size_t bytes = 0;

    void Attach(CCameraHandlerManager &m)
    {
        m.RegisterStreamHandler(&HostSide::OnStream, this);
        m.RegisterNotifyHandler(&HostSide::OnNotify, this);
    }
    static void OnStream(PDIHANDLE, _PDISTREAMDATA *d, void *user)
    {
        auto *self = static_cast<HostSide *>(user);
        // The initialisers follow the member order of Frame. The five zeros are codec, frameType,
        // a, b and c, set below once the type of the media header is known.
        Frame f{d->streamId, d->mediaType, d->channel, 0, 0, 0, 0, 0, std::size_t(d->dataLength), d->captureTime,
                d->localTime, d->captureMs, d->localMs, d->captureDst};
        // Any media type but 2 is read as having a video header.
        if (d->mediaType == 2) {
            const auto *a = static_cast<const _PDIDATAAUDIO *>(d->mediaHeader);
            f.codec = a->codec;
            f.a = a->channels;
            f.b = a->rate;
            f.c = a->clockRate;
        } else {
            const auto *v = static_cast<const _PDIDATAVIDEO *>(d->mediaHeader);
            f.codec = v->codec;
            f.frameType = v->frameType;
            f.a = v->width;
            f.b = v->height;
        }
        // The frame and its length go in under one lock, so the byte total always matches the
        // list.
        std::lock_guard<std::mutex> lock(self->mutex);
        self->frames.push_back(f);
        self->bytes += f.length;
    }
    static void OnNotify(PDIHANDLE, _PDINOTIFYMSG *msg, void *user)
    {
        auto *self = static_cast<HostSide *>(user);
        Note n;
        n.code = msg->code;
        // The code alone decides which type the untyped payload is read as, so a case must match
        // the structure sent with that code.
        switch (msg->code) {
        case 3:
        case 4: {
            const auto *s = reinterpret_cast<const _PDIMSGSTREAMPARAM *>(msg->payload);
            n.channel = s->channel;
            n.type = s->streamDataType;
            break;
        }
        case PDI_NOTIFY_RECORD_RANGE: {
            const auto *r = reinterpret_cast<const RecordRangeTimes *>(msg->payload);
            n.range = {r->now, r->first, r->last, r->unused[0], r->unused[1]};
            break;
        }
        case PDI_NOTIFY_MINUTE_MAP: {
            const auto *m = reinterpret_cast<const MinuteRecordMap *>(msg->payload);
            for (const MinuteRecordEntry &e : m->entries) {
                n.types.push_back(e.minutes);
                n.marks.push_back(e.second);
            }
            n.start = m->start;
            n.span = m->hours;
            break;
        }
        case PDI_NOTIFY_HALF_HOUR_MAP: {
            const auto *m = reinterpret_cast<const HalfHourRecordMap *>(msg->payload);
            // The cells of both channels lie in one flat array: channel 0 starts at 0, channel 1
            // at kMaxCount. Each slice has the full capacity, even when the map's span is shorter.
            for (int c = 0; c < 2; ++c)
                n.types.emplace_back(m->cells + c * HalfHourRecordMap::kMaxCount,
                                     m->cells + (c + 1) * HalfHourRecordMap::kMaxCount);
            n.start = m->start;
            n.span = m->hours;
            break;
        }
        case PDI_NOTIFY_DAY_MAP: {
            const auto *m = reinterpret_cast<const DayRecordMap *>(msg->payload);
            for (int c = 0; c < 2; ++c)
                n.types.emplace_back(m->cells + c * DayRecordMap::kMaxDays, m->cells + (c + 1) * DayRecordMap::kMaxDays);
            n.start = m->start;
            n.span = m->days;
            break;
        }
        // Read as 64 bits: 5000 MiB is 5242880000 bytes, more than 32 bits can hold.
        case PDI_NOTIFY_CLIP_SIZE: n.size = *reinterpret_cast<const quint64 *>(msg->payload); break;
        // Other codes, such as 70 and 71, are still noted, with the code alone.
        default: break;
        }
        std::lock_guard<std::mutex> lock(self->mutex);
        self->notes.push_back(std::move(n));
    }
    std::vector<Frame> Frames()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return frames;
    }
    std::vector<Note> Notes()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return notes;
    }
    // The last notification of the code (code 0 when none came).
    Note Last(int code)
    {
        // Works on a copy from Notes, which locks the mutex itself; holding it here as well would
        // deadlock, as std::mutex is not recursive.
        const std::vector<Note> all = Notes();
        for (auto it = all.rbegin(); it != all.rend(); ++it)
            if (it->code == code)
                return *it;
        return Note();
    }
    // Without the session's own login notice (1), which comes when it will.
    std::vector<int> Codes()
    {
        std::vector<int> out;
        for (const Note &n : Notes())
            if (n.code != 1)
                out.push_back(n.code);
        return out;
    }
    int Count(int code)
    {
        int k = 0;
        for (const Note &n : Notes())
            k += n.code == code;
        return k;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(mutex);
        frames.clear();
        notes.clear();
        bytes = 0;
    }
};

inline QString ConnXml(quint16 port, int plainPort = 1)
{
    // Set takes the plain port before the other one, the reverse of this function's own
    // parameters.
    CPDISearchConnParam p;
    p.Set(QStringLiteral("127.0.0.1"), plainPort, port, QStringLiteral("admin"), QStringLiteral("secret"), false,
          QString(), QString(), 10000);
    return CXmlSerializer::ToText(p);
}

inline QString StreamXml(int type, int channel)
{
    CPDISearchStreamParam p;
    p.Set(type, channel, 0, QStringLiteral("TCP"));
    return CXmlSerializer::ToText(p);
}

inline QDateTime Utc(qint64 seconds) { return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC); }

// 2020-03-04 05:06:07 UTC: where the tests' ranges and recorded frames start.
constexpr qint64 kT0 = 1583298367;

// The video the simulator streams.
inline QString H264() { return orvtest::sourceDir() + QStringLiteral("/tests/fixtures/rtp/h264_640x360.h264"); }

// Ten minutes from kT0 on these channels, as the text of an export's
// information or size parameter.
template <class Param>
QString RangeXml(bool useStartDst, QList<int> channels = {1, 4})
{
    Param p;
    p.SetStartTime(Utc(kT0));
    p.SetEndTime(Utc(kT0 + 600));
    // With true the export tests expect no DST lookup request (28672) before the size request;
    // with false they expect one.
    p.SetUseStartDst(useStartDst);
    p.SetChannels(channels);
    return CXmlSerializer::ToText(p);
}

// The blocks of one command among the recorded requests, in order.
inline std::vector<std::vector<unsigned char>> Blocks(Requests &requests, std::uint32_t command)
{
    std::vector<std::vector<unsigned char>> out;
    for (const Requests::Sent &s : requests.All())
        if (s.command == command)
            out.push_back(s.block);
    return out;
}

// Restores the sign of a field: the bytes of 0xFFFFFFFF read as -1, not 4294967295.
inline std::int32_t GetI32(const std::vector<unsigned char> &b, std::size_t at) { return std::int32_t(Get32(b, at)); }

} // namespace d6test
