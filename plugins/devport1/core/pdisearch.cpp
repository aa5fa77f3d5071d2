/*
 * Turns the host's XML documents into calls on the search manager. A document that does not parse
 * reaches the manager in no case. Record status and clip size requests are only queued, so the
 * return value tells nothing of the answer, which follows as a notification. Event searches
 * differ: their count and text come back from the call itself. Playback commands return nothing,
 * so a refused one leaves no trace for the host.
 */
#include "pdisearch.h"

#include <QLoggingCategory>

namespace devport1 {

Q_LOGGING_CATEGORY(lcSearchObject, "devport1.search.object")

CPDISearch::CPDISearch(SearchTimings timings) : CPDIRecordSession(CSearchManager::kSearchMode, timings) {}

bool CPDISearch::OpenStream(const QString &xml)
{
    return OpenRecordStream(xml, [](const CPDISearchConnParam &stored, const CPDISearchStreamParam &param,
                                    PlaybackConnection *connection) {
        // The match is exact, so "http" in small letters takes the TCP branch. The tunnel goes to
        // the connection's own port, plain TCP to the separate stream port.
        if (param.GetProtocol() == QLatin1String("HTTP")) {
            connection->transportMode = CRTSP::kTransportTunnel;
            connection->port = quint16(stored.GetPort());
        } else {
            connection->transportMode = CRTSP::kTransportTcp;
            connection->port = quint16(stored.GetStreamPort());
        }
    });
}

bool CPDISearch::GetRecordStatus(const QString &request, QString *reply)
{
    CPDISearchRecStatusParam param;
    if (!CXmlSerializer::FromText(request, param))
        return false;
    const int unit = param.GetStatusUnit();
    // Unit 0 is refused before the reply is touched; for other units the reply is emptied even
    // when the request is then refused.
    if (unit == 0)
        return false;
    if (reply)
        reply->clear();
    // A request queued while not connected would be dropped by the next Connect.
    const bool connected = m_manager->IsConnected();
    // The three map units differ only in the map kind they queue, with time and range passed on
    // unchanged. False covers three cases alike: no connection, a queue that refused the request,
    // and a unit that is not served, such as the month.
    switch (unit) {
    case PDI_RECORD_STATUS_UNIT_MONTH:
        qCDebug(lcSearchObject, "PDI_RECORD_STATUS_UNIT_MONTH\n");
        return false;
    case PDI_RECORD_STATUS_UNIT_START_END_RANGE:
        return connected && m_manager->QueueRecordRange();
    case PDI_RECORD_STATUS_UNIT_O2_1MIN:
        return connected && m_manager->QueueRecordMap(SearchRequest::kMinuteMap, param.GetRequestTime(), param.GetRange());
    case PDI_RECORD_STATUS_UNIT_O2_30MIN:
        return connected
               && m_manager->QueueRecordMap(SearchRequest::kHalfHourMap, param.GetRequestTime(), param.GetRange());
    case PDI_RECORD_STATUS_UNIT_O2_1DAY:
        return connected && m_manager->QueueRecordMap(SearchRequest::kDayMap, param.GetRequestTime(), param.GetRange());
    default:
        return false;
    }
}

void CPDISearch::DoPlayback(const QString &xml)
{
    CPDISearchPlaybackParam param;
    if (!CXmlSerializer::FromText(xml, param))
        return;
    // This may be invalid when the document carries no time. Forward and backward play ignore it,
    // and the seek cases check it before use.
    QDateTime time = param.GetPlaybackTime();
    switch (param.GetPlaybackType()) {
    case PDI_PLAYBACK_STOP:
        qCDebug(lcSearchObject, "PDI_PLAYBACK_STOP\n");
        m_manager->PausePlayback(time, true);
        break;
    case PDI_PLAYBACK_FORWARD_PLAY:
        m_manager->PlayForward(int(param.GetSpeed()));
        break;
    case PDI_PLAYBACK_BACKWARD_PLAY:
        m_manager->PlayBackward(int(param.GetSpeed()));
        break;
    case PDI_PLAYBACK_NEXT_STEP:
        qCDebug(lcSearchObject, "PDI_PLAYBACK_NEXT_STEP\n");
        qCDebug(lcSearchObject) << time;
        m_manager->StepNext(time);
        break;
    case PDI_PLAYBACK_PREVIOUS_STEP:
        qCDebug(lcSearchObject) << time;
        m_manager->StepPrevious(time);
        break;
    // A valid time in the document wins for all three types. Only the first and last seeks fall
    // back to a recorded end; a plain seek without a time stops at the validity check.
    case PDI_PLAYBACK_SEEK_FIRST:
    case PDI_PLAYBACK_SEEK_LAST:
    case PDI_PLAYBACK_SEEK:
        qCDebug(lcSearchObject, "PDI_PLAYBACK_SEEK\n");
        // The host sends no time to the first and last recording: the ends
        // the record-range request found.
        if (!time.isValid() && param.GetPlaybackType() == PDI_PLAYBACK_SEEK_FIRST)
            time = m_manager->FirstRecording();
        else if (!time.isValid() && param.GetPlaybackType() == PDI_PLAYBACK_SEEK_LAST)
            time = m_manager->LastRecording();
        if (param.IsStop())
            qCDebug(lcSearchObject) << time;
        else
            qCDebug(lcSearchObject) << "ERROR : SEEKTIME" << time;
        // Also reached when the manager has no valid first or last recording to offer. The
        // playback position then stays put and no resume follows.
        if (!time.isValid())
            return;
        m_manager->SeekPlayback(time);
        // The resume must come after the seek, and only a document with its stop flag set asks for
        // it.
        if (param.IsStop())
            m_manager->ResumeAfterSeek();
        break;
    default:
        break;
    }
}

long long CPDISearch::CalcExportDataSize(const QString &xml)
{
    // Zero is the result for an unreadable document, a missing connection and a queued query
    // alike, so the host has to wait for the notification to learn the size.
    CPDIExportCalcSizeParam param;
    if (!ReadWhenConnected(xml, param))
        return 0;
    qCDebug(lcSearchObject, "************************************************");
    qCDebug(lcSearchObject) << "EXPORT START TIME" << param.GetStartTime();
    qCDebug(lcSearchObject) << "EXPORT END   TIME" << param.GetEndTime();
    // The document has no audio switch: the query asks for audio=0.
    m_manager->QueueClipSize(param.GetStartTime(), param.GetEndTime(), param.GetOverlapID(), 0);
    return 0;
}

bool CPDISearch::GetEventCount(const QString &xml, int *count)
{
    CPDISearchEventParam param;
    if (!ReadWhenConnected(xml, param))
        return false;
    // The host's event types are translated into search codes first, because the manager searches
    // by code. True means that the search was made, not that it found something; a null count
    // merely drops the number.
    const QList<int> codes = SearchCodesOfHostTypes(param.GetEventTypes());
    const int found = m_manager->SearchEvents(param.GetStartTime(), param.GetEndTime(), codes);
    if (count)
        *count = found;
    return true;
}

bool CPDISearch::GetEvents(const QString &xml, QString *text)
{
    CPDISearchEventParam param;
    if (!ReadWhenConnected(xml, param))
        return false;
    // Only an index range goes to the manager, with no times or types. With a null text the
    // manager is not asked, yet the result is still true.
    if (text)
        *text = m_manager->GetEventText(param.GetStartIndex(), param.GetEndIndex());
    return true;
}

} // namespace devport1
