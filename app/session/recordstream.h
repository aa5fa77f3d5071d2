// An emergency recording: a live stream of one channel that records instead
// of rendering. Every packet, shown or not, is copied and written on a
// worker of the emergency-recording registry's pool (one recording's packets
// always on the same worker, so in order) into an MP4 file opened at the
// first packet. When the period is over, or a write fails, the stream stops
// itself, gives the file its final name and reports it.
#pragma once

#include "livestream.h"

#include <media/mp4export.h>

#include <QDateTime>
#include <QObject>

#include <functional>
#include <shared_mutex>

// Where record streams report the end of a recording; the main window
// connects its error slot to the signal (queued: it comes from a worker).
class QERecordNotifier : public QObject
{
    Q_OBJECT

public:
    // Codes of signalERecordError.
    enum Code { kWriteFailed = 1, kPeriodOver = 6 };

    static QERecordNotifier *instance();

signals:
    void signalERecordError(int code, const QString &streamKey, const QString &fileName);
};

class CPDIRecordStream : public CPDILiveStream
{
public:
    static constexpr qint64 kIdleMs = 30000;
    // Milliseconds since 1970 UTC, the clock of idleness (tests step it).
    using WallClock = std::function<qint64()>;

    // Takes the folder and the period from the preferences of the owner's
    // configuration hub and creates the folder.
    CPDIRecordStream(CPDIManage *owner, qint64 channel, const QString &streamKey, qint64 protocolId);
    ~CPDIRecordStream() override;

    void OnStream(PDIHANDLE handle, _PDISTREAMDATA *record) override;
    bool OnStreamData(int value, _PDISTREAMDATA2 *copy) override;
    // The file's name without folder and extension.
    QString GetRecordFileName() override;
    QString GetRecordSuffix() override { return m_suffix; }
    // Nothing handled for more than kIdleMs.
    bool IsRecordIdle() override;
    // Stops the recording, closes the file and gives it its final name.
    void StopRecord() override;

    void ExtendPeriod(int minutes);
    void SetPeriod(int minutes);
    int GetPeriod() const;
    // Milliseconds left of the period since the first packet (the whole
    // period before it); -1 once it is over.
    qint64 GetRemainingTime() const;
    QString GetRecordFolder() const { return m_folder; }
    // The file on disk, with folder and extension.
    QString GetRecordFilePath() const;
    void SetWallClock(WallClock clock);

private:
    int PoolWorker() const;
    void OpenFile(const QDateTime &frameTime);
    void FinishFile();
    // Stop, drop this recording's queued packets, close and rename.
    void EndRecording(bool fromWorker);
    qint64 NowMs() const;

    Mp4Export m_exporter;
    QDateTime m_fileStart;
    mutable std::shared_mutex m_periodLock;
    int m_period = 0;
    std::atomic<bool> m_finish{true};
    QString m_folder;
    QString m_fileName;
    QString m_filePath;
    bool m_fileOpen = false;
    mutable std::mutex m_lastWriteMutex;
    qint64 m_lastWrite = 0;
    QString m_userId;
    QString m_suffix;
    // Guards the exporter: the worker writes while the GUI thread may stop.
    std::mutex m_writeMutex;
    bool m_ended = false;  // under m_writeMutex
    mutable std::mutex m_clockMutex;
    WallClock m_clock;
};
