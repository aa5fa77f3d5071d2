/*
 * Plays one recorded time range from the device through the search manager that the record session
 * base owns, made here in export mode. The calls build on each other: OpenStream needs the
 * connection that Connect stored, and Start needs an open range player. Notifications 70 and 71 go
 * out only once the manager has accepted the play or the pause.
 */
#include "pdiexport.h"

#include <QLoggingCategory>
#include <QThread>

namespace devport1 {

Q_LOGGING_CATEGORY(lcExport, "devport1.export")

CPDIExport::CPDIExport(SearchTimings timings, int startWaitMs)
    : CPDIRecordSession(CSearchManager::kExportMode, timings), m_startWaitMs(startWaitMs)
{
}

bool CPDIExport::OpenStream(const QString &xml)
{
    return OpenRecordStream(xml, [](const CPDISearchConnParam &stored, const CPDISearchStreamParam &,
                                    PlaybackConnection *connection) {
        connection->port = quint16(stored.GetStreamPort());
        // The port alone picks the transport: 80 or 443 is tunnelled, while 554, for instance,
        // goes over plain TCP.
        connection->transportMode =
            connection->port == 80 || connection->port == 443 ? CRTSP::kTransportTunnel : CRTSP::kTransportTcp;
    });
}

bool CPDIExport::Start(const QString &xml)
{
    CPDIExportInfoParam param;
    if (!CXmlSerializer::FromText(xml, param) || !m_manager->IsConnected())
        return false;
    // With the default 3000 ms this blocks the caller for at most three sleeps of 1000 ms and
    // leaves early once the player is open.
    for (int look = 0; look < 3 && !m_manager->IsPlaybackOpen(); ++look)
        QThread::msleep(unsigned(m_startWaitMs / 3));
    if (!m_manager->IsPlaybackOpen())
        return false;
    // A range already playing goes on undisturbed, and its stored start and end stay as they are.
    if (m_manager->GetPlaybackState() == CRTSP::kPlayRange)
        return false;
    m_rangeStart = param.GetStartTime();
    m_rangeEnd = param.GetEndTime();
    qCDebug(lcExport) << "export from" << m_rangeStart << "to" << m_rangeEnd;
    if (!m_manager->PlayExportRange(m_rangeStart, m_rangeEnd))
        return false;
    NotifyCode(GetHandle(), 70, 0, 0);
    return true;
}

void CPDIExport::Stop()
{
    if (m_manager->IsConnected() && m_manager->GetPlaybackState() != CRTSP::kPlayRangePaused
        && m_manager->PauseExport())
        NotifyCode(GetHandle(), 71, 0, 0);
}

bool CPDIExport::IsStarted()
{
    return m_manager->GetPlaybackState() == CRTSP::kPlayRange;
}

long long CPDIExport::CalcDataSize(const QString &xml)
{
    if (!m_manager->IsConnected())
        return 0;
    CPDIExportCalcSizeParam param;
    if (!CXmlSerializer::FromText(xml, param))
        return 0;
    return m_manager->RequestClipSize(param.GetStartTime(), param.GetEndTime(), 0, 1);
}

long long CPDIExport::CalcExportDataSize(const QString &)
{
    IsConnected();
    return 0;
}

} // namespace devport1
