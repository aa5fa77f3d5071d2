#include "pdiexport.h"

#include <common/serialization.h>
#include <pdi/pdiparams.h>

#include <QLoggingCategory>
#include <QThread>

#include <cstring>

Q_LOGGING_CATEGORY(lcExport, "devport1.export")

CPDIExport::CPDIExport(SearchTimings timings, int startWaitMs)
    : m_manager(std::make_shared<CSearchManager>(static_cast<ISearchManagerOwner *>(this), CSearchManager::kExportMode,
                                                 timings)),
      m_startWaitMs(startWaitMs)
{
}

CPDIExport::~CPDIExport()
{
    if (m_manager->IsPlaybackOpen())
        m_manager->ClosePlayback();
    if (m_manager->IsConnected())
        m_manager->Disconnect(true);
    m_manager.reset();
}

bool CPDIExport::Connect(const QString &xml)
{
    CPDISearchConnParam param;
    if (!CXmlSerializer::FromText(xml, param))
        return false;
    return m_manager->Connect(param, false);
}

void CPDIExport::Disconnect()
{
    if (m_manager->IsPlaybackOpen())
        m_manager->ClosePlayback();
    if (m_manager->IsConnected())
        m_manager->Disconnect(true);
}

bool CPDIExport::IsConnected()
{
    return m_manager->IsConnected();
}

void CPDIExport::NotifyStreamChange(int code)
{
    _PDINOTIFYMSG msg;
    msg.code = code;
    std::memset(msg.flags, 1, sizeof msg.flags);
    NotifyMesasge(GetHandle(), &msg);
}

bool CPDIExport::OpenStream(const QString &xml)
{
    CPDISearchStreamParam param;
    if (!CXmlSerializer::FromText(xml, param))
        return false;
    // An export carries the device's one stream.
    if (param.GetStreamDataType() == 0 || param.GetChannel() > 0)
        return false;
    const std::shared_ptr<CPDISearchConnParam> stored = m_manager->GetStoredConnection();
    if (!stored)
        return false;
    if (param.GetStreamDataType() & 1) {
        PlaybackConnection connection;
        connection.address = (stored->GetAddress() + stored->GetStreamUri()).toStdString();
        connection.port = quint16(stored->GetStreamPort());
        connection.user = stored->GetUser().toStdString();
        connection.password = stored->GetPassword().toStdString();
        connection.transportMode =
            connection.port == 80 || connection.port == 443 ? CRTSP::kTransportTunnel : CRTSP::kTransportTcp;
        m_manager->ClosePlayback();
        if (!m_manager->OpenPlayback(connection))
            return false;
    }
    NotifyStreamChange(1);
    return true;
}

void CPDIExport::CloseStream(const QString &)
{
    m_manager->ClosePlayback();
    NotifyStreamChange(4);
}

void CPDIExport::CloseStreamAll(const QString &)
{
    m_manager->ClosePlayback();
    NotifyStreamChange(4);
}

bool CPDIExport::IsStreamOpened(const QString &)
{
    return m_manager->IsPlaybackOpen();
}

bool CPDIExport::Start(const QString &xml)
{
    CPDIExportInfoParam param;
    if (!CXmlSerializer::FromText(xml, param) || !m_manager->IsConnected())
        return false;
    for (int look = 0; look < 3 && !m_manager->IsPlaybackOpen(); ++look)
        QThread::msleep(unsigned(m_startWaitMs / 3));
    if (!m_manager->IsPlaybackOpen())
        return false;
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
