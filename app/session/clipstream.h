// The packets of a device-side export, written into files on this machine:
// one native bundle, or one MP4 file per channel. The plug-in's export
// notifications and the progress in percent become coded messages for the
// owning session. A writer that cannot open or write ends the export as
// failed (message kMsgFailed) instead of letting it run on.
#pragma once

#include <common/messagesender.h>
#include <media/mp4export.h>
#include <media/nvrexport.h>
#include <media/streamreceiver.h>

#include <QDateTime>
#include <QStringList>

#include <atomic>
#include <mutex>

class CPDIManage;

class CPDIClipStream : public _IStreamReceiver5, public CMessageSender
{
public:
    // Messages posted as Post(code, stream, value).
    enum Message {
        kMsgFailed = 0,    // the device export failed (notification 2) or a writer did
        kMsgEnded = 1,     // the device ended the export (71); the writer has stopped
        kMsgProgress = 2,  // percent
        kMsgStopped = 3,   // the device ended an export that was cancelled here
        kMsgSize = 4,      // the clip's size in bytes (73)
    };
    // Export kinds: which side writes the file.
    enum Mode {
        kModeNative = 1,  // this stream writes the native bundle
        kModeDevice = 2,  // the plug-in writes; packets are not written here
        kModeMp4 = 4,     // this stream writes one MP4 file per channel
    };
    // Notifications of the export family.
    enum Notify {
        kNotifyFailed = 2,
        kNotifyEnded = 71,
        kNotifyProgress = 72,
        kNotifySize = 73,
    };

    // ownerValue and the two numbers are kept for the owner; hash goes to
    // the native writer.
    CPDIClipStream(CPDIManage *session, qint64 ownerValue, int value1, int value2, const QStringList *deviceKeys,
                   bool hash);
    ~CPDIClipStream() override;

    void OnNotify(_PDINOTIFYMSG *record) override;
    void OnStreamData(_PDISTREAMDATA *record) override;
    // Asks the session to end the export session, off the calling thread.
    void CloseSession();
    void SetDeviceKeys(const QStringList &keys);
    // Prepares the writer of the current mode; false when it cannot open.
    bool Begin();
    void StopUnlessPrepared();
    // Cancels: later packets are dropped; a native run without its end is removed.
    void Stop();

    // Settings, written by the session before Begin.
    void SetMode(int mode) { m_mode.store(mode); }
    int GetMode() const { return m_mode.load(); }
    void SetStartTime(const QDateTime &time, bool dst);
    void SetEndTime(const QDateTime &time, bool dst);
    void SetFilePath(const QString &path) { m_filePath = path; }
    void SetPassword(const QString &password) { m_password = password; }
    void SetIncludeViewer(bool on) { m_includeViewer = on; }

    // The stored times less an hour each where its daylight-saving flag is set.
    QDateTime GetEffectiveStart() const;
    QDateTime GetEffectiveEnd() const;
    bool IsStartDst() const { return m_startDst; }
    bool IsEndDst() const { return m_endDst; }
    QString GetFilePath() const { return m_filePath; }
    QStringList GetDeviceKeys() const;
    // A writer failed to open or to write during this run.
    bool HasFailed() const { return m_failed.load(); }
    qint64 GetOwnerValue() const { return m_ownerValue; }

    // The writers, for the files they name.
    Mp4Export &GetMp4Export() { return m_mp4; }
    CNVRExport &GetNativeExport() { return m_native; }

private:
    // Writes one frame under the writer mutex; false when the writer failed.
    bool WriteLocked(const STREAM_FRAME &frame);
    void UpdateProgress(const QDateTime &time, bool atEnd);
    void StopLocked();
    // The end of the data, stamped with the effective end time.
    void WriteEndFrame();
    void Fail(const char *why);

    CPDIManage *const m_session;
    const qint64 m_ownerValue;
    const int m_value1;
    const int m_value2;
    std::atomic<int> m_mode{kModeNative};
    QDateTime m_start;
    bool m_startDst = false;
    QDateTime m_end;
    bool m_endDst = false;
    QString m_filePath;
    QString m_password;
    bool m_includeViewer = false;
    mutable std::mutex m_keysMutex;
    QStringList m_deviceKeys;
    QDateTime m_lastProgress;  // under m_progressMutex
    std::mutex m_progressMutex;
    bool m_cancelled = false;  // under m_writerMutex
    std::atomic<bool> m_failed{false};
    std::mutex m_writerMutex;
    CNVRExport m_native;
    Mp4Export m_mp4;
};
