/*
 * Writes one channel's packets to an MP4 file and ends the recording by itself or on request.
 * OnStream copies a packet on the plug-in's thread and queues it for a fixed pool worker;
 * OnStreamData writes it there, opening the file at the first one. Each way of ending goes through
 * EndRecording, which closes the exporter and lets FinishFile rename the file. The write mutex
 * covers the exporter and the ended flag, and m_periodLock the period, start time and names.
 */
#include "recordstream.h"

#include "pdimanage.h"
#include "writerframe.h"

#include <common/filename.h>
#include <config/globalconfig.h>
#include <database/activelogdatabase.h>
#include <media/erecordermanager.h>

#include <QDebug>
#include <QDir>
#include <session/sessionlog.h>

namespace {

constexpr const char *kFolderName = "/EmergencyRecording";
constexpr const char *kNameTime = "yyyyMMdd_hhmmss";
constexpr int kLogCodeEmergencyRecord = 8;

qint64 SystemNowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

} // namespace

QERecordNotifier *QERecordNotifier::instance()
{
    static QERecordNotifier notifier;
    return &notifier;
}

CPDIRecordStream::CPDIRecordStream(CPDIManage *owner, qint64 channel, const QString &streamKey, qint64 protocolId)
    : CPDILiveStream(owner, channel, streamKey, protocolId), m_clock(SystemNowMs)
{
    QGlobalConfig *config = owner ? owner->GetConfig() : nullptr;
    m_folder = (config ? config->m_preference.record_path : QString()) + QLatin1String(kFolderName);
    if (!QDir(m_folder).exists())
        QDir().mkpath(m_folder);
    {
        std::unique_lock<std::shared_mutex> lock(m_periodLock);
        m_period = config ? config->m_preference.record_period : 0;
        m_fileOpen = false;
    }
    {
        std::lock_guard<std::mutex> lock(m_lastWriteMutex);
        // Idleness counts from construction until the first packet, so a recording that gets none
        // turns idle as well.
        m_lastWrite = NowMs();
        m_finish = true;
    }
    if (config)
        m_userId = config->getLoginUserId();

    // The names come from the device: they may hold no path of their own.
    m_suffix = QStringLiteral("_");
    const TySpDeviceInfo device = config ? config->getDeviceInfo(streamKey) : TySpDeviceInfo();
    if (!device) {
        m_suffix += QStringLiteral("Camera");
        return;
    }
    // A child device carries its parent's name in front of its own: names NVR and Door that need
    // no change give _NVR_Door.
    if (DEVICE_INFO::IsChildType(device->GetDeviceType())) {
        if (const TySpDeviceInfo parent = config->getDeviceInfo(device->GetParentUuid()))
            m_suffix += SafeFileName(parent->GetDeviceName(true)) + QLatin1Char('_');
    }
    m_suffix += SafeFileName(device->GetDeviceName(true));
}

CPDIRecordStream::~CPDIRecordStream()
{
    EndRecording(false);
    qCDebug(lcSession, "~PDIRecordStream::%d\n", GetSequenceNumber());
}

void CPDIRecordStream::SetWallClock(WallClock clock)
{
    std::lock_guard<std::mutex> lock(m_clockMutex);
    m_clock = clock ? std::move(clock) : WallClock(SystemNowMs);
}

qint64 CPDIRecordStream::NowMs() const
{
    // The clock is copied out and called without the lock, so a slow clock, or one that sets
    // another clock, blocks nobody.
    WallClock clock;
    {
        std::lock_guard<std::mutex> lock(m_clockMutex);
        clock = m_clock;
    }
    return clock ? clock() : SystemNowMs();
}

int CPDIRecordStream::PoolWorker() const
{
    // The remainder keeps a stream on one worker while the pool's size stays the same: number 10
    // with 4 workers gives 2. The unsigned casts keep a negative number from giving a negative
    // index.
    const int count = ERecorderManager::Instance()->GetThreadPool()->GetWorkerCount();
    return count > 0 ? int(quint32(GetSequenceNumber()) % quint32(count)) : 0;
}

void CPDIRecordStream::OnStream(PDIHANDLE handle, _PDISTREAMDATA *record)
{
    std::lock_guard<std::mutex> lock(StreamMutex());
    if (!m_started || !PDIHasFullRecord<_PDISTREAMDATA>(record))
        return;
    CPDIManage *owner = GetOwner();
    if (!owner || owner->GetLiveAdapter().GetHandle() != handle || qint64(record->channel) != m_channel)
        return;
    _PDISTREAMDATA2 *copy = _PDISTREAMDATA2::Allocate();
    if (!copy)
        return;
    copy->CopyFrom(*record);
    CThreadPool *pool = ERecorderManager::Instance()->GetThreadPool();
    // A result of 0 means the pool did not take the copy, so it is released here. Once the task
    // runs, OnStreamData releases it on each of its paths.
    if (!copy->data
        || pool->AddStreamTask(PoolWorker(), &CPDILiveStream::StreamTaskCallback, this, GetSequenceNumber(), copy) == 0)
        copy->ReleaseBlock();
}

bool CPDIRecordStream::OnStreamData(int, _PDISTREAMDATA2 *copy)
{
    STREAM_FRAME frame;
    const bool media = FillWriterFrame(frame, *copy->Record(), copy->captureTime);
    const QDateTime frameTime = QDateTime::fromSecsSinceEpoch(copy->captureTime);

    std::unique_lock<std::mutex> write(m_writeMutex);
    // EndRecording sets the flag under the same mutex, so no write can follow the closing of the
    // exporter.
    if (m_ended) {
        copy->ReleaseBlock();
        return false;
    }
    // Taken before the file is named: whoever sees the name sees this packet's time.
    {
        std::lock_guard<std::mutex> lock(m_lastWriteMutex);
        m_lastWrite = NowMs();
        m_finish = true;
    }
    if (!m_fileOpen) {
        OpenFile(frameTime);
        m_fileOpen = true;
    }
    bool over;
    {
        // A period of 10 allows 600000 ms. Frame times are whole seconds, so the first packet that
        // ends such a recording is stamped 601 seconds after the first one; it is not written.
        std::shared_lock<std::shared_mutex> lock(m_periodLock);
        // A packet exactly at the period's end is still recorded.
        over = m_fileStart.msecsTo(frameTime) > qint64(m_period) * 60000;
    }
    int code = 0;
    if (over)
        code = QERecordNotifier::kPeriodOver;
    else if (media && m_exporter.Write(frame) == -1)
        code = QERecordNotifier::kWriteFailed;
    copy->ReleaseBlock();
    if (code == 0)
        return true;
    // EndRecording takes this mutex itself, and it is not recursive, so holding on to it here
    // would deadlock.
    write.unlock();
    EndRecording(true);
    // Emitted after the end, so the name reported is the one FinishFile left.
    emit QERecordNotifier::instance()->signalERecordError(code, m_streamKey, GetRecordFileName());
    return code == QERecordNotifier::kPeriodOver;
}

// May be called more than once, by the worker and then by the destructor: the ended flag lets the
// first call close the file and the later ones return. The stream is stopped before its tasks are
// removed, and the lock is taken after that, since a task still running needs it to finish.
void CPDIRecordStream::EndRecording(bool fromWorker)
{
    CLiveStream::Stop();
    // Only this recording's packets: other recordings share the worker.
    ERecorderManager::Instance()->GetThreadPool()->RemoveTasks(PoolWorker(), this, !fromWorker);
    std::lock_guard<std::mutex> write(m_writeMutex);
    if (m_ended)
        return;
    m_ended = true;
    m_exporter.Close();
    if (m_finish)
        FinishFile();
}

void CPDIRecordStream::StopRecord()
{
    EndRecording(false);
}

void CPDIRecordStream::OpenFile(const QDateTime &frameTime)
{
    QString path;
    {
        // The block ends before the log entry below, because GetRecordFileName takes the same
        // lock. A start of 5 March 2024, 14:00:00 with a period of 10 and the plain suffix gives
        // 20240305_140000To20240305_141000_Camera.
        std::unique_lock<std::shared_mutex> lock(m_periodLock);
        m_fileStart = frameTime;
        const QDateTime end = m_fileStart.addSecs(qint64(m_period) * 60);
        m_fileName = m_fileStart.toString(QLatin1String(kNameTime)) + QStringLiteral("To")
                     + end.toString(QLatin1String(kNameTime)) + m_suffix;
        m_filePath = m_folder + QLatin1Char('/') + m_fileName;
        path = m_filePath;
    }
    QGlobalConfig *config = GetOwner() ? GetOwner()->GetConfig() : nullptr;
    m_exporter.SetConfig(config);
    m_exporter.Open(path, QStringList{m_streamKey}, false);
    // The log gets the suffix without its leading underscore.
    if (Database::QActiveLogDatabase *log = config ? config->getActiveLogDatabase() : nullptr)
        log->addUserLog(kLogCodeEmergencyRecord, m_userId, m_suffix.mid(1), GetRecordFileName());
}

void CPDIRecordStream::FinishFile()
{
    std::unique_lock<std::shared_mutex> lock(m_periodLock);
    if (!m_fileStart.isValid())
        return;  // nothing was ever written
    // Built again from the period as it is now, so a recording whose period was changed after the
    // file was opened gets a new end time in its name.
    const QString name = m_fileStart.toString(QLatin1String(kNameTime)) + QStringLiteral("To")
                         + m_fileStart.addSecs(qint64(m_period) * 60).toString(QLatin1String(kNameTime)) + m_suffix;
    if (name == m_fileName)
        return;
    // If the rename fails the old name stays in the fields, so the getters still point to the file
    // on disk.
    if (QDir().rename(m_folder + QLatin1Char('/') + m_fileName + QStringLiteral(".mp4"),
                      m_folder + QLatin1Char('/') + name + QStringLiteral(".mp4"))) {
        m_fileName = name;
        m_filePath = m_folder + QLatin1Char('/') + name;
    }
}

QString CPDIRecordStream::GetRecordFileName()
{
    std::shared_lock<std::shared_mutex> lock(m_periodLock);
    return m_fileName;
}

QString CPDIRecordStream::GetRecordFilePath() const
{
    std::shared_lock<std::shared_mutex> lock(m_periodLock);
    return m_filePath.isEmpty() ? QString() : m_filePath + QStringLiteral(".mp4");
}

bool CPDIRecordStream::IsRecordIdle()
{
    // Read before the lock is taken: a packet handled in between gives a negative difference,
    // which counts as not idle.
    const qint64 now = NowMs();
    std::lock_guard<std::mutex> lock(m_lastWriteMutex);
    return now - m_lastWrite > kIdleMs;
}

void CPDIRecordStream::ExtendPeriod(int minutes)
{
    std::unique_lock<std::shared_mutex> lock(m_periodLock);
    m_period += minutes;
    m_finish = true;
}

void CPDIRecordStream::SetPeriod(int minutes)
{
    std::unique_lock<std::shared_mutex> lock(m_periodLock);
    m_period = minutes;
    m_finish = true;
}

int CPDIRecordStream::GetPeriod() const
{
    std::shared_lock<std::shared_mutex> lock(m_periodLock);
    return m_period;
}

qint64 CPDIRecordStream::GetRemainingTime() const
{
    const qint64 now = NowMs();
    std::shared_lock<std::shared_mutex> lock(m_periodLock);
    const qint64 limit = qint64(m_period) * 60000;
    const qint64 elapsed = m_fileStart.isValid() ? now - m_fileStart.toMSecsSinceEpoch() : 0;
    // The exact end already counts as over, so 0 is not returned: with a period of 10, 9 minutes
    // gone gives 60000 and 10 minutes gives -1.
    return elapsed < limit ? limit - elapsed : -1;
}
