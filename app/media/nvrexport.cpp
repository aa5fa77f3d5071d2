/*
 * Builds a clip file that starts with a copy of a viewer program, followed by recorded frames and
 * their index structures. A run goes SetChannels, Prepare, OpenOutput, PushFrame until the end
 * marker, then Stop; Prepare resets the path and channel states, so OpenOutput must come after it.
 * PushFrame copies frames into per-channel queues under m_queueMutex, and the worker takes them
 * out in time order and writes them under m_fileMutex. Records already on disk are patched in
 * place once later positions are known, and Finish completes the header, while Abort deletes a
 * partial file.
 */
#include "nvrexport.h"

#include <devices/datastore.h>

#include <QDebug>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <limits>
#include <media/medialog.h>

using namespace NvrFormat;

namespace {

// Five tries with four pauses of 250 ms between them make the worker wait about one second before
// the run fails.
constexpr int kOpenAttempts = 5;
constexpr int kOpenRetryMs = 250;

// Packs date and time as decimal digits, so packed values compare in time order: 2024-03-05
// 14:07:09.250 gives date 20240305 and time 140709250. The largest time, 235959999, fits in 32
// bits.
PackedTime PackTime(const STREAM_FRAME &f)
{
    PackedTime p;
    p.date = std::uint32_t(f.year) * 10000 + std::uint32_t(f.month) * 100 + f.day;
    p.time = ((std::uint32_t(f.hour) * 100 + f.minute) * 100 + f.second) * 1000 + f.milliseconds;
    return p;
}

// Counts the record as well as the payload, so even frames with an empty payload use up queue
// room. PushFrame adds this figure and TakeNextLocked subtracts it, so both must use the same
// formula or m_queued drifts.
qint64 FrameBytes(const QByteArray &payload)
{
    return qint64(sizeof(STREAM_FRAME)) + payload.size();
}

} // namespace

CNVRExport::CNVRExport(bool hash) : m_hash(hash) {}

// Stop joins the worker first; destroying a std::thread that is still joinable would terminate the
// program.
CNVRExport::~CNVRExport()
{
    Stop();
}

// A codec outside the list becomes 0 in the descriptor; its frames are still written.
std::uint32_t CNVRExport::NativeVideoCodec(std::uint32_t codec)
{
    switch (codec) {
    case STREAM_VIDEO_JPEG: return 1;
    case STREAM_VIDEO_MPEG4: return 2;
    case STREAM_VIDEO_H264: return 5;
    case STREAM_VIDEO_H265: return 9;
    default: return 0;
    }
}

std::uint32_t CNVRExport::NativeAudioCodec(std::uint32_t codec)
{
    switch (codec) {
    case 1: return 1;
    case STREAM_AUDIO_G711A: return 4;
    case STREAM_AUDIO_G711U: return 3;
    case STREAM_AUDIO_G726: return 5;
    case STREAM_AUDIO_AAC: return 6;
    default: return 0;
    }
}

// For "/v/cam.day.exe" the first dot counts, not the last, which gives "/v/cam.hash"; "/v/x.hash"
// gives "/v/x.hash.hash".
QString CNVRExport::HashFilePath(const QString &exportPath)
{
    const QFileInfo info(exportPath);
    const QString name = info.fileName();
    const int dot = name.indexOf(QLatin1Char('.'));
    QString path = info.path() + QLatin1Char('/') + (dot < 0 ? name : name.left(dot)) +
                   QStringLiteral(".hash");
    // An export itself named "x.hash" must not be truncated as its own side file.
    if (QFileInfo(path).absoluteFilePath() == info.absoluteFilePath())
        path = exportPath + QStringLiteral(".hash");
    return path;
}

void CNVRExport::SetChannels(const QList<QPair<int, QString>> &channels)
{
    m_channelList = channels.mid(0, kMaxChannels);
    if (channels.size() > kMaxChannels)
        qCWarning(lcMedia, "[CNVRExport::SetChannels] INFO - %d channels, the first %d kept", int(channels.size()),
                  kMaxChannels);
}

void CNVRExport::SetStartTime(const QDateTime &start)
{
    m_start = start;
}

void CNVRExport::SetEndTime(const QDateTime &end)
{
    m_end = end;
    qCDebug(lcMedia) << "[CNVRExport::SetEndTime] INFO -" << m_start << m_end;
}

// The worker may be storing the text at the same moment, hence the lock around the copy.
QString CNVRExport::GetErrorText() const
{
    std::lock_guard<std::mutex> lock(m_errorMutex);
    return m_errorText;
}

// Producers already waiting are not woken here; they see the new limit at their next wakeup, after
// about a second at the latest.
void CNVRExport::SetQueueLimit(qint64 bytes)
{
    std::lock_guard<std::mutex> lock(m_queueMutex);
    m_queueLimit = bytes;
}

int CNVRExport::QueuedFrameCount() const
{
    std::lock_guard<std::mutex> lock(m_queueMutex);
    int count = 0;
    for (const ChannelQueue &q : m_queues)
        count += int(q.frames.size());
    return count;
}

// The first match wins when a number is listed twice, and a number not in the list maps to index
// 0. The worker calls this without the queue lock, which works because m_channelNumbers changes
// only in Prepare, after the old worker has been joined.
int CNVRExport::ChannelIndex(int number) const
{
    const auto it = std::find(m_channelNumbers.begin(), m_channelNumbers.end(), number);
    return it == m_channelNumbers.end() ? 0 : int(it - m_channelNumbers.begin());
}

void CNVRExport::Prepare()
{
    // The earlier worker must be gone before the state below is reset, since it uses the same
    // file, queues and channel states.
    Stop();
    const int n = m_channelList.size();
    {
        std::lock_guard<std::recursive_mutex> file(m_fileMutex);
        m_header = NVR_FILE_HEADER();
        m_header.videoChannels = m_header.audioChannels = std::uint32_t(n);
        m_states.assign(size_t(n), ChannelState());
        m_videoDescs.assign(size_t(n), NVR_VIDEO_DESC());
        m_audioDescs.assign(size_t(n), NVR_AUDIO_DESC());
        for (int i = 0; i < n; ++i) {
            // Each name takes exactly kNameSize bytes, cut or padded with zeros, because the names
            // follow the header block with no length field: "Gate" is 4 bytes and 252 zeros.
            QByteArray name = m_channelList[i].second.toUtf8().left(kNameSize);
            name.append(kNameSize - name.size(), '\0');
            m_states[size_t(i)].name = name;
            m_videoDescs[size_t(i)].channelIndex = m_audioDescs[size_t(i)].channelIndex = std::uint32_t(i);
        }
        // The tables get their size from the channel count here and keep it for the run, so a
        // segment record can later be rewritten in place.
        m_segment = NVR_SEGMENT_RECORD(n, n);
        m_closedSegments.clear();
        m_path.clear();
        m_fileStarted = m_segmentStarted = m_haveDescBlock = m_descChanged = false;
        m_descBlock = NVR_DESC_BLOCK();
        m_viewerSize = m_dataPos = m_headerPos = 0;
        m_segmentStartSec = 0;
        m_lastFrameTime = PackedTime();
    }
    m_failed = false;
    {
        std::lock_guard<std::mutex> lock(m_errorMutex);
        m_errorText.clear();
    }
    std::lock_guard<std::mutex> lock(m_queueMutex);
    m_channelNumbers.clear();
    for (const auto &channel : qAsConst(m_channelList))
        m_channelNumbers.push_back(channel.first);
    m_queues = std::vector<ChannelQueue>(size_t(n));
    m_firstPushed = false;
    m_endLimit = 0;
    m_queued = 0;
    m_peakQueued = 0;
    m_running = true;
    m_inputEnded = false;
    // The queue lock is still held, so the new worker blocks at its first lock until Prepare
    // returns and then sees the finished state.
    m_worker = std::thread([this] { WorkerLoop(); });
    m_prepared = true;
}

// Leaves the file closed with just the viewer in it; the worker reopens it without truncation at
// the first frame. m_path is set only on success, and while it is empty WriteFrame drops frames
// and Abort has nothing to delete.
bool CNVRExport::OpenOutput(const QString &path)
{
    std::lock_guard<std::recursive_mutex> file(m_fileMutex);
    if (m_states.empty()) {
        qCWarning(lcMedia, "[CNVRExport::OpenOutput] ERROR - no channels to export");
        return false;
    }
    m_output.setFileName(path);
    // A longer file of an earlier export must leave no bytes behind.
    if (!m_output.open(QIODevice::ReadWrite | QIODevice::Truncate)) {
        qCWarning(lcMedia) << "[CNVRExport::OpenOutput] ERROR -" << path << m_output.errorString();
        return false;
    }
    // A password's digest travels in the header: the file is its owner's alone.
    if (!m_password.isEmpty() && !m_output.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        qCWarning(lcMedia) << "[CNVRExport::OpenOutput] ERROR - rights of" << path << m_output.errorString();
        m_output.close();
        QFile::remove(path);
        return false;
    }
    const bool copied = CopyViewer(m_output);
    // Positions stored in the file count from its very beginning, viewer included, so the header
    // block starts at the viewer's size.
    m_viewerSize = m_dataPos = copied ? std::uint64_t(m_output.size()) : 0;
    m_output.close();
    if (!copied) {
        QFile::remove(path);
        return false;
    }
    m_path = path;
    return true;
}

// Copies in chunks of 1 MiB, so a viewer of 2.5 MiB takes three rounds. An empty viewer is
// refused, which also guarantees that no later record sits at position 0, the value the index
// tables use for "none".
bool CNVRExport::CopyViewer(QFile &output)
{
    if (!m_store) {
        qCWarning(lcMedia) << "[CNVRExport::CopyViewer] ERROR - no folders to find the viewer in";
        return false;
    }
    QFile viewer(m_store->GetFolder(1) + QLatin1Char('/') + QLatin1String(kViewerName));
    if (!viewer.open(QIODevice::ReadOnly) || viewer.size() == 0) {
        qCWarning(lcMedia) << "[CNVRExport::CopyViewer] ERROR -" << viewer.fileName() << "missing or empty";
        return false;
    }
    const qint64 size = viewer.size();
    qint64 written = 0;
    while (!viewer.atEnd()) {
        const QByteArray chunk = viewer.read(1 << 20);
        if (chunk.isEmpty() || output.write(chunk) != chunk.size())
            break;
        written += chunk.size();
    }
    // A failed read and a failed write both just leave the loop; comparing the total with the size
    // is what detects either.
    if (written != size || !output.flush()) {
        qCWarning(lcMedia) << "[CNVRExport::CopyViewer] ERROR -" << output.errorString();
        return false;
    }
    return true;
}

void CNVRExport::PushFrame(const STREAM_FRAME &frame)
{
    std::unique_lock<std::mutex> lock(m_queueMutex);
    if (!m_prepared || !m_running || m_inputEnded)
        return;
    if (!m_firstPushed) {
        m_firstPushed = true;
        // The limit is counted from the first frame's own time, not from m_start. With a requested
        // span of 30 seconds and a first frame at second 1000, frames up to second 1030 are
        // accepted and 1031 is dropped. An unset, equal or reversed range leaves the limit at 0,
        // meaning none.
        const qint64 span = m_start.isValid() && m_end.isValid() ? m_start.secsTo(m_end) : 0;
        if (span > 0)
            m_endLimit = std::int64_t(frame.time) + span;
        qCDebug(lcMedia) << "[CNVRExport::PushFrame] INFO - first frame"
                         << QDateTime::fromSecsSinceEpoch(frame.time, Qt::UTC) << "end limit"
                         << QDateTime::fromSecsSinceEpoch(m_endLimit, Qt::UTC);
    }
    const int index = ChannelIndex(frame.channel);
    const std::int64_t ms = StreamFrameMs(frame);
    if (frame.mediaType == STREAM_MEDIA_END) {
        // The marker carries the requested end; it ends the input even when
        // the first frame came before the requested start.
        m_inputEnded = true;
        if (frame.time != 0)
            m_queues[size_t(index)].receivedMs = ms;
        m_wake.notify_all();
        return;
    }
    if (frame.mediaType != STREAM_MEDIA_VIDEO && frame.mediaType != STREAM_MEDIA_AUDIO)
        return;
    if (m_endLimit != 0 && std::int64_t(frame.time) > m_endLimit)
        return;

    auto copy = std::make_unique<QueuedFrame>();
    copy->record = frame;
    // The bytes are copied because the frame is written later on another thread; the record's
    // pointer is then cleared so nothing uses the caller's buffer after this call returns.
    copy->payload = QByteArray(reinterpret_cast<const char *>(frame.payload), int(frame.length));
    copy->record.payload = nullptr;
    copy->ms = ms;
    const qint64 bytes = FrameBytes(copy->payload);
    // An empty queue accepts a frame of any size, otherwise one larger than the limit would wait
    // forever. With a 64 MiB limit and 63 MiB queued, a 2 MiB frame waits.
    while (m_queued > 0 && m_queued + bytes > m_queueLimit && m_running) {
        // The writer takes frames regardless of their time while we wait.
        ++m_waitingForRoom;
        m_wake.notify_one();
        m_room.wait_for(lock, std::chrono::milliseconds(1000));
        --m_waitingForRoom;
    }
    // The wait releases the lock, so Stop may have ended the run in the meantime; the frame is
    // then dropped.
    if (!m_running)
        return;
    m_queues[size_t(index)].frames.push_back(std::move(copy));
    m_queued += bytes;
    if (m_queued > m_peakQueued)
        m_peakQueued = m_queued;
    // Every frame publishes its time and wakes the writer, so frames are
    // written as they come instead of piling up until the end.
    if (frame.time != 0)
        m_queues[size_t(index)].receivedMs = ms;
    m_wake.notify_one();
}

// Returns the earliest queued frame if it is due, or null; the caller holds m_queueMutex. A frame
// is due once each channel that has delivered has reached its time. If channel A has delivered 100
// and 140 and channel B 120, the limit is 120: A's 100 and B's 120 go out, and A's 140 waits for B
// to move on.
std::unique_ptr<CNVRExport::QueuedFrame> CNVRExport::TakeNextLocked()
{
    std::int64_t limit = 0;
    // After the end marker no earlier frame can arrive, so everything is due. When the queue is
    // full or a producer waits, holding back would stall both sides, so the earliest frame goes
    // out even though a slower channel may still deliver an older one.
    if (m_inputEnded || m_waitingForRoom > 0 || m_queued >= m_queueLimit) {
        limit = std::numeric_limits<std::int64_t>::max();
    } else if (m_queues.size() == 1) {
        limit = m_queues[0].receivedMs;
    } else {
        // A channel that has delivered nothing yet holds nobody back.
        for (const ChannelQueue &q : m_queues)
            if (q.receivedMs != 0 && (limit == 0 || q.receivedMs < limit))
                limit = q.receivedMs;
    }
    ChannelQueue *best = nullptr;
    for (ChannelQueue &q : m_queues) {
        // On a tie the later channel in the list goes first.
        if (!q.frames.empty() && (!best || q.frames.front()->ms <= best->frames.front()->ms))
            best = &q;
    }
    if (!best || best->frames.front()->ms > limit)
        return nullptr;
    std::unique_ptr<QueuedFrame> frame = std::move(best->frames.front());
    best->frames.pop_front();
    m_queued -= FrameBytes(frame->payload);
    // Waiting producers need different amounts of room, so all of them are woken to check again.
    m_room.notify_all();
    return frame;
}

// Ends in one of two ways: after the end marker it drains the queues and finishes the file; after
// a Stop without a marker it leaves at once and removes the file. After a write failure it keeps
// taking frames, which WriteFrame then ignores, so producers don't block on a full queue.
void CNVRExport::WorkerLoop()
{
    std::unique_lock<std::mutex> lock(m_queueMutex);
    while (m_running || m_inputEnded) {
        std::unique_ptr<QueuedFrame> frame = TakeNextLocked();
        if (frame) {
            // Disk work runs without the queue lock, so producers can go on queueing during a slow
            // write.
            lock.unlock();
            WriteFrame(*frame);
            lock.lock();
            continue;
        }
        // With the input ended every queued frame is due, so nothing left
        // means the run is complete.
        if (m_inputEnded)
            break;
        m_wake.wait_for(lock, std::chrono::milliseconds(1000));
    }
    const bool ended = m_inputEnded;
    lock.unlock();
    if (ended)
        Finish();
    else
        Abort();
}

// Can be called repeatedly, but not from the worker thread, which it joins. The queue lock is
// released before the join, because the worker needs it to see the change and leave.
void CNVRExport::Stop()
{
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        if (m_worker.joinable() && !m_inputEnded)
            m_running = false;  // an ended run still drains
        m_wake.notify_all();
        m_room.notify_all();
    }
    if (m_worker.joinable())
        m_worker.join();
    std::lock_guard<std::mutex> lock(m_queueMutex);
    if (m_prepared)
        FreeQueues();
    m_prepared = false;
    m_running = false;
    // This is the one place that takes the file lock while holding the queue lock. The worker has
    // been joined by now and releases the queue lock before writing, so the two orders cannot
    // meet.
    std::lock_guard<std::recursive_mutex> file(m_fileMutex);
    m_descChanged = false;
    if (m_output.isOpen())
        m_output.close();
}

void CNVRExport::FreeQueues()
{
    for (ChannelQueue &q : m_queues)
        q.frames.clear();
    m_queued = 0;
}

// Keeps the first message, since later errors tend to follow from it. The text is stored before
// the flag is set, so a caller that sees HasFailed also finds the text. The flag holds until the
// next Prepare.
void CNVRExport::Fail(const QString &text)
{
    qCWarning(lcMedia) << "[CNVRExport] ERROR -" << text;
    std::lock_guard<std::mutex> lock(m_errorMutex);
    if (m_errorText.isEmpty())
        m_errorText = text;
    m_failed = true;
}

// After the first failure this does nothing and returns false, so callers may ignore the result
// where no position depends on it. It does not move m_dataPos; callers advance that themselves
// after a successful append, while patches of older records leave it alone.
bool CNVRExport::WriteAt(std::uint64_t position, const QByteArray &bytes)
{
    if (m_failed)
        return false;
    if (!m_output.seek(qint64(position)) || m_output.write(bytes) != bytes.size()) {
        Fail(QStringLiteral("write failed: ") + m_output.errorString());
        return false;
    }
    return true;
}

void CNVRExport::WriteFrame(const QueuedFrame &frame)
{
    std::lock_guard<std::recursive_mutex> file(m_fileMutex);
    if (m_failed || m_path.isEmpty())
        return;
    // The file is reopened and its header written at the first frame, so a run without frames gets
    // no header block.
    if (!m_fileStarted) {
        if (!OpenFile())
            return;
        WriteHeaderBlock();
        m_fileStarted = true;
    }
    const STREAM_FRAME &f = frame.record;
    const int index = ChannelIndex(f.channel);
    ChannelState &state = m_states[size_t(index)];
    if (f.mediaType == STREAM_MEDIA_VIDEO) {
        // The remembered values start at zero, so a channel's first real frame counts as a change.
        // The descriptor block must be written before the frame, because the segment that
        // WriteFrameRecord opens stores that block's position.
        if (state.videoCodec != f.codec || state.width != f.width || state.height != f.height) {
            state.videoCodec = f.codec;
            state.width = f.width;
            state.height = f.height;
            NVR_VIDEO_DESC &d = m_videoDescs[size_t(index)];
            d.codec = NativeVideoCodec(f.codec);
            d.width = f.width;
            d.height = f.height;
            WriteDescriptorBlock();
        }
    } else {
        if (state.audioCodec != f.codec || state.bitRate != f.media.bitRate ||
            state.sampleRate != f.sampleRate) {
            state.audioCodec = f.codec;
            state.bitRate = f.media.bitRate;
            state.sampleRate = f.sampleRate;
            NVR_AUDIO_DESC &d = m_audioDescs[size_t(index)];
            d.codec = NativeAudioCodec(f.codec);
            d.sampleRate = f.sampleRate;
            d.bitRate = f.media.bitRate;
            WriteDescriptorBlock();
        }
    }
    WriteFrameRecord(frame, index);
}

bool CNVRExport::OpenFile()
{
    if (m_output.isOpen())
        return true;
    m_output.setFileName(m_path);
    for (int attempt = 1; attempt <= kOpenAttempts; ++attempt) {
        if (m_output.open(QIODevice::ReadWrite))
            return true;
        if (attempt < kOpenAttempts)
            QThread::msleep(kOpenRetryMs);
    }
    Fail(QStringLiteral("cannot reopen %1: %2").arg(m_path, m_output.errorString()));
    return false;
}

// The block written here is provisional: first and last times, positions and the segment count are
// not known yet. Finish writes a block of the same length over it at m_headerPos, leaving the
// channel names behind it untouched.
void CNVRExport::WriteHeaderBlock()
{
    m_headerPos = m_dataPos;
    QByteArray bytes = m_header.Block();
    for (const ChannelState &state : m_states)
        bytes.append(state.name);
    if (WriteAt(m_dataPos, bytes))
        m_dataPos += std::uint64_t(bytes.size());
}

// Each block repeats the descriptors of all channels, so a reader needs one block per segment.
// Blocks form a chain: the previous block's head is rewritten in place with this position as its
// next, and its descriptors stay as they are.
void CNVRExport::WriteDescriptorBlock()
{
    const std::uint64_t position = m_dataPos;
    NVR_DESC_BLOCK block;
    if (!m_haveDescBlock) {
        block.firstBlock = 0;
    } else {
        NVR_DESC_BLOCK previous = m_descBlock;
        previous.next = position;
        WriteAt(previous.self, previous.Head());
        block.firstBlock = m_descBlock.firstBlock;
        // Forces a new segment at the next frame record, as a segment refers to a single
        // descriptor block. The first block needs no such flag because no segment is open yet.
        m_descChanged = true;
    }
    block.self = position;
    const QByteArray bytes = block.Head() + DescriptorBytes(m_videoDescs, m_audioDescs);
    if (!WriteAt(position, bytes))
        return;
    // The first block goes to disk with 0 here and gets its own position in memory; that value
    // reaches the disk when a second block causes its head to be rewritten.
    if (!m_haveDescBlock)
        block.firstBlock = position;
    m_descBlock = block;
    m_haveDescBlock = true;
    m_dataPos += std::uint64_t(bytes.size());
}

// Appends the frame and updates what refers to it: the open segment's tables, the channel's
// previous frame and the header's times. The position has to be fixed after any new segment record
// is written, since that record moves m_dataPos.
void CNVRExport::WriteFrameRecord(const QueuedFrame &frame, int index)
{
    const STREAM_FRAME &f = frame.record;
    const PackedTime when = PackTime(f);
    const std::uint64_t size = kFrameRecordSize + std::uint64_t(frame.payload.size());
    const int n = int(m_states.size());

    if (!m_segmentStarted) {
        m_segment = NVR_SEGMENT_RECORD(n, n);
        m_segment.number = 1;
        m_segment.descriptorBlock = m_descBlock.self;
        m_segment.previous = 0;
        m_segment.self = m_dataPos;
        // Written with empty tables to reserve its space; the filled version goes over it when the
        // segment closes.
        if (!WriteAt(m_dataPos, m_segment.Bytes()))
            return;
        m_dataPos += std::uint64_t(m_segment.Size());
        m_header.segmentCount = 1;
        m_segmentStarted = true;
    } else if (m_descChanged || std::int64_t(f.time) >= m_segmentStartSec + 1) {
        m_segment.endPosition = m_dataPos;
        m_segment.last = when;
        m_header.latest = when;
        WriteAt(m_segment.self, m_segment.Bytes());
        m_closedSegments.push_back(m_segment);
        NVR_SEGMENT_RECORD next(n, n);
        next.number = m_segment.number + 1;
        next.descriptorBlock = m_descBlock.self;
        next.previous = m_segment.self;
        next.self = m_dataPos;
        next.start = when;
        m_segmentStartSec = f.time;
        m_segment = next;
        if (!WriteAt(m_dataPos, m_segment.Bytes()))
            return;
        m_dataPos += std::uint64_t(m_segment.Size());
        m_header.segmentCount = m_segment.number;
        m_descChanged = false;
    }

    const std::uint64_t position = m_dataPos;
    ChannelState &state = m_states[size_t(index)];
    const bool key = IsVideoKeyFrame(f);
    m_segment.bytes += size;
    // Zero means no frame yet, so the first position stays and later frames of the segment leave
    // it alone.
    if (m_segment.firstFrame[size_t(index)] == 0)
        m_segment.firstFrame[size_t(index)] = position;
    if (key && m_segment.firstKey[size_t(index)] == 0) {
        m_segment.firstKey[size_t(index)] = position;
        m_segment.firstKeySize[size_t(index)] = std::uint32_t(size);
    }
    if (f.mediaType == STREAM_MEDIA_VIDEO) {
        m_segment.videoCount[size_t(index)] += 1;
        m_segment.videoBytes[size_t(index)] += size;
        m_segment.videoRunning[size_t(index)] += m_segment.videoBytes[size_t(index)];
        m_segment.hasVideo[0] = 1;
    } else {
        m_segment.audioCount[size_t(index)] += 1;
        m_segment.audioBytes[size_t(index)] += size;
        m_segment.audioRunning[size_t(index)] = m_segment.audioBytes[size_t(index)];
        m_segment.hasAudio[0] = 1;
    }
    if (key)
        state.latestKey = position;

    // Links the channel's previous frame to this one by overwriting its latestKey and next fields,
    // which lie side by side in the record. If this frame is a key frame, the previous one now
    // names it as the latest key. Frames of other channels in between are not touched.
    if (state.lastFrame != 0) {
        QByteArray links;
        Writer w(links);
        w.U64(state.latestKey);
        w.U64(position);
        WriteAt(state.lastFrame + kFrameLatestKeyOffset, links);
        m_header.latest = when;
    } else {
        m_segment.start = when;
        m_segmentStartSec = f.time;
        m_header.first = when;
    }

    NVR_FRAME_RECORD record;
    record.channelIndex = std::uint32_t(index);
    record.length = std::uint32_t(frame.payload.size());
    record.media = f.mediaType;
    record.keyFrame = f.mediaType == STREAM_MEDIA_VIDEO ? f.media.video.keyFrame : 0;
    record.when = when;
    record.segment = m_segment.self;
    record.latestKey = state.latestKey;
    // Stays 0 in the channel's last frame; otherwise the next frame of the channel fills it in.
    record.next = 0;
    if (!WriteAt(position, record.Bytes() + frame.payload))
        return;
    state.lastFrame = position;
    m_lastFrameTime = when;
    m_dataPos += size;
    if (m_hash && key)
        WriteHash(frame, position);
}

// Entries collect in a side file, because frames are still being appended to the export; Finish
// moves them to its end. The digest covers the payload alone, so later patches to the frame's
// record don't affect it.
void CNVRExport::WriteHash(const QueuedFrame &frame, std::uint64_t position)
{
    if (!m_hashFile.isOpen()) {
        m_hashFile.setFileName(HashFilePath(m_path));
        if (!m_hashFile.open(QIODevice::ReadWrite | QIODevice::Truncate)) {
            Fail(QStringLiteral("cannot open the hash file %1: %2")
                     .arg(m_hashFile.fileName(), m_hashFile.errorString()));
            return;
        }
        qCDebug(lcMedia, "hash file open");
    }
    m_sha.reset();
    m_sha.addData(frame.payload);
    const QByteArray digest = m_sha.result();
    NVR_HASH_ENTRY entry;
    entry.framePosition = std::uint32_t(position);
    std::copy(digest.begin(), digest.end(), entry.digest.begin());
    const QByteArray bytes = entry.Bytes();
    if (m_hashFile.write(bytes) != bytes.size() || !m_hashFile.flush())
        Fail(QStringLiteral("hash write failed: ") + m_hashFile.errorString());
}

// Closes the last segment, appends the segment list and rewrites the header, in that order,
// because the header holds the positions of what comes before it.
void CNVRExport::Finish()
{
    std::lock_guard<std::recursive_mutex> file(m_fileMutex);
    if (m_failed) {
        Abort();
        return;
    }
    if (!m_output.isOpen()) {
        m_path.clear();
        m_channelList.clear();
        return;
    }
    m_header.segmentListPosition = m_dataPos;
    m_segment.endPosition = m_dataPos;
    m_segment.last = m_lastFrameTime;
    WriteAt(m_segment.self, m_segment.Bytes());
    m_closedSegments.push_back(m_segment);
    QByteArray list;
    // The list runs from the newest segment to the oldest and holds full copies of their records.
    for (auto it = m_closedSegments.rbegin(); it != m_closedSegments.rend(); ++it)
        list.append(it->Bytes());
    if (WriteAt(m_dataPos, list))
        m_dataPos += std::uint64_t(list.size());
    // Taken before the hash entries are appended, so with hashing on it is also the position where
    // they begin.
    m_header.endPosition = m_dataPos;
    if (!m_password.isEmpty()) {
        QByteArray utf16le;  // the code units, little-endian, no terminator
        // "A1" is hashed as the bytes 41 00 31 00; the header stores the digest as 32 hex
        // characters.
        for (const QChar c : qAsConst(m_password)) {
            utf16le.append(char(c.unicode() & 0xFF));
            utf16le.append(char(c.unicode() >> 8));
        }
        m_header.passwordDigest = QCryptographicHash::hash(utf16le, QCryptographicHash::Md5).toHex();
    }
    WriteAt(m_headerPos, m_header.Block());
    if (!m_output.flush())
        Fail(QStringLiteral("flush failed: ") + m_output.errorString());

    if (m_hashFile.isOpen()) {
        // The file was opened for reading and writing, so the entries can be read back through the
        // same handle after a rewind.
        m_hashFile.flush();
        m_hashFile.seek(0);
        qCDebug(lcMedia) << "exportfilesize : " << m_output.size();
        qCDebug(lcMedia) << "hashfilesize : " << m_hashFile.size();
        const QByteArray entries = m_hashFile.readAll();
        if (entries.size() != m_hashFile.size())
            Fail(QStringLiteral("hash file read failed: ") + m_hashFile.errorString());
        else if (WriteAt(m_dataPos, entries))
            m_dataPos += std::uint64_t(entries.size());
        m_hashFile.close();
        QFile::remove(m_hashFile.fileName());
        if (!m_output.flush())
            Fail(QStringLiteral("flush failed: ") + m_output.errorString());
    }
    if (m_failed) {
        // Abort takes the file lock again on this same thread, which is why m_fileMutex is
        // recursive.
        Abort();
        return;
    }
    qCDebug(lcMedia) << "export + hash size : " << m_output.size();
    m_output.close();
    // With the path cleared the finished file no longer belongs to the run, so a later Abort
    // cannot delete it.
    m_path.clear();
    m_channelList.clear();
}

void CNVRExport::Abort()
{
    std::lock_guard<std::recursive_mutex> file(m_fileMutex);
    if (m_hashFile.isOpen()) {
        m_hashFile.close();
        QFile::remove(m_hashFile.fileName());
    }
    if (m_output.isOpen())
        m_output.close();
    if (!m_path.isEmpty()) {
        qCDebug(lcMedia) << "[CNVRExport] INFO - unfinished export removed:" << m_path;
        QFile::remove(m_path);
        m_path.clear();
    }
}
