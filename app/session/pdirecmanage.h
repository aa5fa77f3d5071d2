// The session of an emergency recording: a second connection to a device,
// outside the session registry, whose live streams are record streams that
// write files instead of drawing. The emergency-recording registry owns it
// and drives it through IRecordSession; it never reconnects on its own.
#pragma once

#include "pdimanage.h"

#include <media/recordsession.h>

#include <vector>

class CPDIRecordStream;

class CPDIRecManage : public CPDIManage, public IRecordSession
{
public:
    CPDIRecManage(int index, int deviceType, const QString &deviceKey, int pdiModelId, QGlobalConfig *config);
    ~CPDIRecManage() override;

    // Opens a record stream for the channel record of streamKey; the stream
    // writes from its first packet on.
    bool OpenRecordStream(const QString &streamKey, int mediaSelector);
    std::shared_ptr<CPDIRecordStream> GetRecordStream(const QString &streamKey);

    // Stops, finishes and closes the stream of the key; closes the plug-in's channel.
    void CloseStream(const QString &streamKey) override;
    void Disconnect() override;
    // Connection changes and closed streams only: no log, no status, no reconnection.
    void OnLiveNotify(PDIHANDLE handle, _PDINOTIFYMSG *msg) override;

    // The recording of a target: its stream key (a recorder's channel has its own).
    void ExtendRecording(const QString &streamKey, int minutes) override;
    qint64 GetRemainingTime(const QString &streamKey) override;
    void FinishRecording(const QString &streamKey) override;

    QString GetDeviceKey() const override { return CPDIBase::GetDeviceKey(); }
    int GetStreamCount() override { return CPDIManage::GetStreamCount(); }
    // True for a key without stream: nothing is being written there.
    bool IsRecordIdle(const QString &streamKey) override;
    QString GetRecordFileName(const QString &streamKey) override { return CPDIManage::GetRecordFileName(streamKey); }
    QString GetRecordFolder(const QString &streamKey) override { return CPDIManage::GetRecordFolder(streamKey); }

private:
    std::shared_ptr<CPDIRecordStream> RecordStreamOf(const QString &streamKey);

    // Streams the plug-in closed, let go on a thread of the session's
    // owners instead of the plug-in's.
    std::mutex m_closedMutex;
    std::vector<TySpLiveStream> m_closedStreams;
};
