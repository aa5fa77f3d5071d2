// The host's handle on a plug-in's search family (PDICreate type 1):
// recording search and the playback session with its commands.
#pragma once

#include "pdiadapterbase.h"

#include <pdi/pdiparams.h>

#include <QList>
#include <list>

// Carries recording queries and playback commands to the plug-in and keeps the settings that
// playback documents are filled from. A session connects first, then opens its channels, then
// plays. Some queries answer through an out parameter, while others are answered later through the
// registered handlers. The settings are plain members with no lock of their own, so storing the
// resume time and sending the command that uses it must not interleave with another command;
// CPDIManage holds its playback mutex for this.
class CPDISearchAdapter : public CPDIStreamAdapter<PDIX_PDISEARCH_RegisterHandler, CPDISearchStreamParam>
{
public:
    unsigned int GetType() const override { return PDI_TYPE_SEARCH; }

    // Playback settings copied into every "SearchPlayback" document; the
    // session writes the resume time and the overlap id before use.
    QDateTime GetResumeTime() const { return m_resumeTime; }
    void SetResumeTime(const QDateTime &time) { m_resumeTime = time; }
    int GetOverlapID() const { return m_overlapId; }
    void SetOverlapID(int id) { m_overlapId = id; }
    // The use-time and stop flags have no setter, so only this class's own methods can change
    // them.
    bool IsUseTime() const { return m_useTime; }
    bool IsStop() const { return m_stop; }
    int GetStreamQuality() const { return m_streamQuality; }

    bool Connect(const QString &address, int port, int streamPort, int searchPort,
                 const QString &user, const QString &password, const QString &modelParam,
                 int oemCode, bool isAsync, int asyncWaitTime);
    bool OpenStream(int streamDataType, int channel, const QDateTime &startTime,
                    const QString &protocol = QStringLiteral("TCP"));
    // Opens several channels from one start time in a single call; unlike OpenStream it offers no
    // choice of protocol.
    bool OpenStreamEx(int streamDataType, std::list<int> channels, const QDateTime &startTime);

    void DoPlayback(int type, float speed, const QDateTime &time, bool resume = false);
    void StopPlayback(const QDateTime &time, bool useTime);
    void PlayForward(float speed, bool resume);
    void PlayBackward(float speed);
    void StepForward(const QDateTime &time);
    void StepBackward(const QDateTime &time);
    void SeekFirst();
    void SeekLast();
    void Seek(const QDateTime &time, bool isStop);

    // Reads the plug-in's "RecordStatus" answer into status.
    bool GetRecordStatus(int unit, int channel, const QDateTime &time, CPDISearchRecStatusParam &status);
    // The answer arrives later as notifications.
    bool RequestRecordStatus(int unit, const QDateTime &time, int range);
    bool RequestRecordStatusAll();
    bool GetOverlappedInfo(const QDateTime &time, CPDISearchOverlappedInfoParam &info, bool dst);
    bool SelectOverlappedSection(const QDateTime &time, int overlappedId);
    // The result is signed, while the session's method of the same name returns quint64: a
    // negative value has to be caught before the conversion, since -1 would turn into
    // 18446744073709551615.
    qint64 CalcExportDataSize(const QList<int> &channels, const QDateTime &start, const QDateTime &end,
                              bool useStartDst, bool useEndDst, int overlappedId, bool includeViewer,
                              int ignored, bool stream1);
    bool GetEventCount(const QList<int> &channels, const QList<int> &eventTypes, int ignored,
                       const QDateTime &start, const QDateTime &end, bool useStartDst,
                       bool useEndDst, int *count);
    // Fetches the events from startIndex to endIndex as one reply text, which the caller parses.
    bool GetEvents(const QList<int> &channels, const QList<int> &eventTypes, int ignored,
                   const QDateTime &start, const QDateTime &end, bool useStartDst, bool useEndDst,
                   int startIndex, int endIndex, QString *result);
    bool GetPosEventCount(const QList<int> &channels, const QDateTime &start, const QDateTime &end,
                          bool useStartDst, bool useEndDst, const QString &filter, int maxLimits,
                          int *count);
    // Pass the same filter, limit and time span as for GetPosEventCount, otherwise the indexes
    // refer to a different set of results than the one counted.
    bool GetPosEvents(const QList<int> &channels, const QDateTime &start, const QDateTime &end,
                      bool useStartDst, bool useEndDst, int startIndex, int endIndex,
                      const QString &filter, int maxLimits, QString *result);
    bool GetVAEventCount(const QList<int> &channels, const QList<int> &eventTypes, int ignored,
                         const QDateTime &start, const QDateTime &end, bool useStartDst,
                         bool useEndDst, int *count);
    bool GetVAEvents(const QList<int> &channels, const QList<int> &eventTypes, int ignored,
                     const QDateTime &start, const QDateTime &end, bool useStartDst, bool useEndDst,
                     int startIndex, int endIndex, QString *result);

    // Has no out parameter, so the result tells nothing of the picture itself.
    bool GetThumbnail(int channel, const QDateTime &time, int a, int b, int c);
    bool SetViewLayout(int layout);
    // The stream quality of later playback documents changes even when the call fails.
    bool SetStreamType(int type);
    void SetChannelChange(std::list<int> channels);
    int SetChannelEnable(int channel);
    int SetChannelDisable(int channel);
    void SetADUPLoginInfo(const QString &user, const QString &password);

protected:
    const char *GetLogName() const override { return "CPDISearchAdapter"; }

private:
    bool SendRecordStatus(const CPDISearchRecStatusParam &param, CPDISearchRecStatusParam *answer);
    // eventTypes is a pointer so that a search without a type list, such as the POS ones, can pass
    // null.
    CPDISearchEventParam EventParam(const QList<int> &channels, const QList<int> *eventTypes,
                                    const QDateTime &start, const QDateTime &end, bool useStartDst,
                                    bool useEndDst) const;

    // A null QDateTime until the first SetResumeTime.
    QDateTime m_resumeTime;
    bool m_useTime = true;
    bool m_stop = true;
    // Stays -1 until a section id is stored.
    int m_overlapId = -1;
    // Starts at the same value as the session's m_searchStreamType; changing one default alone
    // makes the two disagree before the first SetStreamType.
    int m_streamQuality = 2;
};
