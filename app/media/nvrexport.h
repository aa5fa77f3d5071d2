// A clip of one or more channels in the native recording format behind the
// self-playing viewer program: the viewer's bytes, the header block, the
// channel names, then descriptor blocks, one-second segments and frames as
// a worker thread writes them in time order across channels, the segment
// list and, with hashing on, a SHA-256 entry for every video key frame.
//
// Frames are queued per channel and written as soon as every channel that
// delivers has delivered up to their time, so memory holds only the frames
// a slower channel keeps back; beyond the queue limit the worker writes the
// earliest frame regardless and producers wait for room.
#pragma once

#include "nvrformat.h"
#include "streamframe.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QList>
#include <QPair>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class IDataStore;

class CNVRExport
{
public:
    static constexpr const char *kViewerName = "RozeVozazu.exe";
    static constexpr qint64 kDefaultQueueLimit = 64 * 1024 * 1024;

    explicit CNVRExport(bool hash);
    CNVRExport(const CNVRExport &) = delete;
    CNVRExport &operator=(const CNVRExport &) = delete;
    ~CNVRExport();

    // Where the viewer program is found (its folder 1); the application's
    // configuration hub when none is given.
    void SetDataStore(IDataStore *store) { m_store = store; }

    // (channel number, display name) pairs; a channel's place in the list is
    // its index in the file. At most 128 are kept.
    void SetChannels(const QList<QPair<int, QString>> &channels);
    void SetStartTime(const QDateTime &start);
    void SetEndTime(const QDateTime &end);
    void SetPassword(const QString &password) { m_password = password; }

    // Ends any earlier run and starts the worker for a new one.
    void Prepare();
    // Creates the file afresh and copies the viewer into it; false (and no
    // file) when that fails or no channel was set.
    bool OpenOutput(const QString &path);
    // Queues a video or audio frame; the end marker (media type 10) ends the
    // input. May wait while the queue is over its limit.
    void PushFrame(const STREAM_FRAME &frame);
    // Lets an ended run finish its file and waits for it; a run stopped
    // before its end marker removes its partial file.
    void Stop();

    // A run whose file could not be written, or whose hash entries were
    // lost; its output is removed.
    bool HasFailed() const { return m_failed.load(); }
    QString GetErrorText() const;

    void SetQueueLimit(qint64 bytes);
    qint64 PeakQueuedBytes() const { return m_peakQueued.load(); }
    int QueuedFrameCount() const;

    // The hash side file of an export: its folder, its name up to the first
    // dot, ".hash" (with ".hash" added to the whole name should that be the
    // export's own name).
    static QString HashFilePath(const QString &exportPath);
    // Native codec ids of the descriptors.
    static std::uint32_t NativeVideoCodec(std::uint32_t codec);
    static std::uint32_t NativeAudioCodec(std::uint32_t codec);

private:
    struct QueuedFrame {
        STREAM_FRAME record;
        QByteArray payload;
        std::int64_t ms;
    };
    // Producer side of a channel, under the queue lock.
    struct ChannelQueue {
        std::deque<std::unique_ptr<QueuedFrame>> frames;
        std::int64_t receivedMs = 0;  // the last frame that arrived
    };
    // Writer side of a channel, under the file lock.
    struct ChannelState {
        QByteArray name;  // 256 bytes
        std::uint32_t videoCodec = 0, width = 0, height = 0;
        std::uint32_t audioCodec = 0, bitRate = 0, sampleRate = 0;
        std::uint64_t lastFrame = 0;
        std::uint64_t latestKey = 0;
    };

    void WorkerLoop();
    std::unique_ptr<QueuedFrame> TakeNextLocked();
    void WriteFrame(const QueuedFrame &frame);
    // The file operations, each under the file lock.
    bool OpenFile();
    void WriteHeaderBlock();
    void WriteDescriptorBlock();
    void WriteFrameRecord(const QueuedFrame &frame, int index);
    void WriteHash(const QueuedFrame &frame, std::uint64_t position);
    void Finish();
    void Abort();
    bool WriteAt(std::uint64_t position, const QByteArray &bytes);
    void Fail(const QString &text);
    bool CopyViewer(QFile &output);
    void FreeQueues();
    int ChannelIndex(int number) const;

    const bool m_hash;
    IDataStore *m_store = nullptr;
    QList<QPair<int, QString>> m_channelList;
    QDateTime m_start;
    QDateTime m_end;
    QString m_password;

    // Queues and input state, shared with producers.
    mutable std::mutex m_queueMutex;
    std::condition_variable m_wake;   // the worker: frames or the end came
    std::condition_variable m_room;   // producers: the queue fell below its limit
    std::vector<int> m_channelNumbers;  // fixed while a worker runs
    std::vector<ChannelQueue> m_queues;
    bool m_running = false;
    bool m_inputEnded = false;
    bool m_prepared = false;
    bool m_firstPushed = false;
    std::int64_t m_endLimit = 0;  // seconds; 0 while unset
    qint64 m_queued = 0;
    int m_waitingForRoom = 0;
    qint64 m_queueLimit = kDefaultQueueLimit;
    std::atomic<qint64> m_peakQueued{0};
    std::thread m_worker;

    // The file, touched by the worker, by OpenOutput before it and by Stop after it.
    std::recursive_mutex m_fileMutex;
    QString m_path;
    QFile m_output;
    QFile m_hashFile;
    QCryptographicHash m_sha{QCryptographicHash::Sha256};
    bool m_fileStarted = false;
    std::uint64_t m_viewerSize = 0;
    std::uint64_t m_dataPos = 0;
    std::uint64_t m_headerPos = 0;
    std::vector<ChannelState> m_states;
    NvrFormat::PackedTime m_lastFrameTime;
    NvrFormat::NVR_FILE_HEADER m_header;
    std::vector<NvrFormat::NVR_VIDEO_DESC> m_videoDescs;
    std::vector<NvrFormat::NVR_AUDIO_DESC> m_audioDescs;
    NvrFormat::NVR_DESC_BLOCK m_descBlock;
    bool m_haveDescBlock = false;
    bool m_descChanged = false;
    NvrFormat::NVR_SEGMENT_RECORD m_segment;
    bool m_segmentStarted = false;
    std::int64_t m_segmentStartSec = 0;
    std::vector<NvrFormat::NVR_SEGMENT_RECORD> m_closedSegments;

    std::atomic<bool> m_failed{false};
    mutable std::mutex m_errorMutex;
    QString m_errorText;
};
